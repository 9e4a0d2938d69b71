#include "program/dictionary.h"

#include <malloc.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/hash_table.h"
#include "program/pool_search.h"
#include "program/section_io.h"
#include "program/tagged_file.h"

namespace {

const char kEnd[] = "Unexpected end of file";

// Compress hands the memory of the old blocks back in steps of this size, or
// of a thirty-second of the pool when that is more: the memory it holds back
// stays small beside the pool, and it does so a few dozen times at most.
const long kGiveBack = 1L << 18;

// Blocks from this size on are searched through a gram index.
const int kIndexedBlock = 64 * 1024;

// The short-text automaton may always take this many nodes, however small
// the pool; the short texts past them go to its slower table of whole texts.
const long kLeastShortTextNodes = 1L << 16;

// The leftmost occurrence of text in data[0..used), or -1. memmem finds the
// same occurrence as a left-to-right skip search, in linear time.
int Find(const char* data, int used, const char* text, int length) {
  if (length == 0) return 0;
  if (used < length) return -1;
  const void* hit = memmem(data, static_cast<size_t>(used), text, static_cast<size_t>(length));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

}  // namespace

// The sequences of gram bytes that start at every step-th position of a
// block's filled bytes, by the hash of their bytes, with their positions
// chained in ascending order. Any occurrence of a text of at least
// gram + step - 1 bytes holds whole sampled sequences at one of step
// alignments, so a search tries each alignment through its rarest sequence,
// while memory stays near 6 to 9 / step bytes per byte of text. Positions
// are kept several to a node, not one link each: a search walks a long chain
// through few cache lines.
class DictionaryGramIndex {
 public:
  DictionaryGramIndex(int block_size, int gram, int step) : gram_(gram), step_(step < kMostSteps ? step : kMostSteps) {
    // About 16 sampled positions a bucket, so that the index stays small;
    // two bytes have no more than 65536 values.
    bits_ = 10;
    int most = gram * 8 < 22 ? gram * 8 : 22;
    while (bits_ < most && (1 << bits_) < block_size / step / 16) bits_++;
    // A piece of buckets is made when one of them is first filled: texts
    // over few letters touch few of them.
    buckets_.resize(((static_cast<size_t>(1) << bits_) + kPieceSlots - 1) / kPieceSlots);
  }

  // The shortest text the index can search.
  static int Shortest(int gram, int step) { return gram + step - 1; }

