#include "assembler/name_table.h"

#include <string.h>

#include <new>

#include "core/containers/hash_table.h"

namespace {

// The first chunk's first size: a function's few labels fit in it.
constexpr uint32_t kFirstWords = 64;

}  // namespace

NameTable::~NameTable() { Clear(); }

int NameTable::KeyLength(char const* name, int length) {
  const void* nul = length > 0 ? memchr(name, '\0', static_cast<size_t>(length)) : nullptr;
  return nul ? static_cast<int>(static_cast<char const*>(nul) - name) : (length > 0 ? length : 0);
}

uint32_t NameTable::Hash(char const* name, int length) {
  // Keyed per run: names cannot be chosen to share a chain.
  return KeyedTextHash(name, static_cast<size_t>(length), 0);
}

uint32_t NameTable::Lookup(char const* name, int length, uint32_t hash) const {
  uint32_t tag = Tag(hash, static_cast<uint32_t>(length));
  for (uint32_t at = buckets_[hash & (bucket_count_ - 1)]; at != 0;) {
    uint32_t const* record = RecordAt(at - 1);
    if (record[kTag] == tag) {
      uint32_t stored;
      char const* bytes = NameOf(record, &stored);
      if (stored == static_cast<uint32_t>(length) && memcmp(bytes, name, stored) == 0) return at;
    }
    at = record[kNext];
  }
  return 0;
}

bool NameTable::Find(char const* name, int length, int* value) const {
  if (count_ == 0) return false;
  length = KeyLength(name, length);
  uint32_t at = Lookup(name, length, Hash(name, length));
  if (at == 0) return false;
  *value = static_cast<int>(RecordAt(at - 1)[kValue]);
  return true;
}

bool NameTable::Insert(char const* name, int length, int value) {
  length = KeyLength(name, length);
  uint32_t hash = Hash(name, length);
  if (count_ > 0 && Lookup(name, length, hash) != 0) return false;
  // About one name a bucket: chains stay short, and the heads cost 4 to 8
  // bytes a name.
  if (static_cast<size_t>(count_) + 1 > bucket_count_) Rebuild(bucket_count_ ? bucket_count_ * 2 : 8);
  uint32_t size = static_cast<uint32_t>(length);
  uint32_t at = Allocate(RecordWords(size));
  uint32_t* record = RecordAt(at);
  uint32_t* head = &buckets_[hash & (bucket_count_ - 1)];
  record[kNext] = *head;
  record[kValue] = static_cast<uint32_t>(value);
  record[kTag] = Tag(hash, size);
  uint32_t* bytes = record + kHeaderWords;
  if (size >= kLongLength) *bytes++ = size;
  if (size > 0) memcpy(bytes, name, size);
  *head = at + 1;
  count_++;
  return true;
}

void NameTable::Clear() {
  FreeLookupArray(buckets_, bucket_count_ * sizeof(uint32_t));
  buckets_ = nullptr;
  bucket_count_ = 0;
  std::vector<Chunk>().swap(chunks_);
  first_words_ = 0;
  room_ = 0;
  count_ = 0;
}

uint32_t NameTable::AllocateChunk(size_t words) {
  // The first chunk doubles, moving its records, while it is the only one
  // and small.
  if (chunks_.size() == 1 && first_words_ < kChunkWords && chunks_[0].used + words <= kChunkWords) {
    Chunk& first = chunks_[0];
    uint32_t size = first_words_;
    while (size < first.used + words) size *= 2;
    std::unique_ptr<uint32_t[]> grown(new uint32_t[size]);
    memcpy(grown.get(), first.words, first.used * sizeof(uint32_t));
    first.words = grown.get();
    first.owned = std::move(grown);
    first_words_ = size;
    room_ = size - first.used;
    return Allocate(words);
  }
  // A new chunk, or a block of its own for a record longer than a chunk;
  // what the last chunk has left stays empty.
  size_t slot = chunks_.size();
  size_t size = words > kChunkWords ? words : (slot == 0 ? kFirstWords : kChunkWords);
  while (size < words) size *= 2;
  size_t spans = (size + kChunkWords - 1) / kChunkWords;
  // A position + 1 must fit in 32 bits.
  if ((slot + spans) << kChunkBits > UINT32_MAX) throw std::bad_alloc();
  std::unique_ptr<uint32_t[]> block(new uint32_t[size]);
  uint32_t* start = block.get();
  chunks_.push_back(Chunk{std::move(block), start, static_cast<uint32_t>(words)});
  for (size_t i = 1; i < spans; i++) chunks_.push_back(Chunk{nullptr, start + i * kChunkWords, 0});
  if (slot == 0) first_words_ = static_cast<uint32_t>(size);
  // A block of its own keeps no room: the next record starts a new chunk.
  room_ = static_cast<uint32_t>(size - words);
  return static_cast<uint32_t>(slot << kChunkBits);
}

void NameTable::Rebuild(size_t buckets) {
  // The old heads go first: the records hold all it takes to link them anew.
  FreeLookupArray(buckets_, bucket_count_ * sizeof(uint32_t));
  buckets_ = nullptr;
  bucket_count_ = 0;
  buckets_ = static_cast<uint32_t*>(AllocateLookupArray(buckets * sizeof(uint32_t)));
  memset(buckets_, 0, buckets * sizeof(uint32_t));
  bucket_count_ = buckets;
  // The tags keep the hash's low bits, enough for all but the largest tables.
  bool tagged = buckets <= (size_t{1} << (32 - kLengthBits));
  for (size_t slot = 0; slot < chunks_.size(); slot++) {
    for (uint32_t offset = 0; offset < chunks_[slot].used;) {
      uint32_t at = static_cast<uint32_t>(slot << kChunkBits) + offset;
      uint32_t* record = RecordAt(at);
      uint32_t length;
      char const* name = NameOf(record, &length);
      uint32_t hash = tagged ? record[kTag] >> kLengthBits : Hash(name, static_cast<int>(length));
      uint32_t* head = &buckets_[hash & (buckets - 1)];
      record[kNext] = *head;
      *head = at + 1;
      offset += static_cast<uint32_t>(RecordWords(length));
    }
  }
}
