#pragma once
// The pieces of the localized texts of a program: each text is a chain of
// literal pieces and token names, linked in text order. Written as "locd".

#include "core/strings/string.h"

class TaggedFile;

// Piece types.
enum {
  LOCALIZED_TOKEN = 0,    // the name of a token to substitute
  LOCALIZED_LITERAL = 1,  // literal text
};

struct LocalizedPiece {
  int type;
  int string;  // string-pool index of the piece's bytes
  int next;    // the next piece of the same text, -1 at the end
};

class LocalizedDictionary {
 public:
  LocalizedDictionary();
  LocalizedDictionary(LocalizedDictionary& other);
  LocalizedDictionary& operator=(LocalizedDictionary const&) = delete;
  virtual ~LocalizedDictionary();
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // Appends a piece; its number.
  int Entry_Add(int type, int string, int next);
  // The piece of a number, or null.
  LocalizedPiece const* Entry(int number) const;
  int Entries() const { return count_; }

  // The section "locd".
  bool Write(TaggedFile* file);
  // Replaces the pieces with the section "locd"; unchanged on failure.
  bool Read(TaggedFile* file);

 private:
  LocalizedPiece* pieces_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  String error_;
};
