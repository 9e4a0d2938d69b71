/*
 * Lets one variable stand for another: reads, writes and element operations pass through to the
 * target, whose pointer sits in subclass_. The two Make_Reference methods decide where a reference
 * points, one by moving an existing reference and the other by rebuilding an ordinary variable as
 * a reference at the same address, so pointers to it stay good. Both rely on one rule that the
 * counting methods keep up: the target holds one count for each count in the reference's own
 * refcount_.
 */
#include "program/reference_variable.h"

#include <new>
#include <typeinfo>

#include "program/callback_variable.h"

// A data member added to ReferenceVariable would break this, since the object is built over the
// bytes of an existing Variable; hence the target lives in the inherited subclass_.
static_assert(sizeof(ReferenceVariable) == sizeof(Variable),
              "a variable becomes a reference in its own storage");

ReferenceVariable::ReferenceVariable(const char* name, int length, Variable* target)
    : Variable(name, length) {
  subclass_ = target;
  target->IncRefCount();
}

// The copy is cut loose from the target: writing to it later leaves the target alone. An empty
// literal stands in when name_ has no buffer.
Variable* ReferenceVariable::Clone(OxelApplication*) {
  Variable* copy = new Variable(name_.buffer ? name_.buffer : "", name_.length);
  copy->SetValue(*RealIdentity());
  return copy;
}

Variable* ReferenceVariable::NextIdentity() { return target(); }

// Ends only if the chain does, which is why both Make_Reference methods turn down a target that
// leads back to the variable itself.
Variable* ReferenceVariable::RealIdentity() {
  // Iterative, so that a long chain cannot exhaust the stack.
  Variable* v = target();
  while (v->type() == 1) v = v->NextIdentity();
  return v;
}

// Looks one link ahead only, so it gives 1 when the target is itself a reference.
int ReferenceVariable::TypeReferredTo() { return target()->type(); }
// Not forwarded, unlike the calls below: RealIdentity tells a link from the end of the chain by
// this 1.
int ReferenceVariable::type() { return 1; }

// In a chain, each reference hands the call to the next until a variable of another type answers.
String const& ReferenceVariable::value() { return target()->value(); }
int ReferenceVariable::value_integer() { return target()->value_integer(); }
mpd_t* ReferenceVariable::value_mpd() { return target()->value_mpd(); }
mpd_t* ReferenceVariable::value_compare(int* not_numeric) { return target()->value_compare(not_numeric); }
int ReferenceVariable::primary_type() { return target()->primary_type(); }
int ReferenceVariable::preferred_type() { return target()->preferred_type(); }
bool ReferenceVariable::IsTrue() { return target()->IsTrue(); }
bool ReferenceVariable::IsNULL() { return target()->IsNULL(); }
int ReferenceVariable::SetNULL() { return target()->SetNULL(); }
AggregateElementTree* ReferenceVariable::aggregateelements() { return target()->aggregateelements(); }
int ReferenceVariable::aggregatetype() { return target()->aggregatetype(); }
int ReferenceVariable::SetValue(const char* text, int length) { return target()->SetValue(text, length); }
int ReferenceVariable::SetValue(Variable& source) { return target()->SetValue(source); }
int ReferenceVariable::SetValue_Nocopy(char* buffer, int length, int capacity) {
  return target()->SetValue_Nocopy(buffer, length, capacity);
}
int ReferenceVariable::SetValue_Integer(int value) { return target()->SetValue_Integer(value); }
int ReferenceVariable::SetValue_mpd(mpd_t* value) { return target()->SetValue_mpd(value); }
int ReferenceVariable::SetValue_mpd_Nocopy(mpd_t* value) { return target()->SetValue_mpd_Nocopy(value); }
Variable* ReferenceVariable::Element(AggregateIndex const& key, int create) {
  return target()->Element(key, create);
}
void ReferenceVariable::SetElement(AggregateIndex const& key, Variable* variable) {
  target()->SetElement(key, variable);
}
void ReferenceVariable::InsertElement(int n, Variable* variable) { target()->InsertElement(n, variable); }
void ReferenceVariable::DeleteElement(AggregateIndex const& key, bool renumber) {
  target()->DeleteElement(key, renumber);
}
void ReferenceVariable::DeleteElements(int first, int count, bool renumber) {
  target()->DeleteElements(first, count, renumber);
}
void ReferenceVariable::MergeElements(Variable* source, int first, int count, int at, bool copy) {
  target()->MergeElements(source, first, count, at, copy);
}
void ReferenceVariable::CopyElements(Variable* source, int first, int count, int at, bool copy) {
  target()->CopyElements(source, first, count, at, copy);
}
int ReferenceVariable::CollapseElements() { return target()->CollapseElements(); }
int ReferenceVariable::Max() { return target()->Max(); }
int ReferenceVariable::Min() { return target()->Min(); }
int ReferenceVariable::Next(int n) { return target()->Next(n); }
int ReferenceVariable::Previous(int n) { return target()->Previous(n); }
int ReferenceVariable::ElementsUsed() { return target()->ElementsUsed(); }
// Conversions act on the target, so this object stays a reference with type() 1.
void ReferenceVariable::Convert_String() { target()->Convert_String(); }
void ReferenceVariable::Convert_Integer() { target()->Convert_Integer(); }
void ReferenceVariable::Convert_mpd() { target()->Convert_mpd(); }
void ReferenceVariable::Convert_Aggregate(AggregateType type) { target()->Convert_Aggregate(type); }
void ReferenceVariable::Serialize(String& out) { target()->Serialize(out); }
void ReferenceVariable::Make_CallbackStruct(CallbackVariableCallback* callback) {
  target()->Make_CallbackStruct(callback);
}

