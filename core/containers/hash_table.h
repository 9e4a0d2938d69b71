#ifndef OXEL_CORE_CONTAINERS_HASH_TABLE_H_
#define OXEL_CORE_CONTAINERS_HASH_TABLE_H_

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <algorithm>
#include <vector>

#include "core/strings/hashing.h"

class String;

// Memory for the tables' arrays, large ones on huge pages where the system
// allows, so a random probe costs no page-table walk and filling a fresh
// array few page faults; freed with FreeLookupArray, given the same size.
void* AllocateLookupArray(size_t bytes);
void FreeLookupArray(void* array, size_t bytes);

// The key of the keyed text hashes: drawn at random once per process, so
// that nobody can make names share a hash offline; OXEL_HASH_KEY=n fixes it
// for a run, which lets tests compare outputs made under different keys.
struct TextHashKey {
  uint64_t k0, k1;
};
TextHashKey const& ProcessTextHashKey();

// A keyed hash of a text, under the process's key or the given one, used by
// the tables whose keys a user writes; fold lower-cases ASCII letters first,
// as the case-insensitive tables compare.
uint32_t KeyedTextHash(const char* key, size_t length, int fold);
uint32_t KeyedTextHash(const char* key, size_t length, int fold, TextHashKey const& with);

// Keyed table of element pointers kept in insertion order. Slots are stable:
// removing an element leaves a hole, so indexes stay valid during a walk.
// Each bucket's chain is kept sorted by Compare, equal keys in insertion
// order, and iteration goes by slot, so the order of a walk is part of what
// callers write to disk.
//
// Each instantiation supplies the hooks as explicit specializations declared
// next to the element type, for example
//   template <> unsigned int HashTable<Name>::hash(Name* e);
//   template <> int HashTable<Name>::Compare(Name* a, Name* b);
//   template <> int HashTable<Name>::Compare(Name* e, const char* key, int length);
// where hash(e) equals hash(key, length) of e's key and both Compare forms
// order by one key order (by length, then bytes in every table so far).
//
// When the hash hook goes through hash(key, length), as every text-keyed
// instantiation does, lookups go through a side index of the distinct keys
// by a second, independent hash of the key text, and the chains, whose sorted
// places take a walk to find, are brought up to date only when something
// walks them: inserts and lookups stay constant-time however many elements
// share the fixed buckets or the buckets' whole 32-bit hash, while slot
// order, chain order and which equal element is found first stay as the
// walking algorithms make them.
template <class T>
class HashTable {
 public:
  // Every table of the system uses these.
  static constexpr int kBits = 12;
  static constexpr int kCapacity = 512;
  static constexpr int kGrowth = 512;

  HashTable(int own, int nocase, int bits, int capacity);
  // Shares other's elements, leaving other as it is; never copy a table that
  // owns its elements.
  HashTable(HashTable<T> const& other);
  HashTable<T>& operator=(HashTable<T> const&) = delete;

  virtual ~HashTable();

  // Empties the table, deleting the elements when the table owns them;
  // capacity and cursor stay.
  virtual void Dump();
  // The bucket of an element (instantiation hook).
  virtual unsigned int hash(T* element);
  // Orders a's key against b's (instantiation hook).
  virtual int Compare(T* a, T* b);
  // Orders element's key against a text key (instantiation hook).
  virtual int Compare(T* element, const char* key, int length);

  // Stores element in the next slot and returns that slot; an equal key is
  // stored again, after the ones already present.
  int Insert(T* element);
  // The first element equal to probe, or null.
  T* Find(T* probe);
  // The first element equal to the text key (length -1: up to the NUL).
  T* Find(const char* key, int length);
  // Unlinks the first element equal to the key and returns it, not deleted;
  // its slot becomes a hole, and trailing holes are given back.
  T* Remove(const char* key, int length);
  // The bucket of a text key (length -1: up to the NUL).
  unsigned int hash(const char* key, int length);
  // The element in slot; null for a hole or a slot outside 0..Entries()-1.
  T* Index(int slot) const { return slot >= 0 && slot < count_ ? items_[slot] : nullptr; }
  // Slots in use, holes included: the bound for Index.
  int Entries() const { return count_; }
  // Cursor to the first element; null when there is none.
  T* First();
  // Cursor to the last element; null when there is none.
  T* Last();
  // Cursor on to the next element; null past the end.
  T* Next();
  // Cursor back to the previous element; null before the front.
  T* Previous();
  // The element at the cursor; null on a hole or outside the slots in use.
  T* Current() const { return cursor_ >= 0 && cursor_ < count_ ? items_[cursor_] : nullptr; }

