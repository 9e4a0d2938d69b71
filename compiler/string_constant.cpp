/*
 * Builds string constants as a record followed directly by its text and a NUL, either in an
 * allocation of their own or carved from an arena's blocks, and defines how hash tables key them.
 * Both Make functions turn a negative length into 0 and end in Place, which fills memory already
 * sized by Size.
 */
#include "compiler/string_constant.h"

#include <cstring>
#include <new>

StringConstant* StringConstant::Make(const char* text, int length, int number) {
  if (length < 0) length = 0;
  return Place(::operator new(Size(length)), text, length, number);
}

StringConstant* StringConstant::Place(void* memory, const char* text, int length, int number) {
  StringConstant* record = ::new (memory) StringConstant(length, number);
  char* bytes = reinterpret_cast<char*>(record + 1);
  if (length > 0) memcpy(bytes, text, static_cast<size_t>(length));
  bytes[length] = 0;
  return record;
}

namespace {

const size_t kArenaBlock = 64 << 10;

}  // namespace

StringConstantArena::~StringConstantArena() {
  for (char* block : blocks_) ::operator delete(block);
}

StringConstant* StringConstantArena::Make(const char* text, int length, int number) {
  if (length < 0) length = 0;
  size_t align = alignof(StringConstant);
  // Rounding up keeps the next record aligned: with 4-byte ints, a 5-byte text needs 8 + 5 + 1 =
  // 14 bytes and takes 16.
  size_t size = (StringConstant::Size(length) + align - 1) / align * align;
  char* memory;
  if (size > kArenaBlock / 4) {
    // A long text gets a block of its own; the current block goes on.
    memory = static_cast<char*>(::operator new(size));
    blocks_.push_back(memory);
  } else {
    // The rest of the old block is given up. It is under 16 KB, as larger requests took the branch
    // above.
    if (size > left_) {
      next_ = static_cast<char*>(::operator new(kArenaBlock));
      blocks_.push_back(next_);
      left_ = kArenaBlock;
    }
    memory = next_;
    next_ += size;
    left_ -= size;
  }
  return StringConstant::Place(memory, text, length, number);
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
