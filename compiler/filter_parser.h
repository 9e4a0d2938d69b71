#ifndef OXEL_COMPILER_FILTER_PARSER_H
#define OXEL_COMPILER_FILTER_PARSER_H

#include "compiler/compiler_parser.h"

// Checks a text that the run-time engine evaluates as an expression: runs
// the expression machinery over it, writes nothing, and records the
// functions it calls in the code generator's tables so that the end of the
// program resolves and declares them like any other call.
class FilterParser : public CompilerParser {
 public:
  FilterParser(CompilerParser* outer, Tokenizer* tokenizer, HashTable<Function_Resolution_Info>* called,
               HashTable<Function_Resolution_Info>* named);

  // Where the text stands in the source, for the reports about its calls.
  void Begin(int line, String const& file);
  // The scan's first diagnostic, the text's own fault (what follows it is its
  // consequence), and its line in the text; line 0 when there was none.
  String const& First_Error() const { return first_error; }
  int First_Error_Line() const { return first_error_line; }

  int CompileError(ErrorCode code, String const& message, int line = -1, String* file = nullptr) override;

  int Expression_StartFunctionCall(char const* text, int length, int inline_call) override;
  int Expression_StringLiteral(char const* text, int length) override;
  int Expression_Operator(int id, int precedence, int operands, int type, int flags) override;
  int End_Of_File(ParserStatus status) override { return status; }
  int Unknown_Common(const char*, int, int) override { return 0; }

  // The writer does nothing.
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
  int Output_Function_Directive(const char*, int, int, int, int, int) override { return 0; }
  int Output_End_Function_Directive() override { return 0; }
  int Output_Parameter_Directive(const char*, int, int, int) override { return 0; }
  int Output_Ident_Directive(CompilerOutput*, const char*, int) override { return 0; }
  int Output_DisableLogging_Directive() override { return 0; }
  int Output_End_Of_File() override { return 0; }
  CompilerOutput* Set_Output(CompilerOutput*) override { return nullptr; }
  int Output_Fragment(StringOutput*) override { return 0; }

 private:
  CompilerParser* outer;
  HashTable<Function_Resolution_Info>* called;
  HashTable<Function_Resolution_Info>* named;
  int outer_line = -1;
  String outer_file;
  String first_error;
  int first_error_line = 0;
};

#endif