 protected:
  void DeleteElements();
  // Links every element into its chain at its sorted place, for a subclass
  // that reads heads_ and links_ (a keyed table lets them lag behind).
  void Settle();
  // Runs before every allocation of the table's memory; a test's
  // instantiation specialises it to throw std::bad_alloc as a failed
  // allocation does.
  static void BeforeAllocation() {}

  int own_;
  int nocase_;
  int* heads_;
  int bits_;
  int buckets_;
  int* links_;
  T** items_;
  int capacity_;
  int count_;
  int cursor_;

 private:
  // One distinct key: its side-index hash and the first (earliest inserted)
  // element of its run of equal elements; first is -1 in a free entry. Eight
  // bytes, so a probe reads few cache lines.
  struct IndexEntry {
    uint32_t hash;
    int first;
  };
  enum Mode { kModeUnknown, kModeIndexed, kModeChained };

  // The bucket of element; *keyed tells whether the hook hashed a key text
  // through hash(key, length), which then left that text in hashed_key_.
  unsigned int ElementBucket(T* element, bool* keyed);
  // Settles the mode on the first element seen; true when the index serves.
  // May settle the chains, so it runs before an insert stores anything.
  bool UseIndex(bool keyed);
  // The side index's hash of a text key, as the table folds its case.
  uint32_t KeyHash(const char* key, int length) const;
  // The entry of the key equal to the probe (or to the text key), else the
  // free entry where that key would go; null while the index is empty.
  IndexEntry* IndexFind(uint32_t key_hash, T* probe, const char* key, int length);
  void IndexErase(IndexEntry* entry);
  // Room for one more key; nothing changes when the allocation fails.
  void IndexReserve();
  void ChainInsert(int slot, unsigned int bucket);
  // Room for one more slot; nothing changes when an allocation fails.
  void GrowSlots();
  // Replaces the per-slot arrays by ones of capacity entries that hold the
  // slots of source (this table or another, no larger), the rest free. All
  // are allocated before anything changes, so a failure changes nothing.
  void SetSlots(HashTable<T> const& source, int capacity);
  // Frees every array; the pointers stay set.
  void Release();
  // Arrays of count entries (large ones on huge pages, which also spares a
  // copy most of its page faults) and their release.
  template <class E>
  static E* NewArray(size_t count) {
    BeforeAllocation();
    return static_cast<E*>(AllocateLookupArray(sizeof(E) * (count > 0 ? count : 1)));
  }
  template <class E>
  static void FreeArray(E* array, size_t count) {
    FreeLookupArray(array, sizeof(E) * (count > 0 ? count : 1));
  }
  // count entries of from, then value up to capacity.
  template <class E>
  static void Fill(E* to, E const* from, int count, int capacity, E value);

  int mode_ = kModeUnknown;
  bool settled_ = true;
  unsigned int full_hash_ = 0;
  unsigned int hash_calls_ = 0;
  const char* hashed_key_ = "";  // the text the last hash(key, length) hashed
  int hashed_length_ = 0;
  int* next_equal_ = nullptr;  // per slot: the next element of its run, -1 at its end
  int* run_last_ = nullptr;    // per slot: at the first element of a run, its last
  IndexEntry* index_ = nullptr;
  size_t index_capacity_ = 0;  // 0 or a power of two
  size_t index_used_ = 0;
};

template <class T>
HashTable<T>::HashTable(int own, int nocase, int bits, int capacity)
    : own_(own),
      nocase_(nocase),
      heads_(nullptr),
      bits_(bits),
      buckets_(1 << bits),
      links_(nullptr),
      items_(nullptr),
      capacity_(0),
      count_(0),
      cursor_(0) {
  try {
    heads_ = NewArray<int>(buckets_);
    for (int i = 0; i < buckets_; i++) heads_[i] = -1;
    SetSlots(*this, capacity > 0 ? capacity : 0);
  } catch (...) {
    Release();
    throw;
  }
}

template <class T>
HashTable<T>::HashTable(HashTable<T> const& other)
    : own_(other.own_),
      nocase_(other.nocase_),
      heads_(nullptr),
      bits_(other.bits_),
      buckets_(other.buckets_),
      links_(nullptr),
      items_(nullptr),
      capacity_(0),
      count_(other.count_),
      cursor_(0),
      mode_(other.mode_),
      settled_(other.settled_),
      index_used_(other.index_used_) {
  // The arrays as they are: chains the source lets lag behind lag behind in
  // the copy too, and are laid out only if the copy comes to walk them.
  try {
    heads_ = NewArray<int>(buckets_);
    memcpy(heads_, other.heads_, sizeof(int) * buckets_);
    SetSlots(other, other.capacity_);
    if (other.index_capacity_) {
      index_ = NewArray<IndexEntry>(other.index_capacity_);
      index_capacity_ = other.index_capacity_;
      memcpy(index_, other.index_, sizeof(IndexEntry) * index_capacity_);
    }
  } catch (...) {
    Release();
    throw;
  }
}

