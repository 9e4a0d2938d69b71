#pragma once
// A symbol table of the assembler: name to number (a label's code offset, a
// string's pool index, a variable's or function's number), kept flat, in one
// array of records and one of name bytes, so that a million symbols cost a
// few bytes beyond their names instead of several allocations each, and
// leave no scattered holes in the heap when they go. Names compare as
// NUL-terminated texts: the bytes from a NUL on do not count.

#include <stddef.h>
#include <stdint.h>

#include <vector>

class NameTable {
 public:
  // The symbol's number in *value; false when it is not defined.
  bool Find(char const* name, int length, int* value) const;
  // Defines a symbol; false, and no change, when the name is already defined.
  bool Insert(char const* name, int length, int value);
  // Forgets every symbol and gives back the memory.
  void Clear();
  int count() const { return count_; }

 private:
  // 16 bytes: the names of an input, which is below 2^31 bytes, are too.
  struct Slot {
    int32_t name_at = -1;  // -1: empty
    uint32_t hash = 0;
    int length = 0;
    int value = 0;
  };

  static int KeyLength(char const* name, int length);
  static uint32_t Hash(char const* name, int length);
  // The slot of the name, or the empty slot where it would go.
  size_t Probe(char const* name, int length, uint32_t hash) const;
  void Rehash(size_t size);

  std::vector<Slot> slots_;
  std::vector<char> names_;
  int count_ = 0;
};
