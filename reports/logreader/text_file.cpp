#include "reports/logreader/text_file.h"

#include <string.h>

#include "core/files/file.h"
#include "core/files/file_manager.h"

TextFile::TextFile(FileManager* files, int capacity) : files_(files), capacity_(capacity > 0 ? capacity : 8192) {}

TextFile::~TextFile() {
  Close();
  delete[] buffer_;
  delete[] scratch_;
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
}

String const& TextFile::error() { return file_ ? file_->error() : files_->error(); }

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

bool TextFile::ReadLine(String& line) {
  line.assign(nullptr, 0);
  if (!file_ || valid_ < 0) return false;
  long length = 0;
  for (;;) {
    if (position_ >= valid_ && !Fill()) {
      if (length > 0) line.assign(scratch_, static_cast<int>(length));
      return length > 0;
    }
    char const* start = buffer_ + position_;
    char const* end = buffer_ + valid_;
    char const* lf = static_cast<char const*>(memchr(start, '\n', static_cast<size_t>(end - start)));
    char const* stop = lf ? lf : end;
    // Runs between CRs go into the line whole.
    for (char const* p = start; p < stop;) {
      char const* cr = static_cast<char const*>(memchr(p, '\r', static_cast<size_t>(stop - p)));
      char const* run_end = cr ? cr : stop;
      long n = run_end - p;
      if (n > kMaxLine - length) n = kMaxLine - length;
      if (n > 0) {
        if (length + n > scratch_size_) {
          long size = scratch_size_ ? scratch_size_ : 256;
          while (size < length + n) size *= 2;
          char* grown = new char[size];
          if (length) memcpy(grown, scratch_, static_cast<size_t>(length));
          delete[] scratch_;
          scratch_ = grown;
          scratch_size_ = size;
        }
        memcpy(scratch_ + length, p, static_cast<size_t>(n));
        length += n;
      }
      p = cr ? cr + 1 : stop;
    }
    position_ = static_cast<int>(stop - buffer_);
    if (lf) {
      position_++;
      line.assign(scratch_, static_cast<int>(length));
      return true;
    }
  }
}
