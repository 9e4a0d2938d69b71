#pragma once
// Test helper of the variable table tests: the value a table holds under a name.
#include <string>

#include "core/strings/string_test_support.h"
#include "program/variable.h"
#include "program/variable_hash.h"

// The value of name in table, "<no entry>" when it has none, or
// "<no variable>" for an entry without one.
inline std::string ValueOf(VariableHash& table, const char* name) {
  Variable* v = nullptr;
  if (!table.Find(&v, name, -1, 0)) return "<no entry>";
  return v ? Text(v->value()) : "<no variable>";
}
