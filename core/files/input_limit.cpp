#include "core/files/input_limit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/files/file.h"

bool InputSizeAllowed(long length, String& error, long limit) {
  if (length <= limit) return true;
  error.assign(strerror(EFBIG), -1);
  return false;
}

StreamInput::~StreamInput() { Clear(); }

void StreamInput::Clear() {
  free(data_);
  data_ = nullptr;
  size_ = 0;
}

bool StreamInput::Read(File* file, String& error, long limit) {
  Clear();
  long capacity = 0;
  for (;;) {
    if (!InputSizeAllowed(size_, error, limit)) break;
    if (size_ == capacity) {
      long grown = capacity == 0 ? 65536 : capacity * 2;
      // One byte past the limit is enough to know it was passed.
      if (grown > limit + 1) grown = limit + 1;
      // realloc, not new: running out of memory is an answer, not an abort;
      // and a large block is moved by remapping, not copied.
      char* buffer = static_cast<char*>(realloc(data_, static_cast<size_t>(grown)));
      if (buffer == nullptr) {
        error.assign(strerror(ENOMEM), -1);
        break;
      }
      data_ = buffer;
      capacity = grown;
    }
    long count = file->Read(data_ + size_, static_cast<unsigned long>(capacity - size_));
    if (count < 0) {
      error = file->error();
      break;
    }
    if (count == 0) return true;
    size_ += count;
  }
  Clear();
  return false;
}
