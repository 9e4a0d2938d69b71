#include "core/containers/hash_table.h"

#include "core/strings/string.h"

template <>
unsigned int HashTable<String>::hash(String* element) {
  return hash(element->buffer, element->length);
}

// Shorter names first, then bytes ignoring case, whatever the table's case flag.
template <>
int HashTable<String>::Compare(String* a, String* b) {
  if (a->length != b->length) return a->length < b->length ? -1 : 1;
  return memcmpi(a->buffer, b->buffer, a->length);
}

template <>
int HashTable<String>::Compare(String* element, const char* key, int length) {
  if (element->length != length) return element->length < length ? -1 : 1;
  return memcmpi(element->buffer, key, length);
}
