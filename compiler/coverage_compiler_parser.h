#ifndef OXEL_COMPILER_COVERAGE_COMPILER_PARSER_H
#define OXEL_COMPILER_COVERAGE_COMPILER_PARSER_H

#include "compiler/file_compiler_parser.h"
#include "core/containers/splay_tree.h"

// Collects the source lines at which code is generated and writes them,
// ascending, one decimal number a line, when it is destroyed.
class CoverageCompilerParser : public FileCompilerParser {
 public:
  CoverageCompilerParser(Tokenizer* tokenizer, CompilerOutput* output, ExternalCallManager* external_calls,
                         CompilerApplication* application, int output_flags, int access);
  // Writes the line list, then flushes the output.
  ~CoverageCompilerParser() override;

  // Included files are not read.
  int End_Of_Tag(int empty) override;
  int End_Of_File(ParserStatus) override { return 0; }

  int Output_Opcode(int opcode, int operand1, int operand2) override;
  int Output_Opcode(int, const char*, int, int) override;
  int Output_Opcode(int, double) override;
  int Output_Opcode_With_Label(int, ParserLabelType, int) override;
  int Output_Opcode_With_Label_and_Immediate(int, ParserLabelType, int, int) override;
  int Output_End_Of_File() override;

  // Nothing else is written.
  int Output_Variable_Instruction(int, int, Variable_Scope, int, int) override { return 0; }
  int Output_Assembly(char const*, int) override { return 0; }
  int Generate_Label(ParserLabelType, int) override { return 0; }
  int Output_String_Directive(CompilerOutput*, const char*, int, int, ExpressionState) override { return 0; }
  int Output_Variable_Directive(CompilerOutput*, const char*, int, int, Variable_Scope) override { return 0; }
  int Output_Generated_Label(ParserLabelType, int) override { return 0; }
  int Output_Version(int, int) override { return 0; }
  int Output_Localized_Directive(const char*, int, const char*, int, const char*, int) override { return 0; }
  int Output_Function_Directive(const char*, int, int, int, int, int) override { return 0; }
  int Output_End_Function_Directive() override { return 0; }
  int Output_Parameter_Directive(const char*, int, int, int) override { return 0; }
  int Output_Ident_Directive(CompilerOutput*, const char*, int) override { return 0; }
  int Output_DisableLogging_Directive() override { return 0; }
  int Output_Fragment(StringOutput*) override { return 0; }
  int Output_Directive_Quoted_String(const char*, int, ExpressionState) override { return 0; }

 private:
  SplayTree<int, int> lines_;
};

#endif
