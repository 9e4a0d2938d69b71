#pragma once

#include <cstring>

#include "core/app/output.h"
#include "core/strings/string.h"
#include "program/file_write_buffer.h"

class File;

// An output stream of the compiler. None of these flushes on deletion:
// bytes still buffered then are dropped.
class CompilerOutput : public BufferedOutput {
 public:
  explicit CompilerOutput(int size);
  ~CompilerOutput() override;

  // Write for the code writers: bytes that fit are put in the buffer here,
  // without a call; the rest goes through Write.
  void Put(char const* data, int length) {
    if (buffered_ && length > 0 && length <= size_ - pending_) {
      memcpy(buffer_ + pending_, data, static_cast<size_t>(length));
      pending_ += length;
      char last = data[length - 1];
      last_whitespace_ = last == ' ' || (last >= '\t' && last <= '\r');
    } else {
      Write(data, length);
    }
  }
  // Writes a lower-cased copy of the text, up to its first NUL.
  virtual long Write_Lower(char const* text, int length);
  // The text of the last failed write ("" when none failed).
  virtual String const& error() { return error_; }

 protected:
  String error_;
  // Cleared by an output whose Write does not simply buffer.
  bool buffered_ = true;
};

// Writes to a file (not owned) through a 64 KiB buffer.
class FileOutput : public CompilerOutput {
 public:
  explicit FileOutput(File* file);
  ~FileOutput() override;

 protected:
  int DoWrite(char const* data, int length) override;

  File* file_;
};

// Holds everything written, in memory, until Send: an output written in
// place may not change before the run has read every input.
class HeldOutput : public CompilerOutput {
 public:
  HeldOutput();
  ~HeldOutput() override;

  // Writes everything held to file (not owned, at its start) and forgets
  // it; false with error().
  bool Send(File* file);
  // The bytes written so far.
  long length() const { return length_; }

 protected:
  int DoWrite(char const* data, int length) override;

  FileWriteBuffer held_;
  long length_ = 0;
};

// Collects everything written in a String.
class StringOutput : public CompilerOutput {
 public:
  StringOutput();
  ~StringOutput() override;

  // Flushes and returns everything written so far.
  char const* Contents(int* length);
  // Drops everything written: the output is as new, for another use.
  void Clear();
  // Writes everything collected, pending bytes last, to `target` and empties
  // this output; returns the bytes written.
  long Move_Contents(CompilerOutput* target);

 protected:
  int DoWrite(char const* data, int length) override;

  String contents_;
};

// Accepts and discards everything.
class NullCompilerOutput : public CompilerOutput {
 public:
  NullCompilerOutput();
  ~NullCompilerOutput() override;

  long Write(char const* data, int length) override;

 protected:
  int DoWrite(char const* data, int length) override;
};
