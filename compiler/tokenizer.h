#pragma once

#include "core/files/input_limit.h"
#include "core/strings/string.h"

class FileManager;
class File;

// Token codes returned by the tokenizer's scans.
enum Tokenizer_TokenType {
  TOKEN_GT = 0,
  TOKEN_LT = 1,
  TOKEN_EXCLAMATION = 2,
  TOKEN_WORD = 3,
  TOKEN_EQUAL = 4,
  TOKEN_DOUBLE_QUOTE = 5,
  TOKEN_SINGLE_QUOTE = 6,
  TOKEN_OPERATOR = 7,
  TOKEN_NUMBER = 8,
  TOKEN_OPEN_BRACE = 10,
  TOKEN_CLOSE_BRACE = 11,
  TOKEN_OPEN_PAREN = 12,
  TOKEN_CLOSE_PAREN = 13,
  TOKEN_DOT = 14,
  TOKEN_WHITESPACE = 15,
  TOKEN_DATA_RAN_OUT = 16,
  TOKEN_END = 17,
  TOKEN_BACKSLASH = 18,
  TOKEN_OTHER = 19,
};

// Splits source text into tokens without copying it: a token is a pointer
// into the text and a length. The text is a whole mapped file, a file read
// whole, or a string owned by the caller.
class Tokenizer {
 public:
  // File form: no text until Open.
  explicit Tokenizer(FileManager* filemanager);
  // In-memory form over the caller's text; with wrap the text reads as if
  // enclosed in "{" and "}".
  Tokenizer(char const* text, int length, int wrap);
  virtual ~Tokenizer();

  Tokenizer(Tokenizer const&) = delete;
  Tokenizer& operator=(Tokenizer const&) = delete;

  // Opens and maps the whole file, or reads it whole when the system tells
  // no length (a pipe, a device); false with `error` set on failure.
  bool Open(String const& path);
  // Scans the next token.
  int Get_Next_Token(char const** text, int& length);
  // Takes page text up to the next "<" or NUL byte at once: the bytes the
  // tokens of plain text would cover, lines counted alike. Returns the length
  // taken, 0 when the token scan must go on instead.
  int Scan_Text(char const** text, int& length);
  // Scans the next token and keeps it for the next Get_Next_Token.
  int Peek(char const** text, int& length);
  // Scans to `delimiter`; an `escape` byte protects the byte after it.
  int Read_Until(char const** text, int& length, char delimiter, char escape);
  // Scans to the text `delimiter`, ignoring case.
  int Read_Until(char const** text, int& length, char const* delimiter, int delimiter_length);
  // Releases the mapping and the descriptor, keeping position and line.
  void File_Deactivate();
  // Re-opens and re-maps the file; reading goes on at the kept position.
  bool File_Activate();
  // Moves back to `text`, a place already read that holds no line feed, so
  // that it is scanned again.
  void Rewind(char const* text);

  // Bytes searched for the "<" that ends page text so far: the text scan's
  // work, which stays within a few times the text's length.
  long long lt_searched() const { return lt_searched_; }

  // The encoding named by a byte-order mark at the start of the text when it
  // is one read in units wider than a byte ("UTF-16", "UTF-32"); else null.
  char const* Wide_Encoding() const;

  // Read and written directly by the parsers.
  bool start_checked = false;  // the parser has looked at the start of the text
  bool nul_reported = false;   // the parser has reported a NUL byte of the text
  String name;
  String error;
  int line = 0;
  int in_expression = 0;

 private:
  // Returns 0 when text remains, else the end code (17, or the synthetic 11).
  int End_Check();
  void Drop_Peeked();
  bool Map_File();
  bool Read_Stream();
  void Count_Lines(char const* from, int length);
  // Gives the pages of the mapped file well behind the position back.
  void Release_Read_Text();
  // The offset of the next "<" from the position, or end when none is before it.
  int Next_Lt(int end);
  // The text changed: the next "<" is searched for anew.
  void Forget_Lt();

  FileManager* filemanager_ = nullptr;
  char const* data_ = nullptr;
  int size_ = 0;
  int released_ = 0;    // the mapped pages before this offset were given back
  int release_at_ = 0;  // the position at which to give back more
  int position_ = 0;
  int wrap_ = 0;
  int leading_brace_pending_ = 1;
  int trailing_brace_given_ = 0;
  File* file_ = nullptr;
  StreamInput streamed_;  // the text of a file read as a stream

  // The last search for "<": from lt_from_ up to lt_end_, it found one at
  // lt_at_ (lt_end_ when it found none).
  int lt_from_ = 0;
  int lt_at_ = -1;
  int lt_end_ = 0;
  long long lt_searched_ = 0;

  int peeked_code_ = -1;
  char const* peeked_text_ = nullptr;
  int peeked_length_ = 0;
};