template <class T>
template <class E>
void HashTable<T>::Fill(E* to, E const* from, int count, int capacity, E value) {
  if (count > 0) memcpy(to, from, sizeof(E) * static_cast<size_t>(count));
  for (int i = count; i < capacity; i++) to[i] = value;
}

template <class T>
void HashTable<T>::SetSlots(HashTable<T> const& source, int capacity) {
  int* links = nullptr;
  T** items = nullptr;
  int* next_equal = nullptr;
  int* run_last = nullptr;
  try {
    links = NewArray<int>(capacity);
    items = NewArray<T*>(capacity);
    next_equal = NewArray<int>(capacity);
    run_last = NewArray<int>(capacity);
  } catch (...) {
    FreeArray(links, capacity);
    FreeArray(items, capacity);
    FreeArray(next_equal, capacity);
    FreeArray(run_last, capacity);
    throw;
  }
  int kept = source.capacity_;
  Fill<int>(links, source.links_, kept, capacity, -1);
  Fill<T*>(items, source.items_, kept, capacity, nullptr);
  Fill<int>(next_equal, source.next_equal_, kept, capacity, -1);
  Fill<int>(run_last, source.run_last_, kept, capacity, -1);
  FreeArray(links_, capacity_);
  FreeArray(items_, capacity_);
  FreeArray(next_equal_, capacity_);
  FreeArray(run_last_, capacity_);
  links_ = links;
  items_ = items;
  next_equal_ = next_equal;
  run_last_ = run_last;
  capacity_ = capacity;
}

template <class T>
HashTable<T>::~HashTable() {
  DeleteElements();
  Release();
}

template <class T>
void HashTable<T>::Release() {
  FreeArray(heads_, buckets_);
  FreeArray(links_, capacity_);
  FreeArray(items_, capacity_);
  FreeArray(next_equal_, capacity_);
  FreeArray(run_last_, capacity_);
  FreeArray(index_, index_capacity_);
}

template <class T>
void HashTable<T>::DeleteElements() {
  if (!own_) return;
  for (int i = 0; i < count_; i++) delete items_[i];
}

template <class T>
void HashTable<T>::Dump() {
  DeleteElements();
  for (int i = 0; i < buckets_; i++) heads_[i] = -1;
  for (int i = 0; i < capacity_; i++) {
    links_[i] = -1;
    items_[i] = nullptr;
    next_equal_[i] = -1;
    run_last_[i] = -1;
  }
  for (size_t i = 0; i < index_capacity_; i++) index_[i].first = -1;
  index_used_ = 0;
  settled_ = true;
  count_ = 0;
}

template <class T>
unsigned int HashTable<T>::hash(const char* key, int length) {
  if (length == -1) length = key ? static_cast<int>(strlen(key)) : 0;
  if (!key || length < 0) length = 0;
  if (!key) key = "";
  unsigned int h = nocase_ ? ::hashi(key, length, 0) : ::hash(key, length, 0);
  full_hash_ = h;
  hashed_key_ = key;
  hashed_length_ = length;
  hash_calls_++;
  return h & (buckets_ - 1);
}

template <class T>
uint32_t HashTable<T>::KeyHash(const char* key, int length) const {
  if (!key || length < 0) length = 0;
  return KeyedTextHash(key ? key : "", static_cast<size_t>(length), nocase_);
}

template <class T>
unsigned int HashTable<T>::ElementBucket(T* element, bool* keyed) {
  unsigned int calls = hash_calls_;
  unsigned int bucket = hash(element) & (buckets_ - 1);
  *keyed = hash_calls_ == calls + 1 && (full_hash_ & (buckets_ - 1)) == bucket;
  return bucket;
}

template <class T>
bool HashTable<T>::UseIndex(bool keyed) {
  if (mode_ == kModeUnknown) mode_ = keyed ? kModeIndexed : kModeChained;
  if (mode_ == kModeIndexed && !keyed) {
    // An element hashed some other way: the chains serve from now on.
    Settle();
    mode_ = kModeChained;
  }
  return mode_ == kModeIndexed;
}

