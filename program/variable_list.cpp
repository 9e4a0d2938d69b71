/*
 * Keeps variables alive while they are members: Insert takes a count or adopts the caller's, and
 * Purge gives it back.
 */
#include "program/variable_list.h"

VariableList::VariableList() : List<Variable>(1) {}

// The template's destructor would reach only its own Purge.
VariableList::~VariableList() { Dump(); }

void VariableList::Insert(Variable* variable, ListPosition where) { Insert(variable, where, 1); }

void VariableList::Insert(Variable* variable, ListPosition where, int take) {
  if (take) variable->IncRefCount();
  List<Variable>::Insert(variable, where);
}

void VariableList::Purge(Variable* variable) { variable->DecRefCount(); }

// Only for a list created with new; the destructor releases the members.
void VariableList::Destroy() { delete this; }
