/*
 * Checks MD5Encoder in three uses: a one-shot Encode, Encode_Block calls closed by Encode_Final,
 * and HMAC. Digests are compared as 32-character hex text, which Hex builds through
 * Make_Printable. One long input is fed in several piece sizes that must all give the same digest.
 * The public total is set by hand to reach the 4 GiB range without hashing that much data.
 */
#include "core/strings/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Hex(unsigned char* digest) {
  char out[33];
  // With all 33 bytes preset to '#', a 33rd byte written by Make_Printable shows up in the check
  // below.
  memset(out, '#', sizeof out);
  MD5Encoder::Make_Printable(digest, out);
  EXPECT_EQ(out[32], '#');  // no terminator written
  return std::string(out, 32);
}

std::string Md5(const std::string& s) {
  unsigned char digest[16];
  MD5Encoder().Encode(Bytes(s), s.size(), digest);
  return Hex(digest);
}

// Bytes i*7+3: a pattern that differs from block to block.
std::string Pattern(size_t n) {
  std::string s(n, 0);
  // Byte 0 is 3 and byte 64 is 195 (451 modulo 256), so mixing up the two blocks of Pattern(128)
  // changes the digest.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

TEST(MD5, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Around the padding boundary: the tail spills into a second block from 56 bytes.
      {Pattern(55), "52c0e574e1198de5fe3f8f11440dcb1b"},
      {Pattern(56), "46c9907fc908ee68b1e7b8e71286a518"},
      {Pattern(63), "a62f6d59e837867693f042f5b8f5a236"},
      {Pattern(64), "7160b8fb5e9e4023d549c3971fbaeead"},
      {Pattern(65), "70bd662e7aefbda85a0f7244167b7897"},
      {Pattern(128), "10b2da1a82f16d99a81a7203fe9f02cb"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5(c.input), c.hex) << c.input.size() << " bytes";
}

TEST(MD5, LongInputFedInPieces) {
  std::string data(100003, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  for (unsigned piece : {64u, 640u, 65536u}) {
    MD5Encoder e;
    size_t done = 0;
    // The strict comparison leaves at least one byte for Encode_Final. With 640-byte pieces, 156
    // rounds leave 163 bytes, so Encode_Final has two whole blocks to hash before it pads the last
    // 35 bytes.
    while (data.size() - done > piece) {
      e.Encode_Block(Bytes(data) + done, piece);
      done += piece;
    }
    unsigned char digest[16];
    e.Encode_Final(Bytes(data) + done, data.size() - done, digest);
    EXPECT_EQ(Hex(digest), "05930ded8fd419705136ed1cf5450208") << "pieces of " << piece;
  }
}

TEST(MD5, ByteCountDoesNotWrapAt4GiB) {
  std::string block(64, 'x');
  MD5Encoder e;
  e.total = 0xFFFFFFC0ull;
  e.Encode_Block(Bytes(block), 64);
  EXPECT_EQ(e.total, 0x100000000ull);

  // Same state, counts 2^32 bytes apart: a wrapping counter would give equal digests.
  MD5Encoder low, high;
  // Neither encoder has hashed a block, so only total differs. After 10 more bytes the message
  // length is 80 bits in one and 2^35 + 80 in the other.
  high.total = 0x100000000ull;
  unsigned char d1[16], d2[16];
  low.Encode_Final(Bytes(block), 10, d1);
  high.Encode_Final(Bytes(block), 10, d2);
  EXPECT_NE(Hex(d1), Hex(d2));
}

TEST(MD5, Hmac) {
  struct Case {
    std::string key;
    std::string text;
    const char* hex;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xAA'), std::string(50, '\xDD'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {std::string(65, 'k'), "text", "6f76317da2a4bc5061037a5ebb3f0ba0"},
  };
  for (const Case& c : cases) {
    unsigned char digest[16];
    MD5Encoder().HMAC(Bytes(c.text), c.text.size(), Bytes(c.key), c.key.size(), digest);
    EXPECT_EQ(Hex(digest), c.hex) << c.key.size() << "-byte key";
  }
  // A key over 64 bytes stands for its digest.
  std::string key(65, 'k');
  unsigned char hashed_key[16], a[16], b[16];
  MD5Encoder e;
  e.Encode(Bytes(key), key.size(), hashed_key);
  // The same encoder serves all three calls with no Reset between them, so HMAC has to start from
  // a fresh state itself. The temporary string lives until the call returns.
  e.HMAC(Bytes(std::string("t")), 1, Bytes(key), key.size(), a);
  e.HMAC(Bytes(std::string("t")), 1, hashed_key, 16, b);
  EXPECT_EQ(Hex(a), Hex(b));
}

}  // namespace
