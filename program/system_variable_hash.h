#pragma once
// SystemVariableHash: a variable table whose changes can be undone level by
// level. Push opens a level; while one is open every change of an entry's
// variable is recorded, and Pop puts the recorded variables back.
#include "core/containers/list.h"
#include "core/containers/stack.h"
#include "program/variable_hash.h"

struct _SVH_Entry {
  int entry;           // entry number
  int version;         // its version before the change
  Variable* variable;  // its variable before the change, with the count the entry held
};

class SystemVariableHash : public VariableHash {
 public:
  // Empty, level 0.
  SystemVariableHash(Dictionary* pool, int bits, int capacity);
  // A copy of table over pool (clones of its variables with clone), level 0.
  SystemVariableHash(OxelApplication* application, Dictionary* pool, VariableHash& table, bool clone);
  // Releases the variables the records of every level hold.
  ~SystemVariableHash() override;

  // An existing name takes the new variable (recorded) while a level is open.
  int Insert(int name, const char* text, int length, Variable* variable) override;
  using VariableHash::Insert;
  void SetVariable(Variable* variable) override;
  using VariableHash::SetVariable;
  void SetVariable_Reference(int number, Variable* target) override;
  // Runs without append.
  void SetVariable_Fancy(const char* text, int length, const char* value, int value_length,
                         int append) override;
  bool Find(Variable** out, const char* text, int length, int create) override;
  Variable* Index(int number, int create) override;
  // The level.
  int Version() override;
  // Opens a level; returns 1.
  int Push() override;
  // Undoes the changes of the current level; 0 at level 0, else 1.
  int Pop() override;

 private:
  // Keeps an entry's state before a change, when a level is open.
  void Record(int entry, int version, Variable* variable);

  int level_ = 0;
  Stack<List<_SVH_Entry>> levels_{1};
  List<_SVH_Entry>* current_ = nullptr;
};
