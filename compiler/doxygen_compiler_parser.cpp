/*
 * Turns parser callbacks into text through Write: a comment becomes a C block comment, and a
 * function becomes one line built up by successive calls. Output_Function_Directive must come
 * first, since it sets writing_, which the parameter and end calls obey.
 */
#include "compiler/doxygen_compiler_parser.h"

DoxygenCompilerParser::DoxygenCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                                             ExternalCallManager* external_calls, CompilerApplication* application)
    : FileCompilerParser(tokenizer, output, external_calls, application, -1, -1, PARSER_START_SOURCE, nullptr,
                         nullptr, nullptr) {}

int DoxygenCompilerParser::Output_Comment(char const* text, int length) {
  if (local_table != global_table) return 0;
  Write("/*", 2);
  // A "*/" in the body would end the comment early and turn the rest into declarations.
  int start = 0;
  for (int i = 0; i + 1 < length; i++) {
    if (text[i] != '*' || text[i + 1] != '/') continue;
    Write(text + start, i + 1 - start);
    Write(" ", 1);
    start = i + 1;
  }
  Write(text + start, length - start);
  Write("*/\n", 3);
  return 0;
}

int DoxygenCompilerParser::Output_Function_Directive(const char* name, int length, int flags, int, int, int) {
  // With flags 3 the bit of value 2 is set, so nothing is written up to the end of that function.
  writing_ = !(flags & 2);
  if (!writing_) return 0;
  Write("value ", 6);
  Write(name, length);
  Write("( ", 2);
  return 0;
}

int DoxygenCompilerParser::Output_Parameter_Directive(const char* name, int length, int number, int by_value) {
  if (!writing_) return 0;
  if (number != 0) Write(", ", 2);
  if (by_value)
    Write("value ", 6);
  else
    Write("variable ", 9);
  Write(name, length);
  return 0;
}

int DoxygenCompilerParser::Output_End_Function_Directive() {
  if (writing_) Write(" );\n", 4);
  writing_ = false;
  return 0;
}
