/*
 * Changes the variables of a hash table so that they can be taken back level by level. At level 0
 * calls go straight to VariableHash. While a level is open, each changing method first saves the
 * entry's old version and variable in the list current_ points to, then lets the entry take the
 * new variable. Pop walks that list backwards, and the destructor releases what the lists still
 * hold. Entries themselves are not removed by an undo, only their variables are put back.
 */
#include "program/system_variable_hash.h"

#include "program/dictionary.h"
#include "program/reference_variable.h"
#include "program/variable.h"

SystemVariableHash::SystemVariableHash(Dictionary* pool, int bits, int capacity)
    : VariableHash(pool, bits, capacity, 0) {}

SystemVariableHash::SystemVariableHash(OxelApplication* application, Dictionary* pool,
                                       VariableHash& table, bool clone)
    : VariableHash(application, pool, table, clone) {}

SystemVariableHash::~SystemVariableHash() {
  for (List<_SVH_Entry>* level = levels_.Top(); level; level = levels_.Peek())
    for (_SVH_Entry* r = level->First(); r; r = level->Next())
      if (r->variable) r->variable->DecRefCount();
}

// Takes no count of its own: the one the entry held passes to the record, so the caller must
// overwrite the entry's pointer without releasing it.
void SystemVariableHash::Record(int entry, int version, Variable* variable) {
  if (level_ > 0) current_->Insert(new _SVH_Entry{entry, version, variable}, LIST_LAST);
}

int SystemVariableHash::Insert(int name, const char* text, int length, Variable* variable) {
  if (level_ == 0) return VariableHash::Insert(name, text, length, variable);
  _VH_Entry* entry = nullptr;
  int n = VariableHash::Seek(name, text, length, &entry);
  if (n >= 0) {
    Record(n, entry->version, entry->variable);
    entry->variable = variable;
    entry->version = level_;
    return n;
  }
  n = VariableHash::Insert(name, text, length, variable);
  // A null variable in the record makes Pop leave the new name in the table with no variable.
  Record(n, 0, nullptr);
  return n;
}

void SystemVariableHash::SetVariable(Variable* variable) {
  if (level_ == 0) {
    VariableHash::SetVariable(variable);
    return;
  }
  String const& name = variable->name();
  _VH_Entry* entry = nullptr;
  int n = VariableHash::Seek(-1, name.buffer ? name.buffer : "", name.length, &entry);
  if (n < 0) {
    Insert(variable);
    return;
  }
  // The old variable is not released: its record holds it.
  Record(n, entry->version, entry->variable);
  entry->variable = variable;
  entry->version = level_;
}

void SystemVariableHash::SetVariable_Reference(int number, Variable* target) {
  _VH_Entry* entry = Entry(number);
  // An entry that already holds target needs no record.
  if (level_ == 0 || !entry || entry->variable == target) {
    VariableHash::SetVariable_Reference(number, target);
    return;
  }
  int length = 0;
  const char* name = pool() ? pool()->Entry(entry->name, &length) : nullptr;
  // Must come before the entry is overwritten, or the old variable and its count would be lost.
  Record(number, entry->version, entry->variable);
  entry->variable = new ReferenceVariable(name ? name : "", name ? length : 0, target);
  entry->version = level_;
}

void SystemVariableHash::SetVariable_Fancy(const char* text, int length, const char* value,
                                           int value_length, int) {
  VariableHash::SetVariable_Fancy(text, length, value, value_length, 0);
}

bool SystemVariableHash::Find(Variable** out, const char* text, int length, int create) {
  if (level_ > 0 && create) {
    _VH_Entry* entry = nullptr;
    int n = VariableHash::Seek(-1, text, length, &entry);
    // Only an entry without a variable can gain one here; one that has a variable keeps it, so
    // there is nothing to undo.
    if (n >= 0 && !entry->variable) Record(n, 0, nullptr);
  }
  return VariableHash::Find(out, text, length, create);
}

Variable* SystemVariableHash::Index(int number, int create) {
  _VH_Entry* entry = Entry(number);
  if (level_ > 0 && create && entry && !entry->variable) Record(number, 0, nullptr);
  return VariableHash::Index(number, create);
}

int SystemVariableHash::Version() { return level_; }

int SystemVariableHash::Push() {
  current_ = new List<_SVH_Entry>(1);
  levels_.Push(current_);
  level_++;
  return 1;
}

int SystemVariableHash::Pop() {
  if (level_ == 0) return 0;
  // Newest first, so that an entry changed several times within the level
  // ends with what it held at the Push.
  for (_SVH_Entry* r = current_->Last(); r; r = current_->Previous()) {
    _VH_Entry* entry = Entry(r->entry);
    if (!entry) {
      // The table was read anew with fewer entries: nothing takes the record's count.
      if (r->variable) r->variable->DecRefCount();
      continue;
    }
    // The entry's count is dropped and the record's moves in. If a level changed V1 to V2 to V3,
    // the records hold V1 and V2: V3 is released for V2, then V2 for V1.
    if (entry->variable) entry->variable->DecRefCount();
    entry->variable = r->variable;
    entry->version = r->version;
  }
  levels_.Top();
  delete levels_.Pop();
  level_--;
  // Later changes are recorded in the enclosing level again.
  current_ = levels_.Top();
  return 1;
}
