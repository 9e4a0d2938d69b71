#pragma once
// One symbol of the assembler (a variable, string constant, function name or
// label) or one operand waiting to be filled in (a label or call fixup).

#include "core/containers/rb_tree.h"

class FunctionContext;
class Segment;

class ResolvablePlaceHolder {
 public:
  // Keeps its own NUL-terminated copy of the name.
  ResolvablePlaceHolder(char const* name, int length, int value, FunctionContext* context = nullptr, int word = 0,
                        int operand = 0);
  ResolvablePlaceHolder(ResolvablePlaceHolder const&) = delete;
  ResolvablePlaceHolder& operator=(ResolvablePlaceHolder const&) = delete;
  virtual ~ResolvablePlaceHolder();

  // The segment of the context in which a call operand is patched.
  Segment* SegmentAddress() const;

  char const* name() const { return name_; }
  int length() const { return length_; }
  int value() const { return value_; }
  FunctionContext* context() const { return context_; }
  int word() const { return word_; }
  int operand() const { return operand_; }

 private:
  char* name_;
  int length_;
  int value_;  // a number, pool index, label offset, or the operand offset to patch
  FunctionContext* context_;
  int word_;     // the instruction of a label operand
  int operand_;  // 1 or 2 for a label operand
};

// Symbol tables: keyed by the name, ordered by strcmp, so exact bytes.
using SymbolTree = RBTree<ResolvablePlaceHolder, char const*>;

template <>
char const* RBTree<ResolvablePlaceHolder, char const*>::Key(ResolvablePlaceHolder* element);
template <>
int RBTree<ResolvablePlaceHolder, char const*>::Compare(char const* key, ResolvablePlaceHolder* element);
