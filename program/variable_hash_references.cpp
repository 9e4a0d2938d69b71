// The members of VariableHash that hand out or share its variables.
#include "program/reference_variable.h"
#include "program/dictionary.h"
#include "program/variable_hash.h"
#include "program/variable_list.h"

void VariableHash::SetVariable_Reference(int number, Variable* target) {
  _VH_Entry* entry = Entry(number);
  if (!entry || entry->variable == target) return;
  int length = 0;
  const char* name = pool_ ? pool_->Entry(entry->name, &length) : nullptr;
  Variable* old = entry->variable;
  entry->variable = new ReferenceVariable(name ? name : "", name ? length : 0, target);
  // Released only after the new reference is built, so a target that the old variable keeps alive
  // still exists while the constructor runs.
  if (old) old->DecRefCount();
}

void VariableHash::AllocatedVars(VariableList* list) {
  // This Insert takes a count for the list, leaving the table's own count untouched.
  for (int i = 0; i < count_; i++)
    if (entries_[i].variable) list->Insert(entries_[i].variable, LIST_LAST);
}
