#pragma once
// Dictionary: the string pool of a compiled program. Every name and text the
// compiled file refers to is an entry, numbered densely from 0. A new entry
// whose bytes already occur in the current block (inside an earlier entry or
// across two) shares them instead of taking a copy. Written as "dict".
#include <stdint.h>

#include <memory>
#include <vector>

#include "core/containers/list.h"
#include "core/strings/string.h"

class DictionaryGramIndex;
class TaggedFile;

// The size step of pool blocks and the unit in which the reader sizes its block.
constexpr int TF_DATA_BLOCK_SIZE = 8192;

// Pool flag: run-time logging is disabled for the program.
constexpr int DICTIONARY_FLAG_NO_LOGGING = 0x1;

// Number of search indexes a large block may keep, one per range of text lengths.
constexpr int kDictionaryIndexes = 3;

class DictionaryDataBlock {
 public:
  // An empty block of size bytes.
  explicit DictionaryDataBlock(int size);
  // A deep copy of size, used, base and all size bytes.
  DictionaryDataBlock(DictionaryDataBlock& other);
  DictionaryDataBlock& operator=(DictionaryDataBlock const&) = delete;
  virtual ~DictionaryDataBlock();
  // The offset of the text's leftmost occurrence in the filled bytes, else
  // the offset it is appended at; -1 when it neither occurs nor fits.
  int Add(const char* text, int length);
  // Makes room for at least size bytes, keeping the contents.
  void Grow(int size);
  // Frees the search indexes; a later Add rebuilds them.
  void DropIndexes();

  char* data;
  int size;
  int used = 0;
  int base = 0;  // offset inside the written data, set by Write

 private:
  // Positions of the short byte sequences of a large block, so that a search
  // costs about the length of the text instead of the size of the block:
  // the longest sequences a text holds, since the short ones of a long text
  // may each occur in most of a pool of similar texts.
  DictionaryGramIndex* indexes_[kDictionaryIndexes] = {};
};

class Dictionary {
 public:
  // Empty pool.
  Dictionary();
  // Deep copy with the same indexes, offsets, lengths, blocks and flags.
  Dictionary(Dictionary& other);
  Dictionary& operator=(Dictionary const&) = delete;
  virtual ~Dictionary();
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // Adds an entry (length -1: up to the NUL); returns its new index.
  int Entry_Add(const char* text, int length);
  // The entry's bytes and length; null and 0 outside 0..count-1.
  const char* Entry(int index, int* length);
  // Rebuilds the pool as one block; indexes and lengths stay.
  void Compress();
  // From now on Entry_Add appends without looking for the text, for a pool
  // that is compressed before anything reads its offsets: Compress finds
  // the same shared bytes, and the search before it would be wasted.
  void AppendUntilCompress() { share_now_ = false; }
  // Writes the "dict" section.
  bool Write(TaggedFile* file);
  // Replaces the pool with the "dict" section; unchanged on failure.
  bool Read(TaggedFile* file);

  // Number of entries.
  int Entries() const { return count_; }
  int flags() const { return flags_; }
  void SetFlags(int flags) { flags_ = flags; }

 private:
  // 12 bytes: the block by its number in numbered_.
  struct Record {
    int block;
    int offset;
    int length;
  };

  // The entry records live in pages that double in size up to kLastPage
  // records, then stay at that: a new record never moves the others, so a
  // growing pool never holds its records twice, nor many more than it has.
  static constexpr int kFirstPage = 128;
  static constexpr int kLastPage = 16384;
  // The records in the pages that double: 128 + 256 + ... + 8192.
  static constexpr unsigned kDoubling = kLastPage - kFirstPage;
  static constexpr int kDoublingPages = 7;
  Record& At(int index) {
    unsigned i = static_cast<unsigned>(index);
    if (i >= kDoubling) {
      i -= kDoubling;
      return pages_[kDoublingPages + i / kLastPage][i % kLastPage];
    }
    unsigned v = i + kFirstPage;
    int page = 31 - __builtin_clz(v) - 7;  // kFirstPage is 1 << 7
    return pages_[static_cast<size_t>(page)][v - (static_cast<unsigned>(kFirstPage) << page)];
  }
  // Adds pages until count records fit.
  void Reserve(long count);

  // The entries appended since AppendUntilCompress whose texts are long
  // enough to be worth it, by their keyed hash, so that a text that arrives
  // again shares the first copy's bytes: each slot holds the hash in its
  // high half and the entry's index + 1 in its low half (0: free).
  static constexpr int kSameTextShortest = 32;
  int SameText(const char* text, int length, uint32_t hash);
  void KeepText(uint32_t hash, int index);

  String error_;
  std::vector<uint64_t> arrived_;
  long arrived_count_ = 0;
  std::vector<std::unique_ptr<Record[]>> pages_;
  int count_ = 0;
  List<DictionaryDataBlock> blocks_{1};
  std::vector<DictionaryDataBlock*> numbered_;  // the blocks by the numbers records give
  DictionaryDataBlock* current_ = nullptr;      // the last one numbered, when there is one
  int flags_ = 0;
  bool share_now_ = true;
};
