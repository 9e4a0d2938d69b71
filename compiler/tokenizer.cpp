#include "compiler/tokenizer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/input_limit.h"
#include "core/strings/search.h"

namespace {

// Shared by every empty text, so an empty file is never mapped.
char const kEmptyText[1] = {0};

// Up to this many bytes a text search is brute force; beyond it, the skip
// table pays for its set-up.
const int kBruteForceLimit = 300;

// Byte classes of the C locale, looked up instead of asked for per byte.
enum ByteClass : unsigned char {
  kSpace = 1,
  kDigit = 2,
  kAlpha = 4,
  kHex = 8,
  kWord = 16,        // continues a word anywhere
  kTextWord = 32,    // continues a word outside expressions only
};

struct ByteClasses {
  unsigned char of[256] = {};
  constexpr ByteClasses() {
    for (int c = '\t'; c <= '\r'; c++) of[c] |= kSpace;
    of[' '] |= kSpace;
    for (int c = '0'; c <= '9'; c++) of[c] |= kDigit | kHex;
    for (int c = 'a'; c <= 'z'; c++) of[c] |= kAlpha;
    for (int c = 'A'; c <= 'Z'; c++) of[c] |= kAlpha;
    for (int c = 'a'; c <= 'f'; c++) of[c] |= kHex;
    for (int c = 'A'; c <= 'F'; c++) of[c] |= kHex;
    for (int c = 0; c < 256; c++)
      if (of[c] & (kAlpha | kDigit)) of[c] |= kWord;
    of['_'] |= kWord;
    of['\\'] |= kWord;
    of['-'] |= kTextWord;
    of[':'] |= kTextWord;
  }
};

constexpr ByteClasses kClasses;

bool Is_Space(unsigned char c) { return kClasses.of[c] & kSpace; }

bool Is_Hex(unsigned char c) { return kClasses.of[c] & kHex; }

bool Is_Digit(unsigned char c) { return kClasses.of[c] & kDigit; }

bool Is_Alpha(unsigned char c) { return kClasses.of[c] & kAlpha; }

}  // namespace

Tokenizer::Tokenizer(FileManager* filemanager) : filemanager_(filemanager) {}

Tokenizer::Tokenizer(char const* text, int length, int wrap)
    : data_(text ? text : kEmptyText), size_(text ? length : 0), wrap_(wrap) {
  if (text && length == -1) size_ = static_cast<int>(strlen(text));
  if (size_ < 0) size_ = 0;
}

Tokenizer::~Tokenizer() { delete file_; }

bool Tokenizer::Open(String const& path) {
  char const* p = path.buffer ? path.buffer : "";
  bool directory = false;
  if (!filemanager_->IsDirectory(p, &directory)) {
    error = filemanager_->error();
    return false;
  }
  if (directory) {
    error.assign("Is a directory", -1);
    return false;
  }
  File* file = filemanager_->Open(p, FILE_MODE_READ);
  if (!file) {
    error = filemanager_->error();
    return false;
  }
  delete file_;
  file_ = file;
  name = path;
  position_ = 0;
  return Map_File();
}

bool Tokenizer::Map_File() {
  data_ = nullptr;
  size_ = 0;
  Forget_Lt();
  long length = file_->Length();
  if (length < 0) {
    error = file_->error();
    return false;
  }
  if (!InputSizeAllowed(length, error)) return false;
  if (length == 0) return Read_Stream();
  void const* mapped = file_->Map(0, length);
  if (!mapped) {
    error = file_->error();
    return false;
  }
  data_ = static_cast<char const*>(mapped);
  size_ = static_cast<int>(length);
  released_ = 0;
  release_at_ = 0;
  return true;
}

// A file without a length may still hold text: a pipe, a FIFO or a device
// is read to its end, once. The text stays in memory and the file is closed,
// so that it is never opened again (a pipe cannot be).
bool Tokenizer::Read_Stream() {
  if (!streamed_.Read(file_, error)) return false;
  delete file_;
  file_ = nullptr;
  data_ = streamed_.size() > 0 ? streamed_.data() : kEmptyText;
  size_ = static_cast<int>(streamed_.size());
  return true;
}

void Tokenizer::File_Deactivate() {
  if (!file_) return;
  file_->Release();
  data_ = nullptr;
  file_->Deactivate();
}

bool Tokenizer::File_Activate() {
  if (!file_) return data_ != nullptr;
  if (!file_->Activate(error)) return false;
  int kept = position_;
  if (!Map_File()) return false;
  // A file that shrank meanwhile simply ends here.
  position_ = kept < size_ ? kept : size_;
  return true;
}

void Tokenizer::Rewind(char const* text) {
  if (data_ && text >= data_ && text <= data_ + position_) {
    position_ = static_cast<int>(text - data_);
    peeked_code_ = -1;
  }
}

