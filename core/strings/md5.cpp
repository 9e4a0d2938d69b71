/*
 * Computes MD5 digests, HMAC-MD5 and the hexadecimal text of a digest. The four state words and
 * the byte count carry a message across calls: Reset() starts it, Encode_Block() feeds whole
 * 64-byte blocks, and Encode_Final() takes the rest, pads it and writes the digest. Encode_Final()
 * does not reset, so the next message needs Reset() first, as Encode() and HMAC() do.
 */
#include "core/strings/md5.h"

#include <string.h>

namespace {

// Per-step constants: floor(abs(sin(i + 1)) * 2^32).
const unsigned kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// One row per round, one column per step modulo 4: step 17 is in round 1, column 1, and rotates by
// 9.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined.
inline unsigned Rotl(unsigned x, int n) { return (x << n) | (x >> (32 - n)); }

void PutLE(unsigned char* out, unsigned v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

void MD5Encoder::Reset() {
  A = 0x67452301;
  B = 0xefcdab89;
  C = 0x98badcfe;
  D = 0x10325476;
  total = 0;
}

void MD5Encoder::Compress(const unsigned char* block) {
  unsigned x[16];
  // Words are little-endian on any machine. The top byte is made unsigned first, as shifting it as
  // an int could reach the sign bit.
  for (int i = 0; i < 16; ++i)
    x[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) |
           (static_cast<unsigned>(block[4 * i + 3]) << 24);
  unsigned a = A, b = B, c = C, d = D;
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    unsigned f;
    int k;
    // Each round reads all 16 words once in its own order; round 1 starts with words 1, 6 and 11.
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    unsigned t = d;
    d = c;
    c = b;
    // The right side needs the old b, which c has already taken over.
    b = b + Rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    a = t;
  }
  A += a;
  B += b;
  C += c;
  D += d;
}

void MD5Encoder::Encode(const unsigned char* data, unsigned int length, unsigned char* digest) {
  Reset();
  Encode_Final(data, length, digest);
}

// The length must be a multiple of 64: total counts every byte, but only whole blocks are
// compressed.
void MD5Encoder::Encode_Block(const unsigned char* data, unsigned int length) {
  total += length;
  for (unsigned i = 0; i + 64 <= length; i += 64) Compress(data + i);
}

void MD5Encoder::Encode_Final(const unsigned char* data, unsigned int length,
                              unsigned char* digest) {
  // 130 bytes split into 128 compressed here and a tail of 2.
  unsigned whole = length / 64 * 64;
  for (unsigned i = 0; i < whole; i += 64) Compress(data + i);
  total += length;
  unsigned char block[64] = {};
  unsigned tail = length - whole;
  if (tail) memcpy(block, data + whole, tail);
  block[tail] = 0x80;
  // The bit count takes the last 8 bytes. A tail of 55 plus the 0x80 byte just fits before it;
  // from 56 on the count needs a block of its own.
  if (tail >= 56) {
    Compress(block);
    memset(block, 0, sizeof block);
  }
  // total includes what Encode_Block() took, so the count covers the whole message.
  unsigned long long bits = total * 8;
  PutLE(block + 56, static_cast<unsigned>(bits));
  PutLE(block + 60, static_cast<unsigned>(bits >> 32));
  Compress(block);
  PutLE(digest, A);
  PutLE(digest + 4, B);
  PutLE(digest + 8, C);
  PutLE(digest + 12, D);
}

void MD5Encoder::HMAC(const unsigned char* text, unsigned int text_length,
                      const unsigned char* key, unsigned int key_length, unsigned char* digest) {
  unsigned char short_key[16];
  if (key_length > 64) {
    // Encode() resets the shared state, so the key is shortened before the inner hash starts.
    Encode(key, key_length, short_key);
    key = short_key;
    key_length = 16;
  }
  unsigned char ipad[64] = {}, opad[64] = {};
  if (key_length) memcpy(ipad, key, key_length);
  memcpy(opad, ipad, 64);
  for (int i = 0; i < 64; ++i) {
    ipad[i] ^= 0x36;
    opad[i] ^= 0x5c;
  }
  unsigned char inner[16];
  Reset();
  // Each pad is exactly one block. The inner digest covers ipad and the text, the outer one opad
  // and the inner digest.
  Encode_Block(ipad, 64);
  Encode_Final(text, text_length, inner);
  Reset();
  Encode_Block(opad, 64);
  Encode_Final(inner, 16, digest);
}

// Writes exactly 32 characters and no NUL.
void MD5Encoder::Make_Printable(unsigned char* digest, char* out) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
}
