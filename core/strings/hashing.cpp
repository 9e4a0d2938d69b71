/*
 * Hashes byte ranges with lookup2 and compares them without regard to case. One template holds the
 * hash loop and takes the folding as a functor, so the plain and the lower-casing hash differ only
 * in how a byte or word is read. The word fold and the byte fold must agree: whole 12-byte blocks
 * go through the first, the tail through the second.
 */
#include "core/strings/hashing.h"

#include <stdint.h>
#include <string.h>

namespace {

// Four bytes as one little-endian word, whatever the machine's byte order.
inline unsigned Load32(const unsigned char* k) {
  return k[0] | (static_cast<unsigned>(k[1]) << 8) | (static_cast<unsigned>(k[2]) << 16) |
         (static_cast<unsigned>(k[3]) << 24);
}

// memcpy permits an unaligned p. The byte order is the machine's own, which is enough for words
// that are only tested for equality.
inline uint64_t Load64(const char* p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
}

struct Plain {
  unsigned operator()(unsigned char c) const { return c; }
  unsigned Word(const unsigned char* k) const { return Load32(k); }
};
struct Lower {
  unsigned operator()(unsigned char c) const {
    return static_cast<unsigned char>(oxel_tolower(c));
  }
  unsigned Word(const unsigned char* k) const { return oxel_tolower_word(Load32(k)); }
};

template <typename Fold>
unsigned Lookup2(const char* key, unsigned length, int initval, Fold f) {
  const unsigned char* k = reinterpret_cast<const unsigned char*>(key);
  unsigned a = 0x9e3779b9u, b = 0x9e3779b9u;
  unsigned c = static_cast<unsigned>(initval);
  unsigned len = length;
  while (len >= 12) {
    a += f.Word(k);
    b += f.Word(k + 4);
    c += f.Word(k + 8);
    lookup2_mix(a, b, c);
    k += 12;
    len -= 12;
  }
  // No tail byte lands in the low byte of c: with 11 left over, k[8] to k[10] go in from bit 8
  // upwards.
  c += length;
  switch (len) {
    case 11: c += f(k[10]) << 24; [[fallthrough]];
    case 10: c += f(k[9]) << 16; [[fallthrough]];
    case 9: c += f(k[8]) << 8; [[fallthrough]];
    case 8: b += f(k[7]) << 24; [[fallthrough]];
    case 7: b += f(k[6]) << 16; [[fallthrough]];
    case 6: b += f(k[5]) << 8; [[fallthrough]];
    case 5: b += f(k[4]); [[fallthrough]];
    case 4: a += f(k[3]) << 24; [[fallthrough]];
    case 3: a += f(k[2]) << 16; [[fallthrough]];
    case 2: a += f(k[1]) << 8; [[fallthrough]];
    case 1: a += f(k[0]); break;
    default: break;
  }
  lookup2_mix(a, b, c);
  return c;
}

template <int (*Fold)(int)>
int Compare(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // As a signed char 0xE9 is -23, so it sorts before 'a' (97) and no fold touches it.
    int x = Fold(static_cast<signed char>(a[i]));
    int y = Fold(static_cast<signed char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

extern "C" {

unsigned int hash(const char* key, unsigned int length, int initval) {
  return Lookup2(key, length, initval, Plain());
}

unsigned int hashi(const char* key, unsigned int length, int initval) {
  return Lookup2(key, length, initval, Lower());
}

int memcmpi(const char* a, const char* b, size_t n) {
  // Eight bytes at a time while the folded words agree; the bytes decide from
  // the first word that differs.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = Load64(a + i), y = Load64(b + i);
    if (x != y && oxel_tolower_word(x) != oxel_tolower_word(y)) break;
  }
  // For n = 20 with equal words, this compares bytes 16 to 19; after a break it starts at the
  // differing word.
  return Compare<oxel_tolower>(a + i, b + i, n - i);
}

int memcmpi_upper(const char* a, const char* b, size_t n) {
  return Compare<oxel_toupper>(a, b, n);
}

}  // extern "C"
