#include "core/strings/hashing.h"

#include <string.h>

namespace {

inline void Mix(unsigned& a, unsigned& b, unsigned& c) {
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

// Four bytes as the little-endian word the hash adds up byte by byte.
inline unsigned Load4(const unsigned char* k) {
  return k[0] | (k[1] << 8) | (k[2] << 16) | (static_cast<unsigned>(k[3]) << 24);
}

struct Plain {
  unsigned operator()(unsigned char c) const { return c; }
  unsigned Word(const unsigned char* k) const { return Load4(k); }
};
struct Lower {
  unsigned operator()(unsigned char c) const {
    return static_cast<unsigned char>(oxel_tolower(c));
  }
  // The four bytes folded at once: 0x20 added to every byte from 'A' to 'Z'.
  unsigned Word(const unsigned char* k) const {
    unsigned w = Load4(k);
    unsigned low7 = w & 0x7F7F7F7Fu;
    unsigned from_a = low7 + 0x3F3F3F3Fu;  // high bit: byte >= 'A'
    unsigned past_z = low7 + 0x25252525u;  // high bit: byte > 'Z'
    unsigned upper = (from_a & ~past_z) & ~w & 0x80808080u;
    return w | (upper >> 2);
  }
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
    Mix(a, b, c);
    k += 12;
    len -= 12;
  }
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
  Mix(a, b, c);
  return c;
}

template <int (*Fold)(int)>
int Compare(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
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
  // Keys looked up are mostly found spelled alike.
  if (memcmp(a, b, n) == 0) return 0;
  return Compare<oxel_tolower>(a, b, n);
}

int memcmpi_upper(const char* a, const char* b, size_t n) {
  return Compare<oxel_toupper>(a, b, n);
}

}  // extern "C"
