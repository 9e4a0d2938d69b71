#pragma once
// Hashing and case-insensitive comparison of byte ranges. Every function takes
// explicit lengths and never looks for a NUL.
#include <stddef.h>

extern "C" {

// lookup2 hash of the length bytes of key (taken unsigned), seeded by initval.
unsigned int hash(const char* key, unsigned int length, int initval);

// hash() of the ASCII-lower-cased bytes of key.
unsigned int hashi(const char* key, unsigned int length, int initval);

// -1, 0 or 1 from the first of the n bytes whose lower-case forms differ;
// bytes are compared as signed chars, so 0x80-0xFF order before 0x00-0x7F.
int memcmpi(const char* a, const char* b, size_t n);

// memcmpi() folding to upper case instead.
int memcmpi_upper(const char* a, const char* b, size_t n);

}  // extern "C"

// The mixing step of hash() and hashi(), over their three state words.
inline void lookup2_mix(unsigned& a, unsigned& b, unsigned& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

// The case folding used by every case-insensitive operation: ASCII letters
// only, every other byte unchanged (the C locale's tolower/toupper).
inline int oxel_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline int oxel_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// oxel_tolower of every byte of a word at once: the bytes 'A'..'Z' (high bit
// clear, 0x41..0x5A) gain 0x20. No byte's sum carries into the next.
template <class W>
inline W oxel_tolower_word(W x) {
  constexpr W kOnes = static_cast<W>(~W{0}) / 0xFF;
  W low7 = x & (kOnes * 0x7F);
  W at_least_a = low7 + kOnes * (0x80 - 'A');
  W past_z = low7 + kOnes * (0x80 - 'Z' - 1);
  W upper = at_least_a & ~past_z & ~x & (kOnes * 0x80);
  return x | (upper >> 2);
}
