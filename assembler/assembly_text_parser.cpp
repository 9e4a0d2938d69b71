/*
 * Splits assembler source into tokens and drives a state machine that hands each finished item to
 * a Process method. The input is a mapped file, a stream read whole or text in memory, and data_,
 * size_ and position_ describe whichever it is. Start takes one token per turn from GetNextToken.
 * Plain line ends are counted by Start and those inside quotes by ScanString, so that diagnostics
 * name the right line. The contents of a string travel in quoted_ and quoted_length_, not in the
 * token's text, and hold only until the next string is scanned.
 */
#include "assembler/assembly_text_parser.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>

#include "core/files/file.h"

namespace {

// The programs run in the C locale; these are its character classes.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordByte(unsigned char c) { return IsLetter(c) || IsDigit(c); }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// String escapes accept lower case digits only, so LowerHexValue need not handle capitals; numbers
// use IsHexDigit, which takes both.
bool IsLowerHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
// The range from tab to carriage return includes the line feed, so a caller to whom line ends
// matter must test for '\n' first, as GetNextToken does.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Valid only for bytes that pass IsLowerHexDigit: '7' gives 7 and 'f' gives 15.
int LowerHexValue(unsigned char c) { return IsDigit(c) ? c - '0' : c - 'a' + 10; }

enum Directive {
  DIRECTIVE_NONE,
  DIRECTIVE_GLOBAL,
  DIRECTIVE_SYSTEM,
  DIRECTIVE_LOCAL,
  DIRECTIVE_STRING,
  DIRECTIVE_PARAMETER,
  DIRECTIVE_FUNCTION,
  DIRECTIVE_ENDFUNCTION,
  DIRECTIVE_LOCALIZED,
  DIRECTIVE_IDENT,
  DIRECTIVE_VERSION,
  DIRECTIVE_DISABLE_LOGGING,
};

struct DirectiveName {
  char const* name;
  Directive directive;
};

constexpr DirectiveName kDirectives[] = {
    {"global", DIRECTIVE_GLOBAL},         {"system", DIRECTIVE_SYSTEM},
    {"local", DIRECTIVE_LOCAL},           {"string", DIRECTIVE_STRING},
    {"parameter", DIRECTIVE_PARAMETER},   {"function", DIRECTIVE_FUNCTION},
    {"endfunction", DIRECTIVE_ENDFUNCTION}, {"localized", DIRECTIVE_LOCALIZED},
    {"ident", DIRECTIVE_IDENT},           {"version", DIRECTIVE_VERSION},
    {"disable_logging", DIRECTIVE_DISABLE_LOGGING},
};

// The word lies in the input without a closing NUL, so its length is compared before its bytes.
// Case matters, and an unknown word gives DIRECTIVE_NONE.
Directive DirectiveOf(char const* word, int length) {
  for (DirectiveName const& d : kDirectives)
    if (static_cast<int>(strlen(d.name)) == length && memcmp(d.name, word, length) == 0) return d.directive;
  return DIRECTIVE_NONE;
}

// A qualifier turns on the bits in set and turns off those in clear, so later words can undo
// earlier ones.
struct QualifierWord {
  char const* word;
  int set;
  int clear;
};

// Only internal clears a bit: "external internal" ends as 0, while "external private" adds up to
// 0x01 | 0x20 = 0x21.
constexpr QualifierWord kQualifiers[] = {
    {"external", 0x01, 0},           {"internal", 0, 0x01},           {"compresswhitespace", 0x02, 0},
    {"erroroutputlevelon", 0x04, 0}, {"erroroutputleveloff", 0x08, 0}, {"stdoutinherit", 0x10, 0},
    {"private", 0x20, 0},
};

bool WordIs(char const* word, int length, char const* expected) {
  return static_cast<int>(strlen(expected)) == length && memcmp(word, expected, length) == 0;
}

// The mapped input read and kept resident behind the reader.
const long kReleaseStep = 1L << 18;

// Token lengths are int while positions are long, so a token beyond INT_MAX bytes is cut, not
// wrapped to a negative length.
int ClampLength(long length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

}  // namespace

// A failure shows only in error_; data_ and size_ are then not set here. The file is kept by
// pointer and used again in ReleaseInput when it was mapped, so it must outlive the parser.
AssemblyTextParser::AssemblyTextParser(File* file, long limit) : file_(file) {
  bool directory = false;
  // Refused before its length is asked, with the system's own text for EISDIR.
  if (file->IsDirectory(&directory) && directory) {
    error_.assign(strerror(EISDIR), -1);
    return;
  }
  long length = file->Length();
  if (length < 0) {
    error_ = file->error();
    return;
  }
  // The limit is applied before mapping, so an oversized file is turned away on its length alone.
  if (!InputSizeAllowed(length, error_, limit)) return;
  if (length > 0) {
    char const* mapping = static_cast<char const*>(file->Map(0, length));
    if (mapping == nullptr) {
      error_ = file->error();
      return;
    }
    data_ = mapping;
    size_ = length;
    // Tells ReleaseRead that pages may be dropped and ReleaseInput that the file holds a mapping
    // to give back.
    mapped_ = true;
    return;
  }
  // No length: an empty file, or a pipe whose bytes are only known by
  // reading them all, as far as the limit: an endless one is refused.
  if (!streamed_.Read(file, error_, limit)) return;
  data_ = streamed_.data();
  size_ = streamed_.size();
}

// The text is not copied: the caller keeps it alive and unchanged while parsing. With mapped_
// unset, no memory advice is given on it.
AssemblyTextParser::AssemblyTextParser(char const* text, long length) : data_(text), size_(length) {}

AssemblyTextParser::~AssemblyTextParser() { ReleaseInput(); }

// Keeps a long mapped input from staying in memory whole. Start calls this once more than 512 KiB
// lie between released_ and the read position; the last 256 KiB before that position stay.
void AssemblyTextParser::ReleaseRead() {
  if (!mapped_) return;
  // Names kept from earlier lines may still be read: their pages come back
  // from the file, unchanged, when touched.
  long page = sysconf(_SC_PAGESIZE);
  // Rounded down to a page, as madvise needs a page boundary. With pages of 4096 and position
  // 600000, 600000 - 262144 = 337856 becomes 82 * 4096 = 335872.
  long to = (position_ - kReleaseStep) / page * page;
  // Also catches a position within the first step, where the result is zero or negative.
  if (to <= released_) return;
  madvise(const_cast<char*>(data_) + released_, static_cast<size_t>(to - released_), MADV_DONTNEED);
  released_ = to;
}

// Leaves the parser with empty input, so a further GetNextToken would report the end. Pointers
// into the text, such as token texts and quoted_, are invalid afterwards. Calling it again does no
// harm, which the destructor relies on if the input was released earlier.
void AssemblyTextParser::ReleaseInput() {
  if (mapped_) file_->Release();
  mapped_ = false;
  streamed_.Clear();
  // The buffer of the longest escaped string goes with the input.
  std::string().swap(decoded_);
  // It may point into the mapping or into decoded_, both of which are gone by now.
  quoted_ = nullptr;
  quoted_length_ = 0;
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
}

// An empty word stands for the default, by value. An unknown word is reported and leaves
// by_reference as it was.
int AssemblyTextParser::ParameterFlags(int* by_reference, char const* word, int length) {
  if (length == 0 || WordIs(word, length, "value")) {
    *by_reference = 0;
    return 0;
  }
  if (WordIs(word, length, "reference")) {
    *by_reference = 1;
    return 0;
  }
  return Report(MESSAGE_PARAMETER_TYPE, word, length);
}

// Folds one qualifier into flags, so that Start can call it once per word and gather them. An
// empty word changes nothing.
int AssemblyTextParser::FunctionFlags(int* flags, char const* word, int length) {
  if (length == 0) return 0;
  for (QualifierWord const& q : kQualifiers) {
    if (WordIs(word, length, q.word)) {
      *flags = (*flags | q.set) & ~q.clear;
      return 0;
    }
  }
  return Report(MESSAGE_FUNCTION_QUALIFIER, word, length);
}

// Hands back AssembleError's result, which Start returns to its caller, so reporting and stopping
// are one statement.
int AssemblyTextParser::Report(AssemblerMessage message, char const* text, int length) {
  // A punctuation mark's text runs to the end of the input (a source given
  // by mistake would be quoted whole): quote only the rest of its line.
  if (text != nullptr && length > 0) {
    void const* lf = memchr(text, '\n', length);
    if (lf != nullptr) length = static_cast<int>(static_cast<char const*>(lf) - text);
    // For input with CRLF line ends, so that the carriage return does not end up in the message.
    if (length > 0 && text[length - 1] == '\r') --length;
  }
  return AssembleError(AssemblerMessageCode(message), AssemblerMessageFormat(message, text, length));
}

// Gives the next token and moves position_ past it. The text points into the input without a
// closing NUL and is null for line ends, commas and strings. A line end is returned but not
// counted: the caller calls NextLine once it has dealt with the item, so a diagnostic still names
// that item's line.
int AssemblyTextParser::GetNextToken(char const** text, int& length, String* string) {
  *text = nullptr;
  length = 0;
  for (;;) {
    if (position_ >= size_) return TOKEN_END_OF_INPUT;
    unsigned char c = data_[position_];
    if (c == 0) {
      position_ = size_;  // nothing after a NUL is read
      return TOKEN_END_OF_INPUT;
    }
    // Tested before IsSpace, which would swallow it as a blank. A comment stops in front of its
    // line feed, so it still ends the line.
    if (c == '\n') {
      ++position_;
      return TOKEN_END_OF_LINE;
    }
    if (IsSpace(c)) {
      ++position_;
    } else if (c == ';') {
      while (position_ < size_ && data_[position_] != '\n' && data_[position_] != 0) ++position_;
    } else {
      break;
    }
  }
  char const* start = data_ + position_;
  unsigned char c = *start;
  if (IsLetter(c)) {
    long end = position_ + 1;
    while (end < size_ && IsWordByte(data_[end])) ++end;
    *text = start;
    length = ClampLength(end - position_);
    // The colon has to touch the word: "a:" is a label, while "a :" is an identifier followed by a
    // punctuation mark.
    if (end < size_ && data_[end] == ':') {
      position_ = end + 1;
      return TOKEN_LABEL;
    }
    position_ = end;
    return TOKEN_IDENTIFIER;
  }
  if (IsDigit(c)) return ScanNumber(text, length);
  if (c == '-') {
    // A minus belongs to a number only if a digit follows directly.
    if (position_ + 1 < size_ && IsDigit(data_[position_ + 1])) return ScanNumber(text, length);
    ++position_;
    // For "-abc" the text is "abc", without the minus; a minus before anything else gives no text
    // at all.
    if (position_ < size_ && IsLetter(data_[position_])) {
      long end = position_ + 1;
      while (end < size_ && IsWordByte(data_[end])) ++end;
      *text = data_ + position_;
      length = ClampLength(end - position_);
      position_ = end;
    }
    return TOKEN_UNRECOGNIZED;
  }
  if (c == ',') {
    ++position_;
    return TOKEN_COMMA;
  }
  // Blanks may stand between the dot and its word, so ". global" equals ".global", but a line end
  // may not. The text leaves out the dot.
  if (c == '.') {
    ++position_;
    while (position_ < size_ && (data_[position_] == ' ' || data_[position_] == '\t')) ++position_;
    long end = position_;
    while (end < size_ && IsWordByte(data_[end])) ++end;
    if (end == position_) return TOKEN_UNRECOGNIZED;
    *text = data_ + position_;
    length = ClampLength(end - position_);
    position_ = end;
    // An unknown word keeps its text for the diagnostic. Only the kind of token is returned, so
    // Start looks the directive up a second time.
    return DirectiveOf(*text, length) != DIRECTIVE_NONE ? TOKEN_DIRECTIVE : TOKEN_UNRECOGNIZED;
  }
  if (c == '"') return ScanString(text, length, string);
  // A punctuation mark: its text is the rest of the input up to a NUL.
  long rest = size_ - position_;
  void const* nul = memchr(start, 0, rest);
  if (nul != nullptr) rest = static_cast<char const*>(nul) - start;
  *text = start;
  length = ClampLength(rest);
  // The rest of the input is consumed with the mark, so nothing can be read after it; Report later
  // cuts the quoted text to one line.
  position_ = size_;
  return TOKEN_UNRECOGNIZED;
}

// Expects a digit at position_, or a minus with a digit after it, which GetNextToken has checked.
// It finds only the extent of the number; the value is worked out elsewhere.
int AssemblyTextParser::ScanNumber(char const** text, int& length) {
  long p = position_;
  if (data_[p] == '-') ++p;
  // The prefix counts only with a hex digit behind it. Of "0xg" just "0" is taken, and "xg"
  // becomes the next token.
  bool hex = data_[p] == '0' && p + 2 < size_ && (data_[p + 1] == 'x' || data_[p + 1] == 'X') &&
             IsHexDigit(data_[p + 2]);
  int dots = 0;
  if (hex) {
    p += 2;
    while (p < size_ && (IsHexDigit(data_[p]) || data_[p] == '.')) dots += data_[p++] == '.';
  } else {
    while (p < size_ && (IsDigit(data_[p]) || data_[p] == '.')) dots += data_[p++] == '.';
  }
  *text = data_ + position_;
  length = ClampLength(p - position_);
  position_ = p;
  // One dot is allowed, as in 2.5. "1.2.3" has two and is unrecognized, but keeps its text, which
  // the .version state passes on.
  return dots > 1 ? TOKEN_UNRECOGNIZED : TOKEN_NUMBER;
}

// Reads from the opening quote to the closing one, across line ends if need be, and leaves the
// contents in quoted_ and quoted_length_. The string argument may be null; otherwise it receives
// the contents too. On a bad escape or a missing quote, quoted_ is not set and must not be used.
int AssemblyTextParser::ScanString(char const** text, int& length, String* string) {
  long quote = position_;
  int first_line = line_;
  if (string != nullptr) string->assign(nullptr, 0);
  // Decoded apart, growing by doubling; without an escape the string is the
  // input's own bytes, which are not copied.
  decoded_.clear();
  bool escaped = false;
  long p = quote + 1;
  long run = p;  // start of the bytes not yet copied into the string
  for (;;) {
    if (p >= size_) break;
    unsigned char c = data_[p];
    if (c == '"') {
      if (!escaped) {
        quoted_ = data_ + run;
        // Without escapes, run still stands just behind the opening quote, so this span is the
        // whole string.
        quoted_length_ = ClampLength(p - run);
      } else {
        // The bytes since the last escape; those before it are already in decoded_.
        if (p > run) decoded_.append(data_ + run, static_cast<size_t>(p - run));
        quoted_ = decoded_.data();
        quoted_length_ = ClampLength(static_cast<long>(decoded_.size()));
      }
      if (string != nullptr && quoted_length_ > 0) string->cat(quoted_, quoted_length_);
      position_ = p + 1;
      return TOKEN_STRING;
    }
    if (c == '\\') {
      escaped = true;
      if (p > run) decoded_.append(data_ + run, static_cast<size_t>(p - run));
      // Both digits must lie inside the input before they are looked at. Leaving the loop here
      // treats the string as one without a closing quote.
      if (p + 2 >= size_) break;  // an escape cut off by the end of the input
      if (!IsLowerHexDigit(data_[p + 1]) || !IsLowerHexDigit(data_[p + 2])) {
        // A bad escape spoils the string: skip to its closing quote.
        for (++p; p < size_ && data_[p] != '"'; ++p)
          if (data_[p] == '\n') NextLine();
        if (p >= size_) break;
        position_ = p + 1;
        return TOKEN_UNRECOGNIZED;
      }
      // Two hex digits make one byte: \41 is 4 * 16 + 1 = 65, the letter A. A quote is written
      // \22, which is 34; it goes straight into decoded_ and so does not end the string.
      decoded_ += static_cast<char>(LowerHexValue(data_[p + 1]) * 16 + LowerHexValue(data_[p + 2]));
      p += 3;
      run = p;
      continue;
    }
    // Line feeds stay part of the string, but count, so that later diagnostics have the right
    // line. One written as \0a adds no line.
    if (c == '\n') NextLine();
    ++p;
  }
  // No closing quote: the input ends here. The text for a diagnostic is the
  // string's own line, which is also the line reported.
  line_ = first_line;
  long end = quote;
  while (end < size_ && data_[end] != '\n') ++end;
  if (end > quote && data_[end - 1] == '\r') --end;
  *text = data_ + quote;
  length = ClampLength(end - quote);
  position_ = size_;
  return TOKEN_UNTERMINATED;
}

// Reads the input to its end and returns 0, or stops at the first error and returns its code. The
// state tells what the next token must be; identifier, flags, auxiliary_ and key_ carry the parts
// of an unfinished item between turns. A line end is accepted only where a state names it, so an
// operand or a directive's string cannot move to the next line, while several finished items may
// share one.
int AssemblyTextParser::Start() {
  enum State {
    LINE_START,
    OPERAND,
    COMMA,
    DIRECTIVE_IDENTIFIER,
    DIRECTIVE_STRING,
    PARAMETER_TYPE,
    FUNCTION_QUALIFIERS,
    LOCALIZED_KEY,
    LOCALIZED_TEXT,
    VERSION_VALUE,
  };
  State state = LINE_START;
  OpcodeEntry const* opcode = nullptr;
  int remaining = 0;
  Directive directive = DIRECTIVE_NONE;
  // Points into the input, not to a copy, so it stays valid over the tokens that follow it.
  char const* identifier = nullptr;
  int identifier_length = 0;
  int flags = 0;

  for (;;) {
    // Behind the token before, which is processed by now: copying a long
    // string into the pool reads its pages back in.
    if (position_ - released_ > 2 * kReleaseStep) ReleaseRead();
    char const* text;
    int length;
    int token = GetNextToken(&text, length, nullptr);
    int result = 0;
    // At the start of a line and after .version the token is kept, so that the broken string
    // itself is quoted in the message.
    if (token == TOKEN_UNTERMINATED && state != LINE_START && state != VERSION_VALUE) {
      // Where more of an item is expected, a string that never ends is
      // simply the end of the input.
      token = TOKEN_END_OF_INPUT;
      text = nullptr;
      length = 0;
    }
    switch (state) {
      case LINE_START:
        switch (token) {
          case TOKEN_END_OF_LINE:
            NextLine();
            break;
          case TOKEN_END_OF_INPUT:
            // The one successful way out. In the other states the end of input is an error, apart
            // from a .version value, which comes back here on the next turn.
            return 0;
          case TOKEN_IDENTIFIER:
            opcode = lookup_.Lookup(text, length);
            if (opcode == nullptr) return Report(MESSAGE_UNKNOWN_OPCODE, text, length);
            // The operation goes out before its operands are read, so the operands follow it in
            // the code.
            result = ProcessOpcode(static_cast<int>(opcode->word), opcode->operands);
            remaining = opcode->operands;
            if (remaining > 0) state = OPERAND;
            break;
          case TOKEN_LABEL:
            result = ProcessLabel(text, length);
            break;
          case TOKEN_NUMBER:
            return Report(MESSAGE_UNEXPECTED_NUMBER, text, length);
          case TOKEN_STRING:
            return Report(MESSAGE_UNEXPECTED_STRING);
          case TOKEN_COMMA:
            return Report(MESSAGE_UNEXPECTED_COMMA);
          case TOKEN_DIRECTIVE:
            // The token says only that the word is known, so DIRECTIVE_NONE cannot come out here.
            directive = DirectiveOf(text, length);
            switch (directive) {
              // These two have no identifier and go straight to their string.
              case DIRECTIVE_LOCALIZED:
              case DIRECTIVE_IDENT:
                state = DIRECTIVE_STRING;
                break;
              case DIRECTIVE_ENDFUNCTION:
                result = ProcessEndFunction();
                break;
              case DIRECTIVE_VERSION:
                state = VERSION_VALUE;
                break;
              case DIRECTIVE_DISABLE_LOGGING:
                result = ProcessDisableLogging();
                break;
              // Global, system, local, string, parameter and function, which start with an
              // identifier.
              default:
                state = DIRECTIVE_IDENTIFIER;
                break;
            }
            break;
          default:  // unrecognized, or a quoted string that never ends
            return Report(MESSAGE_UNRECOGNIZED, text, length);
        }
        break;

      case OPERAND:
        if (token != TOKEN_IDENTIFIER && token != TOKEN_NUMBER)
          return Report(MESSAGE_EXPECTED_IMMEDIATE);
        // Lowered first, so ProcessImmediate learns how many operands are still to come. With two
        // operands the first sees 2 - 1 = 1 and takes kind1, the second 2 - 0 = 2 and takes kind2.
        --remaining;
        result = ProcessImmediate(text, length, remaining,
                                  opcode->operands - remaining == 1 ? opcode->kind1 : opcode->kind2);
        state = remaining > 0 ? COMMA : LINE_START;
        break;

      case COMMA:
        if (token != TOKEN_COMMA) return Report(MESSAGE_EXPECTED_COMMA, text, length);
        state = OPERAND;
        break;

      case DIRECTIVE_IDENTIFIER:
        if (token != TOKEN_IDENTIFIER)
          return Report(directive == DIRECTIVE_FUNCTION ? MESSAGE_EXPECTED_FUNCTION_NAME : MESSAGE_EXPECTED_IDENTIFIER);
        identifier = text;
        identifier_length = length;
        if (directive == DIRECTIVE_FUNCTION) {
          // Cleared for each declaration, or the qualifiers of the previous function would carry
          // over.
          flags = 0;
          state = FUNCTION_QUALIFIERS;
        } else {
          state = DIRECTIVE_STRING;
        }
        break;

      case DIRECTIVE_STRING:
        if (token != TOKEN_STRING) return Report(MESSAGE_EXPECTED_STRING, text, length);
        // The usual next state. Parameter and localized need more tokens and replace it below.
        state = LINE_START;
        switch (directive) {
          case DIRECTIVE_GLOBAL:
            result = ProcessGlobal(identifier, identifier_length, quoted_, quoted_length_);
            break;
          case DIRECTIVE_SYSTEM:
            result = ProcessSystem(identifier, identifier_length, quoted_, quoted_length_);
            break;
          case DIRECTIVE_LOCAL:
            result = ProcessLocal(identifier, identifier_length, quoted_, quoted_length_);
            break;
          case DIRECTIVE_STRING:
            result = ProcessString(identifier, identifier_length, quoted_, quoted_length_);
            break;
          case DIRECTIVE_IDENT:
            result = ProcessIdent(quoted_, quoted_length_);
            break;
          case DIRECTIVE_PARAMETER:
            // Kept aside because the item is not finished yet and quoted_ lasts only until another
            // string is scanned.
            auxiliary_.assign(quoted_, quoted_length_);
            state = PARAMETER_TYPE;
            break;
          case DIRECTIVE_LOCALIZED:
            auxiliary_.assign(quoted_, quoted_length_);
            state = LOCALIZED_KEY;
            break;
          default:
            return Report(MESSAGE_ILLOGICAL_STATE);
        }
        break;

      case PARAMETER_TYPE: {
        int by_reference = 0;
        if (token == TOKEN_END_OF_LINE) {
          // The parameter is declared before its line end is counted, so a
          // diagnostic about it names its own line.
          result = ParameterFlags(&by_reference, "", 0);
          if (result == 0)
            result = ProcessParameter(identifier, identifier_length, auxiliary_.buffer, auxiliary_.length,
                                      by_reference);
          NextLine();
        } else if (token == TOKEN_IDENTIFIER) {
          result = ParameterFlags(&by_reference, text, length);
          if (result == 0)
            result = ProcessParameter(identifier, identifier_length, auxiliary_.buffer, auxiliary_.length,
                                      by_reference);
        } else {
          // The end of the input lands here as well: a .parameter on the last line needs a type
          // word or a line end.
          return Report(MESSAGE_EXPECTED_PARAMETER_TYPE);
        }
        state = LINE_START;
        break;
      }

      case FUNCTION_QUALIFIERS:
        switch (token) {
          case TOKEN_END_OF_LINE:
            // The function is declared only at the line end, when its qualifiers are complete, and
            // before that line is counted.
            result = ProcessFunction(identifier, identifier_length, flags);
            NextLine();
            state = LINE_START;
            break;
          case TOKEN_IDENTIFIER:
            result = FunctionFlags(&flags, text, length);
            break;
          // A quoted string among the qualifiers is accepted and changes nothing.
          case TOKEN_STRING:
            result = FunctionFlags(&flags, "", 0);
            break;
          case TOKEN_END_OF_INPUT:
            // The declaration never ended: never declare it silently.
            return Report(MESSAGE_END_INSIDE_FUNCTION);
          default:
            return Report(MESSAGE_FUNCTION_QUALIFIER, text, length);
        }
        break;

      case LOCALIZED_KEY:
        if (token != TOKEN_STRING) return Report(MESSAGE_EXPECTED_STRING, text, length);
        // The text that follows is a string too and takes over quoted_, so the key needs its own
        // place.
        key_.assign(quoted_, quoted_length_);
        state = LOCALIZED_TEXT;
        break;

      case LOCALIZED_TEXT: {
        if (token != TOKEN_STRING) return Report(MESSAGE_EXPECTED_STRING, text, length);
        // Receives the number of the first piece; -1 stands for a text without pieces.
        int head = -1;
        if (ProcessLocalized(quoted_, quoted_length_, &head) != 0)
          return Report(MESSAGE_LOCALIZATION_STRING);
        // Here only -1 means failure, unlike the other Process calls, where anything but 0 does.
        if (ProcessLocLangEntry(auxiliary_.buffer, auxiliary_.length, key_.buffer, key_.length, head) == -1)
          return Report(MESSAGE_LOCALIZED_LANGUAGES);
        state = LINE_START;
        break;
      }

      case VERSION_VALUE:
        if (token == TOKEN_UNTERMINATED)
          return Report(MESSAGE_UNRECOGNIZED, text, length);
        // The kind of token is not checked, so an identifier or a number with two dots gets here
        // as well. A missing value arrives as null with length 0, and ProcessVersion has to cope
        // with that.
        result = ProcessVersion(text, length);
        if (token == TOKEN_END_OF_LINE) NextLine();
        state = LINE_START;
        break;
    }
    // Tested after the state and line count have moved on, which no longer matters as nothing more
    // is read.
    if (result != 0) return result;
  }
}