void Tokenizer::Count_Lines(char const* from, int length) {
  char const* stop = from + length;
  for (char const* at = from; (at = static_cast<char const*>(memchr(at, '\n', static_cast<size_t>(stop - at)))); at++)
    line++;
}

void Tokenizer::Drop_Peeked() {
  // A scan starts where the kept token started, as if it had not been read.
  if (peeked_code_ < 0) return;
  if (peeked_text_ && data_ && peeked_text_ >= data_ && peeked_text_ <= data_ + size_ && peeked_length_ > 0) {
    for (int i = 0; i < peeked_length_; i++)
      if (peeked_text_[i] == '\n') line--;
    position_ = static_cast<int>(peeked_text_ - data_);
  }
  peeked_code_ = -1;
}

int Tokenizer::End_Check() {
  if (size_ == 0 || !data_) return TOKEN_END;
  if (position_ >= release_at_ && file_) Release_Read_Text();
  if (position_ >= size_) {
    if (wrap_ && !trailing_brace_given_) {
      trailing_brace_given_ = 1;
      return TOKEN_CLOSE_BRACE;
    }
    return TOKEN_END;
  }
  return 0;
}

// The text of a file is a read-only shared mapping of it: pages given back
// are read from the file again if an old token is looked at, so a large
// source does not stay in memory as a whole.
void Tokenizer::Release_Read_Text() {
  const int kKept = 1 << 20;
  const int kStep = 4 << 20;
  release_at_ = position_ + kStep;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || reinterpret_cast<uintptr_t>(data_) % static_cast<uintptr_t>(page) != 0) return;
  int upto = static_cast<int>((position_ - kKept) / page * page);
  if (upto <= released_) return;
  madvise(const_cast<char*>(data_) + released_, static_cast<size_t>(upto - released_), MADV_DONTNEED);
  released_ = upto;
}

int Tokenizer::Scan_Text(char const** text, int& length) {
  length = 0;
  // Inside expressions a backslash takes the next byte, whatever it is; a kept
  // or synthetic token comes first; the release of read pages goes by tokens.
  if (peeked_code_ >= 0 || in_expression || !data_ || (wrap_ && leading_brace_pending_) ||
      (file_ && position_ >= release_at_))
    return 0;
  int end = file_ && release_at_ < size_ ? release_at_ : size_;
  char const* from = data_ + position_;
  int span = Next_Lt(end) - position_;
  if (void const* nul = memchr(from, 0, static_cast<size_t>(span))) span = static_cast<int>(static_cast<char const*>(nul) - from);
  Count_Lines(from, span);
  position_ += span;
  *text = from;
  length = span;
  return length;
}

void Tokenizer::Forget_Lt() {
  lt_from_ = 0;
  lt_at_ = -1;
  lt_end_ = 0;
}

// Page text stopped short of its "<" (by NUL bytes, say) must not be searched
// again from each stop: the last answer holds until the position passes it
// or the search must reach further.
int Tokenizer::Next_Lt(int end) {
  bool known = lt_from_ <= position_ && position_ <= lt_at_ && (lt_at_ < lt_end_ || lt_end_ >= end);
  if (!known) {
    int span = end - position_;
    void const* lt = memchr(data_ + position_, '<', static_cast<size_t>(span));
    lt_from_ = position_;
    lt_end_ = end;
    lt_at_ = lt ? static_cast<int>(static_cast<char const*>(lt) - data_) : end;
    lt_searched_ += span;
  }
  return lt_at_ < end ? lt_at_ : end;
}

char const* Tokenizer::Wide_Encoding() const {
  if (!data_ || size_ < 2) return nullptr;
  auto at = [this](int i) { return i < size_ ? static_cast<unsigned char>(data_[i]) : 0x100; };
  if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
      (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF))
    return "UTF-32";
  if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) return "UTF-16";
  return nullptr;
}

int Tokenizer::Peek(char const** text, int& length) {
  if (peeked_code_ < 0) peeked_code_ = Get_Next_Token(&peeked_text_, peeked_length_);
  *text = peeked_text_;
  length = peeked_length_;
  return peeked_code_;
}

