// A filter given as a variable name is compiled by a generator of its own.

#include "compiler/attribute_value.h"

#include "compiler/compiler_output.h"
#include "compiler/compiler_parser.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/tokenizer.h"

namespace {

// Compiles one expression into a value's code for an outer generator, whose
// string constants it shares so that no number is declared twice.
class NestedExpressionParser : public FileCompilerParser {
 public:
  NestedExpressionParser(CompilerParser* outer, Tokenizer* tokenizer, CompilerOutput* output,
                         ExternalCallManager* external_calls, CompilerApplication* application,
                         HashTable<Variable>* local_table, HashTable<Variable>* global_table,
                         HashTable<Variable>* system_table)
      : FileCompilerParser(tokenizer, output, external_calls, application, -1, -1, PARSER_START_EXPRESSION,
                           local_table, global_table, system_table),
        outer(outer) {}

  int Generate_String_Directive(const char* text, int length, ExpressionState state) override {
    return outer->Generate_String_Directive(text, length, state);
  }
  // The text stands on the outer generator's line and is reported there.
  int Linenumber() override { return outer->Linenumber(); }
  int CompileError(ErrorCode code, String const& message, int line, String* file) override {
    return outer->CompileError(code, message, line, file);
  }
  // Inside a false ZtIFDEF the shared tables take no new names: their
  // declarations would go to the discarded output, and a later use of the
  // name would refer to a variable that is never declared.
  int Find_Variable_Ident(char const* name, int length, Variable_Scope scope) override {
    if (outer->Suspended()) return outer->Find_Variable_Ident(name, length, scope);
    return FileCompilerParser::Find_Variable_Ident(name, length, scope);
  }
  int Find_ScratchVariable_Ident(const char* purpose, int number) override {
    if (outer->Suspended()) return outer->Find_ScratchVariable_Ident(purpose, number);
    return FileCompilerParser::Find_ScratchVariable_Ident(purpose, number);
  }

 private:
  CompilerParser* outer;
};

}  // namespace

int AttributeValue::Make_Filter_Expression(CompilerParser* parser, AttrExpr_Filter_Type type, int braced) {
  if (type == FILTER_EXPRESSION) return Make_Expression_Literal(parser);
  if (type != FILTER_VARIABLE) return 1;
  if (!code) code = New_Code();
  const char* source = text && text->buffer ? text->buffer : "";
  int length = text ? text->length : 0;
  NestedExpressionParser nested(parser, new Tokenizer(source, length, braced ? 0 : 1), code, parser->external_calls,
                                parser->app(), parser->local_table, parser->global_table, parser->system_table);
  int result = nested.Start();
  // The nested generator writes nothing more: its output is the value's code.
  code->Flush();
  return result;
}

