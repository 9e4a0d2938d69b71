#pragma once

#include <string>
#include <unordered_set>

#include "compiler/compiler_parser.h"

class CompilerOutput;
class StringOutput;

// The code generator that writes assembly text.
class FileCompilerParser : public CompilerParser {
 public:
  // The lowest engine version that reads each minor version of the compiled file.
  static double const TaggedFileVersions[14];

  FileCompilerParser(Tokenizer* tokenizer, CompilerOutput* output, ExternalCallManager* external_calls,
                     CompilerApplication* application, int output_flags, int access, ParserStartState start_state,
                     HashTable<Variable>* local_table, HashTable<Variable>* global_table,
                     HashTable<Variable>* system_table);
  // Flushes the current output.
  ~FileCompilerParser() override;

  int End_Of_File(ParserStatus status) override;
  int Output_Variable_Instruction(int pop, int number, Variable_Scope scope, int second, int by_reference) override;
  int Output_Assembly(char const* text, int length) override;
  int Generate_Label(ParserLabelType label, int number) override;
  int Output_String_Directive(CompilerOutput* output, const char* text, int length, int number,
                              ExpressionState mode) override;
  int Output_Variable_Directive(CompilerOutput* output, const char* name, int length, int number,
                                Variable_Scope scope) override;
  int Output_Generated_Label(ParserLabelType label, int number) override;
  int Output_Opcode_With_Label(int opcode, ParserLabelType label, int number) override;
  int Output_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number, int immediate) override;
  int Output_Opcode(int opcode, double value) override;
  int Output_Opcode(int opcode, int operand1, int operand2) override;
  int Output_Opcode(int opcode, const char* text, int length, int lower_case) override;
  int Output_Version(int major, int minor) override;
  int Output_Localized_Directive(const char* language, int language_length, const char* id, int id_length,
                                 const char* text, int text_length) override;
  int Output_Function_Directive(const char* name, int length, int flags, int output_flags, int error_level,
                                int access) override;
  int Output_End_Function_Directive() override;
  int Output_Parameter_Directive(const char* name, int length, int number, int by_value) override;
  int Output_Ident_Directive(CompilerOutput* output, const char* text, int length) override;
  int Output_DisableLogging_Directive() override;
  int Output_End_Of_File() override;
  CompilerOutput* Set_Output(CompilerOutput* output) override;
  int Output_Fragment(StringOutput* fragment) override;

  // Writes TAB and the text between double quotes, backslashes by `mode`.
  virtual int Output_Directive_Quoted_String(const char* text, int length, ExpressionState mode);
  // Marks the input being read as the last one.
  virtual void Last_File();

 protected:
  // Refuses a name that would break the line it is written on.
  bool Name_Fits(const char* name, int length);
  void Write(char const* text, int length = -1);
  void Write_Number(char const* prefix, int number);
  void Write_Quoted(CompilerOutput* out, const char* text, int length, ExpressionState mode);
  void Write_Label(ParserLabelType label, int number);
  // "\n\t" and the mnemonic of a known word; null for an unknown one.
  char const* Mnemonic(int opcode);

  CompilerOutput* output_;
  int last_file_ = 0;
  // The names refused so far: each is reported once, however often it is written.
  std::unordered_set<std::string> unfit_names_;
};
