/*
 * Sends each table operation either to the inherited VariableHash or to a private table, a choice
 * the constructor makes once by setting values_ or leaving it null. Find and the calls that take a
 * number pass both tables to VariableHashCache, because values_ may be built on a different pool
 * from this table. The remaining calls go straight to values_. An override added here needs the
 * same test, or it would work on the inherited table while the values live in the other one.
 */
#include "program/cloned_variable_hash.h"

#include "program/dictionary.h"
#include "program/system_variable_hash.h"
#include "program/variable.h"
#include "program/variable_hash_cache.h"

ClonedVariableHash::ClonedVariableHash(OxelApplication* application, Dictionary* pool,
                                       VariableHash& source, bool clone)
    : VariableHash(application, pool, source, false) {
  VariableHash* real = source.RealIdentity();
  // Tests the real table rather than source, so a view over a system table also gets a
  // SystemVariableHash; a plain VariableHash would lose that type's overrides.
  if (auto* system = dynamic_cast<SystemVariableHash*>(real)) {
    Dictionary* values_pool = pool;
    // A view's real table may number its names in another pool, so that pool is copied; the copy
    // keeps entry indexes, so number 5 still means the same text. Without a view the caller's pool
    // is shared and values_pool_ stays null, which keeps the destructor from deleting it.
    if (&source != real) values_pool = values_pool_ = new Dictionary(*real->pool());
    values_ = new SystemVariableHash(application, values_pool, *system, clone);
  } else if (&source != real) {
    values_pool_ = new Dictionary(*real->pool());
    values_ = new VariableHash(application, values_pool_, *real, clone);
  } else {
    if (clone) {
      // Slots are paired by position, which relies on the base constructor having laid out the
      // same entries in the same order as the source.
      for (int i = 0; i < VariableHash::Entries(); i++) {
        Variable* v = real->Entry(i)->variable;
        if (v) Entry(i)->variable = v->Clone(application);
      }
    }
    return;
  }
  // Reached only when values_ was made: the plain copy has returned, since none of its calls use
  // the cache.
  VariableHashCache::Forget(this);
}

ClonedVariableHash::~ClonedVariableHash() {
  // The table goes before the pool it was built on.
  delete values_;
  delete values_pool_;
}

bool ClonedVariableHash::Find(Variable** out, const char* text, int length, int create) {
  if (!values_) return VariableHash::Find(out, text, length, create);
  return VariableHashCache::Find(this, values_, out, text, length, create);
}

Variable* ClonedVariableHash::Index(int number, int create) {
  if (!values_) return VariableHash::Index(number, create);
  return VariableHashCache::Index(this, values_, number, create);
}

void ClonedVariableHash::SetVariable_Reference(int number, Variable* target) {
  if (!values_)
    VariableHash::SetVariable_Reference(number, target);
  else
    VariableHashCache::SetVariable_Reference(this, values_, number, target);
}

bool ClonedVariableHash::LookupVariable_Fancy(Variable** out, const char* text, int length,
                                              int create) {
  if (!values_) return VariableHash::LookupVariable_Fancy(out, text, length, create);
  if (values_->LookupVariable_Fancy(out, text, length, create)) return true;
  // Callers ask this object for the error, so the private table's message is copied over.
  Error(values_->error());
  return false;
}

void ClonedVariableHash::SetVariable(const char* text, int length, const char* value,
                                     int value_length) {
  if (!values_)
    VariableHash::SetVariable(text, length, value, value_length);
  else
    values_->SetVariable(text, length, value, value_length);
}

void ClonedVariableHash::SetVariable(Variable* variable) {
  if (!values_)
    VariableHash::SetVariable(variable);
  else
    values_->SetVariable(variable);
}

void ClonedVariableHash::SetVariable_Fancy(const char* text, int length, const char* value,
                                           int value_length, int append) {
  if (!values_)
    VariableHash::SetVariable_Fancy(text, length, value, value_length, append);
  else
    values_->SetVariable_Fancy(text, length, value, value_length, append);
}

int ClonedVariableHash::Seek(int name, const char* text, int length, _VH_Entry** entry) {
  if (!values_) return VariableHash::Seek(name, text, length, entry);
  return VariableHashCache::Seek(this, values_, name, text, length, entry);
}

int ClonedVariableHash::Insert(Variable* variable) {
  return values_ ? values_->Insert(variable) : VariableHash::Insert(variable);
}

int ClonedVariableHash::Insert(const char* text, int length) {
  return values_ ? values_->Insert(text, length) : VariableHash::Insert(text, length);
}

// Goes through the virtual four-argument overload, so the choice of table is made there; length -1
// accompanies the null text.
int ClonedVariableHash::Insert(int name) { return Insert(name, nullptr, -1, nullptr); }

int ClonedVariableHash::Insert(int name, const char* text, int length, Variable* variable) {
  if (!values_) return VariableHash::Insert(name, text, length, variable);
  return VariableHashCache::Insert(this, values_, name, text, length, variable);
}

int ClonedVariableHash::Version() { return values_ ? values_->Version() : VariableHash::Version(); }

bool ClonedVariableHash::ClearVariable(const char* text, int length) {
  return values_ ? values_->ClearVariable(text, length) : VariableHash::ClearVariable(text, length);
}

int ClonedVariableHash::Entries() { return values_ ? values_->Entries() : VariableHash::Entries(); }

void ClonedVariableHash::AllocatedVars(VariableList* list) {
  if (values_)
    values_->AllocatedVars(list);
  else
    VariableHash::AllocatedVars(list);
}

// values_ never changes after construction, so a Push and its Pop reach the same table.
int ClonedVariableHash::Push() { return values_ ? values_->Push() : VariableHash::Push(); }
int ClonedVariableHash::Pop() { return values_ ? values_->Pop() : VariableHash::Pop(); }

// With values_ set the answer is not this object, so cloning this copy again takes a constructor
// path that duplicates the pool.
VariableHash* ClonedVariableHash::RealIdentity() {
  return values_ ? values_->RealIdentity() : VariableHash::RealIdentity();
}
