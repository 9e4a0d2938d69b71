#pragma once
// Variables whose value can be locked against change: ImmutableVariable, the
// on-demand DynamicImmutableVariable and the shared empty NULLVariable.
#include "core/containers/list.h"
#include "program/variable.h"

class NULLVariable;

class ImmutableVariable : public Variable {
 public:
  explicit ImmutableVariable(bool lock);
  ImmutableVariable(const char* name, int name_length, bool lock);
  ImmutableVariable(const char* name, int name_length, const char* text, int length, bool lock);
  ImmutableVariable(const char* name, int name_length, char* buffer, int length, int capacity,
                    bool lock);
  ImmutableVariable(const char* name, int name_length, int value, bool lock);
  ImmutableVariable(const char* name, int name_length, unsigned int value, bool lock);
  // An unlocked copy: the same name, the value set from source (elements as
  // unlocked immutable copies).
  explicit ImmutableVariable(Variable* source);
  ~ImmutableVariable() override;

  // An immutable copy, locked when this one is.
  Variable* Clone(OxelApplication* application) override;
  int SetNULL() override;
  int SetValue(const char* text, int length) override;
  int SetValue(Variable& source) override;
  // Takes the buffer in every case; frees it when locked.
  int SetValue_Nocopy(char* buffer, int length, int capacity) override;
  int SetValue_Integer(int value) override;
  int SetValue_mpd(mpd_t* value) override;
  // Takes the decimal in every case; frees it when locked.
  int SetValue_mpd_Nocopy(mpd_t* value) override;
  // A missing element with create: the NULL variable when locked, else a new
  // unlocked immutable element.
  Variable* Element(AggregateIndex const& key, int create) override;
  // Stores an immutable variable itself and any other as an immutable copy.
  void SetElement(AggregateIndex const& key, Variable* variable) override;
  // Structure changes are refused, locked or not.
  void InsertElement(int n, Variable* variable) override;
  void DeleteElement(AggregateIndex const& key, bool renumber) override;
  void DeleteElements(int first, int count, bool renumber) override;
  void MergeElements(Variable* source, int first, int count, int at, bool copy) override;
  void CopyElements(Variable* source, int first, int count, int at, bool copy) override;
  // Locked: the element count, nothing renumbered.
  int CollapseElements() override;
  void Convert_Aggregate(AggregateType type) override;
  // Refused.
  void Make_Reference(Variable* target) override;
  // Refused: the callback is discarded.
  void Make_CallbackStruct(CallbackVariableCallback* callback) override;

  // Lock or unlock this variable and every immutable element, at any depth.
  virtual void Lock();
  virtual void Unlock();

  bool locked() const { return lock_ != 0; }

 protected:
  // Sets the lock of this variable and its immutable elements.
  void SetLock(int lock);
  // The empty variable locked elements answer with, made on first need.
  NULLVariable* null_variable();

  int lock_ = 0;

 private:
  NULLVariable* null_ = nullptr;
};

// A locked value that is brought up to date before it is read.
class DynamicImmutableVariable : public ImmutableVariable {
 public:
  DynamicImmutableVariable(const char* name, int name_length);

  // Whether the value is current.
  virtual bool IsCurrent() = 0;
  // Brings the value up to date (the subclass unlocks to change it).
  virtual void Update() = 0;
  // Marks the value stale; the model itself never calls it.
  virtual void Invalidate() = 0;

  String const& value() override;
  int value_integer() override;
  mpd_t* value_mpd() override;
  mpd_t* value_compare(int* not_numeric) override;
  int primary_type() override;
  bool IsTrue() override;
  bool IsNULL() override;
  AggregateElementTree* aggregateelements() override;
  int aggregatetype() override;
  Variable* Element(AggregateIndex const& key, int create) override;
  int Max() override;
  int Min() override;
  int Next(int n) override;
  int Previous(int n) override;
  int ElementsUsed() override;
  int CollapseElements() override;

 private:
  void Refresh() {
    if (!IsCurrent()) Update();
  }
};

// The empty value: always locked, every element of it is itself.
class NULLVariable : public ImmutableVariable {
 public:
  NULLVariable();

  Variable* Clone(OxelApplication* application) override;
  int type() override;
  String const& value() override;
  int value_integer() override;
  mpd_t* value_mpd() override;
  mpd_t* value_compare(int* not_numeric) override;
  bool IsTrue() override;
  bool IsNULL() override;
  Variable* Element(AggregateIndex const& key, int create) override;
  int CollapseElements() override;
  // Stays locked.
  void Unlock() override;
  // The element a path of keys names: this variable with create, else null.
  virtual Variable* Element(List<AggregateIndex>* path, int create);
};
