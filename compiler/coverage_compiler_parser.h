#ifndef OXEL_COMPILER_COVERAGE_COMPILER_PARSER_H
#define OXEL_COMPILER_COVERAGE_COMPILER_PARSER_H

#include <string>
#include <unordered_set>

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

  // Included files give no lines. Each is read, to any depth, only for the
  // files it includes in turn: none of them may be one the output replaces.
  int End_Of_Tag(int empty) override;
  // In a file read only for its includes, only a refused include is said.
  int CompileError(ErrorCode code, String const& message, int line = -1, String* file = nullptr) override;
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

 protected:
  // In a file read for its includes, the chain goes on to the host's file.
  void Report_Include_Chain() override;

 private:
  // Reads an included file for its includes on behalf of host.
  CoverageCompilerParser(Tokenizer* included, CoverageCompilerParser* host);
  // Refuses an include of a file the output replaces, then reads the file,
  // unless read before, for its own includes; the tag's result.
  int Check_Include(String const& name);

  SplayTree<int, int> lines_;
  // The parser of the listed files, in a parser that reads an included file.
  CoverageCompilerParser* host_ = nullptr;
  bool refusing_ = false;  // reporting a refused include
  bool refused_ = false;   // an include was refused
  // The included files read so far, by name (in the host).
  std::unordered_set<std::string> read_;
};

#endif
