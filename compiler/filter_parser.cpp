/*
 * Parses expression text with the inherited machinery and passes on what the outer code generator
 * must know: the functions called and the file version needed. Begin comes before each text, since
 * call records take their position from it and the first error is kept until it resets it.
 */
#include "compiler/filter_parser.h"

FilterParser::FilterParser(CompilerParser* outer, Tokenizer* tokenizer, HashTable<Function_Resolution_Info>* called,
                           HashTable<Function_Resolution_Info>* named)
    : CompilerParser(tokenizer, nullptr, nullptr, -1, -1, PARSER_START_EXPRESSION, nullptr, nullptr, nullptr),
      outer(outer),
      called(called),
      named(named) {}

void FilterParser::Begin(int line, String const& file) {
  outer_line = line;
  outer_file = file;
  first_error = String();
  first_error_line = 0;
}

int FilterParser::CompileError(ErrorCode code, String const& message, int line, String* file) {
  if (first_error_line == 0) {
    first_error = message;
    first_error_line = line == -1 ? Linenumber() : line;
  }
  return CompilerParser::CompileError(code, message, line, file);
}

int FilterParser::Expression_StartFunctionCall(char const* text, int length, int inline_call) {
  int result = CompilerParser::Expression_StartFunctionCall(text, length, inline_call);
  // A failed call, an inline call or a suspended outer parser records nothing.
  if (result || inline_call || outer->Suspended()) return result;
  if (!named->Find(text, length)) named->Insert(new Function_Resolution_Info(outer_line, text, length, outer_file));
  // One record per name among the called functions, so that a plug-in
  // function gets one declaration however it is called. Its line is unknown
  // to the argument-count comparison of direct calls.
  if (!called->Find(text, length)) {
    Function_Resolution_Info* record = new Function_Resolution_Info(-1, text, length, outer_file);
    called->Insert(record);
    outer->call_records->Insert(record);
  }
  return result;
}

int FilterParser::Expression_StringLiteral(char const*, int) {
  // Only the count matters here; the literal's text is ignored.
  if (SubexpressionStatistic* top = statistics.Top()) top->values++;
  return Check_Types(2);
}

int FilterParser::Expression_Operator(int id, int precedence, int operands, int type, int flags) {
  // Goes to the outer parser because this class's own Output_Version writes nothing.
  if (id == 10 || id == 29) outer->Output_Version(1, 9);
  return CompilerParser::Expression_Operator(id, precedence, operands, type, flags);
}