  // The leftmost occurrence of text (at least Shortest bytes) in
  // data[0..used), or -1.
  int Find(const char* data, int used, const char* text, int length) {
    Update(data, used);
    // Per alignment k (occurrences starting at a position p with
    // (p + k) % step == 0), its rarest sequence and where the text has it.
    // A few sequences of each, from both ends and the middle, are fetched
    // together; the others are looked at only while those are all common.
    const int kFirst = 3;
    const int kRareEnough = 16;
    const Bucket* first[kMostSteps][kFirst];
    int first_at[kMostSteps][kFirst];
    int tried[kMostSteps];
    for (int k = 0; k < step_; k++) {
      // The alignment's sequences start at k, k + step ... (count of them);
      // the last, the first and the middle one, each once.
      int count = length - gram_ - k < 0 ? 0 : (length - gram_ - k) / step_ + 1;
      int picks[kFirst] = {count - 1, 0, count / 2};
      tried[k] = 0;
      for (int j = 0; j < kFirst && j < count; j++) {
        if (j > 0 && (picks[j] == picks[0] || (j == 2 && picks[2] == picks[1]))) continue;
        int off = k + picks[j] * step_;
        first[k][tried[k]] = &BucketOf(text + off);
        first_at[k][tried[k]++] = off;
        __builtin_prefetch(first[k][tried[k] - 1]);
      }
    }
    const Bucket* rarests[kMostSteps];
    int ats[kMostSteps];
    for (int k = 0; k < step_; k++) {
      const Bucket* rarest = nullptr;
      int at = 0;
      bool dead = false;
      for (int j = 0; j < tried[k] && !dead; j++) {
        const Bucket& bucket = *first[k][j];
        if (bucket.count == 0) dead = true;
        if (!rarest || bucket.count < rarest->count) {
          rarest = &bucket;
          at = first_at[k][j];
        }
      }
      for (int off = k; !dead && rarest && rarest->count > kRareEnough && off + gram_ <= length; off += step_) {
        const Bucket& bucket = BucketOf(text + off);
        if (bucket.count == 0) dead = true;
        if (bucket.count < rarest->count) {
          rarest = &bucket;
          at = off;
        }
      }
      rarests[k] = dead ? nullptr : rarest;
      ats[k] = at;
      if (rarests[k]) __builtin_prefetch(&NodeAt(rarest->first));
    }
    int best = -1;
    for (int k = 0; k < step_; k++) {
      const Bucket* rarest = rarests[k];
      int at = ats[k];
      if (!rarest) continue;
      // The byte before the sequence, when the text has one: many positions
      // of a common sequence differ there, without reading the block.
      bool check = at > 0;
      unsigned char want = check ? static_cast<unsigned char>(text[at - 1]) : 0;
      bool done = false;
      int left = rarest->count;
      for (int n = rarest->first; n != -1 && !done; n = NodeAt(n).next) {
        Node const& node = NodeAt(n);
        int in_node = left < kNodePositions ? left : kNodePositions;
        left -= in_node;
        // The starts it will compare lie anywhere in the block: fetched
        // together, they cost one wait instead of one each.
        if (node.next != -1) __builtin_prefetch(&NodeAt(node.next));
        for (int i = 0; i < in_node; i++)
          if ((!check || node.before[i] == want) && node.position[i] >= at) __builtin_prefetch(data + node.position[i] - at);
        for (int i = 0; i < in_node; i++) {
          int start = node.position[i] - at;
          if (start < 0) continue;
          if (start + length > used || (best >= 0 && start >= best)) {
            done = true;
            break;
          }
          if (check && node.before[i] != want) continue;
          if (memcmp(data + start, text, static_cast<size_t>(length)) == 0) {
            best = start;
            done = true;
            break;
          }
        }
      }
    }
    return best;
  }

 private:
  struct Bucket {
    int first = -1;  // the first and the last node of its positions
    int last = -1;
    int count = 0;
  };

  // Positions of one bucket, several to a cache line, so that walking a
  // bucket reads memory in few places: per position its offset and the
  // byte before it (0 where the block has none). 40 bytes.
  static constexpr int kNodePositions = 7;
  static constexpr int kMostSteps = 16;
  struct Node {
    int next;  // the next node of the bucket, or -1
    int position[kNodePositions];
    unsigned char before[kNodePositions];
  };

  Node& NodeAt(int n) {
    return pieces_[static_cast<size_t>(n) / kPieceSlots][static_cast<size_t>(n) % kPieceSlots];
  }

  const Bucket& BucketOf(const char* p) const {
    static const Bucket kEmpty;
    size_t hash = Hash(p);
    std::unique_ptr<Bucket[]> const& piece = buckets_[hash / kPieceSlots];
    return piece ? piece[hash % kPieceSlots] : kEmpty;
  }

  Bucket& FilledBucketOf(const char* p) {
    size_t hash = Hash(p);
    std::unique_ptr<Bucket[]>& piece = buckets_[hash / kPieceSlots];
    if (!piece) piece.reset(new Bucket[kPieceSlots]);
    return piece[hash % kPieceSlots];
  }

  // Takes in the sampled sequences of bytes filled since the last call.
  void Update(const char* data, int used) {
    // In rounds, each fetching its buckets together before it changes them.
    const int kRound = 32;
    Bucket* round[kRound];
    while (indexed_ + gram_ <= used) {
      int n = 0;
      for (int p = indexed_; n < kRound && p + gram_ <= used; p += step_, n++) {
        round[n] = &FilledBucketOf(data + p);
        __builtin_prefetch(round[n], 1);
      }
      for (int i = 0; i < n; i++, indexed_ += step_) Insert(*round[i], data);
    }
  }

