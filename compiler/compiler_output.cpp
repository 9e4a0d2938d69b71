#include "compiler/compiler_output.h"

#include <cstring>

#include "core/files/file.h"

namespace {
const int kBufferSize = 1024;
}

CompilerOutput::CompilerOutput(int size) : BufferedOutput(size) {}

CompilerOutput::~CompilerOutput() = default;

long CompilerOutput::Write_Lower(char const* text, int length) {
  String copy(text, length);
  copy.lowcase();
  return Write(copy.buffer ? copy.buffer : "", -1);
}

FileOutput::FileOutput(File* file) : CompilerOutput(kBufferSize), file_(file) {}

FileOutput::~FileOutput() = default;

int FileOutput::DoWrite(char const* data, int length) {
  // A short write is continued; a failed one is remembered with its reason.
  int done = 0;
  while (done < length) {
    long n = file_->Write(data + done, static_cast<unsigned long>(length - done));
    if (n <= 0) {
      error_ = file_->error();
      if (!error_.buffer || error_.length == 0) error_.assign("Write failed", -1);
      return done;
    }
    done += static_cast<int>(n);
  }
  return done;
}

StringOutput::StringOutput() : CompilerOutput(kBufferSize), contents_("", 0) {}

StringOutput::~StringOutput() = default;

int StringOutput::DoWrite(char const* data, int length) {
  // The text's own growth step is small; a long expression value flushed
  // here piece by piece must not be copied over and over.
  if (length > 0 && contents_.length + length + 1 > contents_.capacity) {
    long wanted = static_cast<long>(contents_.length) + length + 1;
    long capacity = static_cast<long>(contents_.capacity) * 2;
    if (capacity < wanted) capacity = wanted;
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
    char* grown = new char[capacity];
    if (contents_.length > 0) memcpy(grown, contents_.buffer, static_cast<size_t>(contents_.length));
    grown[contents_.length] = 0;
    contents_.assign_nocopy(grown, contents_.length, static_cast<int>(capacity));
  }
  contents_.cat(data, length);
  return length;
}

char const* StringOutput::Contents(int* length) {
  Flush();
  if (length) *length = contents_.length;
  return contents_.buffer;
}

long StringOutput::Move_Contents(CompilerOutput* target) {
  long written = 0;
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

NullCompilerOutput::NullCompilerOutput() : CompilerOutput(0) {}

NullCompilerOutput::~NullCompilerOutput() = default;

long NullCompilerOutput::Write(char const* data, int length) {
  if (length < 0) length = data ? static_cast<int>(strlen(data)) : 0;
  return length;
}

int NullCompilerOutput::DoWrite(char const*, int length) { return length; }
