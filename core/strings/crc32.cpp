#include "core/strings/crc32.h"

namespace {

// crc32_data of each single byte from a zero crc, built bit by bit.
struct Table {
  unsigned v[256];
  constexpr Table() : v() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i << 24;
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
      v[i] = crc;
    }
  }
};

constexpr Table kTable;

}  // namespace

extern "C" {

unsigned int crc32_init() { return 0xFFFFFFFFu; }

unsigned int crc32_data(unsigned int crc, const char* data, int length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  for (int i = 0; i < length; ++i) crc = (crc << 8) ^ kTable.v[(crc >> 24) ^ p[i]];
  return crc;
}

unsigned int crc32_final(unsigned int crc) { return ~crc; }

}  // extern "C"
