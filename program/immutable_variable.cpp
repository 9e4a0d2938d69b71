/*
 * Refuses writes to a variable while lock_ is set, and brings computed values up to date before
 * they are read. Each value setter tests lock_ first and answers 1 when it refuses, so the return
 * value does not tell a caller that nothing was stored. Elements added here are immutable
 * variables too, which lets SetLock walk the tree and switch them together. A locked variable
 * answers a create lookup for a missing element with a NULLVariable it owns, whose setters ignore
 * writes in turn.
 */
#include "program/immutable_variable.h"

#include <unordered_set>
#include <vector>

#include "core/strings/decimal_context.h"
#include "program/aggregate_element_tree.h"
#include "program/callback_variable.h"

ImmutableVariable::ImmutableVariable(bool lock) : lock_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int name_length, bool lock)
    : Variable(name, name_length), lock_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int name_length, const char* text, int length,
                                     bool lock)
    : Variable(name, name_length, text, length), lock_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int name_length, char* buffer, int length,
                                     int capacity, bool lock)
    : Variable(name, name_length, buffer, length, capacity), lock_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int name_length, int value, bool lock)
    : Variable(name, name_length, value), lock_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int name_length, unsigned int value,
                                     bool lock)
    : Variable(name, name_length, value), lock_(lock) {}

// lock_ still has its default 0 here, so SetValue stores. A source with elements leads back to
// this constructor for each element, which makes the copy deep.
ImmutableVariable::ImmutableVariable(Variable* source) {
  String const& name = source->name();
  if (name.buffer) name_.assign(name.buffer, name.length);
  SetValue(*source);
}

ImmutableVariable::~ImmutableVariable() {
  if (null_) null_->DecRefCount();
}

// Made once and kept until the destructor, so repeated lookups of missing elements give the same
// pointer. The caller gets no reference of its own.
NULLVariable* ImmutableVariable::null_variable() {
  if (!null_) null_ = new NULLVariable();
  return null_;
}

Variable* ImmutableVariable::Clone(OxelApplication*) {
  ImmutableVariable* copy = new ImmutableVariable(this);
  if (lock_) copy->Lock();
  return copy;
}

int ImmutableVariable::SetNULL() { return lock_ ? 1 : Variable::SetNULL(); }

int ImmutableVariable::SetValue(const char* text, int length) {
  return lock_ ? 1 : Variable::SetValue(text, length);
}

int ImmutableVariable::SetValue(Variable& source) {
  if (lock_) return 1;
  Variable* src = source.RealIdentity();
  AggregateElementTree* from = src->aggregateelements();
  if (!from) return Variable::SetValue(source);
  // A tree of unlocked immutable copies; built before ours goes, since src
  // may be this variable or hold it.
  AggregateElementTree* tree = new AggregateElementTree(1);
  List<AggregateElement> list(0);
  from->AppendToList(list);
  for (AggregateElement* e = list.First(); e; e = list.Next()) {
    // With source[1].x = "1" and source[2] = "2", two copies are made here, and the first builds a
    // tree of its own for x.
    Variable* copy = new ImmutableVariable(e->var());
    tree->Insert(new AggregateElement(e->index(), copy));
    copy->DecRefCount();
  }
  list.RemoveAll();
  int kind = src->aggregatetype();
  DeleteElementTree();
  elements_ = tree;
  aggregate_ = kind;
  // The elements are now the value: clearing the valid bits and the primary type keeps an earlier
  // scalar form from being taken as current.
  flags_ &= ~VARIABLE_VALID_MASK;
  primary_ = VARIABLE_PRIMARY_NONE;
  return 1;
}

int ImmutableVariable::SetValue_Nocopy(char* buffer, int length, int capacity) {
  if (!lock_) return Variable::SetValue_Nocopy(buffer, length, capacity);
  // The caller has given the buffer up, so a refusal must free it here; it has to come from new[].
  delete[] buffer;
  return 1;
}

