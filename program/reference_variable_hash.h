#pragma once
// ReferenceVariableHash: a view with names of its own whose values live in
// another table, the target. Its names are resolved in the target on first
// use and the numbers cached.
#include "program/variable_hash.h"

class ReferenceVariableHash : public VariableHash {
 public:
  // Empty view on target's RealIdentity().
  ReferenceVariableHash(Dictionary* pool, VariableHash* target, int bits, int capacity);

  bool Find(Variable** out, const char* text, int length, int create) override;
  Variable* Index(int number, int create) override;
  void SetVariable_Reference(int number, Variable* target) override;
  // The target's; its error text becomes the view's on failure.
  bool LookupVariable_Fancy(Variable** out, const char* text, int length, int create) override;
  // The target's.
  void SetVariable(const char* text, int length, const char* value, int value_length) override;
  void SetVariable(Variable* variable) override;
  void SetVariable_Fancy(const char* text, int length, const char* value, int value_length,
                         int append) override;
  int Seek(int name, const char* text, int length, _VH_Entry** entry) override;
  int Insert(Variable* variable) override;
  int Insert(const char* text, int length) override;
  int Insert(int name) override;
  int Insert(int name, const char* text, int length, Variable* variable) override;
  int Version() override;
  bool ClearVariable(const char* text, int length) override;
  int Entries() override;
  void AllocatedVars(VariableList* list) override;
  int Push() override;
  int Pop() override;
  VariableHash* RealIdentity() override;
  // The view's own names; every cached number is forgotten.
  bool Read(TaggedFile* file) override;
  using VariableHash::Read;

  VariableHash* target() { return target_; }

 private:
  VariableHash* target_;
};
