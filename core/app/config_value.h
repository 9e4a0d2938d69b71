#pragma once
// A configuration value keyed by its 32-bit configuration key, for tables of
// a hosting engine's settings.
#include "core/containers/hash_table.h"

class ConfigValue {
 public:
  explicit ConfigValue(int key) : key(key) {}
  virtual ~ConfigValue() = default;

  int key;
};

// The four key bytes in memory order are hashed; keys order as signed ints.
// A text key is the address of an int key (its length is not used; pass 4).
template <>
unsigned int HashTable<ConfigValue>::hash(ConfigValue* value);
template <>
int HashTable<ConfigValue>::Compare(ConfigValue* a, ConfigValue* b);
template <>
int HashTable<ConfigValue>::Compare(ConfigValue* value, const char* key, int length);
