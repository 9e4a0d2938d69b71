#include "core/containers/hash_table.h"

#include "core/strings/string.h"

#include <stdint.h>
#include <sys/mman.h>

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

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void* AllocateLookupArray(size_t bytes) {
  if (bytes < kHugePage) {
    void* array = malloc(bytes);
    if (!array) throw std::bad_alloc();
    return array;
  }
  // Whole huge pages, aligned: map one more and cut the ends off.
  size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (uintptr_t tail = start + size + kHugePage - (aligned + size)) munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLookupArray(void* array, size_t bytes) {
  if (!array) return;
  if (bytes < kHugePage) {
    free(array);
    return;
  }
  munmap(array, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}
