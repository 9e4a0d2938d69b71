#pragma once
// The reader of assembly text: splits the input into tokens, runs the line
// grammar and hands every directive, label, instruction and operand to the
// processing operations of a subclass. It knows nothing of symbols or code.

#include <string>

#include "assembler/assembler_error_code.h"
#include "assembler/opcode_lookup.h"
#include "core/files/input_limit.h"
#include "core/strings/string.h"

class File;

// What GetNextToken found.
enum AssemblyToken {
  TOKEN_END_OF_LINE,    // an LF outside a quoted string
  TOKEN_END_OF_INPUT,   // the end, or a NUL outside a quoted string
  TOKEN_IDENTIFIER,     // letters, digits and '_', not starting with a digit
  TOKEN_LABEL,          // an identifier directly followed by ':'
  TOKEN_NUMBER,         // decimal or 0x hexadecimal, one '.' at most, maybe '-'
  TOKEN_STRING,         // a quoted string, decoded into the given String
  TOKEN_COMMA,          // ','
  TOKEN_DIRECTIVE,      // '.' and a directive name; the text is the name
  TOKEN_UNRECOGNIZED,   // anything else
  TOKEN_UNTERMINATED,   // a quoted string without its closing quote: the input
                        // ends there; the text runs from the quote to the LF
};

class AssemblyTextParser {
 public:
  // Reads the whole input file: mapped when it has a length, else read in
  // full (a pipe). The file stays the caller's and must outlive the reader.
  // A failure leaves error() set and nothing to read; so does an input over
  // limit bytes (File too large).
  explicit AssemblyTextParser(File* file, long limit = kInputSizeLimit);
  // Reads assembly text held by the caller, who keeps it alive.
  AssemblyTextParser(char const* text, long length);
  virtual ~AssemblyTextParser();

  AssemblyTextParser(AssemblyTextParser const&) = delete;
  AssemblyTextParser& operator=(AssemblyTextParser const&) = delete;

  // Reports a diagnostic at the current line; returns non-zero.
  virtual int AssembleError(AssemblerErrorCode code, String const& message) = 0;
  // Directive callbacks; each returns 0 to go on or the value to stop with.
  virtual int ProcessGlobal(char const* identifier, int identifier_length, char const* name, int name_length) = 0;
  virtual int ProcessSystem(char const* identifier, int identifier_length, char const* name, int name_length) = 0;
  virtual int ProcessLocal(char const* identifier, int identifier_length, char const* name, int name_length) = 0;
  // An instruction word and the number of operands that follow.
  virtual int ProcessOpcode(int word, int operands) = 0;
  // One operand: its text, the operands still to come and its kind.
  virtual int ProcessImmediate(char const* text, int length, int remaining, int kind) = 0;
  virtual int ProcessFunction(char const* name, int length, int flags) = 0;
  virtual int ProcessEndFunction() = 0;
  virtual int ProcessParameter(char const* identifier, int identifier_length, char const* name, int name_length,
                               int by_reference) = 0;
  virtual int ProcessString(char const* identifier, int identifier_length, char const* text, int length) = 0;
  virtual int ProcessLabel(char const* name, int length) = 0;
  // Splits a localized text into pieces and stores the first piece's number.
  virtual int ProcessLocalized(char const* text, int length, int* head) = 0;
  virtual int ProcessVersion(char const* text, int length) = 0;
  virtual int ProcessIdent(char const* text, int length) = 0;
  virtual int ProcessDisableLogging() = 0;
  // The by-reference flag of a parameter type word; reports an unknown word.
  virtual int ParameterFlags(int* by_reference, char const* word, int length);
  // Applies one function qualifier word to the flags; reports an unknown word.
  virtual int FunctionFlags(int* flags, char const* word, int length);
  // Enters a localized text under its language and key; -1 on failure.
  virtual int ProcessLocLangEntry(char const* language, int language_length, char const* key, int key_length,
                                  int head) = 0;

  // Scans one token from the read position; sets its text and decodes a
  // quoted string, into string when it is not null.
  int GetNextToken(char const** text, int& length, String* string);
  // Runs the grammar over the whole input: 0 when it ends cleanly, else the
  // first non-zero value of a diagnostic or a processing operation.
  int Start();

  // Gives the input back once nothing more is read from it.
  void ReleaseInput();

  // Reports a message of the catalogue, text in place of its name or token.
  int Report(AssemblerMessage message, char const* text = nullptr, int length = 0);

  // The current line, counted from 1.
  int line() const { return line_; }
  // Why the input could not be read; empty when it could.
  String const& error() const { return error_; }

 private:
  // Counts a line; the count stops at the largest int.
  void NextLine() {
    if (line_ < 0x7FFFFFFF) ++line_;
  }
  int ScanNumber(char const** text, int& length);
  int ScanString(char const** text, int& length, String* string);
  // Hands the pages of the mapped input well behind the reader back to the
  // system, so that a large input is not resident all at once.
  void ReleaseRead();

  File* file_ = nullptr;
  char const* data_ = nullptr;
  long size_ = 0;
  bool mapped_ = false;
  StreamInput streamed_;  // the input read in full when it could not be mapped
  long position_ = 0;
  long released_ = 0;  // the mapped bytes before this have been handed back
  int line_ = 1;
  // The last quoted string, decoded: the input's bytes, or decoded_'s.
  char const* quoted_ = nullptr;
  int quoted_length_ = 0;
  std::string decoded_;  // a quoted string with escapes while it is decoded
  String auxiliary_;  // a .parameter's name or a .localized line's language
  String key_;        // a .localized line's key
  String error_;
  OpcodeLookup lookup_;
};
