/*
 * Presents a table of names whose values sit in another table, target_. Find, Index, Seek and the
 * other calls that involve the view's own names or numbers hand both tables to VariableHashCache.
 * The rest go straight to target_, so the numbers and counts they return are the target's. Read
 * fills the view itself and then drops what was cached.
 */
#include "program/reference_variable_hash.h"

#include "program/variable_hash_cache.h"

// RealIdentity shortens a chain: a view made over another view points at the table at the end of
// it. Only the pointer is kept, so that table must outlive the view.
ReferenceVariableHash::ReferenceVariableHash(Dictionary* pool, VariableHash* target, int bits,
                                             int capacity)
    : VariableHash(pool, bits, capacity, 0), target_(target->RealIdentity()) {}

bool ReferenceVariableHash::Find(Variable** out, const char* text, int length, int create) {
  return VariableHashCache::Find(this, target_, out, text, length, create);
}

Variable* ReferenceVariableHash::Index(int number, int create) {
  return VariableHashCache::Index(this, target_, number, create);
}

void ReferenceVariableHash::SetVariable_Reference(int number, Variable* target) {
  VariableHashCache::SetVariable_Reference(this, target_, number, target);
}

bool ReferenceVariableHash::LookupVariable_Fancy(Variable** out, const char* text, int length,
                                                 int create) {
  if (target_->LookupVariable_Fancy(out, text, length, create)) return true;
  Error(target_->error());
  return false;
}

void ReferenceVariableHash::SetVariable(const char* text, int length, const char* value,
                                        int value_length) {
  target_->SetVariable(text, length, value, value_length);
}

void ReferenceVariableHash::SetVariable(Variable* variable) { target_->SetVariable(variable); }

void ReferenceVariableHash::SetVariable_Fancy(const char* text, int length, const char* value,
                                              int value_length, int append) {
  target_->SetVariable_Fancy(text, length, value, value_length, append);
}

int ReferenceVariableHash::Seek(int name, const char* text, int length, _VH_Entry** entry) {
  return VariableHashCache::Seek(this, target_, name, text, length, entry);
}

// The number returned counts in the target and must not be passed to this view's Index, which
// takes the view's numbers.
int ReferenceVariableHash::Insert(Variable* variable) { return target_->Insert(variable); }

int ReferenceVariableHash::Insert(const char* text, int length) {
  return target_->Insert(text, length);
}

int ReferenceVariableHash::Insert(int name) { return Insert(name, nullptr, -1, nullptr); }

int ReferenceVariableHash::Insert(int name, const char* text, int length, Variable* variable) {
  return VariableHashCache::Insert(this, target_, name, text, length, variable);
}

int ReferenceVariableHash::Version() { return target_->Version(); }

bool ReferenceVariableHash::ClearVariable(const char* text, int length) {
  return target_->ClearVariable(text, length);
}

// No bound for the view's numbers: a view of three names over a target of two entries gives 2.
int ReferenceVariableHash::Entries() { return target_->Entries(); }
void ReferenceVariableHash::AllocatedVars(VariableList* list) { target_->AllocatedVars(list); }
int ReferenceVariableHash::Push() { return target_->Push(); }
int ReferenceVariableHash::Pop() { return target_->Pop(); }
VariableHash* ReferenceVariableHash::RealIdentity() { return target_->RealIdentity(); }

bool ReferenceVariableHash::Read(TaggedFile* file) {
  if (!VariableHash::Read(file)) return false;
  // Numbers cached before the read belong to entries that may now stand for other names.
  VariableHashCache::Forget(this);
  return true;
}
