#pragma once
// UserVariableHash: a variable table with a string pool of its own.
#include "program/variable_hash.h"

class UserVariableHash : public VariableHash {
 public:
  // A new pool and a table over it of 12 bucket bits and 512 slots.
  UserVariableHash();
  // Releases the variables, then deletes the pool.
  ~UserVariableHash() override;
};
