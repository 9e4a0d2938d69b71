#ifndef OXEL_COMPILER_EXPRESSION_PARSER_H
#define OXEL_COMPILER_EXPRESSION_PARSER_H

#include <initializer_list>
#include <string>

#include "compiler/error_code.h"
#include "compiler/operator_lookup.h"
#include "compiler/parser.h"
#include "compiler/tokenizer.h"
#include "core/strings/string.h"

// Turns the tokens of an expression in braces into events for the code
// generator: complete names and numbers, operators in prefix or infix
// position, calls, members, and the inline cross-file call [file].fn(args).
class ExpressionParser {
 public:
  // Flags passed with operator events.
  enum { FLAG_INLINE_CALL = 1, FLAG_PREFIX = 2 };

  explicit ExpressionParser(Parser* parser);
  virtual ~ExpressionParser();

  // A new expression: nothing buffered, no operand seen.
  void Start_Of_Expression();
  // Empties the buffer.
  void Reset();
  // Handles one token (`state` is the tag parser's state, changed only when
  // the expression is abandoned); 0 go on, 1 error reported, 2 stop.
  int Process_Expression_Fragment(Tokenizer_TokenType token, const char* text, int length, Tokenizer* tokenizer,
                                  ParserState* state);
  // Raises the buffered name, number or member as one event.
  int Expression_Flush();
  // Reads the rest of an inline call after its "]".
  int Parse_Funcdo(Tokenizer* tokenizer, int counter, ParserState* state);

 private:
  int Report(Diagnostic id, std::initializer_list<DiagnosticArg> args = {}, int line = -1);
  int Unexpected(const char* text, int length, Tokenizer* tokenizer, ParserState* state);

  Parser* parser;
  OperatorLookup operators;
  const _OperatorLookup* minus_operator;
  int operand_seen;
  int state;
  std::string buffer;  // grows by doubling: a long captured call stays linear
  int paren_depth;
};

#endif
