#pragma once
// The ident strings of a program (from .ident lines), kept back to back,
// each followed by a NUL, and written as the section "idnt".

#include "core/strings/string.h"

class TaggedFile;

class IdentList {
 public:
  IdentList();
  IdentList(IdentList const&) = delete;
  IdentList& operator=(IdentList const&) = delete;
  virtual ~IdentList();
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // Appends a text (length -1: up to the NUL) and a NUL; the buffer, and the
  // new used length through used when it is not null.
  const char* Entry_Add(const char* text, int length, int* used = nullptr);
  // The string at the read cursor and its length; the cursor moves past it.
  // Null at the end.
  const char* Entry(int* length);

  // The section "idnt".
  bool Write(TaggedFile* file);
  // Replaces the strings with the section "idnt"; unchanged on failure.
  bool Read(TaggedFile* file);

  int used() const { return used_; }
  int capacity() const { return capacity_; }

 private:
  char* buffer_ = nullptr;
  int used_ = 0;
  int capacity_ = 0;       // whole 8192-byte steps, as the format counts it
  long long allocated_ = 0;  // bytes really allocated, grown geometrically
  int cursor_ = 0;
  String error_;
};