// With A referring to B and B to C, one call on A raises the counts of all three by one.
void ReferenceVariable::IncRefCount() {
  target()->IncRefCount();
  refcount_++;
}

void ReferenceVariable::DecRefCount() {
  // The reference may go with its last count, so the target is read first.
  Variable* to = target();
  // Named with its class to run the base's counting. The destructor does not release the target,
  // so the next line must.
  Variable::DecRefCount();
  to->DecRefCount();
}

void ReferenceVariable::Make_Reference(Variable* new_target) {
  Variable* old = target();
  if (new_target == this || new_target == old) return;
  // Also stops loops: if this refers to B and new_target refers to this, both end at B and nothing
  // changes.
  if (new_target->RealIdentity() == RealIdentity()) return;
  // With refcount_ at 3, the new target gains 3 counts before the old one loses 3, so it survives
  // even if only the old target's elements held it.
  for (int i = 0; i < refcount_; i++) new_target->IncRefCount();
  subclass_ = new_target;
  // Uses only locals, refcount_ being read once at the start, because dropping the old target may
  // drop counts on this reference too. Those already go to the new target through subclass_.
  for (int i = refcount_; i > 0; i--) old->DecRefCount();
}

void Variable::Make_Reference(Variable* target) {
  if (target == this || target->RealIdentity() == this) return;
  // Only kinds of exactly a plain variable's size can change in place: an
  // engine's own kind would be cut down to a reference.
  if (typeid(*this) != typeid(Variable) && typeid(*this) != typeid(CallbackVariable) &&
      typeid(*this) != typeid(CallbackStructVariable))
    return;
  // Saved in a local because the destructor call below ends the object that holds it.
  int count = refcount_;
  // The counts are taken first: the target may live only in the elements
  // about to be dropped.
  for (int i = 0; i < count; i++) target->IncRefCount();
  int length = 0, capacity = 0;
  // Takes the name's buffer out so that it outlives the destructor and moves to the reference
  // without a copy.
  char* name = name_.release(&length, &capacity);
  // Ends the old value but keeps the storage, which the next line builds in.
  this->~Variable();
  Variable* reference = new (this) ReferenceVariable(nullptr, 0, target);
  if (name) reference->name_.assign_nocopy(name, length, capacity);
  target->DecRefCount();  // the one the constructor took again
  // With count 2, the target went up to 2, to 3 in the constructor and back to 2, matching what is
  // set here.
  reference->refcount_ = count;
}
