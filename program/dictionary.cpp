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
// the pool: small pools are always shared exactly.
const long kLeastShortTextNodes = 1L << 16;

// The leftmost occurrence of text in data[0..used), or -1. memmem finds the
// same occurrence as a left-to-right skip search, in linear time.
int Find(const char* data, int used, const char* text, int length) {
  if (length == 0) return 0;
  if (used < length) return -1;
  const void* hit = memmem(data, static_cast<size_t>(used), text, static_cast<size_t>(length));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

// The number of bytes a and b share at their start, up to length.
int CommonPrefix(const char* a, const char* b, int length) {
  int n = 0;
  for (; n + 8 <= length; n += 8) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + __builtin_ctzll(x ^ y) / 8;
  }
  while (n < length && a[n] == b[n]) n++;
  return n;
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

  // About the bytes it takes for a text of the given length: a sample takes
  // its place in a node of seven, where the last of a bucket's nodes is half
  // full, and an eighth of a 12-byte bucket; 8 in all.
  static long MemoryFor(long length, int step) { return length / step * 8; }
  // The bytes its buckets and chains take.
  long Memory() const {
    return static_cast<long>((pieces_.size() * sizeof(Node) + bucket_pieces_ * sizeof(Bucket)) * kPieceSlots +
                             buckets_.size() * sizeof buckets_[0]);
  }

  // The leftmost occurrence of text (at least Shortest bytes) in
  // data[0..used), or -1; -2 when more positions than *budget would have to
  // be tried (each one tried is taken from it). No budget: no limit.
  int Find(const char* data, int used, const char* text, int length, long* budget = nullptr) {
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
          if (budget && (*budget)-- <= 0) return -2;
          int start = node.position[i] - at;
          if (start < 0) continue;
          if (start + length > used || (best >= 0 && start >= best)) {
            done = true;
            break;
          }
          if (check && node.before[i] != want) continue;
          if (budget) {
            // A try costs more the more bytes it compares.
            int same = CommonPrefix(data + start, text, length);
            *budget -= same / 16;
            if (same == length) {
              best = start;
              done = true;
              break;
            }
          } else if (memcmp(data + start, text, static_cast<size_t>(length)) == 0) {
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
    if (!piece) {
      piece.reset(new Bucket[kPieceSlots]);
      bucket_pieces_++;
    }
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
  size_t bucket_pieces_ = 0;
  std::vector<std::unique_ptr<Node[]>> pieces_;
  size_t nodes_ = 0;
  int indexed_ = 0;
};

namespace {

// The indexes of a large block, longest texts first: {gram, step}.
const int kIndexShapes[][2] = {{8, 4}, {4, 4}, {2, 3}};
static_assert(sizeof kIndexShapes / sizeof kIndexShapes[0] == kDictionaryIndexes);

}  // namespace

namespace {

// The texts Compress has placed, by their bytes in the new block, so that a
// text is searched once however often it is an entry. Offsets rather than
// pointers, since the new block may grow; 8 bytes a text, the hash worked
// out again from the block when the table grows.
class PlacedTexts {
 public:
  struct Placed {
    int offset;  // -1: empty slot
    unsigned length : 31;
    unsigned appended : 1;
  };

  explicit PlacedTexts(const DictionaryDataBlock* block) : block_(block) { Resize(1024); }

  static uint32_t Hash(const char* text, int length) {
    // Keyed per run: texts cannot be chosen to share slots.
    return KeyedTextHash(text, static_cast<size_t>(length), 0);
  }

  // The record of the text, whose Hash is given, or null when it has not
  // been placed.
  Placed* Find(const char* text, int length, uint32_t hash) {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Placed& slot = slots_[i];
      if (slot.offset < 0) return nullptr;
      if (static_cast<int>(slot.length) == length &&
          memcmp(block_->data + slot.offset, text, static_cast<size_t>(length)) == 0)
        return &slot;
    }
  }

  // Records a text that is not placed yet, by its Hash.
  void Add(uint32_t hash, int length, int offset, bool appended) {
    if ((count_ + 1) * 4 > static_cast<long>(mask_ + 1) * 3) Resize((mask_ + 1) * 2);
    Insert(hash, {offset, static_cast<unsigned>(length), appended});
    count_++;
  }

 private:
  void Insert(uint32_t hash, Placed const& placed) {
    size_t i = hash & mask_;
    while (slots_[i].offset >= 0) i = (i + 1) & mask_;
    slots_[i] = placed;
  }
  void Resize(size_t size) {
    std::vector<Placed> old(size, Placed{-1, 0, 0});
    old.swap(slots_);
    mask_ = size - 1;
    for (Placed const& placed : old)
      if (placed.offset >= 0)
        Insert(Hash(block_->data + placed.offset, static_cast<int>(placed.length)), placed);
  }

  const DictionaryDataBlock* block_;
  std::vector<Placed> slots_;
  size_t mask_ = 0;
  long count_ = 0;
};

// The leftmost occurrences of long texts in the rebuilt block as it grows.
// First through gram indexes, while their chains stay short in all (a few
// tries per byte of pool): texts long enough to hold whole sequences sampled
// sparsely go to a sparse index, the others to a dense one, made when the
// first of them comes; so that a pool of long texts never pays for the dense
// one. Once a gram index's chains have grown long, a text it gives up on goes
// to suffix arrays of every eighth suffix; and the gram index itself goes, to
// save its memory, when it keeps giving up once the pool is an eighth built
// (texts that it still finds would cost several searches of the arrays each),
// or when it would take more memory than its share.
// The arrays give way to suffix arrays of every suffix once they check too
// many suffixes (more than about one per four bytes of pool); and those go
// once they would take more than their share: from then on a text that no
// gram index finds is not looked for but appended. Each one's memory goes
// before the next is made.
class LongTextSearch {
 public:
  // total: the pool's bytes; spare: what the input holds beyond them.
  LongTextSearch(long total, long spare)
      : total_(total), all_memory_(std::max(total * kAllShare / 100, kLeastMemory)) {
    for (Grams& grams : grams_) grams.credit = 2 * total + (1L << 16);
    // The sparse index takes well under half a byte a byte of pool; the
    // dense one four times that, which only an input with as much beside
    // its texts leaves room for.
    grams_[1].memory = std::max(total / 2, kLeastMemory);
    grams_[0].memory = std::max(spare, kLeastMemory);
  }

  // The leftmost occurrence of text in data[0..used), or -1 when it does not
  // occur or is no longer looked for.
  long Find(const char* data, int used, const char* text, int length) {
    // A long text goes to the dense index too while there is one: its
    // alignments are fewer and have more sequences to choose from.
    bool sparse = length >= kSparseShortest && !grams_[0].index;
    Grams& grams = grams_[sparse ? 1 : 0];
    int const* shape = sparse ? kSparseShape : kIndexShapes[0];
    // Made late, it would take its memory for all that is placed at once.
    if (!grams.index && DictionaryGramIndex::MemoryFor(used, shape[1]) > grams.memory) grams.gone = true;
    if (!grams.index && !grams.gone) {
      grams.index = std::make_unique<DictionaryGramIndex>(static_cast<int>(total_), shape[0], shape[1]);
      if (!sparse && grams_[1].index) {
        // Made again, from where it is, should the dense one go.
        grams_[1].index.reset();
        malloc_trim(0);
      }
    }
    if (grams.index) {
      long at = Try(&grams.credit, [&](long* left) { return grams.index->Find(data, used, text, length, left); });
      bool gave_up = at == -2;
      if (!gave_up) {
        if (grams.giving_up > 0) grams.giving_up--;
        grams.given_up_bytes = grams.given_up_bytes > length ? grams.given_up_bytes - length : 0;
      } else {
        // Few long texts weigh as many short ones.
        grams.giving_up++;
        grams.given_up_bytes += length;
      }
      bool giving_up = (grams.giving_up >= kGivingUp || grams.given_up_bytes >= total_ / 8) && used >= total_ / 8;
      if (grams.index->Memory() > grams.memory || (gave_up && giving_up)) Drop(grams);
      if (!gave_up) return at;
    }
    if (!suffixes_ && !all_) {
      suffixes_ = std::make_unique<SuffixSegments>(4096, 8);
      suffix_credit_ = total_ / 4 + (1L << 16);
    }
    if (!all_) {
      long at = Try(&suffix_credit_, [&](long* left) { return suffixes_->Leftmost(data, used, text, length, left); });
      if (at != -2) return at;
      suffixes_.reset();
      all_ = true;
      malloc_trim(0);
      if (static_cast<long>(used) * kAllBytes <= all_memory_) suffixes_ = std::make_unique<SuffixSegments>();
    }
    if (suffixes_ && static_cast<long>(used) * kAllBytes > all_memory_) {
      suffixes_.reset();
      malloc_trim(0);
    }
    return suffixes_ ? suffixes_->Leftmost(data, used, text, length) : -1;
  }

 private:
  struct Grams {
    std::unique_ptr<DictionaryGramIndex> index;
    long credit = 0;
    long memory = 0;
    // The excess of texts it gave up on over those it answered, and of
    // their bytes.
    int giving_up = 0;
    long given_up_bytes = 0;
    bool gone = false;
  };

  // The sparse index: {gram, step}, and the shortest text it takes, for
  // which each of its alignments has a few sampled sequences to choose from.
  static constexpr int kSparseShape[2] = {8, 16};
  static constexpr int kSparseShortest = 56;
  // The excess of texts given up on from which a gram index goes.
  static constexpr int kGivingUp = 64;
  // The memory each search structure may always take, however small the pool.
  static constexpr long kLeastMemory = 1L << 22;
  // The memory the suffix arrays of every suffix may take, in hundredths of
  // the pool's size, and about what they take a byte of text while the
  // largest is sorted.
  static constexpr long kAllShare = 70;
  static constexpr long kAllBytes = 9;

  void Drop(Grams& grams) {
    grams.index.reset();
    grams.gone = true;
    // Its pieces lie among memory still in use, where the heap would keep them.
    malloc_trim(0);
  }

  // Runs a search with what is left of a credit, and at least a few tries.
  template <class Search>
  static long Try(long* credit, Search const& search) {
    const long kLeastTries = 64;
    long tries = *credit > kLeastTries ? *credit : kLeastTries;
    long left = tries;
    long at = search(&left);
    *credit -= tries - left;
    return at;
  }

  long total_;
  long suffix_credit_ = 0;
  long all_memory_;
  bool all_ = false;  // the suffix arrays hold every suffix
  Grams grams_[2];    // dense, sparse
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

void Dictionary::Compress(long input_bytes) {
  std::vector<uint64_t>().swap(arrived_);
  arrived_count_ = 0;
  long total = 0;
  for (DictionaryDataBlock* block = blocks_.First(); block; block = blocks_.Next())
    total += block->used;
  DictionaryDataBlock* merged = new DictionaryDataBlock(static_cast<int>(total));
  // Each old block is freed as soon as its last entry has moved.
  std::vector<int> last_use(numbered_.size());
  for (int i = 0; i < count_; i++) last_use[static_cast<size_t>(At(i).block)] = i;
  int merged_number = static_cast<int>(numbered_.size());
  numbered_.push_back(merged);
  long freed = 0;
  // Short texts are looked for all at once, as the new text is written: the
  // automaton knows where each first occurs in what is placed so far.
  // Its nodes take memory in proportion to the distinct texts, not to their
  // bytes: once they would take more than the pool itself, the texts after
  // that are not looked for but placed once each, at their first arrival.
  ShortTextMatcher short_texts;
  long most_nodes = std::max(kLeastShortTextNodes, total / ShortTextMatcher::kNodeBytes);
  for (int i = 0; i < count_ && short_texts.Nodes() <= most_nodes; i++) {
    Record const& entry = At(i);
    if (entry.length > 0 && entry.length <= ShortTextMatcher::kLongest)
      short_texts.Add(numbered_[static_cast<size_t>(entry.block)]->data + entry.offset, entry.length);
  }
  // Before the new block fills: linking briefly takes more than it keeps,
  // and what it gives back may lie among memory still in use.
  short_texts.Link();
  malloc_trim(0);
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
    return offset;
  };
  LongTextSearch long_texts(total, (input_bytes > 0 ? input_bytes : 2 * total) - total);
  // Identical long texts are searched once: a text found before keeps its
  // leftmost occurrence, since the block only grows at its end; one that was
  // appended can only gain an earlier occurrence that runs into bytes
  // appended after it.
  PlacedTexts placed(merged);
  for (int i = 0; i < count_; i++) {
    Record& entry = At(i);
    int old_number = entry.block;
    DictionaryDataBlock* old = numbered_[static_cast<size_t>(old_number)];
    const char* text = old->data + entry.offset;
    int length = entry.length;
    if (length == 0) {
      entry.offset = 0;
    } else if (int number = length <= ShortTextMatcher::kLongest ? short_texts.Number(text, length) : -1;
               number >= 0) {
      long offset = short_texts.First(number);
      entry.offset = offset >= 0 ? static_cast<int>(offset) : append(text, length);
    } else {
      uint32_t hash = PlacedTexts::Hash(text, length);
      if (PlacedTexts::Placed* p = placed.Find(text, length, hash)) {
        if (p->appended) {
          // Only an occurrence that starts before p->offset and runs past it
          // can have appeared since.
          int from = p->offset - length + 1 > 0 ? p->offset - length + 1 : 0;
          int end = p->offset + length - 1 < merged->used ? p->offset + length - 1 : merged->used;
          int earlier = Find(merged->data + from, end - from, text, length);
          if (earlier >= 0 && from + earlier < p->offset) {
            p->offset = from + earlier;
            p->appended = false;
          }
        }
        entry.offset = p->offset;
      } else {
        long offset = length > ShortTextMatcher::kLongest && length <= merged->used
                          ? long_texts.Find(merged->data, merged->used, text, length)
                          : -1;
        bool appended = offset < 0;
        if (appended) offset = append(text, length);
        placed.Add(hash, length, static_cast<int>(offset), appended);
        entry.offset = static_cast<int>(offset);
      }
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