template <class T>
typename HashTable<T>::IndexEntry* HashTable<T>::IndexFind(uint32_t key_hash, T* probe, const char* key,
                                                           int length) {
  if (!index_capacity_) return nullptr;
  size_t mask = index_capacity_ - 1;
  // Keys that share the buckets' hash differ here, so mostly an equal key
  // alone is compared.
  for (size_t i = key_hash & mask;; i = (i + 1) & mask) {
    IndexEntry* entry = &index_[i];
    if (entry->first == -1) return entry;
    if (entry->hash != key_hash) continue;
    T* element = items_[entry->first];
    if ((probe ? Compare(element, probe) : Compare(element, key, length)) == 0) return entry;
  }
}

template <class T>
void HashTable<T>::IndexReserve() {
  if ((index_used_ + 1) * 4 <= index_capacity_ * 3) return;
  size_t capacity = index_capacity_ ? index_capacity_ * 2 : 64;
  // Allocated before anything changes, so a failure leaves the index whole.
  IndexEntry* grown = NewArray<IndexEntry>(capacity);
  for (size_t i = 0; i < capacity; i++) grown[i].first = -1;
  size_t mask = capacity - 1;
  for (size_t i = 0; i < index_capacity_; i++) {
    if (index_[i].first == -1) continue;
    size_t j = index_[i].hash & mask;
    while (grown[j].first != -1) j = (j + 1) & mask;
    grown[j] = index_[i];
  }
  FreeArray(index_, index_capacity_);
  index_ = grown;
  index_capacity_ = capacity;
}

template <class T>
void HashTable<T>::IndexErase(IndexEntry* entry) {
  // Linear probing: move later entries of the run back into the gap.
  size_t mask = index_capacity_ - 1;
  size_t gap = static_cast<size_t>(entry - index_);
  for (size_t i = (gap + 1) & mask; index_[i].first != -1; i = (i + 1) & mask) {
    size_t home = index_[i].hash & mask;
    if (((i - home) & mask) >= ((i - gap) & mask)) {
      index_[gap] = index_[i];
      gap = i;
    }
  }
  index_[gap].first = -1;
  index_used_--;
}

template <class T>
void HashTable<T>::GrowSlots() {
  // Steps of kGrowth, but at least half again: slots never move, so only
  // the copy cost changes, and large tables fill in linear time. Slots are
  // numbered by int, which bounds the capacity.
  if (capacity_ == INT_MAX) throw std::bad_alloc();
  int step = capacity_ / 2 / kGrowth * kGrowth;
  SetSlots(*this, capacity_ + std::min(step > kGrowth ? step : kGrowth, INT_MAX - capacity_));
}

template <class T>
void HashTable<T>::ChainInsert(int slot, unsigned int bucket) {
  int* link = &heads_[bucket];
  // Before the first greater key: equal keys keep their insertion order.
  while (*link != -1 && Compare(items_[slot], items_[*link]) >= 0) link = &links_[*link];
  links_[slot] = *link;
  *link = slot;
}

template <class T>
void HashTable<T>::Settle() {
  if (settled_) return;
  // Each bucket's elements in slot order, then sorted stably by key. All
  // memory is taken before the chains change.
  BeforeAllocation();
  std::vector<int> start(buckets_ + 1, 0);
  std::vector<unsigned int> bucket_of(count_);
  for (int s = 0; s < count_; s++) {
    if (!items_[s]) continue;
    bool keyed;
    bucket_of[s] = ElementBucket(items_[s], &keyed);
    start[bucket_of[s] + 1]++;
  }
  for (int b = 0; b < buckets_; b++) start[b + 1] += start[b];
  BeforeAllocation();
  std::vector<int> order(start[buckets_]);
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int s = 0; s < count_; s++)
    if (items_[s]) order[fill[bucket_of[s]]++] = s;
  for (int b = 0; b < buckets_; b++) {
    int* first = order.data() + start[b];
    int* last = order.data() + start[b + 1];
    std::stable_sort(first, last, [this](int x, int y) { return Compare(items_[x], items_[y]) < 0; });
    int* link = &heads_[b];
    for (int* s = first; s != last; s++) {
      *link = *s;
      link = &links_[*s];
    }
    *link = -1;
  }
  settled_ = true;
}

