/*
 * Lets a callback supply structure members on demand and turns an existing plain variable into
 * such a structure at the same address. Element asks the variable's own members first, then the
 * callback, and with create keeps the answer so that later lookups skip the callback. The variable
 * holds the callback without owning it: replacing one discards the old, but destroying the
 * variable does not.
 */
#include "program/callback_variable.h"

#include <new>
#include <typeinfo>

#include "program/aggregate_element_tree.h"

static_assert(sizeof(CallbackStructVariable) == sizeof(Variable),
              "a variable becomes a callback structure in its own storage");

CallbackVariableCallback::CallbackVariableCallback() : return_value_(new Variable()) {}

CallbackVariableCallback::~CallbackVariableCallback() {
  if (return_value_) return_value_->DecRefCount();
}

// The callback must come from new, and must not be used after this call.
void CallbackVariableCallback::Discard() { delete this; }

Variable* CallbackVariableCallback::return_value() { return return_value_; }

CallbackVariable::CallbackVariable(CallbackVariableCallback* callback) { subclass_ = callback; }

CallbackStructVariable::CallbackStructVariable(CallbackVariableCallback* callback)
    : CallbackVariable(callback) {}

Variable* CallbackStructVariable::Element(AggregateIndex const& key, int create) {
  if (key.is_array()) return Variable::Element(key, create);
  if (aggregate_ == AGGREGATE_STRUCTURE && elements_) {
    if (AggregateElement* e = elements_->Find(key)) return e->var();
  }
  CallbackVariableCallback* source = callback();
  if (!source) return Variable::Element(key, create);
  source->Member(this, key);
  // The result is fetched after Member, which may replace the variable it returns.
  Variable* value = source->return_value();
  // No count is taken for the caller here, so the next Member call may release this variable.
  if (!create) return value;
  // Member may have changed this variable; it is a structure from here on.
  Convert_Aggregate(AGGREGATE_STRUCTURE);
  // The lookup is repeated because Member may have added the key itself.
  AggregateElement* e = elements_->Find(key);
  if (!e) {
    e = new AggregateElement(key, value);
    elements_->Insert(e);
  } else if (e->var() != value) {
    e->SetVariable(value);
  }
  return e->var();
}

void CallbackStructVariable::Make_CallbackStruct(CallbackVariableCallback* callback) {
  CallbackVariableCallback* previous = this->callback();
  // Setting the same callback again must not discard the one still in use.
  if (previous == callback) return;
  subclass_ = callback;
  if (previous) previous->Discard();
}

void Variable::Make_CallbackStruct(CallbackVariableCallback* callback) {
  // Only a variable of exactly a plain variable's size can change in place;
  // any other kind refuses, and the callback passes to it all the same.
  if (typeid(*this) != typeid(Variable) && typeid(*this) != typeid(CallbackVariable)) {
    if (callback) callback->Discard();
    return;
  }
  // The state moves aside while the kind changes, then back.
  int name_length = 0, name_capacity = 0, text_length = 0, text_capacity = 0;
  // Releasing the texts, and clearing the decimal and elements below, leaves the destructor
  // nothing of the state to free.
  char* name = name_.release(&name_length, &name_capacity);
  char* text = text_.release(&text_length, &text_capacity);
  int integer = integer_;
  mpd_t* decimal = decimal_;
  unsigned char flags = flags_;
  int primary = primary_;
  int aggregate = aggregate_;
  AggregateElementTree* elements = elements_;
  // Existing holders keep their pointers, so their counts must carry over to the new object.
  int count = refcount_;
  decimal_ = nullptr;
  elements_ = nullptr;
  this->~Variable();
  // Construction in the same storage changes the kind while the address stays valid for every
  // holder.
  Variable* v = new (this) CallbackStructVariable(callback);
  if (name) v->name_.assign_nocopy(name, name_length, name_capacity);
  if (text) v->text_.assign_nocopy(text, text_length, text_capacity);
  v->integer_ = integer;
  v->decimal_ = decimal;
  v->flags_ = flags;
  v->primary_ = primary;
  v->aggregate_ = aggregate;
  v->elements_ = elements;
  v->refcount_ = count;
}
