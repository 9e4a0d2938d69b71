#pragma once
// Variables whose members a callback supplies: the callback interface,
// CallbackVariable and the structure kind CallbackStructVariable.
#include "program/variable.h"

class CallbackStructVariable;

class CallbackVariableCallback {
 public:
  // The return value starts as an empty variable.
  CallbackVariableCallback();
  CallbackVariableCallback(CallbackVariableCallback const&) = delete;
  CallbackVariableCallback& operator=(CallbackVariableCallback const&) = delete;
  // Releases the return value.
  virtual ~CallbackVariableCallback();
  // Deletes the callback.
  virtual void Discard();
  // Prepares return_value() for the member key of owner.
  virtual void Member(CallbackStructVariable* owner, AggregateIndex const& key) = 0;
  // The variable the last Member call prepared.
  virtual Variable* return_value();

 protected:
  Variable* return_value_;  // one count
  int state_ = 0;
};

class CallbackVariable : public Variable {
 public:
  // Does not take the callback over: the destructor leaves it alone.
  explicit CallbackVariable(CallbackVariableCallback* callback);

  CallbackVariableCallback* callback() { return static_cast<CallbackVariableCallback*>(subclass_); }
};

class CallbackStructVariable : public CallbackVariable {
 public:
  explicit CallbackStructVariable(CallbackVariableCallback* callback);

  // Array indexes as any variable; a member that is not held yet comes from
  // the callback, and is kept as a member with create.
  Variable* Element(AggregateIndex const& key, int create) override;
  // Discards the previous callback and takes this one.
  void Make_CallbackStruct(CallbackVariableCallback* callback) override;
};
