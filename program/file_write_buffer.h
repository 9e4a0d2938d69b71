#pragma once
// Bytes bound for a File at known offsets, gathered so that the file is
// written in large pieces. Bytes that follow on from those held are
// appended, bytes inside them change them, and bytes anywhere else first
// send out what is held. Bounded, at most one block is held: it goes out
// when full, or on Flush. Unbounded (for an output that cannot seek back,
// such as a pipe), everything waits for Flush and then goes out in order;
// held, it waits for a file that is opened only at the end.
#include <memory>
#include <vector>

class File;

class FileWriteBuffer {
 public:
  explicit FileWriteBuffer(long block);
  FileWriteBuffer(FileWriteBuffer const&) = delete;
  FileWriteBuffer& operator=(FileWriteBuffer const&) = delete;

  // Starts over for file (not owned), whose offset is now `offset`.
  void Attach(File* file, long offset, bool bounded);
  // Forgets the file and whatever is still held.
  void Detach();
  // Starts over with no file: everything put is held, from offset 0, until
  // Deliver.
  void Hold();
  // Writes everything held to file (not owned, standing at offset 0);
  // false as Flush.
  bool Deliver(File* file);
  // Puts length bytes at offset; false when bytes due to be written were not
  // (the file's error tells why, else failure()).
  bool Put(long offset, char const* data, long length);
  // Writes everything held; false as Put.
  bool Flush();
  // What went wrong when the file gave no reason.
  char const* failure() const { return failure_; }
  // Bytes held.
  long held() const { return size_; }

 private:
  // Writes at offset, seeking there first when the file stands elsewhere.
  bool WriteOut(long offset, char const* data, long length);
  // Copies bytes over held ones from `at` (relative to the first held byte).
  void Overwrite(long at, char const* data, long length);
  void Append(char const* data, long length);

  File* file_ = nullptr;
  long block_;
  bool bounded_ = true;
  bool holding_ = false;  // no file yet: Put holds everything
  long file_offset_ = -1;  // where the file stands; -1 when not known
  long start_ = 0;         // offset of the first held byte
  long size_ = 0;
  char const* failure_ = "";
  // Held bytes in blocks, so that a large output is never copied to grow.
  std::vector<std::unique_ptr<char[]>> blocks_;
};
