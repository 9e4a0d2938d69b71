#pragma once
// Where code is emitted: one context per code segment, the global one for the
// top-level code and one per internal function, each with its symbols, its
// variable table, its labels and the label operands still to patch.

#include <stdint.h>

#include <vector>

#include "assembler/name_table.h"
#include "assembler/resolvable_place_holder.h"
#include "core/containers/list.h"
#include "core/strings/string.h"

class AssemblerParser;
class Dictionary;
class Function;
class Segment;
class VariableHash;

class FunctionContext {
 public:
  // A context over a segment; it owns the symbol table when it has a function.
  FunctionContext(AssemblerParser* parser, Dictionary* pool, Function* function, Segment* segment,
                  NameTable* symbols, VariableHash* variables);
  FunctionContext(FunctionContext const&) = delete;
  FunctionContext& operator=(FunctionContext const&) = delete;

  // Declares a variable in a table and its identifier among the symbols;
  // 0, or the diagnostic's value for a duplicate name or identifier.
  virtual int ProcessVariable(VariableHash* variables, NameTable* symbols, char const* identifier,
                              int identifier_length, char const* name, int name_length);
  virtual ~FunctionContext();

  // ProcessVariable with the context's own tables.
  int InsertLocal(char const* identifier, int identifier_length, char const* name, int name_length);
  // Declares a parameter's identifier with its local number.
  int InsertParameterPlaceHolder(char const* identifier, int length, int local);
  // Writes an instruction word at the code offset.
  void InsertOperator(int word);
  // Writes a 4-byte or 8-byte operand at the code offset.
  void StoreImmediate(int value);
  void StoreImmediate(double value);
  // Writes the number of a symbol of the context's table.
  int InsertLocalReference(char const* identifier, int length);
  // Defines a label at the code offset.
  int InsertLabel(char const* name, int length);
  // Writes a label operand: the distance to a label already defined, else 0
  // and a record to patch it by.
  void InsertLabelReference(char const* name, int length, int word, int operand);
  // Patches every label operand still recorded.
  int Resolve();
  // Frees the symbols, labels and label operands, needed no more once the
  // context's code is complete and resolved.
  void Discard();

  Function* function() const { return function_; }
  Segment* segment() const { return segment_; }
  NameTable* symbols() const { return symbols_; }
  VariableHash* variables() const { return variables_; }
  int offset() const { return offset_; }

 private:
  AssemblerParser* parser_;
  Dictionary* pool_;
  Function* function_;
  Segment* segment_;
  NameTable* symbols_;
  VariableHash* variables_;
  int offset_ = 0;
  // A label operand written before its label.
  struct Fixup {
    int64_t name_at;  // in fixup_names_
    int length;
    int at;  // the operand's offset
    int end;  // the end of its instruction, from which the distance counts
  };

  NameTable labels_;
  std::vector<Fixup> fixups_;
  std::vector<char> fixup_names_;
};
