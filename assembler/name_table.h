#pragma once
// A symbol table of the assembler: name to number (a label's code offset, a
// string's pool index, a variable's or function's number). Each name is one
// record, a 12-byte header followed by its bytes, appended to chunks that
// never move, and the chains' heads are 4-byte record positions, about one a
// name. Growing copies nothing but the heads, which are made anew from the
// records after the old ones are freed: no two copies of anything are ever
// held at once. Names compare as NUL-terminated texts: the bytes from a NUL
// on do not count.

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

class NameTable {
 public:
  NameTable() = default;
  NameTable(NameTable const&) = delete;
  NameTable& operator=(NameTable const&) = delete;
  ~NameTable();

  // The symbol's number in *value; false when it is not defined.
  bool Find(char const* name, int length, int* value) const;
  // Defines a symbol; false, and no change, when the name is already defined.
  bool Insert(char const* name, int length, int value);
  // Forgets every symbol and gives back the memory.
  void Clear();
  int count() const { return count_; }

 private:
  // A record is kHeaderWords words, the name's length when it is long, then
  // the name's bytes, padded to a word. The tag holds the hash's low 24 bits
  // above the length byte, kLongLength for a long name: one comparison
  // passes over nearly every other name of a chain, and growing to 2^24
  // heads needs no hashing.
  // Positions count words, so that 32 bits reach far beyond what the names
  // of an input, which is below 2^31 bytes, can fill.
  enum Field { kNext, kValue, kTag, kHeaderWords };
  static constexpr int kLengthBits = 8;
  static constexpr uint32_t kLongLength = (1u << kLengthBits) - 1;
  static constexpr int kChunkBits = 14;
  static constexpr uint32_t kChunkWords = 1u << kChunkBits;  // 64 kB

  static int KeyLength(char const* name, int length);
  static uint32_t Hash(char const* name, int length);
  static size_t RecordWords(uint32_t length) {
    return kHeaderWords + (length >= kLongLength ? 1 : 0) + (length + 3) / 4;
  }
  static uint32_t Tag(uint32_t hash, uint32_t length) {
    return hash << kLengthBits | (length < kLongLength ? length : kLongLength);
  }
  // The name's bytes, and its length in *length.
  static char const* NameOf(uint32_t const* record, uint32_t* length) {
    uint32_t tagged = record[kTag] & kLongLength;
    *length = tagged < kLongLength ? tagged : record[kHeaderWords];
    return reinterpret_cast<char const*>(record + kHeaderWords + (tagged < kLongLength ? 0 : 1));
  }
  uint32_t* RecordAt(uint32_t at) const { return chunks_[at >> kChunkBits].words + (at & (kChunkWords - 1)); }
  // The record's position + 1, or 0 when the name is not there.
  uint32_t Lookup(char const* name, int length, uint32_t hash) const;
  // Room for a record of the given number of words; its position.
  uint32_t Allocate(size_t words) {
    if (words > room_) return AllocateChunk(words);
    size_t last = chunks_.size() - 1;
    uint32_t at = static_cast<uint32_t>(last << kChunkBits) + chunks_[last].used;
    chunks_[last].used += static_cast<uint32_t>(words);
    room_ -= static_cast<uint32_t>(words);
    return at;
  }
  // Allocate when the last chunk has no room: a grown first chunk, a new one.
  uint32_t AllocateChunk(size_t words);
  // Links every record anew into the given number of chains.
  void Rebuild(size_t buckets);

  // Heads of the chains: a record's position + 1, 0 for none.
  uint32_t* buckets_ = nullptr;
  size_t bucket_count_ = 0;
  // A record too long for a chunk has a block to itself, which takes as
  // many chunk slots as it spans, the first one owning it.
  struct Chunk {
    std::unique_ptr<uint32_t[]> owned;
    uint32_t* words;
    // Words that records fill, from words on.
    uint32_t used;
  };
  std::vector<Chunk> chunks_;
  // Words of the first chunk, which starts small and doubles, so that the
  // many small tables of an input (one a function) stay small.
  uint32_t first_words_ = 0;
  // Words left at the end of the last chunk.
  uint32_t room_ = 0;
  int count_ = 0;
};
