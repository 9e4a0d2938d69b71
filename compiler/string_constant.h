#ifndef OXEL_COMPILER_STRING_CONSTANT_H
#define OXEL_COMPILER_STRING_CONSTANT_H

#include <cstddef>
#include <vector>

#include "core/containers/hash_table.h"

// A string constant of the program: its text and the number its directive
// declares. A program has one for nearly every piece of page text, so the
// record and its text are one allocation.
struct StringConstant {
  // A new record holding a copy of the text; free it with delete.
  static StringConstant* Make(const char* text, int length, int number);
  static void operator delete(void* record) { ::operator delete(record); }
  StringConstant(StringConstant const&) = delete;
  StringConstant& operator=(StringConstant const&) = delete;

  // The text's bytes, NUL-terminated, stored right after the record.
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }

  int length;
  int number;

 private:
  friend class StringConstantArena;
  StringConstant(int length, int number) : length(length), number(number) {}
  // Bytes of a record with a text of this length.
  static size_t Size(int length) { return sizeof(StringConstant) + static_cast<size_t>(length) + 1; }
  // Builds the record in memory of Size(length) bytes.
  static StringConstant* Place(void* memory, const char* text, int length, int number);
};

// Keeps the constants of a compilation in large blocks, all freed with the
// arena: a program makes tens of thousands and keeps every one to its end.
// A table of arena records must not own them.
class StringConstantArena {
 public:
  StringConstantArena() = default;
  ~StringConstantArena();
  StringConstantArena(StringConstantArena const&) = delete;
  StringConstantArena& operator=(StringConstantArena const&) = delete;

  // A new record holding a copy of the text, freed with the arena.
  StringConstant* Make(const char* text, int length, int number);

 private:
  std::vector<char*> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// Constants are keyed by their exact bytes: shorter texts first, then memcmp.
template <>
unsigned int HashTable<StringConstant>::hash(StringConstant* element);
template <>
int HashTable<StringConstant>::Compare(StringConstant* a, StringConstant* b);
template <>
int HashTable<StringConstant>::Compare(StringConstant* element, const char* key, int length);

#endif
