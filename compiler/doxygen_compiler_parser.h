/*
 * Narrows the base parser's output hooks to printing declarations such as "value f( value a,
 * variable b );". The hook that opens a function decides through writing_ whether its line is
 * printed, the parameter hook adds to that line, and the end hook closes it and clears the flag.
 * Comments do not depend on the flag: they go out whenever the local and the global table are the
 * same. The remaining overrides return 0 and write nothing.
 */
#ifndef OXEL_COMPILER_DOXYGEN_COMPILER_PARSER_H
#define OXEL_COMPILER_DOXYGEN_COMPILER_PARSER_H

#include "compiler/file_compiler_parser.h"

// Writes pseudo-C declarations of the script's functions, with the comment
// blocks found outside functions, for a documentation generator.
class DoxygenCompilerParser : public FileCompilerParser {
 public:
  DoxygenCompilerParser(Tokenizer* tokenizer, CompilerOutput* output, ExternalCallManager* external_calls,
                        CompilerApplication* application);

  int End_Of_File(ParserStatus) override { return 0; }
  // The body is read by length, so it needs no zero byte at its end.
  int Output_Comment(char const* text, int length) override;
  // Uses just name, length and flags, and leaves the line open after "( " for the parameters.
  int Output_Function_Directive(const char* name, int length, int flags, int output_flags, int error_level,
                                int access) override;
  // A number other than 0 puts a comma in front, so the first parameter must come as 0 and the
  // rest in order.
  int Output_Parameter_Directive(const char* name, int length, int number, int by_value) override;
  int Output_End_Function_Directive() override;

  // Nothing else is written.
  int Output_Variable_Instruction(int, int, Variable_Scope, int, int) override { return 0; }
  int Output_Assembly(char const*, int) override { return 0; }
  int Generate_Label(ParserLabelType, int) override { return 0; }
  int Output_String_Directive(CompilerOutput*, const char*, int, int, ExpressionState) override { return 0; }
  int Output_Variable_Directive(CompilerOutput*, const char*, int, int, Variable_Scope) override { return 0; }
  int Output_Generated_Label(ParserLabelType, int) override { return 0; }
  int Output_Opcode_With_Label(int, ParserLabelType, int) override { return 0; }
  int Output_Opcode_With_Label_and_Immediate(int, ParserLabelType, int, int) override { return 0; }
  int Output_Opcode(int, double) override { return 0; }
  int Output_Opcode(int, int, int) override { return 0; }
  int Output_Opcode(int, const char*, int, int) override { return 0; }
  int Output_Version(int, int) override { return 0; }
  int Output_Localized_Directive(const char*, int, const char*, int, const char*, int) override { return 0; }
  int Output_Ident_Directive(CompilerOutput*, const char*, int) override { return 0; }
  int Output_DisableLogging_Directive() override { return 0; }
  int Output_End_Of_File() override { return 0; }
  int Output_Fragment(StringOutput*) override { return 0; }
  int Output_Directive_Quoted_String(const char*, int, ExpressionState) override { return 0; }

 private:
  // Whether the current function is written: external ones are not.
  bool writing_ = false;
};

#endif