int Tokenizer::Get_Next_Token(char const** text, int& length) {
  if (peeked_code_ >= 0) {
    int code = peeked_code_;
    peeked_code_ = -1;
    *text = peeked_text_;
    length = peeked_length_;
    return code;
  }
  length = 0;
  if (wrap_ && leading_brace_pending_) {
    leading_brace_pending_ = 0;
    return TOKEN_OPEN_BRACE;
  }
  // Only near the end or a release point has the check anything to do.
  if (!data_ || position_ >= size_ || (file_ && position_ >= release_at_)) {
    int end = End_Check();
    if (end) return end;
  }

  // Scanned in locals: the stores through text and length could otherwise
  // alias the members at every byte.
  char const* data = data_;
  int size = size_;
  int start = position_;
  int at = start + 1;
  *text = data + start;
  unsigned char c = static_cast<unsigned char>(data[start]);
  int code = TOKEN_OTHER;
  switch (c) {
    case 0:
      position_ = at;
      return TOKEN_END;
    case '\n':
    case ' ':
    case '\t':
    case '\v':
    case '\f':
    case '\r': {
      int lines = c == '\n';
      while (at < size && Is_Space(static_cast<unsigned char>(data[at]))) {
        lines += data[at] == '\n';
        at++;
      }
      line += lines;
      code = TOKEN_WHITESPACE;
      break;
    }
    case '+':
    case '-':
      if (at < size && static_cast<unsigned char>(data[at]) == c) at++;
      code = TOKEN_OPERATOR;
      break;
    case '$':
    case '*':
    case ',':
    case '/':
    case ':':
    case '[':
    case ']': code = TOKEN_OPERATOR; break;
    case '>': code = TOKEN_GT; break;
    case '<': code = TOKEN_LT; break;
    case '!': code = TOKEN_EXCLAMATION; break;
    case '=': code = TOKEN_EQUAL; break;
    case '"': code = TOKEN_DOUBLE_QUOTE; break;
    case '\'': code = TOKEN_SINGLE_QUOTE; break;
    case '{': code = TOKEN_OPEN_BRACE; break;
    case '}': code = TOKEN_CLOSE_BRACE; break;
    case '(': code = TOKEN_OPEN_PAREN; break;
    case ')': code = TOKEN_CLOSE_PAREN; break;
    case '.': code = TOKEN_DOT; break;
    case '\\': code = TOKEN_BACKSLASH; break;
    default:
      if (Is_Digit(c)) {
        bool hex = c == '0' && at + 1 < size && (data[at] == 'x' || data[at] == 'X') &&
                   Is_Hex(static_cast<unsigned char>(data[at + 1]));
        if (hex) at++;
        bool dot_seen = false;
        while (at < size) {
          unsigned char d = static_cast<unsigned char>(data[at]);
          if (hex ? Is_Hex(d) : Is_Digit(d)) {
            at++;
          } else if (d == '.' && !dot_seen) {
            dot_seen = true;
            at++;
          } else {
            break;
          }
        }
        code = TOKEN_NUMBER;
      } else if (Is_Alpha(c) || c == '_') {
        bool escapes = in_expression;
        unsigned char word = escapes ? kWord : kWord | kTextWord;
        int lines = 0;
        while (at < size) {
          unsigned char d = static_cast<unsigned char>(data[at]);
          if (!(kClasses.of[d] & word)) break;
          at++;
          // Inside expressions a backslash takes the next byte, whatever it is.
          if (d == '\\' && escapes && at < size) {
            lines += data[at] == '\n';
            at++;
          }
        }
        line += lines;
        code = TOKEN_WORD;
      }
      break;
  }
  position_ = at;
  length = at - start;
  return code;
}

int Tokenizer::Read_Until(char const** text, int& length, char delimiter, char escape) {
  Drop_Peeked();
  length = 0;
  int end = End_Check();
  if (end) return end;
  int start = position_;
  *text = data_ + start;
  int code = TOKEN_DATA_RAN_OUT;
  while (position_ < size_) {
    char c = data_[position_];
    if (c == escape) {
      if (position_ + 1 >= size_) {
        position_ = size_;
        break;
      }
      // The escaped byte never ends the scan; its line still counts.
      if (data_[position_ + 1] == '\n') line++;
      position_ += 2;
      continue;
    }
    position_++;
    if (c == '\n') line++;
    if (c == delimiter) {
      code = TOKEN_OTHER;
      break;
    }
  }
  length = position_ - start;
  return code;
}

int Tokenizer::Read_Until(char const** text, int& length, char const* delimiter, int delimiter_length) {
  Drop_Peeked();
  int end = End_Check();
  if (end) {
    length = 0;
    return end;
  }
  int start = position_;
  *text = data_ + start;
  int remaining = size_ - start;
  int found = remaining <= kBruteForceLimit
                  ? bf_searchi(delimiter, delimiter_length, data_ + start, remaining)
                  : bm_searchi(delimiter, delimiter_length, data_ + start, remaining);
  int code;
  if (found >= 0) {
    length = found + delimiter_length;
    code = TOKEN_OTHER;
  } else if (wrap_) {
    // The wrapped form ends with its synthetic "}" before running dry.
    wrap_ = 0;
    return TOKEN_CLOSE_BRACE;
  } else {
    length = remaining;
    code = TOKEN_DATA_RAN_OUT;
  }
  position_ += length;
  Count_Lines(data_ + start, length);
  return code;
}
