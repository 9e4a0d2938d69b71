/*
 * Finds a pattern in a byte range by brute force, skip table or Rabin-Karp. Each algorithm is a
 * template over Exact or Folded, whose Key maps a byte to the value that is compared, so both case
 * modes share one body. The extern "C" functions at the end only pick the template and the key.
 * Lengths bound the reads, so NUL is an ordinary byte.
 */
#include "core/strings/search.h"

#include "core/strings/hashing.h"

namespace {

// Byte as the C library's case tables see it: a signed char.
struct Exact {
  static int Key(char c) { return static_cast<signed char>(c); }
};
struct Folded {
  static int Key(char c) { return oxel_tolower(static_cast<signed char>(c)); }
};

// Skip tables are indexed by the low byte of the (folded) key.
inline unsigned char Slot(int key) { return static_cast<unsigned char>(key); }

template <typename F>
int BruteForward(const char* p, int m, const char* t, int n) {
  if (m < 1 || m > n) return -1;
  for (int s = 0; s + m <= n; ++s) {
    int j = 0;
    while (j < m && F::Key(p[j]) == F::Key(t[s + j])) ++j;
    if (j == m) return s;
  }
  return -1;
}

template <typename F>
int BruteReverse(const char* p, int m, const char* t, int n) {
  if (m < 1 || m > n) return -1;
  for (int s = n - m; s >= 0; --s) {
    int j = 0;
    while (j < m && F::Key(p[j]) == F::Key(t[s + j])) ++j;
    if (j == m) return s;
  }
  return -1;
}

template <typename F>
int SkipForward(const char* p, int m, const char* t, int n) {
  if (m > n) return -1;
  if (m <= 0) return 0;
  int skip[256];
  for (int& s : skip) s = m;
  // Later positions overwrite earlier ones, so a repeated byte keeps its smallest distance to the
  // pattern's end: "abca" gives a 0, b 2, c 1 and other bytes 4.
  for (int k = 0; k < m; ++k) skip[Slot(F::Key(p[k]))] = m - 1 - k;
  int i = m - 1;
  int j = m - 1;
  for (;;) {
    int key = F::Key(t[i]);
    if (key == F::Key(p[j])) {
      if (j == 0) return i;
      --i;
      --j;
      continue;
    }
    int step = skip[Slot(key)];
    // i has moved back m - 1 - j places, so m - j is the least step that shifts the window
    // forward. For "ba" in "aab", the mismatch at i = 0 has step 0 but moves by 2.
    i += (m - j > step) ? m - j : step;
    if (i >= n) return -1;
    j = m - 1;
  }
}

template <typename F>
int SkipReverse(const char* p, int m, const char* t, int n) {
  if (m <= 0 || m > n) return -1;
  int skip[256];
  for (int& s : skip) s = m;
  // Running k downwards keeps the leftmost position of a repeated byte, the smallest shift to the
  // left.
  for (int k = m - 1; k >= 0; --k) skip[Slot(F::Key(p[k]))] = k;
  int pos = n - m;
  int j = 0;
  for (;;) {
    int key = F::Key(t[pos]);
    if (key == F::Key(p[j])) {
      ++pos;
      ++j;
      if (j == m) return pos - m;
      continue;
    }
    int step = skip[Slot(key)];
    // pos has advanced by j, so going back j + 1 puts it one before the old window start; a
    // smaller step would test the same window again.
    pos -= (step > j + 1) ? step : j + 1;
    if (pos < 0) return -1;
    j = 0;
  }
}

// Rabin-Karp over unsigned (folded) bytes. Removing the leaving byte adds
// 256 * q first, so the rolled hash stays a true remainder for every byte
// value and no window is passed over.
template <typename F>
int RabinKarp(const char* p, int m, const char* t, int n) {
  if (m < 1 || m > n) return -1;
  const long long d = 32, q = 33554393;
  auto byte = [](char c) -> long long { return Slot(F::Key(c)); };
  long long dm = 1;
  for (int k = 1; k < m; ++k) dm = dm * d % q;
  long long hp = 0, ht = 0;
  for (int k = 0; k < m; ++k) {
    hp = (hp * d + byte(p[k])) % q;
    ht = (ht * d + byte(t[k])) % q;
  }
  for (int k = 0;; ++k) {
    if (hp == ht) {
      int j = 0;
      while (j < m && F::Key(p[j]) == F::Key(t[k + j])) ++j;
      if (j == m) return k;
    }
    // This test comes before the roll because the roll reads t[k + m], which lies past the text
    // for the last window.
    if (k + m >= n) return -1;
    // For "abc" with m = 2, "ab" hashes to 97 * 32 + 98 = 3202. Taking off 97 * 32 leaves 98, and
    // 98 * 32 + 99 = 3235 is the hash of "bc".
    ht = ((ht + 256 * q - byte(t[k]) * dm) % q * d + byte(t[k + m])) % q;
  }
}

}  // namespace

extern "C" {

int bf_search(const char* p, int m, const char* t, int n) {
  return BruteForward<Exact>(p, m, t, n);
}
int bf_searchi(const char* p, int m, const char* t, int n) {
  return BruteForward<Folded>(p, m, t, n);
}
int bf_search_reverse(const char* p, int m, const char* t, int n) {
  return BruteReverse<Exact>(p, m, t, n);
}
int bf_searchi_reverse(const char* p, int m, const char* t, int n) {
  return BruteReverse<Folded>(p, m, t, n);
}
int bm_search(const char* p, int m, const char* t, int n) {
  return SkipForward<Exact>(p, m, t, n);
}
int bm_searchi(const char* p, int m, const char* t, int n) {
  return SkipForward<Folded>(p, m, t, n);
}
int bm_search_reverse(const char* p, int m, const char* t, int n) {
  return SkipReverse<Exact>(p, m, t, n);
}
int bm_searchi_reverse(const char* p, int m, const char* t, int n) {
  return SkipReverse<Folded>(p, m, t, n);
}
int rk_search(const char* p, int m, const char* t, int n) {
  return RabinKarp<Exact>(p, m, t, n);
}
int rk_searchi(const char* p, int m, const char* t, int n) {
  return RabinKarp<Folded>(p, m, t, n);
}

}  // extern "C"
