#pragma once
// Inputs over 2 GB are refused: the readers count positions in an input
// with an int.
#include <climits>

#include "core/strings/string.h"

class File;

constexpr long kInputSizeLimit = INT_MAX;

// Whether an input of length bytes may be read (limit: the largest size
// allowed); false with the system's text for a file too large in error.
bool InputSizeAllowed(long length, String& error, long limit = kInputSizeLimit);

// The whole of an input whose length the system does not tell (a pipe, a
// FIFO, a device), read to its end into memory that grows by doubling.
class StreamInput {
 public:
  StreamInput() = default;
  StreamInput(StreamInput const&) = delete;
  StreamInput& operator=(StreamInput const&) = delete;
  ~StreamInput();

  // Reads file from its offset to its end, keeping nothing of an earlier
  // read. False with error: the read's own text, or the system's text for a
  // file too large once more than limit bytes came (an endless device) or
  // for memory that ran out.
  bool Read(File* file, String& error, long limit = kInputSizeLimit);
  // Frees the bytes.
  void Clear();
  char const* data() const { return data_; }
  long size() const { return size_; }

 private:
  char* data_ = nullptr;  // malloc'd
  long size_ = 0;
};
