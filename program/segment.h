#pragma once
// Code segments of a compiled program: one per internal function and one for
// the top-level code. A segment is a growable byte buffer written at explicit
// positions (so operands can be patched) and read back with typed reads; all
// values are little-endian. SegmentManager numbers them and writes and reads
// them as the section "segs".

#include <memory>
#include <vector>

#include "core/strings/string.h"

class TaggedFile;

constexpr int SEGMENT_BLOCK_SIZE = 8192;

class Segment {
 public:
  // 8192 zero bytes, nothing used.
  explicit Segment(int number);
  // Adopts a new[] buffer of capacity bytes of which used are filled.
  Segment(int number, char* data, int capacity, int used);
  // The used bytes of block from offset on, shared with other segments of
  // the block until the first write makes them its own.
  Segment(int number, std::shared_ptr<std::vector<char>> const& block, int offset, int used);
  // Deep copy.
  Segment(Segment& other);
  Segment& operator=(Segment const&) = delete;
  virtual ~Segment();

  // Typed reads at pos: pos plus the size read, or -1 when the value does not
  // lie wholly inside the used bytes (the output is then untouched).
  int Read_Byte(int pos, unsigned char* value);
  int Read_Word(int pos, unsigned short* value);
  int Read_Dword(int pos, unsigned int* value);
  int Read_Double(int pos, double* value);

  // Typed writes at pos, growing the buffer as needed: pos plus the size.
  // Gaps below the new end stay zero. A negative pos writes nothing: -1.
  int Write_Byte(int pos, unsigned char value);
  int Write_Word(int pos, unsigned short value);
  int Write_Dword(int pos, unsigned int value);
  int Write_Double(int pos, double value);

  // Enlarges the capacity to size rounded up to a multiple of 8192.
  void Grow(int size);
  // Gives back the memory held beyond the used bytes; a later write takes it again.
  void Trim();

  // Appends the used bytes to the open section of the file.
  bool Write(TaggedFile* file);

  // Writes a listing of the instructions to a text file (a diagnostic aid).
  void Dump(const char* path, const char* expression, int length);

  int number() const { return number_; }
  int capacity() const { return capacity_; }
  int used() const { return used_; }
  // The bytes; at least used() of them.
  const char* data() const;

 private:
  int Store(int pos, unsigned long long value, int size);
  // Makes the shared bytes the segment's own.
  void Unshare();
  void Reserve(long long end);
  bool Fits(int pos, int size) const { return pos >= 0 && static_cast<long long>(pos) + size <= used_; }
  unsigned long long Load(int pos, int size) const;

  int number_;
  char* data_;    // null until the first write
  int capacity_;  // the capacity as the format counts it: whole 8192-byte steps
  int used_;
  int reserved_ = 0;  // carried by copies, read by nothing here
  long long allocated_;  // bytes really allocated; those beyond used are zeroed when reached
  std::shared_ptr<std::vector<char>> shared_;  // holds data_ when it is not owned
};

class SegmentManager {
 public:
  // No segment yet: slot 0 waits for the start segment, count 1.
  SegmentManager();
  // Deep copy of every segment.
  SegmentManager(SegmentManager& other);
  SegmentManager& operator=(SegmentManager const&) = delete;
  virtual ~SegmentManager();

  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // The start segment, created when it does not exist yet.
  Segment* Start();
  // A new empty segment numbered count; count rises by one.
  Segment* Segment_Add();

  // Gives back the memory every segment holds beyond its used bytes.
  void Trim();
  // The section "segs".
  bool Write(TaggedFile* file);
  // Replaces the segments by those of the section "segs"; unchanged on failure.
  bool Read(TaggedFile* file);

  // The segment of a number, or null.
  Segment* segment(int number) const;
  int count() const { return count_; }
  int start() const { return start_; }

 private:
  void Clear();

  Segment** slots_;
  int capacity_;
  int count_;
  int start_;
  String error_;
};
