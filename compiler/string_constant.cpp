#include "compiler/string_constant.h"

#include <cstring>
#include <new>

StringConstant* StringConstant::Make(const char* text, int length, int number) {
  if (length < 0) length = 0;
  void* memory = ::operator new(sizeof(StringConstant) + static_cast<size_t>(length) + 1);
  StringConstant* record = ::new (memory) StringConstant(length, number);
  char* bytes = reinterpret_cast<char*>(record + 1);
  if (length > 0) memcpy(bytes, text, static_cast<size_t>(length));
  bytes[length] = 0;
  return record;
}

template <>
unsigned int HashTable<StringConstant>::hash(StringConstant* element) {
  return hash(element->Text(), element->length);
}

template <>
int HashTable<StringConstant>::Compare(StringConstant* element, const char* key, int length) {
  if (length < 0) length = static_cast<int>(strlen(key));
  if (element->length != length) return element->length < length ? -1 : 1;
  if (length == 0) return 0;
  return memcmp(element->Text(), key, static_cast<size_t>(length));
}

template <>
int HashTable<StringConstant>::Compare(StringConstant* a, StringConstant* b) {
  return Compare(a, b->Text(), b->length);
}
