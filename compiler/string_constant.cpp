#include "compiler/string_constant.h"

#include <cstring>

template <>
unsigned int HashTable<StringConstant>::hash(StringConstant* element) {
  return hash(element->text.buffer ? element->text.buffer : "", element->text.length);
}

template <>
int HashTable<StringConstant>::Compare(StringConstant* element, const char* key, int length) {
  String const& text = element->text;
  if (length < 0) length = static_cast<int>(strlen(key));
  if (text.length != length) return text.length < length ? -1 : 1;
  if (length == 0) return 0;
  return memcmp(text.buffer, key, static_cast<size_t>(length));
}

template <>
int HashTable<StringConstant>::Compare(StringConstant* a, StringConstant* b) {
  return Compare(a, b->text.buffer ? b->text.buffer : "", b->text.length);
}
