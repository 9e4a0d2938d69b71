#pragma once
// A File in memory for the tests of buffered writing: it counts writes and
// seeks, can refuse to seek as a pipe does, takes at most a few bytes per
// write when told to, and fails with the text of a full disk once it holds
// a given number of bytes.
#include <string>

#include "core/files/file.h"

class RecordingFile : public File {
 public:
  // capacity: the bytes it takes before it is full; -1 for no limit.
  explicit RecordingFile(bool seekable = true, long capacity = -1)
      : File(nullptr, "memory"), seekable_(seekable), capacity_(capacity) {}

  std::string bytes;
  long offset = 0;
  int writes = 0;
  int seeks = 0;
  long most_per_write = -1;  // -1: every byte given

  long Write(char const* data, unsigned long length) override {
    writes++;
    long n = static_cast<long>(length);
    if (most_per_write > 0 && n > most_per_write) n = most_per_write;
    if (capacity_ >= 0 && offset + n > capacity_) n = capacity_ - offset;
    if (n <= 0 && length > 0) {
      Error(String("No space left on device", -1));
      return -1;
    }
    if (static_cast<long>(bytes.size()) < offset + n) bytes.resize(static_cast<size_t>(offset + n));
    bytes.replace(static_cast<size_t>(offset), static_cast<size_t>(n), data, static_cast<size_t>(n));
    offset += n;
    return n;
  }
  long Seek(long to) override {
    seeks++;
    if (!seekable_) {
      Error(String("Illegal seek", -1));
      return -1;
    }
    offset = to;
    return to;
  }
  long Read(char* data, unsigned long length) override {
    long n = static_cast<long>(bytes.size()) - offset;
    if (n > static_cast<long>(length)) n = static_cast<long>(length);
    if (n <= 0) return 0;
    bytes.copy(data, static_cast<size_t>(n), static_cast<size_t>(offset));
    offset += n;
    return n;
  }
  using File::Read;
  using File::Write;
  long Tell() override { return offset; }
  long Length() override { return static_cast<long>(bytes.size()); }
  int OwnerID(int*) override { return 0; }
  int GroupID(int*) override { return 0; }
  int IsDirectory(bool* directory) override {
    *directory = false;
    return 1;
  }
  int Lock(FileLockType, long, unsigned long) override { return 0; }
  int Release(long, unsigned long) override { return 0; }
  void* Map(long, long) override { return nullptr; }
  void Release() override {}
  bool Activate(String&) override { return true; }
  void Deactivate() override {}

 private:
  bool seekable_;
  long capacity_;
};
