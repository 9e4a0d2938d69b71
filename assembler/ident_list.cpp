/*
 * Packs strings into one growing buffer, hands them out in order through a cursor, and saves or
 * loads the used bytes as one tagged section. Adding moves the used length and reading out moves
 * the cursor, so the two may be interleaved. Returned pointers lead into the buffer itself and die
 * when it is regrown or replaced.
 */
#include "assembler/ident_list.h"

#include <string.h>

#include <string>

#include "program/section_io.h"
#include "program/tagged_file.h"

namespace {

constexpr int kStep = 8192;
constexpr int kIdnt = TaggedFile_Tag("idnt");

}  // namespace

IdentList::IdentList() : error_("", 0) {}

IdentList::~IdentList() { delete[] buffer_; }

String const& IdentList::error() { return error_; }

int IdentList::Error(String const& text) {
  if (text.buffer != nullptr) error_ = text;
  return 0;
}

const char* IdentList::Entry_Add(const char* text, int length, int* used) {
  if (length == -1) length = static_cast<int>(strlen(text));
  long long needed = static_cast<long long>(used_) + length;
  // The sum leaves out the NUL, hence the + 1. With 6 bytes used, 8190 more give 8196, and 8196 /
  // 8192 * 8192 + 8192 makes a capacity of 16384.
  if (needed + 1 > capacity_) {
    long long capacity = needed / kStep * kStep + kStep;
    // The counted capacity may grow without a new buffer: going from 16384 to 24576 allocates
    // 32768, so the next step is already there.
    if (capacity > allocated_) {
      long long allocated = allocated_ * 2 > capacity ? allocated_ * 2 : capacity;
      char* buffer = new char[allocated];
      if (used_ > 0) memcpy(buffer, buffer_, used_);
      delete[] buffer_;
      buffer_ = buffer;
      allocated_ = allocated;
    }
    capacity_ = static_cast<int>(capacity);
  }
  if (length > 0) memcpy(buffer_ + used_, text, length);
  used_ += length;
  buffer_[used_++] = '\0';
  if (used != nullptr) *used = used_;
  return buffer_;
}

const char* IdentList::Entry(int* length) {
  if (cursor_ >= used_) return nullptr;
  const char* start = buffer_ + cursor_;
  const void* nul = memchr(start, 0, used_ - cursor_);
  // A last string without its NUL (a file may end so) runs to the end.
  int n = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - start) : used_ - cursor_;
  // After a last string without a NUL the cursor stands one past the used length, which the >=
  // test above still takes as the end.
  cursor_ += n + 1;
  if (length != nullptr) *length = n;
  return start;
}

bool IdentList::Write(TaggedFile* file) {
  return SectionWrite(file, kIdnt, std::string(buffer_ != nullptr ? buffer_ : "", used_), error_);
}

bool IdentList::Read(TaggedFile* file) {
  int size = 0;
  if (!file->Section_Read_Start(kIdnt, &size)) {
    error_ = file->error();
    return false;
  }
  std::vector<char> bytes;
  if (!SectionReadFully(file, bytes, size, error_)) return false;
  char* buffer = new char[size > 0 ? size : 1];
  if (size > 0) memcpy(buffer, bytes.data(), static_cast<size_t>(size));
  file->Section_Read_End();
  // The old strings go only now, when nothing further can fail.
  delete[] buffer_;
  buffer_ = buffer;
  used_ = capacity_ = size;
  allocated_ = size > 0 ? size : 1;
  cursor_ = 0;
  return true;
}