  // Adds the position indexed_ to its bucket. A bucket's nodes are full but
  // for its last one, so its count tells where the position goes.
  void Insert(Bucket& bucket, const char* data) {
    int slot = bucket.count % kNodePositions;
    if (slot == 0) {
      if (nodes_ == pieces_.size() * kPieceSlots) pieces_.emplace_back(new Node[kPieceSlots]);
      int n = static_cast<int>(nodes_++);
      NodeAt(n).next = -1;
      if (bucket.last < 0)
        bucket.first = n;
      else
        NodeAt(bucket.last).next = n;
      bucket.last = n;
    }
    bucket.count++;
    Node& node = NodeAt(bucket.last);
    node.position[slot] = indexed_;
    node.before[slot] = indexed_ > 0 ? static_cast<unsigned char>(data[indexed_ - 1]) : 0;
  }

  size_t Hash(const char* p) const {
    uint64_t g = 0;
    memcpy(&g, p, static_cast<size_t>(gram_));
    return static_cast<size_t>(((g + static_cast<uint64_t>(gram_)) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }

  int gram_;
  int step_;
  int bits_;
  // Buckets and chains alike live in small pieces, which fit the gaps that
  // earlier work left in the heap, instead of large arrays that would add to it.
  static constexpr size_t kPieceSlots = 128;
  std::vector<std::unique_ptr<Bucket[]>> buckets_;
  std::vector<std::unique_ptr<Node[]>> pieces_;
  size_t nodes_ = 0;
  int indexed_ = 0;
};

namespace {

// The indexes of a large block, longest texts first: {gram, step}.
const int kIndexShapes[][2] = {{8, 4}, {4, 4}, {2, 3}};
static_assert(sizeof kIndexShapes / sizeof kIndexShapes[0] == kDictionaryIndexes);

// Where Compress finds the texts of its entries: the handle is the entry.
class EntryTexts : public TextSource {
 public:
  explicit EntryTexts(Dictionary* pool) : pool_(pool) {}
  const char* Text(int handle, int* length) const override { return pool_->Entry(handle, length); }

 private:
  Dictionary* pool_;
};

// The leftmost occurrences of the long texts the matcher does not watch,
// in the rebuilt block as it grows: through suffix arrays of every eighth
// suffix, made when the first such text comes, while they check few suffixes
// in all (about one per four bytes of pool); then through suffix arrays of
// every suffix. Each may take memory up to a share of the pool's bytes, and
// goes when sorting would take more (every suffix takes more than every
// eighth, so is not tried once those have gone for their memory); past both,
// a text is not looked for but appended. Each one's memory goes before the
// next is made.
class LongTextSearch {
 public:
  explicit LongTextSearch(long total)
      : memory_(std::max(total * kShare / 100, kLeastMemory)), suffix_credit_(total / 4 + (1L << 16)) {}

  // The leftmost occurrence of text in data[0..used), or -1 when it does not
  // occur or is no longer looked for.
  long Find(const char* data, int used, const char* text, int length) {
    if (!all_) {
      if (!suffixes_) suffixes_ = std::make_unique<SuffixSegments>(4096, 8, memory_);
      const long kLeastTries = 64;
      long tries = std::max(suffix_credit_, kLeastTries);
      long left = tries;
      long at = suffixes_->Leftmost(data, used, text, length, &left);
      suffix_credit_ -= tries - left;
      if (at >= -1) return at;
      // Past the credit: every suffix, while it fits.
      suffixes_.reset();
      all_ = true;
      malloc_trim(0);
      if (at == -2) suffixes_ = std::make_unique<SuffixSegments>(8192, 1, memory_);
    }
    long at = suffixes_ ? suffixes_->Leftmost(data, used, text, length) : -1;
    if (at == -3) {
      suffixes_.reset();
      malloc_trim(0);
    }
    return at >= 0 ? at : -1;
  }

 private:
  // The memory the suffix arrays may take, in hundredths of the pool's size
  // and at least.
  static constexpr long kShare = 70;
  static constexpr long kLeastMemory = 1L << 23;

  long memory_;
  long suffix_credit_;
  bool all_ = false;  // every suffix, or none
  std::unique_ptr<SuffixSegments> suffixes_;
};

}  // namespace

DictionaryDataBlock::DictionaryDataBlock(int size) : data(new char[size > 0 ? size : 1]), size(size) {}

DictionaryDataBlock::DictionaryDataBlock(DictionaryDataBlock& other)
    : data(new char[other.size > 0 ? other.size : 1]),
      size(other.size),
      used(other.used),
      base(other.base) {
  if (size > 0) memcpy(data, other.data, static_cast<size_t>(size));
}

DictionaryDataBlock::~DictionaryDataBlock() {
  DropIndexes();
  delete[] data;
}

void DictionaryDataBlock::DropIndexes() {
  for (DictionaryGramIndex*& index : indexes_) {
    delete index;
    index = nullptr;
  }
}

int DictionaryDataBlock::Add(const char* text, int length) {
  int at;
  int which = 0;
  while (which < kDictionaryIndexes &&
         length < DictionaryGramIndex::Shortest(kIndexShapes[which][0], kIndexShapes[which][1]))
    which++;
  if (used >= kIndexedBlock && which < kDictionaryIndexes) {
    DictionaryGramIndex*& index = indexes_[which];
    if (!index) index = new DictionaryGramIndex(size, kIndexShapes[which][0], kIndexShapes[which][1]);
    at = length <= used ? index->Find(data, used, text, length) : -1;
  } else {
    at = Find(data, used, text, length);
  }
  if (at >= 0) return at;
  if (used + length > size) return -1;
  memcpy(data + used, text, static_cast<size_t>(length));
  at = used;
  used += length;
  return at;
}

void DictionaryDataBlock::Grow(int new_size) {
  if (new_size <= size) return;
  char* grown = new char[new_size];
  if (used) memcpy(grown, data, static_cast<size_t>(used));
  delete[] data;
  data = grown;
  size = new_size;
}

Dictionary::Dictionary() {}

Dictionary::Dictionary(Dictionary& other) : flags_(other.flags_), share_now_(other.share_now_) {
  std::unordered_map<DictionaryDataBlock*, DictionaryDataBlock*> copies;
  for (DictionaryDataBlock* block = other.blocks_.First(); block; block = other.blocks_.Next()) {
    DictionaryDataBlock* copy = new DictionaryDataBlock(*block);
    blocks_.Insert(copy, LIST_LAST);
    copies[block] = copy;
  }
  for (DictionaryDataBlock* block : other.numbered_) numbered_.push_back(copies[block]);
  if (other.current_) current_ = copies[other.current_];
  Reserve(other.count_);
  for (int i = 0; i < other.count_; i++) At(i) = other.At(i);
  count_ = other.count_;
}

Dictionary::~Dictionary() {}

void Dictionary::Reserve(long count) {
  for (;;) {
    size_t pages = pages_.size();
    long capacity = pages <= kDoublingPages
                        ? static_cast<long>(kFirstPage) * ((1L << pages) - 1)
                        : static_cast<long>(kDoubling) + static_cast<long>(pages - kDoublingPages) * kLastPage;
    if (capacity >= count) return;
    long size = pages < kDoublingPages ? static_cast<long>(kFirstPage) << pages : kLastPage;
    pages_.emplace_back(new Record[static_cast<size_t>(size)]);
  }
}

String const& Dictionary::error() { return error_; }

int Dictionary::Error(String const& text) {
  error_ = text;
  return 0;
}

int Dictionary::Entry_Add(const char* text, int length) {
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  if (!text) length = 0;
  Reserve(count_ + 1L);
  uint32_t hash = 0;
  bool keep = !share_now_ && length >= kSameTextShortest;
  if (keep) {
    hash = KeyedTextHash(text, static_cast<size_t>(length), 0);
    int same = SameText(text, length, hash);
    if (same >= 0) {
      At(count_) = At(same);
      return count_++;
    }
  }
  int offset = -1;
  if (current_ && !share_now_) {
    // Compress shares all of it later: no search now.
    if (current_->used + length <= current_->size) {
      offset = current_->used;
      if (length) memcpy(current_->data + offset, text, static_cast<size_t>(length));
      current_->used += length;
    }
  } else if (current_) {
    offset = current_->Add(text, length);
  }
  if (offset < 0) {
    current_ = new DictionaryDataBlock((length / TF_DATA_BLOCK_SIZE) * TF_DATA_BLOCK_SIZE +
                                       TF_DATA_BLOCK_SIZE);
    blocks_.Insert(current_, LIST_LAST);
    numbered_.push_back(current_);
    offset = current_->Add(text, length);
  }
  At(count_) = {static_cast<int>(numbered_.size()) - 1, offset, length};
  if (keep) KeepText(hash, count_);
  return count_++;
}

int Dictionary::SameText(const char* text, int length, uint32_t hash) {
  if (arrived_.empty()) return -1;
  size_t mask = arrived_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = arrived_[i];
    if (slot == 0) return -1;
    if (static_cast<uint32_t>(slot >> 32) != hash) continue;
    int index = static_cast<int>(static_cast<uint32_t>(slot)) - 1;
    int other_length;
    const char* other = Entry(index, &other_length);
    if (other_length == length && memcmp(other, text, static_cast<size_t>(length)) == 0) return index;
  }
}

void Dictionary::KeepText(uint32_t hash, int index) {
  if ((arrived_count_ + 1) * 4 > static_cast<long>(arrived_.size()) * 3) {
    std::vector<uint64_t> old(arrived_.empty() ? 1024 : arrived_.size() * 2, 0);
    old.swap(arrived_);
    size_t mask = arrived_.size() - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t i = (slot >> 32) & mask;
      while (arrived_[i] != 0) i = (i + 1) & mask;
      arrived_[i] = slot;
    }
  }
  size_t mask = arrived_.size() - 1;
  size_t i = hash & mask;
  while (arrived_[i] != 0) i = (i + 1) & mask;
  arrived_[i] = static_cast<uint64_t>(hash) << 32 | static_cast<uint32_t>(index + 1);
  arrived_count_++;
}

const char* Dictionary::Entry(int index, int* length) {
  if (index < 0 || index >= count_) {
    if (length) *length = 0;
    return nullptr;
  }
  Record const& entry = At(index);
  if (length) *length = entry.length;
  return numbered_[static_cast<size_t>(entry.block)]->data + entry.offset;
}

void Dictionary::Compress() {
  std::vector<uint64_t>().swap(arrived_);
  arrived_count_ = 0;
  long total = 0;
  for (DictionaryDataBlock* block = blocks_.First(); block; block = blocks_.Next())
    total += block->used;
  DictionaryDataBlock* merged = new DictionaryDataBlock(static_cast<int>(total));
  // Each old block is freed as soon as its last entry has moved.
  std::vector<int> last_use(numbered_.size());
  for (int i = 0; i < count_; i++) last_use[static_cast<size_t>(At(i).block)] = i;
  // Every text is known before the first is placed: the matchers take them
  // all, then see the new text's bytes as they are written, and know where
  // each text first occurs in what is placed so far. The automaton of short
  // texts may take nodes up to the pool's bytes; texts past that go to its
  // table, at a cost by the text rather than by the byte.
  long shorts = 0, longs = 0;
  for (int i = 0; i < count_; i++) {
    int length = At(i).length;
    shorts += length > 0 && length <= ShortTextMatcher::kLongest;
    longs += length > ShortTextMatcher::kLongest;
  }
  ShortTextMatcher short_texts(std::max(kLeastShortTextNodes, total / ShortTextMatcher::kNodeBytes), shorts);
  EntryTexts entries(this);
  LongTextMatcher long_texts(&entries, longs);
  // The long texts' numbers by entry; a short text's is looked up at its turn.
  std::vector<int> numbers(longs > 0 ? static_cast<size_t>(count_) : 0);
  for (int i = 0; i < count_; i++) {
    int length;
    const char* text = Entry(i, &length);
    if (length > ShortTextMatcher::kLongest)
      numbers[static_cast<size_t>(i)] = long_texts.Add(i);
    else if (length > 0)
      short_texts.Add(text, length);
  }
  // Before the new block fills: linking briefly takes more than it keeps,
  // and what it gives back may lie among memory still in use.
  short_texts.Link();
  long_texts.Start();
  malloc_trim(0);
  int merged_number = static_cast<int>(numbered_.size());
  numbered_.push_back(merged);
  long freed = 0;
  auto append = [&](const char* text, int length) {
    // Re-adding can need a few bytes more than the old blocks held.
    if (merged->used + length > merged->size) {
      long want = static_cast<long>(merged->used) + length;
      long grown = merged->size * 2L > want ? merged->size * 2L : want;
      if (grown > 0x7FFFFFFF) grown = want;
      merged->Grow(static_cast<int>(grown));
    }
    int offset = merged->used;
    memcpy(merged->data + offset, text, static_cast<size_t>(length));
    merged->used += length;
    short_texts.Feed(text, length, offset);
    long_texts.Feed(merged->data, merged->used);
    return offset;
  };
  LongTextSearch unwatched(total);
  // Where each long text went, once its first entry has placed it: a text
  // found keeps its leftmost occurrence, since the block only grows at its
  // end; one that was appended can only gain an earlier occurrence that
  // runs into bytes appended after it.
  std::vector<int> placed;
  std::vector<bool> appended;
  for (int i = 0; i < count_; i++) {
    Record& entry = At(i);
    int old_number = entry.block;
    DictionaryDataBlock* old = numbered_[static_cast<size_t>(old_number)];
    const char* text = old->data + entry.offset;
    int length = entry.length;
    if (length == 0) {
      entry.offset = 0;
    } else if (length <= ShortTextMatcher::kLongest) {
      long offset = short_texts.First(short_texts.Number(text, length));
      entry.offset = offset >= 0 ? static_cast<int>(offset) : append(text, length);
    } else {
      int number = numbers[static_cast<size_t>(i)];
      size_t n = static_cast<size_t>(number);
      if (n >= placed.size()) {
        placed.resize(n + 1, -1);
        appended.resize(n + 1, false);
      }
      if (placed[n] < 0) {
        long offset = long_texts.First(number);
        long_texts.Forget(number);
        if (offset == -2) offset = unwatched.Find(merged->data, merged->used, text, length);
        appended[n] = offset < 0;
        placed[n] = offset >= 0 ? static_cast<int>(offset) : append(text, length);
      } else if (appended[n]) {
        // Only an occurrence that starts before it and runs past it can
        // have appeared since.
        int at = placed[n];
        int from = at - length + 1 > 0 ? at - length + 1 : 0;
        int end = at + length - 1 < merged->used ? at + length - 1 : merged->used;
        int earlier = Find(merged->data + from, end - from, text, length);
        if (earlier >= 0 && from + earlier < at) {
          placed[n] = from + earlier;
          appended[n] = false;
        }
      }
      entry.offset = placed[n];
    }
    entry.block = merged_number;
    if (last_use[static_cast<size_t>(old_number)] == i && blocks_.Seek(old)) {
      freed += old->size;
      delete blocks_.Remove(LIST_CURRENT);
      numbered_[static_cast<size_t>(old_number)] = nullptr;
      // Freed blocks lie among memory still in use, where the heap would
      // keep them: they go back to the system a few at a time.
      if (freed >= kGiveBack && freed >= total / 32) {
        malloc_trim(0);
        freed = 0;
      }
    }
  }
  blocks_.Dump();
  blocks_.Insert(merged, LIST_LAST);
  numbered_.assign(1, merged);
  for (int i = 0; i < count_; i++) At(i).block = 0;
  current_ = merged;
  // What is added later shares the rebuilt text as usual.
  share_now_ = true;
}

bool Dictionary::Write(TaggedFile* file) {
  file->Section_Start(TaggedFile_Tag("dict"));
  long data_size = 0;
  for (DictionaryDataBlock* block = blocks_.First(); block; block = blocks_.Next()) {
    block->base = static_cast<int>(data_size);
    data_size += block->used;
  }
  // The header, then the records in pieces of bounded size.
  const int kChunk = 8192;
  std::vector<unsigned char> head(12 + kChunk * 8);
  SectionPutI32(head.data(), count_);
  SectionPutI32(head.data() + 4, static_cast<int>(data_size));
  SectionPutI32(head.data() + 8, flags_);
  long filled = 12;
  for (int i = 0; i <= count_; i++) {
    if (i == count_ || filled + 8 > static_cast<long>(head.size())) {
      if (filled && file->Section_Write(reinterpret_cast<const char*>(head.data()), static_cast<int>(filled)) != filled) {
        Error(file->error());
        return false;
      }
      filled = 0;
    }
    if (i == count_) break;
    Record const& entry = At(i);
    SectionPutI32(head.data() + filled, numbered_[static_cast<size_t>(entry.block)]->base + entry.offset);
    SectionPutI32(head.data() + filled + 4, entry.length);
    filled += 8;
  }
  for (DictionaryDataBlock* block = blocks_.First(); block; block = blocks_.Next()) {
    if (block->used && file->Section_Write(block->data, block->used) != block->used) {
      Error(file->error());
      return false;
    }
  }
  file->Section_End();
  return true;
}

bool Dictionary::Read(TaggedFile* file) {
  if (!file->Section_Read_Start(TaggedFile_Tag("dict"), nullptr)) {
    Error(file->error());
    return false;
  }
  unsigned char head[12];
  if (file->Section_Read(reinterpret_cast<char*>(head), 12) != 12) {
    Error(file->error().length ? file->error() : String(kEnd));
    return false;
  }
  unsigned int entries = static_cast<unsigned int>(SectionI32(head));
  int data_size = SectionI32(head + 4);
  int flags = SectionI32(head + 8);
  if (entries > 0x7FFFFFF) {
    Error(String("dictionary_header.entries out of range"));
    return false;
  }
  if (data_size < 0 || data_size / TF_DATA_BLOCK_SIZE + 1 > 0x3FFFF) {
    Error(String("( dictionary_header.data_size / TF_DATA_BLOCK_SIZE ) + 1 out of range"));
    return false;
  }
  std::vector<char> raw;
  if (!TaggedFile_ReadExact(file, raw, static_cast<long>(entries) * 8)) {
    Error(file->error().length ? file->error() : String(kEnd));
    return false;
  }
  for (unsigned int i = 0; i < entries; i++) {
    int offset = SectionI32(reinterpret_cast<unsigned char*>(raw.data()) + i * 8L);
    int length = SectionI32(reinterpret_cast<unsigned char*>(raw.data()) + i * 8L + 4);
    // An empty text may stand at the very end of the data (all-empty pools included).
    if (offset < 0 || offset > data_size || (offset == data_size && length != 0)) {
      Error(String("dictionary_entry.offset out of range"));
      return false;
    }
    if (length < 0 || static_cast<long>(offset) + length > data_size) {
      Error(String("dictionary_entry.offset + dictionary_entry.size out of range"));
      return false;
    }
  }
  std::vector<char> text;
  if (!TaggedFile_ReadExact(file, text, data_size)) {
    Error(file->error().length ? file->error() : String(kEnd));
    return false;
  }
  DictionaryDataBlock* block =
      new DictionaryDataBlock((data_size / TF_DATA_BLOCK_SIZE + 1) * TF_DATA_BLOCK_SIZE);
  if (data_size) memcpy(block->data, text.data(), static_cast<size_t>(data_size));
  block->used = data_size;
  blocks_.Dump();
  blocks_.Insert(block, LIST_LAST);
  numbered_.assign(1, block);
  pages_.clear();
  Reserve(entries);
  for (unsigned int i = 0; i < entries; i++)
    At(static_cast<int>(i)) = {0, SectionI32(reinterpret_cast<unsigned char*>(raw.data()) + i * 8L),
                               SectionI32(reinterpret_cast<unsigned char*>(raw.data()) + i * 8L + 4)};
  count_ = static_cast<int>(entries);
  flags_ = flags;
  current_ = nullptr;
  file->Section_Read_End();
  return true;
}