template <class T>
int HashTable<T>::Insert(T* element) {
  // Every allocation first: a failed one leaves the table as it was.
  if (count_ == capacity_) GrowSlots();
  bool keyed;
  unsigned int bucket = ElementBucket(element, &keyed);
  bool indexed = UseIndex(keyed);
  uint32_t key_hash = 0;
  if (indexed) {
    key_hash = KeyHash(hashed_key_, hashed_length_);
    IndexReserve();
  }
  int slot = count_;
  items_[slot] = element;
  links_[slot] = -1;
  next_equal_[slot] = -1;
  if (indexed) {
    IndexEntry* entry = IndexFind(key_hash, element, nullptr, 0);
    if (entry->first != -1) {
      next_equal_[run_last_[entry->first]] = slot;
      run_last_[entry->first] = slot;
    } else {
      *entry = IndexEntry{key_hash, slot};
      run_last_[slot] = slot;
      index_used_++;
    }
    settled_ = false;
  } else {
    ChainInsert(slot, bucket);
  }
  count_++;
  return slot;
}

template <class T>
T* HashTable<T>::Find(T* probe) {
  bool keyed;
  unsigned int bucket = ElementBucket(probe, &keyed);
  if (mode_ == kModeIndexed && keyed) {
    IndexEntry* entry = IndexFind(KeyHash(hashed_key_, hashed_length_), probe, nullptr, 0);
    return entry && entry->first != -1 ? items_[entry->first] : nullptr;
  }
  Settle();
  for (int s = heads_[bucket]; s != -1; s = links_[s]) {
    int c = Compare(items_[s], probe);
    if (c == 0) return items_[s];
    if (c > 0) break;
  }
  return nullptr;
}

template <class T>
T* HashTable<T>::Find(const char* key, int length) {
  if (length == -1) length = key ? static_cast<int>(strlen(key)) : 0;
  if (mode_ == kModeIndexed) {
    IndexEntry* entry = IndexFind(KeyHash(key, length), nullptr, key, length);
    return entry && entry->first != -1 ? items_[entry->first] : nullptr;
  }
  for (int s = heads_[hash(key, length)]; s != -1; s = links_[s]) {
    int c = Compare(items_[s], key, length);
    if (c == 0) return items_[s];
    if (c > 0) break;
  }
  return nullptr;
}

template <class T>
T* HashTable<T>::Remove(const char* key, int length) {
  if (length == -1) length = key ? static_cast<int>(strlen(key)) : 0;
  T* element = nullptr;
  int s = -1;
  if (mode_ == kModeIndexed) {
    IndexEntry* entry = IndexFind(KeyHash(key, length), nullptr, key, length);
    if (!entry || entry->first == -1) return nullptr;
    s = entry->first;
    if (next_equal_[s] == -1) {
      IndexErase(entry);
    } else {
      entry->first = next_equal_[s];
      run_last_[entry->first] = run_last_[s];
    }
    // The chain is rebuilt without the hole when it is next needed.
    settled_ = false;
  } else {
    for (int* link = &heads_[hash(key, length)]; *link != -1; link = &links_[*link]) {
      int c = Compare(items_[*link], key, length);
      if (c > 0) break;
      if (c < 0) continue;
      s = *link;
      *link = links_[s];
      break;
    }
    if (s == -1) return nullptr;
  }
  links_[s] = -1;
  next_equal_[s] = -1;
  run_last_[s] = -1;
  element = items_[s];
  items_[s] = nullptr;
  while (count_ > 0 && !items_[count_ - 1]) count_--;
  return element;
}

template <class T>
T* HashTable<T>::First() {
  for (cursor_ = 0; cursor_ < count_; cursor_++)
    if (items_[cursor_]) return items_[cursor_];
  return nullptr;
}

template <class T>
T* HashTable<T>::Last() {
  for (cursor_ = count_ - 1; cursor_ >= 0; cursor_--)
    if (items_[cursor_]) return items_[cursor_];
  cursor_ = -1;
  return nullptr;
}

template <class T>
T* HashTable<T>::Next() {
  // Past the end every call moves the cursor one slot on.
  if (cursor_ >= count_) {
    cursor_++;
    return nullptr;
  }
  for (cursor_++; cursor_ < count_; cursor_++)
    if (items_[cursor_]) return items_[cursor_];
  return nullptr;
}

template <class T>
T* HashTable<T>::Previous() {
  // Free slots beyond the ones in use count as holes.
  for (cursor_ = (cursor_ > count_ ? count_ : cursor_) - 1; cursor_ >= 0; cursor_--)
    if (items_[cursor_]) return items_[cursor_];
  cursor_ = -1;
  return nullptr;
}

// Sets of names: the String itself is the key, compared case-insensitively.
template <>
unsigned int HashTable<String>::hash(String* element);
template <>
int HashTable<String>::Compare(String* a, String* b);
template <>
int HashTable<String>::Compare(String* element, const char* key, int length);

#endif  // OXEL_CORE_CONTAINERS_HASH_TABLE_H_
