#pragma once
// VariableList: a list of variables, each member holding one count.
#include "core/containers/list.h"
#include "program/variable.h"

class VariableList : public List<Variable> {
 public:
  VariableList();
  ~VariableList() override;

  // Adds a member, taking a count on it.
  void Insert(Variable* variable, ListPosition where) override;
  // Adds a member; takes a count only when take is set (else the caller's passes).
  void Insert(Variable* variable, ListPosition where, int take);
  // Releases the count a removed member held.
  void Purge(Variable* variable) override;
  // Releases every member, then deletes the list.
  void Destroy();
};
