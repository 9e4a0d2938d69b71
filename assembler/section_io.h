#pragma once
// Little-endian packing and section reads shared by the ident and
// localized-text sections.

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

 private:
  void Put(unsigned int v, int n) {
    for (int i = 0; i < n; ++i) bytes_ += static_cast<char>(v >> (8 * i));
  }
  std::string bytes_;
};

inline unsigned int SectionU16(const char* p) {
  return static_cast<unsigned char>(p[0]) | static_cast<unsigned int>(static_cast<unsigned char>(p[1])) << 8;
}

inline int SectionI32(const char* p) {
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<unsigned int>(static_cast<unsigned char>(p[i])) << (8 * i);
  return static_cast<int>(v);
}

// Reads exactly length bytes of the current section; on a short read sets
// error to the file's error text, or to a definite one when the file has none.
bool SectionReadFully(TaggedFile* file, char* buffer, long long length, String& error);
// The same into out, which grows only as bytes arrive: a length taken from
// the file never allocates more than the file holds.
bool SectionReadFully(TaggedFile* file, std::vector<char>& out, long long length, String& error);

// Writes a whole section; false with the file's error text.
bool SectionWrite(TaggedFile* file, int tag, std::string const& bytes, String& error);
