/*
 * Keys function records by name for the hash table: hash takes the name's bytes, and both Compare
 * forms order by length first, then by memcmpi.
 */
#include "compiler/resolution_info.h"

#include "core/strings/hashing.h"

template <>
unsigned int HashTable<Function_Resolution_Info>::hash(Function_Resolution_Info* element) {
  return hash(element->name.buffer, element->name.length);
}

template <>
int HashTable<Function_Resolution_Info>::Compare(Function_Resolution_Info* element, const char* key, int length) {
  // A shorter name sorts first whatever its letters: "zz" comes before "abc".
  if (element->name.length != length) return element->name.length < length ? -1 : 1;
  return memcmpi(element->name.buffer ? element->name.buffer : "", key ? key : "", length);
}

template <>
int HashTable<Function_Resolution_Info>::Compare(Function_Resolution_Info* a, Function_Resolution_Info* b) {
  return Compare(a, b->name.buffer, b->name.length);
}
