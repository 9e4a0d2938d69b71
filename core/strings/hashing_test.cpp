#include "core/strings/hashing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected values worked out independently from the lookup2 definition
// (golden ratio start, 12-byte blocks, length added to c before the tail).
struct HashCase {
  std::string key;
  int initval;
  unsigned expected;
};

TEST(Hashing, HashReproducesLookup2) {
  const HashCase cases[] = {
      {"", 0, 0xbd49d10du},
      {"", 256, 0x071a9a0au},
      {"a", 0, 0x29eec818u},
      {"Go", 0, 0x654781aau},
      {"go", 0, 0x89f3de38u},
      {"push", 254, 0x0f66fb9cu},
      {"hello world", 0, 0x1aa919e6u},                      // 11-byte tail
      {"abcdefghijkl", 0, 0x0b1b3ea5u},                     // one block, no tail
      {"abcdefghijklmnopqrstuvw", 256, 0x6bd15e7cu},        // block + 11
      {"The quick brown fox jumps", 254, 0xde6aa010u},      // two blocks + 1
      {"\xe9", 0, 0x917fa5a8u},                             // taken unsigned
      {"x", -1, 0x0a77c717u},
  };
  for (const HashCase& c : cases) {
    EXPECT_EQ(hash(c.key.data(), c.key.size(), c.initval), c.expected)
        << "key '" << c.key << "' initval " << c.initval;
  }
}

TEST(Hashing, HashiFoldsAsciiOnly) {
  EXPECT_EQ(hashi("Go", 2, 0), hash("go", 2, 0));
  EXPECT_NE(hash("Go", 2, 0), hash("go", 2, 0));
  const char mixed[] = "The Quick BROWN fox \xC9\xE9 JUMPS";
  const char lower[] = "the quick brown fox \xC9\xE9 jumps";
  EXPECT_EQ(hashi(mixed, sizeof mixed - 1, 254), hash(lower, sizeof lower - 1, 254));
  EXPECT_EQ(hashi(lower, sizeof lower - 1, 7), hash(lower, sizeof lower - 1, 7));
}

TEST(Hashing, MemcmpiOrdersSignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    int lower;
    int upper;
  } cases[] = {
      {"ABC", "abd", 3, -1, -1},
      {"ABC", "abd", 2, 0, 0},
      {"x", "y", 0, 0, 0},
      {"\xE9", "a", 1, -1, -1},   // 0x80-0xFF before 0x00-0x7F
      {"\x7F", "\x80", 1, 1, 1},
      {"_", "a", 1, -1, 1},       // '_' sits between 'Z' and 'a'
      {"[", "B", 1, -1, 1},
      {"[", "b", 1, -1, 1},
      {"abc\0x", "ABC\0y", 5, -1, -1},  // NUL bytes do not stop the compare
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memcmpi(c.a, c.b, c.n), c.lower) << c.a << " " << c.b;
    EXPECT_EQ(memcmpi_upper(c.a, c.b, c.n), c.upper) << c.a << " " << c.b;
    EXPECT_EQ(memcmpi(c.b, c.a, c.n), -c.lower);
  }
}

// Every byte value at every place of a block and of the tail, folded and
// compared as the byte-at-a-time definitions fold and compare it.
TEST(Hashing, EveryByteFoldsAsOneByteAtATime) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(oxel_tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto reference = [](std::string const& a, std::string const& b) {
    for (size_t i = 0; i < a.size(); i++) {
      int x = oxel_tolower(static_cast<signed char>(a[i]));
      int y = oxel_tolower(static_cast<signed char>(b[i]));
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  };
  const std::string base = "mIxEd_Case-KEY.name+19";
  for (size_t at = 0; at < base.size(); at++) {
    for (int byte = 0; byte < 256; byte++) {
      std::string key = base;
      key[at] = static_cast<char>(byte);
      std::string folded = lower(key);
      ASSERT_EQ(hashi(key.data(), key.size(), 3), hash(folded.data(), folded.size(), 3)) << at << " " << byte;
      for (std::string other : {base, folded, lower(base)}) {
        ASSERT_EQ(memcmpi(key.data(), other.data(), key.size()), reference(key, other)) << at << " " << byte;
        ASSERT_EQ(memcmpi(other.data(), key.data(), key.size()), reference(other, key)) << at << " " << byte;
      }
    }
  }
}

}  // namespace