int ImmutableVariable::SetValue_Integer(int value) {
  return lock_ ? 1 : Variable::SetValue_Integer(value);
}

int ImmutableVariable::SetValue_mpd(mpd_t* value) { return lock_ ? 1 : Variable::SetValue_mpd(value); }

int ImmutableVariable::SetValue_mpd_Nocopy(mpd_t* value) {
  if (!lock_) return Variable::SetValue_mpd_Nocopy(value);
  // A caller may pass this variable's own decimal, which must outlive the refused write.
  if (value && value != decimal_) mpd_del(value);
  return 1;
}

// Existing elements are found whether locked or not. A key of the other kind never matches: an
// array key on a structure counts as missing, and with create it converts an unlocked variable to
// an array.
Variable* ImmutableVariable::Element(AggregateIndex const& key, int create) {
  int kind = key.is_array() ? AGGREGATE_ARRAY : AGGREGATE_STRUCTURE;
  if (aggregate_ == kind && elements_) {
    if (AggregateElement* e = elements_->Find(key)) return e->var();
  }
  if (!create) return nullptr;
  // This has to come before Convert_Aggregate, which does nothing when locked and could leave
  // elements_ null for the Insert below.
  if (lock_) return null_variable();
  Convert_Aggregate(static_cast<AggregateType>(kind));
  Variable* element = new ImmutableVariable(false);
  elements_->Insert(new AggregateElement(key, element));
  element->DecRefCount();
  return element;
}

void ImmutableVariable::SetElement(AggregateIndex const& key, Variable* variable) {
  if (lock_) return;
  // An immutable variable is shared, and its lock with it: locking one holder's tree also locks
  // the element as the other holders see it.
  if (dynamic_cast<ImmutableVariable*>(variable)) {
    Variable::SetElement(key, variable);
    return;
  }
  Variable* copy = new ImmutableVariable(variable);
  Variable::SetElement(key, copy);
  copy->DecRefCount();
}

// The empty bodies take no reference and report nothing, so the caller still owns what it passed.
void ImmutableVariable::InsertElement(int, Variable*) {}
void ImmutableVariable::DeleteElement(AggregateIndex const&, bool) {}
void ImmutableVariable::DeleteElements(int, int, bool) {}
void ImmutableVariable::MergeElements(Variable*, int, int, int, bool) {}
void ImmutableVariable::CopyElements(Variable*, int, int, int, bool) {}
void ImmutableVariable::Make_Reference(Variable*) {}

void ImmutableVariable::Make_CallbackStruct(CallbackVariableCallback* callback) {
  if (callback) callback->Discard();
}

int ImmutableVariable::CollapseElements() {
  return lock_ ? ElementsUsed() : Variable::CollapseElements();
}

void ImmutableVariable::Convert_Aggregate(AggregateType type) {
  if (!lock_) Variable::Convert_Aggregate(type);
}

void ImmutableVariable::Lock() { SetLock(1); }
void ImmutableVariable::Unlock() { SetLock(0); }

void ImmutableVariable::SetLock(int lock) {
  // Iterative and visiting each variable once: trees may be deep and an
  // element may hold its own parent.
  std::vector<ImmutableVariable*> pending{this};
  std::unordered_set<ImmutableVariable*> seen{this};
  while (!pending.empty()) {
    ImmutableVariable* v = pending.back();
    pending.pop_back();
    // lock_ is written directly below, past any override of Unlock, so without this test unlocking
    // a parent would unlock a NULLVariable element.
    if (v != this && v->type() == 2) continue;  // the empty value stays locked
    v->lock_ = lock;
    // The field is read rather than aggregateelements(), which in a DynamicImmutableVariable would
    // refresh, while Update itself may call Unlock and so end up here.
    if (!v->elements_) continue;
    List<AggregateElement> list(0);
    v->elements_->AppendToList(list);
    for (AggregateElement* e = list.First(); e; e = list.Next()) {
      ImmutableVariable* child = dynamic_cast<ImmutableVariable*>(e->var());
      // Marked when queued, not when visited, so an element reached by two paths is queued once.
      // Elements that are not immutable are skipped with all below them.
      if (child && seen.insert(child).second) pending.push_back(child);
    }
    list.RemoveAll();
  }
}

