#pragma once
// Substring search over byte ranges. Each function takes (pattern, m, text, n)
// and returns the index in text where the found occurrence starts, or -1
// (always -1 when m > n). The i forms ignore ASCII case. Empty patterns: the
// bm_ forward forms return 0 and the bm_ reverse forms -1; bf_ and rk_ forms
// return -1.

extern "C" {

// First occurrence, brute force.
int bf_search(const char* pattern, int m, const char* text, int n);
int bf_searchi(const char* pattern, int m, const char* text, int n);
// Last occurrence, brute force.
int bf_search_reverse(const char* pattern, int m, const char* text, int n);
int bf_searchi_reverse(const char* pattern, int m, const char* text, int n);
// First occurrence, skip-table (mismatched-character rule) search.
int bm_search(const char* pattern, int m, const char* text, int n);
int bm_searchi(const char* pattern, int m, const char* text, int n);
// Last occurrence, skip-table search.
int bm_search_reverse(const char* pattern, int m, const char* text, int n);
int bm_searchi_reverse(const char* pattern, int m, const char* text, int n);
// First occurrence, Rabin-Karp.
int rk_search(const char* pattern, int m, const char* text, int n);
int rk_searchi(const char* pattern, int m, const char* text, int n);

}  // extern "C"
