#pragma once

#include "core/app/output.h"
#include "core/strings/string.h"

class File;

// An output stream of the compiler. None of these flushes on deletion:
// bytes still buffered then are dropped.
class CompilerOutput : public BufferedOutput {
 public:
  explicit CompilerOutput(int size);
  ~CompilerOutput() override;

  // Writes a lower-cased copy of the text, up to its first NUL.
  virtual long Write_Lower(char const* text, int length);
  // The text of the last failed write ("" when none failed).
  virtual String const& error() { return error_; }

 protected:
  String error_;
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

// Collects everything written in a String.
class StringOutput : public CompilerOutput {
 public:
  StringOutput();
  ~StringOutput() override;

  // Flushes and returns everything written so far.
  char const* Contents(int* length);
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
