#pragma once
// Little-endian packing and exact section reads shared by the sections of a
// tagged file.

#include <string>
#include <vector>

#include "core/strings/string.h"

class TaggedFile;

// Bytes packed little-endian, byte by byte.
class SectionBytes {
 public:
  void U8(unsigned int v) { Put(v, 1); }
  void U16(unsigned int v) { Put(v, 2); }
  void I32(int v) { Put(static_cast<unsigned int>(v), 4); }
  std::string const& bytes() const { return bytes_; }
  // Empties the buffer, keeping its storage.
  void Clear() { bytes_.clear(); }

 private:
  void Put(unsigned int v, int n) {
    for (int i = 0; i < n; ++i) bytes_ += static_cast<char>(v >> (8 * i));
  }
  std::string bytes_;
};

// The little-endian 16-bit value at p.
inline unsigned int SectionU16(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return b[0] | static_cast<unsigned int>(b[1]) << 8;
}

// The little-endian 32-bit value at p.
inline int SectionI32(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<unsigned int>(b[i]) << (8 * i);
  return static_cast<int>(v);
}

// Stores value little-endian in the four bytes at p.
inline void SectionPutI32(void* p, int value) {
  unsigned char* b = static_cast<unsigned char*>(p);
  unsigned int v = static_cast<unsigned int>(value);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly length bytes of the current section; on a short read sets
// error to the file's error text, or to a definite one when the file has none.
bool SectionReadFully(TaggedFile* file, char* buffer, long long length, String& error);
// The same into out, which grows only as bytes arrive: a length taken from
// the file never allocates more than the file holds.
bool SectionReadFully(TaggedFile* file, std::vector<char>& out, long long length, String& error);

// Writes a whole section; false with the file's error text.
bool SectionWrite(TaggedFile* file, int tag, std::string const& bytes, String& error);
