/*
 * Supplies the String hooks, the keyed text hash and the array memory that the table template
 * builds on. A String is hashed through the table's own text overload, which lets the table serve
 * it from its side index, and that index hashes the same text again with KeyedTextHash under one
 * key per process. Arrays come from malloc or mmap depending on their size alone.
 */
#include "core/containers/hash_table.h"

#include "core/strings/hashing.h"
#include "core/strings/string.h"

#include <stdint.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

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

// Must order exactly as the element form does: a chain walk stops at the first greater key, so a
// mismatch would hide stored elements.
template <>
int HashTable<String>::Compare(String* element, const char* key, int length) {
  if (element->length != length) return element->length < length ? -1 : 1;
  return memcmpi(element->buffer, key, length);
}

namespace {
constexpr size_t kHugePage = size_t{2} << 20;

uint64_t SplitMix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Xors the high half of the product into the low half, so high input bits also affect low result
// bits.
inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace

TextHashKey const& ProcessTextHashKey() {
  static const TextHashKey key = [] {
    TextHashKey made{0, 0};
    if (const char* fixed = getenv("OXEL_HASH_KEY")) {
      // Base 0 also accepts 0x and octal forms; text that is no number gives seed 0.
      uint64_t seed = strtoull(fixed, nullptr, 0);
      made.k0 = SplitMix(&seed);
      made.k1 = SplitMix(&seed);
    } else if (getrandom(&made, sizeof made, 0) != static_cast<ssize_t>(sizeof made)) {
      // No entropy source: still a different key per run.
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                      (static_cast<uint64_t>(getpid()) << 20) ^ reinterpret_cast<uintptr_t>(&made);
      made.k0 = SplitMix(&seed);
      made.k1 = SplitMix(&seed);
    }
    return made;
  }();
  return key;
}

uint32_t KeyedTextHash(const char* key, size_t length, int fold) {
  return KeyedTextHash(key, length, fold, ProcessTextHashKey());
}

// The words folded into the state through 64 x 64 -> 128-bit products, both
// sides keyed: with the key unknown, names that share the hash cannot be
// searched for, and a word costs one multiplication.
uint32_t KeyedTextHash(const char* key, size_t length, int fold, TextHashKey const& with) {
  // Mixing in the length separates keys that differ only in trailing zero bytes, which the padded
  // last word cannot show.
  uint64_t h = with.k0 ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
  size_t whole = length & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t word;
    memcpy(&word, key + i, sizeof word);
    h = FoldedProduct((fold ? oxel_tolower_word(word) : word) ^ with.k1, h ^ 0xA0761D6478BD642Full);
  }
  uint64_t last = 0;
  // With length 11, whole is 8 and three bytes land in last, the rest staying zero.
  if (length > whole) memcpy(&last, key + whole, length - whole);
  if (fold) last = oxel_tolower_word(last);
  h = FoldedProduct(last ^ with.k1 ^ 0xE7037ED1A0B428DBull, h ^ with.k0);
  h = FoldedProduct(h ^ 0x8EBC6AF09C88C6E3ull, with.k1 ^ 0x589965CC75374CC3ull);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Small arrays arrive uninitialised, so callers must fill them.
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
  // For 3 MiB, size is 4 MiB and 6 MiB are mapped; a start 1 MiB past a boundary loses 1 MiB at
  // each end.
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (uintptr_t tail = start + size + kHugePage - (aligned + size)) munmap(reinterpret_cast<void*>(aligned + size), tail);
  // Only a hint: if refused, the array works on ordinary pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLookupArray(void* array, size_t bytes) {
  if (!array) return;
  if (bytes < kHugePage) {
    free(array);
    return;
  }
  // Repeats the allocation's rounding to release the whole mapping.
  munmap(array, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}
