/*
 * Checks the table-driven CRC against a known value and a separate bitwise version. The pieces
 * test also shows that the running crc can be carried from one crc32_data call to the next.
 */
#include "core/strings/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The bit-at-a-time definition, most significant bit first.
unsigned BitwiseCrc(const std::string& s) {
  unsigned crc = 0xFFFFFFFFu;
  for (unsigned char byte : s)
    for (int bit = 7; bit >= 0; --bit) {
      bool in = (byte >> bit) & 1;
      bool top = crc >> 31;
      // The polynomial is applied when the incoming bit differs from the bit shifted out.
      crc = (in != top) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  return ~crc;
}

unsigned Crc(const std::string& s) {
  return crc32_final(crc32_data(crc32_init(), s.data(), s.size()));
}

TEST(Crc32, CheckValues) {
  EXPECT_EQ(crc32_init(), 0xFFFFFFFFu);
  EXPECT_EQ(Crc("123456789"), 0xFC891918u);  // not the reflected variant's 0xCBF43926
  EXPECT_EQ(Crc(""), 0u);
  EXPECT_EQ(Crc("a"), BitwiseCrc("a"));
}

TEST(Crc32, MatchesBitwiseDefinitionAcrossPieces) {
  // The fixed seed repeats the same data and piece sizes on each run.
  std::mt19937 rng(7);
  std::string data(5000, 0);
  for (char& c : data) c = static_cast<char>(rng());  // high bytes included
  unsigned crc = crc32_init();
  for (size_t done = 0; done < data.size();) {
    // Pieces are 1 to 300 bytes, cut to what remains.
    size_t piece = std::min<size_t>(1 + rng() % 300, data.size() - done);
    crc = crc32_data(crc, data.data() + done, piece);
    done += piece;
  }
  EXPECT_EQ(crc32_final(crc), BitwiseCrc(data));
}

}  // namespace
