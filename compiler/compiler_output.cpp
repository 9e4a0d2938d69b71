/*
 * Implements the compiler's output streams, which differ in where a flushed buffer goes: to a
 * file, to memory held for later, to a growing string or nowhere. Text collects in the buffer of
 * BufferedOutput and reaches a stream's DoWrite when it is flushed. DoWrite returns the bytes it
 * took, and a file or held stream that takes fewer leaves the reason in error_. An owner that
 * wants the last bytes must call Flush, Send or Contents before it deletes the stream.
 */
#include "compiler/compiler_output.h"

#include <cstring>

#include "core/files/file.h"
#include "core/strings/hashing.h"

namespace {
const int kBufferSize = 1024;
// The assembly text runs to hundreds of megabytes: few large writes.
const int kFileBufferSize = 65536;
}

CompilerOutput::CompilerOutput(int size) : BufferedOutput(size) {}

CompilerOutput::~CompilerOutput() = default;

// A text of 600 bytes goes out as pieces of 256, 256 and 88; the result adds up what Write returns
// for them.
long CompilerOutput::Write_Lower(char const* text, int length) {
  if (!text) return 0;
  if (length < 0) length = static_cast<int>(strlen(text));
  // Up to the first NUL, lower-cased piece by piece on the stack.
  if (char const* nul = static_cast<char const*>(memchr(text, 0, length))) length = static_cast<int>(nul - text);
  char piece[256];
  long written = 0;
  for (int done = 0; done < length;) {
    int n = length - done < static_cast<int>(sizeof piece) ? length - done : static_cast<int>(sizeof piece);
    for (int i = 0; i < n; i++) piece[i] = static_cast<char>(oxel_tolower(static_cast<signed char>(text[done + i])));
    written += Write(piece, n);
    done += n;
  }
  return written;
}

FileOutput::FileOutput(File* file) : CompilerOutput(kFileBufferSize), file_(file) {}

FileOutput::~FileOutput() = default;

int FileOutput::DoWrite(char const* data, int length) {
  // A short write is continued; a failed one is remembered with its reason.
  int done = 0;
  while (done < length) {
    long n = file_->Write(data + done, static_cast<unsigned long>(length - done));
    // Zero counts as a failure too, since repeating a write that makes no progress could loop
    // forever.
    if (n <= 0) {
      error_ = file_->error();
      if (!error_.buffer || error_.length == 0) error_.assign("Write failed", -1);
      return done;
    }
    done += static_cast<int>(n);
  }
  return done;
}

HeldOutput::HeldOutput() : CompilerOutput(kFileBufferSize), held_(1 << 20) { held_.Hold(); }

HeldOutput::~HeldOutput() = default;

int HeldOutput::DoWrite(char const* data, int length) {
  if (length <= 0) return 0;
  // The piece goes in at offset length_, directly behind the one before; a refused piece leaves
  // length_ where it was.
  if (!held_.Put(length_, data, length)) {
    error_.assign(held_.failure(), -1);
    return 0;
  }
  length_ += length;
  return length;
}

bool HeldOutput::Send(File* file) {
  // Bytes still in the stream's buffer have to reach held_ before it is delivered, or the file
  // would lack its tail.
  Flush();
  if (held_.Deliver(file)) return true;
  error_ = file->error();
  if (!error_.buffer || error_.length == 0) error_.assign(held_.failure(), -1);
  return false;
}

StringOutput::StringOutput() : CompilerOutput(kBufferSize), contents_("", 0) {}

StringOutput::~StringOutput() = default;

int StringOutput::DoWrite(char const* data, int length) {
  // A long expression value flushed here piece by piece must not be copied
  // over and over.
  if (length > 0) string_grow(contents_, length);
  contents_.cat(data, length);
  return length;
}

void StringOutput::Clear() {
  // Pending bytes are dropped, not flushed, and a write error of the earlier use is forgotten.
  pending_ = 0;
  write_error_ = 0;
  last_whitespace_ = 1;
  flags_ = 0;
  // A large text is not kept for the next use.
  if (contents_.capacity > kBufferSize) contents_.destroy();
  contents_.assign("", 0);
}

char const* StringOutput::Contents(int* length) {
  Flush();
  if (length) *length = contents_.length;
  return contents_.buffer;
}

long StringOutput::Move_Contents(CompilerOutput* target) {
  long written = 0;
  // Flushed text is older than pending text, so it goes first. The pending bytes then go straight
  // to the target without passing through contents_.
  if (contents_.length > 0) {
    written += target->Write(contents_.buffer, contents_.length);
    contents_.assign("", 0);
  }
  if (pending_ > 0) {
    written += target->Write(buffer_, pending_);
    pending_ = 0;
  }
  return written;
}

// With buffered_ off, Put goes to the Write below, which stores nothing.
NullCompilerOutput::NullCompilerOutput() : CompilerOutput(0) { buffered_ = false; }

NullCompilerOutput::~NullCompilerOutput() = default;

long NullCompilerOutput::Write(char const* data, int length) {
  if (length < 0) length = data ? static_cast<int>(strlen(data)) : 0;
  return length;
}

int NullCompilerOutput::DoWrite(char const*, int length) { return length; }