DynamicImmutableVariable::DynamicImmutableVariable(const char* name, int name_length)
    : ImmutableVariable(name, name_length, true) {}

// The other overrides of this class follow the same pattern. Update must leave IsCurrent() true,
// or each read updates again, and must not call these readers while the value is stale, since they
// would call Update without end.
String const& DynamicImmutableVariable::value() {
  Refresh();
  return ImmutableVariable::value();
}
int DynamicImmutableVariable::value_integer() {
  Refresh();
  return ImmutableVariable::value_integer();
}
mpd_t* DynamicImmutableVariable::value_mpd() {
  Refresh();
  return ImmutableVariable::value_mpd();
}
mpd_t* DynamicImmutableVariable::value_compare(int* not_numeric) {
  Refresh();
  return ImmutableVariable::value_compare(not_numeric);
}
int DynamicImmutableVariable::primary_type() {
  Refresh();
  return ImmutableVariable::primary_type();
}
bool DynamicImmutableVariable::IsTrue() {
  Refresh();
  return ImmutableVariable::IsTrue();
}
int DynamicImmutableVariable::aggregatetype() {
  Refresh();
  return ImmutableVariable::aggregatetype();
}
bool DynamicImmutableVariable::IsNULL() {
  Refresh();
  return ImmutableVariable::IsNULL();
}
AggregateElementTree* DynamicImmutableVariable::aggregateelements() {
  Refresh();
  return ImmutableVariable::aggregateelements();
}
Variable* DynamicImmutableVariable::Element(AggregateIndex const& key, int create) {
  Refresh();
  return ImmutableVariable::Element(key, create);
}
int DynamicImmutableVariable::Max() {
  Refresh();
  return ImmutableVariable::Max();
}
int DynamicImmutableVariable::Min() {
  Refresh();
  return ImmutableVariable::Min();
}
int DynamicImmutableVariable::Next(int n) {
  Refresh();
  return ImmutableVariable::Next(n);
}
int DynamicImmutableVariable::Previous(int n) {
  Refresh();
  return ImmutableVariable::Previous(n);
}
int DynamicImmutableVariable::ElementsUsed() {
  Refresh();
  return ImmutableVariable::ElementsUsed();
}
int DynamicImmutableVariable::CollapseElements() {
  Refresh();
  return ImmutableVariable::CollapseElements();
}

NULLVariable::NULLVariable() : ImmutableVariable(true) {}

Variable* NULLVariable::Clone(OxelApplication*) { return new NULLVariable(); }
int NULLVariable::type() { return 2; }

String const& NULLVariable::value() {
  if (!text_.buffer) text_.assign("", 0);
  return text_;
}

int NULLVariable::value_integer() { return 0; }

// Made on first need and then kept; callers get the variable's own decimal and must not delete it.
mpd_t* NULLVariable::value_mpd() {
  if (!decimal_) {
    decimal_ = mpd_new(&Oxel_MPD_Context);
    uint32_t status = 0;
    mpd_qset_i32(decimal_, 0, &Oxel_MPD_Context, &status);
  }
  return decimal_;
}

mpd_t* NULLVariable::value_compare(int* not_numeric) {
  if (not_numeric) *not_numeric = 0;
  return value_mpd();
}

bool NULLVariable::IsTrue() { return false; }
bool NULLVariable::IsNULL() { return true; }
// Returning itself lets a chain of create lookups run on through missing elements and still end at
// a value that ignores writes.
Variable* NULLVariable::Element(AggregateIndex const&, int create) { return create ? this : nullptr; }
Variable* NULLVariable::Element(List<AggregateIndex>*, int create) { return create ? this : nullptr; }
int NULLVariable::CollapseElements() { return 0; }
void NULLVariable::Unlock() {}
