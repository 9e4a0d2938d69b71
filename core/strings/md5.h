#pragma once
// MD5 digests (RFC 1321), HMAC-MD5 (RFC 2104) and the lower-case hex form.

class MD5Encoder {
 public:
  // Running MD5 state.
  unsigned int A, B, C, D;
  // Bytes hashed so far; 64 bits so that inputs of 4 GiB and more count right.
  unsigned long long total;

  MD5Encoder() { Reset(); }

  // Back to the initial state with no bytes counted.
  void Reset();
  // The 16-byte digest of the length bytes of data, from a fresh state.
  void Encode(const unsigned char* data, unsigned int length, unsigned char* digest);
  // Hashes the whole 64-byte blocks of data and counts length; callers pass
  // a multiple of 64.
  void Encode_Block(const unsigned char* data, unsigned int length);
  // Hashes data (after earlier Encode_Block calls), pads, and writes the digest.
  void Encode_Final(const unsigned char* data, unsigned int length, unsigned char* digest);
  // HMAC-MD5 of text under key, 16 bytes.
  void HMAC(const unsigned char* text, unsigned int text_length, const unsigned char* key,
            unsigned int key_length, unsigned char* digest);
  // Writes the 16 digest bytes as 32 lower-case hex characters; no NUL.
  static void Make_Printable(unsigned char* digest, char* out);

 private:
  void Compress(const unsigned char* block);
};
