/*
 * Gives a variable table its own pool, deleted after Dump.
 */
#include "program/user_variable_hash.h"

#include "program/dictionary.h"

UserVariableHash::UserVariableHash() : VariableHash(new Dictionary(), 12, 512, 0) {}

UserVariableHash::~UserVariableHash() {
  Dump();
  delete pool();
}
