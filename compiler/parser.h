#pragma once

#include "compiler/error_code.h"
#include "compiler/tag_lookup.h"
#include "compiler/tokenizer.h"
#include "core/containers/stack.h"
#include "core/strings/string.h"
#include "program/variable_hash.h"

class CompilerApplication;
class ExpressionParser;
class OpcodeQueue;

// Where the tag parser stands between two tokens.
enum ParserState {
  PARSER_TEXT = 0,
  PARSER_DONE = 1,
  PARSER_AFTER_LT = 2,
  PARSER_AFTER_LT_EXCLAMATION = 3,
  PARSER_IN_TAG = 4,
  PARSER_AFTER_ATTRIBUTE_NAME = 5,
  PARSER_AFTER_EQUAL = 6,
  PARSER_AFTER_OPEN_QUOTE = 7,
  PARSER_AFTER_CLOSE_BRACE = 8,
  PARSER_IN_EXPRESSION = 9,
  PARSER_AFTER_LT_SLASH = 10,
  PARSER_EXPECT_GT = 11,
  PARSER_IN_UNQUOTED_VALUE = 12,
};

// What the parser reads: a source file, or one expression string.
enum ParserStartState {
  PARSER_START_SOURCE = 0,
  PARSER_START_EXPRESSION = 1,
};

// 0 go on, 1 an error was reported (the parser resets the output and goes on),
// 2 stop parsing.
using ParserStatus = int;

// Output flag bits of page text.
enum {
  PARSER_OUTPUT_HTML = 1,
  PARSER_OUTPUT_TEXT = 2,
  PARSER_OUTPUT_COMPRESS = 4,
};

// Reads source text token by token and turns it into events for the code
// generator: page text, tags, attributes, expressions, comment and assembly
// blocks, file starts and ends. Owns the current file's tokenizer and the
// stack of the files that include it.
class Parser {
 public:
  Parser(Tokenizer* tokenizer, CompilerApplication* application, ParserStartState start_state);
  virtual ~Parser();

  Parser(Parser const&) = delete;
  Parser& operator=(Parser const&) = delete;

  // Makes `tokenizer` current; returns the previous one, which the caller deletes.
  virtual Tokenizer* Set_Tokenizer(Tokenizer* tokenizer);
  // The current tokenizer's in-expression flag.
  virtual int& In_Expression();
  // The current line, from 1.
  virtual int Linenumber();
  // The message of the last diagnostic.
  virtual String const& Get_Last_Error();
  virtual CompilerApplication* app();
  // Reports a diagnostic with the include chain; 1 when it counted as an
  // error, 0 when not. line -1: the current line; file null: the current file.
  // In left-out code most are silent: an error there returns 1 uncounted.
  virtual int CompileError(ErrorCode code, String const& message, int line = -1, String* file = nullptr);

  // Generator events; each returns a ParserStatus. The defaults do nothing.
  virtual int Reset_Expression();
  virtual int Start_Of_Expression();
  virtual int End_Of_Expression();
  virtual int Reset_Output();
  virtual int Start_Of_Tag(int id, int closing, int required, int optional, char const* name);
  virtual int Attribute_Name(char const* text, int length);
  virtual int Attribute_Value(char const* text, int length);
  virtual int End_Of_Tag(int empty);
  // Page text that holds HTML markup.
  virtual int Unknown(char const* text, int length);
  // Plain page text.
  virtual int Unknown_Compress(char const* text, int length);
  virtual int Expression_Variable(char const* name, int length, Variable_Scope scope, char const* alias,
                                  int alias_length, char const* text, int text_length);
  virtual int Expression_Operator(int id, int precedence, int operands, int type, int flags);
  virtual int Expression_StartParen();
  virtual int Expression_StartFunctionCall(char const* text, int length, int inline_call);
  virtual int Expression_CloseParen();
  virtual int Expression_StringLiteral(char const* text, int length);
  virtual int Expression_NumericLiteral(char const* text, int length);
  virtual int Expression_FloatLiteral(char const* text, int length);
  virtual int Expression_Member(char const* text, int length);
  // Scans the current text to `delimiter`, a backslash escaping the next byte.
  virtual int Read_Until(char const** text, int& length, char delimiter);
  virtual int Start_Of_File();
  virtual int End_Of_File(ParserStatus status);
  // The ">" of a tag: ends a language tag and flushes pending HTML.
  virtual int Process_GT_State(_TagLookup const* row, char const* text, int length);
  virtual void Set_Output_Flags(int flags);
  // The next "{" in a quoted value is read as text when set.
  virtual void Capture_Expression_Text(int capture);
  virtual OpcodeQueue* Opcode_Queue();
  virtual int Find_Variable_Ident(char const* name, int length, Variable_Scope scope);
  virtual String ScratchVariable_Ident();
  virtual int Output_Variable_Instruction(int pop, int number, Variable_Scope scope, int second, int by_reference);
  virtual int Decrement_Stackcount();
  // The body of a comment block; ignored by default.
  virtual int Output_Comment(char const* text, int length);
  // The body of an assembly block.
  virtual int Output_Assembly(char const* text, int length);
  // Whether the text being read is left out of the program (conditional
  // compilation): nothing is said about text that is not compiled but what
  // decides where it ends.
  virtual bool Code_Left_Out() { return false; }

  // Parses the current text and the files it includes; 1 when errors were counted.
  int Start();
  // Reports the first NUL byte of the current file; the result.
  int Report_Nul(int line = -1);
  // CompileError with a catalogue text.
  int Report(Diagnostic id, std::initializer_list<DiagnosticArg> args, int line = -1);

  // Read by the include generator: the files that include the current one.
  Stack<Tokenizer>& include_stack() { return include_stack_; }
  Tokenizer* tokenizer() { return tokenizer_; }
  int output_flags() const { return output_flags_; }
  int error_count() const { return error_count_; }

 protected:
  // The files that include the current one, innermost first, each on a line
  // of its own before a diagnostic.
  virtual void Report_Include_Chain();
  // One line of that chain: includer and the line it stands at.
  void Report_Included_From(Tokenizer* includer);
  // Hands on the pending text without its last `keep` bytes.
  int Flush_Unknown(int keep);
  int Eat_ZtCOMMENT();
  int Eat_ZtASSEMBLY();
  int Process_Quoted_String(char quote, char const* text, int length);
  // Whether an unquoted value reads as a number.
  bool Verify_Numeric(char const* text, int length);

  ExpressionParser* expression_parser_ = nullptr;
  Tokenizer* tokenizer_;
  TagLookup tag_lookup_;
  ParserStartState start_state_;
  CompilerApplication* application_;
  int error_count_ = 0;
  ParserState state_ = PARSER_TEXT;
  String last_error_;
  int capture_expression_text_ = 0;
  int html_ = 0;
  int output_flags_ = 3;

 private:
  void Append(char const* text, int length);
  int Eat_Block(char const* closing, int closing_length, Diagnostic unterminated, bool assembly);
  int Emit_Text(char const* text, int length);
  int Fragment(int token, char const* text, int length, bool final);
  bool In_Language_Tag() const { return current_tag_ != nullptr; }
  // Warns about an unknown tag name that looks like one of ours; the result.
  int Warn_Unknown_Tag(char const* text, int length);
  void Error_Token(Diagnostic id, char const* text, int length, int& result);

  char const* pending_text_ = nullptr;
  int pending_length_ = 0;
  char const* pending_value_ = nullptr;
  int pending_value_length_ = 0;
  _TagLookup const* current_tag_ = nullptr;
  Stack<Tokenizer> include_stack_;
};
