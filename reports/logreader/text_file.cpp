#include "reports/logreader/text_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/files/file.h"
#include "core/files/file_manager.h"

TextFile::TextFile(FileManager* files, int capacity) : files_(files), capacity_(capacity > 0 ? capacity : 8192) {}

TextFile::~TextFile() {
  Close();
  delete[] buffer_;
  free(scratch_);
}

bool TextFile::Open(char const* path) {
  Close();
  file_ = files_->Open(path, FILE_MODE_READ);
  return file_ != nullptr;
}

void TextFile::Attach(File* file) {
  Close();
  file_ = file;
}

void TextFile::Close() {
  delete file_;
  file_ = nullptr;
  eof_ = false;
  position_ = 0;
  valid_ = 0;
  refused_.destroy();
}

String const& TextFile::error() {
  if (refused_.length > 0) return refused_;
  return file_ ? file_->error() : files_->error();
}

bool TextFile::Fill() {
  position_ = 0;
  valid_ = 0;
  if (eof_) return false;
  if (!buffer_) buffer_ = new char[capacity_];
  // Only a read of nothing ends the file: a pipe may hand over less than
  // was asked for long before its end.
  long n = file_->Read(buffer_, static_cast<unsigned long>(capacity_));
  valid_ = n;
  if (n <= 0) eof_ = true;
  return n > 0;
}

bool TextFile::Refuse(char const* reason) {
  valid_ = -1;
  char text[64];
  snprintf(text, sizeof text, "lines over %ld bytes are refused", max_line_);
  refused_.assign(reason ? reason : text, -1);
  return false;
}

namespace {

// Drops the CRs of text in place; the new length.
long DropCR(char* text, long length) {
  char* cr = static_cast<char*>(memchr(text, '\r', static_cast<size_t>(length)));
  if (!cr) return length;
  char* to = cr;
  for (char const* p = cr + 1; p < text + length; p++) {
    if (*p != '\r') *to++ = *p;
  }
  return to - text;
}

}  // namespace

bool TextFile::ReadLine(char** text, long* length) {
  *text = nullptr;
  *length = 0;
  if (!file_ || valid_ < 0) return false;
  // A line inside the buffer is handed out where it lies; one that runs
  // across a refill is collected in the scratch.
  bool collecting = false;
  long collected = 0;
  for (;;) {
    if (position_ >= valid_ && !Fill()) {
      // A read error too hands out what was collected.
      if (collected == 0) return false;
      scratch_[collected] = 0;
      *text = scratch_;
      *length = collected;
      return true;
    }
    char* start = buffer_ + position_;
    char* end = buffer_ + valid_;
    char* lf = static_cast<char*>(memchr(start, '\n', static_cast<size_t>(end - start)));
    char* stop = lf ? lf : end;
    long n = DropCR(start, stop - start);
    if (collected + n > max_line_) return Refuse(nullptr);
    position_ = static_cast<int>(stop - buffer_);
    if (lf && !collecting) {
      position_++;
      start[n] = 0;
      *text = start;
      *length = n;
      return true;
    }
    if (collected + n + 1 > scratch_size_) {
      long size = scratch_size_ ? scratch_size_ : 256;
      while (size < collected + n + 1) size *= 2;
      if (size > max_line_ + 1) size = max_line_ + 1;
      // realloc: a large block is moved by remapping, not copied.
      char* grown = static_cast<char*>(realloc(scratch_, static_cast<size_t>(size)));
      if (!grown) return Refuse(strerror(ENOMEM));
      scratch_ = grown;
      scratch_size_ = size;
    }
    memcpy(scratch_ + collected, start, static_cast<size_t>(n));
    collected += n;
    collecting = true;
    if (lf) {
      position_++;
      scratch_[collected] = 0;
      *text = scratch_;
      *length = collected;
      return true;
    }
  }
}

bool TextFile::ReadLine(String& line) {
  line.assign(nullptr, 0);
  char* text;
  long length;
  if (!ReadLine(&text, &length)) return false;
  line.assign(text, static_cast<int>(length));
  return true;
}
