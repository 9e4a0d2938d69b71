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
  // Deepest nesting of parentheses, brackets and inline calls an expression
  // may have: beyond it the parser's recursion and the precedences would run out.
  static constexpr int kMaxNesting = 1000;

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
  // Parse_Funcdo after the point, one nesting level down.
  int Read_Funcdo(Tokenizer* tokenizer, int counter, ParserState* state);

 private:
  int Report(Diagnostic id, std::initializer_list<DiagnosticArg> args = {}, int line = -1);
  int Unexpected(const char* text, int length, Tokenizer* tokenizer, ParserState* state);
  // Gives up the expression after a reported error: nothing more of it is
  // compiled or reported, and the tag goes on after it; at the end of the
  // input the tag parser stays in the expression and reports the end there. Returns 1.
  int Abandon(Tokenizer* tokenizer, ParserState* state);
  // Reads the rest of the expression up to its closing brace; 1 when the
  // double quote that must follow is missing. With stay_at_end, an expression
  // cut off by the end of the input leaves the state as it is.
  int Skip_To_End(Tokenizer* tokenizer, ParserState* state, bool stay_at_end = false);
  // One more open parenthesis, bracket or inline call; CE_236 beyond the limit.
  int Nest(Tokenizer* tokenizer, ParserState* state);

  Parser* parser;
  OperatorLookup operators;
  const _OperatorLookup* minus_operator;
  int operand_seen;
  int state;
  std::string buffer;  // grows by doubling: a long captured call stays linear
  int paren_depth;
  int nesting = 0;    // open parentheses, brackets and inline calls
  int file_part = 0;  // > 0 while the file part of an inline call is compiled
};

#endif
