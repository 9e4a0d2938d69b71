#pragma once
// CRC-32 in its most-significant-bit-first form: polynomial 0x04C11DB7,
// initial value 0xFFFFFFFF, no reflection, final complement.

extern "C" {

// The initial crc, 0xFFFFFFFF.
unsigned int crc32_init();
// crc updated over the length bytes of data (taken unsigned).
unsigned int crc32_data(unsigned int crc, const char* data, int length);
// The finished CRC: the complement of crc.
unsigned int crc32_final(unsigned int crc);

}  // extern "C"
