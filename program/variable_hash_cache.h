#pragma once
// The lookups of a table view that keeps names of its own and the values in
// another table: each of the view's entries caches, in its version field,
// the number of the same name in the value table (-1 not looked up yet).
class Variable;
class VariableHash;
struct _VH_Entry;

class VariableHashCache {
 public:
  // Looks a name up in the view, and through its cache in values.
  static bool Find(VariableHash* view, VariableHash* values, Variable** out, const char* text,
                   int length, int create);
  // The value of the view's entry number.
  static Variable* Index(VariableHash* view, VariableHash* values, int number, int create);
  // Makes the value of the view's entry number a reference to target.
  static void SetVariable_Reference(VariableHash* view, VariableHash* values, int number,
                                    Variable* target);
  // Inserts into values under a name of its own pool; the view's pool names a
  // number given without a text.
  static int Insert(VariableHash* view, VariableHash* values, int name, const char* text,
                    int length, Variable* variable);
  // Seeks in values by name.
  static int Seek(VariableHash* view, VariableHash* values, int name, const char* text, int length,
                  _VH_Entry** entry);
  // Marks every cached number unknown.
  static void Forget(VariableHash* view);
};
