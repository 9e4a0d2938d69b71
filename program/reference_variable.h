#pragma once
// ReferenceVariable: a variable that stands for another one. Values,
// setters and elements are the target's; every count held on the reference
// is held on the target too.
#include "program/variable.h"

class ReferenceVariable : public Variable {
 public:
  // Takes one count on target.
  ReferenceVariable(const char* name, int length, Variable* target);
  // The counts on the target go with the reference's own.
  ~ReferenceVariable() override = default;

  // A plain variable with this name and a copy of the real target's value.
  Variable* Clone(OxelApplication* application) override;
  // The target.
  Variable* NextIdentity() override;
  // The end of the chain of references.
  Variable* RealIdentity() override;
  // The target's type().
  virtual int TypeReferredTo();
  // 1.
  int type() override;

  String const& value() override;
  int value_integer() override;
  mpd_t* value_mpd() override;
  mpd_t* value_compare(int* not_numeric) override;
  int primary_type() override;
  int preferred_type() override;
  bool IsTrue() override;
  bool IsNULL() override;
  int SetNULL() override;
  AggregateElementTree* aggregateelements() override;
  int aggregatetype() override;
  int SetValue(const char* text, int length) override;
  int SetValue(Variable& source) override;
  int SetValue_Nocopy(char* buffer, int length, int capacity) override;
  int SetValue_Integer(int value) override;
  int SetValue_mpd(mpd_t* value) override;
  int SetValue_mpd_Nocopy(mpd_t* value) override;
  Variable* Element(AggregateIndex const& key, int create) override;
  void SetElement(AggregateIndex const& key, Variable* variable) override;
  void InsertElement(int n, Variable* variable) override;
  void DeleteElement(AggregateIndex const& key, bool renumber) override;
  void DeleteElements(int first, int count, bool renumber) override;
  void MergeElements(Variable* source, int first, int count, int at, bool copy) override;
  void CopyElements(Variable* source, int first, int count, int at, bool copy) override;
  int CollapseElements() override;
  int Max() override;
  int Min() override;
  int Next(int n) override;
  int Previous(int n) override;
  int ElementsUsed() override;
  // Both on the target and on the reference.
  void IncRefCount() override;
  void DecRefCount() override;
  void Convert_String() override;
  void Convert_Integer() override;
  void Convert_mpd() override;
  void Convert_Aggregate(AggregateType type) override;
  void Serialize(String& out) override;
  // Moves every count held on the reference from the old target to new_target.
  void Make_Reference(Variable* new_target) override;
  void Make_CallbackStruct(CallbackVariableCallback* callback) override;

 private:
  Variable* target() { return static_cast<Variable*>(subclass_); }
};
