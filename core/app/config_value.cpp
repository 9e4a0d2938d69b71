/*
 * Specialises the hash table for ConfigValue so that a value object and a bare pointer to its four
 * key bytes hash alike and follow one signed order.
 */
#include "core/app/config_value.h"

#include <cstring>

namespace {

// Compares instead of subtracting, since a - b can overflow for keys of opposite sign.
int order(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

template <>
unsigned int HashTable<ConfigValue>::hash(ConfigValue* value) {
  return hash(reinterpret_cast<char const*>(&value->key), 4);
}

template <>
int HashTable<ConfigValue>::Compare(ConfigValue* a, ConfigValue* b) {
  return order(a->key, b->key);
}

template <>
int HashTable<ConfigValue>::Compare(ConfigValue* value, const char* key, int) {
  int k;
  // memcpy reads the int whatever the alignment of the key bytes.
  memcpy(&k, key, sizeof k);
  return order(value->key, k);
}
