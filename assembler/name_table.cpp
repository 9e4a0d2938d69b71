#include "assembler/name_table.h"

#include <string.h>

#include "core/containers/hash_table.h"

int NameTable::KeyLength(char const* name, int length) {
  const void* nul = length > 0 ? memchr(name, '\0', static_cast<size_t>(length)) : nullptr;
  return nul ? static_cast<int>(static_cast<char const*>(nul) - name) : (length > 0 ? length : 0);
}

uint32_t NameTable::Hash(char const* name, int length) {
  // Keyed per run: names cannot be chosen to share slots.
  return KeyedTextHash(name, static_cast<size_t>(length), 0);
}

size_t NameTable::Probe(char const* name, int length, uint32_t hash) const {
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot const& slot = slots_[i];
    if (slot.name_at < 0) return i;
    if (slot.hash == hash && slot.length == length &&
        (length == 0 || memcmp(names_.data() + slot.name_at, name, static_cast<size_t>(length)) == 0))
      return i;
  }
}

bool NameTable::Find(char const* name, int length, int* value) const {
  if (slots_.empty()) return false;
  length = KeyLength(name, length);
  Slot const& slot = slots_[Probe(name, length, Hash(name, length))];
  if (slot.name_at < 0) return false;
  *value = slot.value;
  return true;
}

bool NameTable::Insert(char const* name, int length, int value) {
  length = KeyLength(name, length);
  // At most half full, so that probes stay short.
  if (static_cast<size_t>(count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
  uint32_t hash = Hash(name, length);
  Slot& slot = slots_[Probe(name, length, hash)];
  if (slot.name_at >= 0) return false;
  slot.name_at = static_cast<int32_t>(names_.size());
  slot.hash = hash;
  slot.length = length;
  slot.value = value;
  names_.insert(names_.end(), name, name + length);
  count_++;
  return true;
}

void NameTable::Clear() {
  std::vector<Slot>().swap(slots_);
  std::vector<char>().swap(names_);
  count_ = 0;
}

void NameTable::Rehash(size_t size) {
  std::vector<Slot> old(size);
  old.swap(slots_);
  for (Slot const& slot : old)
    if (slot.name_at >= 0) slots_[Probe(names_.data() + slot.name_at, slot.length, slot.hash)] = slot;
}
