#pragma once
// ClonedVariableHash: a per-context copy of a variable table. A copy of a
// plain table holds its values itself (cloned or empty); a copy of a system
// table or of a view works on a private copy of the real table, which its
// own names reach through cached numbers.
#include "program/variable_hash.h"

class ClonedVariableHash : public VariableHash {
 public:
  ClonedVariableHash(OxelApplication* application, Dictionary* pool, VariableHash& source, bool clone);
  // Deletes a private value table and its pool.
  ~ClonedVariableHash() override;

  bool Find(Variable** out, const char* text, int length, int create) override;
  Variable* Index(int number, int create) override;
  void SetVariable_Reference(int number, Variable* target) override;
  bool LookupVariable_Fancy(Variable** out, const char* text, int length, int create) override;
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

  // The table that holds the values: this one or the private copy.
  VariableHash* values() { return values_ ? values_ : this; }

 private:
  VariableHash* values_ = nullptr;  // private value table, owned; null: this table
  Dictionary* values_pool_ = nullptr;  // its pool, when owned
};
