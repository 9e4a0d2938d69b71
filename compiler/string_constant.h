#ifndef OXEL_COMPILER_STRING_CONSTANT_H
#define OXEL_COMPILER_STRING_CONSTANT_H

#include "core/containers/hash_table.h"
#include "core/strings/string.h"

// A string constant of the program: its text and the number its directive
// declares. A program has one for nearly every piece of page text, so the
// record is kept small.
struct StringConstant {
  StringConstant(const char* text, int length, int number) : text(text, length), number(number) {}
  StringConstant(StringConstant const&) = delete;
  StringConstant& operator=(StringConstant const&) = delete;

  String text;
  int number;
};

// Constants are keyed by their exact bytes: shorter texts first, then memcmp.
template <>
unsigned int HashTable<StringConstant>::hash(StringConstant* element);
template <>
int HashTable<StringConstant>::Compare(StringConstant* a, StringConstant* b);
template <>
int HashTable<StringConstant>::Compare(StringConstant* element, const char* key, int length);

#endif
