#ifndef OXEL_CORE_CONTAINERS_HASH_TABLE_H_
#define OXEL_CORE_CONTAINERS_HASH_TABLE_H_

#include <string.h>

#include "core/strings/hashing.h"

class String;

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
template <class T>
class HashTable {
 public:
  // Every table of the system uses these.
  static constexpr int kBits = 12;
  static constexpr int kCapacity = 512;
  static constexpr int kGrowth = 512;

  HashTable(int own, int nocase, int bits, int capacity);
  // Shares other's elements; never copy a table that owns its elements.
  HashTable(HashTable<T>& other);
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
      capacity_(capacity > 0 ? capacity : 0),
      count_(0),
      cursor_(0) {
  heads_ = new int[buckets_];
  for (int i = 0; i < buckets_; i++) heads_[i] = -1;
  links_ = new int[capacity_];
  items_ = new T*[capacity_];
  for (int i = 0; i < capacity_; i++) {
    links_[i] = -1;
    items_[i] = nullptr;
  }
}

template <class T>
HashTable<T>::HashTable(HashTable<T>& other)
    : own_(other.own_),
      nocase_(other.nocase_),
      heads_(new int[other.buckets_]),
      bits_(other.bits_),
      buckets_(other.buckets_),
      links_(new int[other.capacity_]),
      items_(new T*[other.capacity_]),
      capacity_(other.capacity_),
      count_(other.count_),
      cursor_(0) {
  memcpy(heads_, other.heads_, sizeof(int) * buckets_);
  memcpy(links_, other.links_, sizeof(int) * capacity_);
  memcpy(items_, other.items_, sizeof(T*) * capacity_);
}

template <class T>
HashTable<T>::~HashTable() {
  DeleteElements();
  delete[] heads_;
  delete[] links_;
  delete[] items_;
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
  }
  count_ = 0;
}

template <class T>
unsigned int HashTable<T>::hash(const char* key, int length) {
  if (length == -1) length = key ? static_cast<int>(strlen(key)) : 0;
  if (!key || length < 0) length = 0;
  unsigned int h = nocase_ ? ::hashi(key ? key : "", length, 0) : ::hash(key ? key : "", length, 0);
  return h & (buckets_ - 1);
}

template <class T>
int HashTable<T>::Insert(T* element) {
  if (count_ == capacity_) {
    // Steps of kGrowth, but at least half again: slots never move, so only
    // the copy cost changes, and large tables fill in linear time.
    int step = capacity_ / 2 / kGrowth * kGrowth;
    int capacity = capacity_ + (step > kGrowth ? step : kGrowth);
    int* links = new int[capacity];
    T** items = new T*[capacity];
    memcpy(links, links_, sizeof(int) * capacity_);
    memcpy(items, items_, sizeof(T*) * capacity_);
    for (int i = capacity_; i < capacity; i++) {
      links[i] = -1;
      items[i] = nullptr;
    }
    delete[] links_;
    delete[] items_;
    links_ = links;
    items_ = items;
    capacity_ = capacity;
  }
  int slot = count_;
  items_[slot] = element;
  links_[slot] = -1;
  unsigned int bucket = hash(element) & (buckets_ - 1);
  int* link = &heads_[bucket];
  // Before the first greater key: equal keys keep their insertion order.
  while (*link != -1 && Compare(element, items_[*link]) >= 0) link = &links_[*link];
  links_[slot] = *link;
  *link = slot;
  count_++;
  return slot;
}

template <class T>
T* HashTable<T>::Find(T* probe) {
  for (int s = heads_[hash(probe) & (buckets_ - 1)]; s != -1; s = links_[s]) {
    int c = Compare(items_[s], probe);
    if (c == 0) return items_[s];
    if (c > 0) break;
  }
  return nullptr;
}

template <class T>
T* HashTable<T>::Find(const char* key, int length) {
  if (length == -1) length = key ? static_cast<int>(strlen(key)) : 0;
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
  for (int* link = &heads_[hash(key, length)]; *link != -1; link = &links_[*link]) {
    int s = *link;
    int c = Compare(items_[s], key, length);
    if (c > 0) break;
    if (c < 0) continue;
    *link = links_[s];
    links_[s] = -1;
    T* element = items_[s];
    items_[s] = nullptr;
    while (count_ > 0 && !items_[count_ - 1]) count_--;
    return element;
  }
  return nullptr;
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
