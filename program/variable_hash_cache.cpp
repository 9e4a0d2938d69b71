/*
 * Finds a variable in two steps: a name or number selects an entry of the view, and the number
 * cached in that entry's version field selects the value in the second table. Resolve fills the
 * cache on first use, while Add and SetVariable_Reference fill it when they insert a value. Cached
 * numbers are used unchecked, so they hold only for the table they came from, and Forget must run
 * before the view is paired with another.
 */
#include "program/variable_hash_cache.h"

#include "program/dictionary.h"
#include "program/reference_variable.h"
#include "program/variable_hash.h"

namespace {

// The name of the view's entry, from the view's pool.
const char* Name(VariableHash* view, _VH_Entry* entry, int* length) {
  *length = 0;
  const char* text = view->pool() ? view->pool()->Entry(entry->name, length) : nullptr;
  if (!text) *length = 0;
  return text;
}

// The number of the entry's name in values, looked up once.
int Resolve(VariableHash* view, VariableHash* values, _VH_Entry* entry) {
  // A failed Seek leaves the field negative, so an absent name is sought again on the next call
  // and is found once something else has inserted it.
  if (entry->version < 0) {
    int length = 0;
    const char* text = Name(view, entry, &length);
    if (!text) return -1;
    entry->version = values->Seek(-1, text, length, nullptr);
  }
  return entry->version;
}

// A new variable of the entry's name, inserted into values and cached.
Variable* Add(VariableHash* view, VariableHash* values, _VH_Entry* entry) {
  int length = 0;
  const char* text = Name(view, entry, &length);
  Variable* variable = new Variable(text ? text : "", length);
  entry->version = values->Insert(variable);
  return variable;
}

}  // namespace

bool VariableHashCache::Find(VariableHash* view, VariableHash* values, Variable** out,
                             const char* text, int length, int create) {
  _VH_Entry* entry = nullptr;
  // The qualified call searches the view's own names even if its class overrides Seek. A name the
  // view lacks goes straight to values, uncached.
  if (view->VariableHash::Seek(-1, text, length, &entry) < 0)
    return values->Find(out, text, length, create);
  int number = Resolve(view, values, entry);
  if (number >= 0) {
    *out = values->Index(number, create);
  } else if (create) {
    *out = Add(view, values, entry);
  } else {
    *out = nullptr;
  }
  // True means the view has the name; *out is still null when values has no variable for it and
  // create is 0.
  return true;
}

Variable* VariableHashCache::Index(VariableHash* view, VariableHash* values, int number,
                                   int create) {
  _VH_Entry* entry = view->Entry(number);
  if (!entry) return nullptr;
  int found = Resolve(view, values, entry);
  if (found >= 0) return values->Index(found, create);
  return create ? Add(view, values, entry) : nullptr;
}

void VariableHashCache::SetVariable_Reference(VariableHash* view, VariableHash* values, int number,
                                              Variable* target) {
  _VH_Entry* entry = view->Entry(number);
  if (!entry) return;
  int found = Resolve(view, values, entry);
  if (found >= 0) {
    // Replacing the variable inside its existing entry keeps the cached number valid.
    values->SetVariable_Reference(found, target);
    return;
  }
  int length = 0;
  const char* text = Name(view, entry, &length);
  entry->version = values->Insert(new ReferenceVariable(text ? text : "", length, target));
}

int VariableHashCache::Insert(VariableHash* view, VariableHash* values, int name,
                              const char* text, int length, Variable* variable) {
  // A given text wins over name; otherwise the pool sets length too.
  if (!text && view->pool()) text = view->pool()->Entry(name, &length);
  if (!text) {
    text = "";
    length = 0;
  }
  return values->Insert(-1, text, length, variable);
}

int VariableHashCache::Seek(VariableHash* view, VariableHash* values, int name, const char* text,
                            int length, _VH_Entry** entry) {
  if (!text) {
    text = view->pool() ? view->pool()->Entry(name, &length) : nullptr;
    if (!text) return -1;
  }
  // The number and entry returned belong to values, not to the view.
  return values->Seek(-1, text, length, entry);
}

void VariableHashCache::Forget(VariableHash* view) {
  for (int i = 0; i < view->VariableHash::Entries(); i++) view->Entry(i)->version = -1;
}
