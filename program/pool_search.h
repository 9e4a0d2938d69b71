#pragma once
// Exact searches for the string pool's rebuild, which places texts one after
// another into one growing text and must find each at its leftmost
// occurrence in what is placed so far. All texts are known before the first
// is placed, so the placed bytes stream past matchers of the texts: short
// ones through an automaton (and a table of whole texts past its memory),
// long ones through a table keyed by one sample of each. Long texts no
// sample finds cheaply are looked for in suffix arrays of the placed text.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/containers/hash_table.h"

// Names for the symbols of a text by their order, 1 for the least, kept in
// an open-addressed table that grows with them, when they are few: then
// naming them costs little more than reading them. The symbols are placed
// by a hash keyed per process: no text can make them share one run.
class FewSymbols {
 public:
  FewSymbols();
  // Takes in symbol(0 .. count - 1); false when more than `most` differ.
  template <class Symbol>
  bool Collect(Symbol const& symbol, long count, long most) {
    for (long j = 0; j < count; j++) {
      uint64_t key = symbol(j);
      size_t i = Slot(key);
      if (names_[i] != 0) continue;
      if (++distinct_ > most) return false;
      keys_[i] = key;
      names_[i] = -1;
      if (static_cast<size_t>(distinct_) * 2 > keys_.size()) Grow();
    }
    std::vector<uint64_t> sorted;
    for (size_t i = 0; i < keys_.size(); i++)
      if (names_[i] != 0) sorted.push_back(keys_[i]);
    std::sort(sorted.begin(), sorted.end());
    for (size_t n = 0; n < sorted.size(); n++) names_[Slot(sorted[n])] = static_cast<int>(n) + 1;
    return true;
  }
  long distinct() const { return distinct_; }
  // The name of a symbol taken in.
  int Name(uint64_t key) const { return names_[Slot(key)]; }
  // The slots looked at past the first, over all lookups so far.
  long Probes() const { return probes_; }

 private:
  // Where the key is, or the free slot it would take.
  size_t Slot(uint64_t key) const;
  void Grow();

  TextHashKey hash_;
  std::vector<uint64_t> keys_ = std::vector<uint64_t>(64);
  std::vector<int> names_ = std::vector<int>(64, 0);  // 0: a free slot
  long distinct_ = 0;
  mutable long probes_ = 0;
};

// The suffix array of text[0..length) with an end that sorts first: the
// starts of its suffixes in increasing byte order, into sa[0..length]
// (sa[0] is length, the empty suffix).
void PoolSuffixArray(const unsigned char* text, int length, int* sa);

// The first occurrence of each of a fixed set of short texts in a text that
// grows at its end: through an automaton while its nodes stay within a
// number given, else through a table of whole texts, looked up at every byte
// for each length it holds (about 25 bytes a text). While texts are added a
// node costs about 20 bytes, once linked 17, and linking takes about 29 for
// a moment.
class ShortTextMatcher {
 public:
  // The longest text the matcher takes.
  static constexpr int kLongest = 10;
  // What a node may cost while linking, with the slack of arrays that grow
  // by doubling.
  static constexpr long kNodeBytes = 40;

  // most_nodes: the nodes the automaton may take; when the texts would need
  // more, they all go to the table. most_texts: at least the texts there
  // will be (0: not known).
  explicit ShortTextMatcher(long most_nodes = 1L << 30, long most_texts = 0);
  ShortTextMatcher(ShortTextMatcher const&) = delete;
  ShortTextMatcher& operator=(ShortTextMatcher const&) = delete;

  // Adds a text of 1..kLongest bytes, before the first Feed.
  void Add(const char* text, int length);
  // Ends the adding: the automaton takes its final form, which the first
  // Feed otherwise does.
  void Link();
  // The nodes made so far.
  long Nodes() const { return static_cast<long>(via_.size()); }
  // The number of a text added before (the same for the same bytes), or -1;
  // for the numbers that stay, asked once the adding has ended.
  int Number(const char* text, int length) const;
  // Takes the bytes that follow those fed so far; the first of them stands at
  // offset `at` of the text searched, below 2^31 as the pool's offsets are.
  void Feed(const char* bytes, int length, long at);
  // Where text `number` first starts in the bytes fed so far, or -1.
  long First(int number) const { return number < 0 ? -1 : first_[static_cast<size_t>(number)]; }

 private:
  int Child(int node, unsigned char byte) const;
  size_t Slot(int node, unsigned char byte) const;
  void GrowTable();
  // The table's texts are numbered in the order they came, each as its first
  // 8 bytes and the rest, little end first; slots hold number + 1 (0: free)
  // and a tag, a byte of the text's hash (never kSeen) or kSeen once seen.
  uint64_t WholeHash(uint64_t low, uint16_t high, int length) const;
  static constexpr uint8_t kSeen = 0;
  static uint8_t Tag(uint64_t hash) { return static_cast<uint8_t>(1 + (hash >> 8) % 255); }
  size_t Home(uint64_t hash) const { return static_cast<size_t>((hash >> 32) * slot_count_ >> 32); }
  size_t Next(size_t slot) const { return slot + 1 < slot_count_ ? slot + 1 : 0; }
  // The number of the text, or -1.
  int FindWhole(uint64_t low, uint16_t high, int length, uint64_t hash) const;
  void AddWhole(uint64_t low, uint16_t high, int length);
  // Every text of the automaton goes to the table, and the automaton goes.
  void MoveToTable();
  void FeedWhole(const char* bytes, int length, long at);

  uint64_t key0_, key1_;
  long most_nodes_;  // 0 once every text goes to the table
  long most_texts_;
  std::vector<int> root_;          // the root's children by byte, 0 for none
  std::vector<unsigned char> via_;  // per node: the byte that leads to it
  std::vector<int> text_;           // per node: the text that ends there, or -1
  // While texts are added: per node its parent, and the children of every
  // node but the root in an open-addressed table of node numbers (0: free),
  // placed by their parent and byte.
  std::vector<int> parent_;
  std::vector<int> table_;
  // Once linked, breadth first: the children of node v are the nodes
  // first_child_[v] .. first_child_[v + 1] - 1; per node the longest proper
  // suffix that is a node, and the longest that ends a text (or -1).
  std::vector<int> first_child_;
  std::vector<int> fail_;
  std::vector<int> output_;
  std::vector<unsigned char> text_length_;
  std::vector<int> first_;  // per text: its first start, -1 while unseen
  long unseen_count_ = 0;
  bool linked_ = false;
  int state_ = 0;
  // The table; the count of texts not seen yet, per length; the last 16
  // bytes fed.
  std::vector<uint64_t> lows_;
  std::vector<uint16_t> highs_;
  std::vector<uint8_t> lengths_;
  struct Free {
    void operator()(void* p) const { free(p); }
  };
  std::unique_ptr<uint32_t[], Free> slots_;
  std::unique_ptr<uint8_t[], Free> tags_;
  size_t slot_count_ = 0;
  std::vector<uint64_t> filter_;  // a bit by the hash: some text may have it
  long unseen_[kLongest + 1] = {};
  uint64_t last_[2] = {};
  long fed_ = 0;
};

// Where a matcher finds the bytes of the texts it was given: the caller
// keeps them, and hands them out by the handle each was added with.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // The bytes of the text added with this handle, and their number.
  virtual const char* Text(int handle, int* length) const = 0;
};

// The first occurrence of each of a fixed set of texts of kShortest bytes or
// more in a text that grows at its end, without memory by the bytes fed:
// about 30 bytes a text.
//
// Each text is watched through one sample: a sequence of 8 bytes that is the
// least, by a hash keyed per process, of 4 neighbouring ones, or a pair of
// neighbouring such samples. The growing text's samples are worked out by
// the same rule as its bytes arrive, and only where a text's sample occurs
// are its bytes compared. Of the samples a text has, the one least frequent
// among all texts is taken, so that few places are compared.
//
// A text whose samples are all frequent is also watched through its first
// and its last kShortest bytes, looked up at every byte; and a text whose
// sample keeps occurring where the text does not (more than a few dozen
// times) through its last ones from then on. Each way is given up past a few
// dozen places compared, or when more than a few texts share those bytes;
// past all of them, the caller has to look for the text itself. A text that
// repeats a unit of 1 to 4 bytes throughout is found where the growing text
// repeats that unit long enough.
class LongTextMatcher {
 public:
  static constexpr int kShortest = 11;

  // most_texts: at least the texts that will be added.
  LongTextMatcher(TextSource const* texts, long most_texts);
  LongTextMatcher(LongTextMatcher const&) = delete;
  LongTextMatcher& operator=(LongTextMatcher const&) = delete;

  // Adds the text of the handle (kShortest bytes or more), before Start;
  // returns its number, the same for the same bytes.
  int Add(int handle);
  // Ends the adding: chooses how each text is watched. Until its number is
  // forgotten, a text's bytes must stay where the source hands them out.
  void Start();
  // Takes the bytes data[fed so far, used): data holds all bytes fed, at
  // offsets below 2^31.
  void Feed(const char* data, long used);
  // Where text `number` first starts in the bytes fed so far: -1 when it
  // does not occur there, -2 when it is not watched and may.
  long First(int number) const;
  // The text is not asked for again: no longer watched.
  void Forget(int number);

 private:
  static constexpr int kGram = 8;
  static constexpr int kWindow = 4;
  // The ways a text is watched, as bits; none: left to the caller.
  enum Way : uint8_t { kSample = 1, kHead = 2, kTail = 4, kRun = 8, kAllWays = 15, kForgotten = 16 };
  static constexpr int kWays = 4;
  // Whether the text is in the chain of heads_, of tails_.
  static constexpr uint8_t kInHeads = 32, kInTails = 64;
  // Most texts that share the bytes of one end and are watched by them.
  static constexpr int kMostAtEnd = 16;
  static constexpr uint32_t kNoText = UINT32_MAX;
  struct Candidate {
    uint32_t number;    // kNoText once the text is no longer watched so
    uint16_t at_head;   // where the sample starts in the text; above, the head's length
    uint8_t check;      // more bits of the key
    uint8_t distance;   // of a pair: from the sample before; else 0
    uint32_t print;     // Print of the text's sample and head
  };
  static constexpr int kAtBits = 11, kAtMask = (1 << kAtBits) - 1;
  // The bytes of a text's head that its print takes.
  static constexpr int kPrinted = 24;
  // The filter of keys has 2^kFilterBits bits for each key range, of about
  // two candidates: a key no text has passes it at one in sixteen.
  static constexpr int kFilterBits = 5;
  // The farthest two samples of a pair are apart.
  static constexpr long kFarthestPair = 255;
  struct Pending {
    long due;  // where the occurrence ends
    long start;
    int number;
    bool operator>(Pending const& other) const { return due > other.due; }
  };
  // Texts that repeat one unit of p bytes throughout, by p and their last p bytes.
  struct Periodic {
    std::vector<std::pair<int, int>> texts;  // length and number, shortest first
    size_t next = 0;                         // the shortest not yet seen
  };
  // Texts watched by kShortest bytes at one of their ends (heads_: the
  // first, tails_: the last), by those bytes: per slot a chain of texts,
  // whose first text's bytes are the slot's; a tag of the bytes' hash; and
  // how many texts the chain has.
  struct Ends {
    struct Slot {
      int head;  // -1: a chain all of whose texts have left; kFree
      uint8_t tag;
      uint8_t count;
    };
    static constexpr int kFree = -2;
    uint64_t key0 = 0, key1 = 0, key2 = 0;
    std::vector<Slot> slots;
    int shift = 64;    // the hash's top bits give the slot
    long used = 0;     // slots that are not free
    long emptied = 0;  // of those, chains whose texts have all left
    std::vector<int> next;                                      // per number, the chain
    std::vector<uint64_t> filter = std::vector<uint64_t>(1, 0);  // a bit by the hash: some slot may have it
    static uint64_t Hash(uint64_t key0, uint64_t key1, uint64_t key2, uint64_t low, uint32_t high);
    static uint8_t Tag(uint64_t hash) { return static_cast<uint8_t>(hash >> 8); }
    void Mark(uint64_t hash);
  };

  // The grams of a text in order, and its samples so far.
  struct Window {
    uint32_t ranks[kWindow] = {};  // gram j's at j % kWindow
    long next = 0;             // the next gram's start
    long least = -1;           // the least gram of the window, the first of equals
    uint32_t least_rank = UINT32_MAX;
    long newest = -1;  // the last sample
    long before = -1;  // the last sample made into a pair, and its key
    uint32_t before_key = 0;
    // Takes the next gram: the start of the window's least gram when it is
    // sampled and new; else -1.
    long Step(uint32_t rank);
  };

  // The order of the gram at p among samples: the highest for grams never
  // sampled. Its key: where texts sampled there are kept.
  uint32_t Rank(const char* p) const;
  uint32_t Key(const char* p) const;
  // What the counts of samples go by, also not keyed; and a pair's.
  static uint32_t Tally(const char* p);
  // Two hashes of a text at p, not keyed: above, of its sample `at` bytes
  // on (and of the sample before it, `distance` before, in a pair); below,
  // of those and its first `head` bytes. Where a sample's key is met, only
  // places with its bytes count, and only those with the text's first bytes
  // too are compared.
  static uint32_t Print(const char* p, long at, long distance, long head);
  static uint32_t PairTally(uint32_t before, uint32_t tally, long distance);
  // A hash of the bytes that follow the head, up to kRestEnd, of a text at p
  // of at least that length (never 0); else 0. Where the sample's print
  // meets by chance, as texts that differ only past their heads do, it
  // spares fetching the text to compare it.
  static constexpr long kRestEnd = kPrinted + 32;
  static uint16_t Rest(const char* p, long length);
  // The key of two neighbouring samples: texts made of common pieces
  // mostly hold a rare pair of them.
  uint32_t PairKey(long before, uint32_t before_key, long at, uint32_t key) const;
  // Calls sample(offset, 0, key, tally) for each sample of text[0, length)
  // that starts below `limit`, in increasing order, and then
  // sample(offset, distance, key, tally) for the pair it makes with the
  // sample before when that is near enough.
  template <class Sample>
  void Samples(const char* text, long length, long limit, Sample const& sample) const;
  // A sample that the texts before the text hold this many times its most
  // places compared is not worth watching: the text is watched by its ends.
  static constexpr long kHopeless = 256;
  // Most places a text is compared at by samples, and by either end.
  static long MostHits(int length) { return std::min(64L + length / 16, 0xFFFFL); }
  static long MostEndHits(int length) { return std::min(MostHits(length), 254L); }
  static int Period(const char* text, int length);
  // The key of the kShortest bytes at p.
  static void EndKey(const char* p, uint64_t* low, uint32_t* high);
  // The key of the text's end that `ends` holds it by.
  void EndKeyOf(Ends const& ends, int number, uint64_t* low, uint32_t* high) const;
  // The slot of the bytes, or the free one they would take.
  Ends::Slot& FindEnd(Ends& ends, uint64_t low, uint32_t high, uint64_t hash);
  // Room for this many chains without growing; made again, without the
  // emptied chains, when `again`.
  void ReserveEnds(Ends& ends, long keys, bool again = false);
  // Chains the text to its end's bytes; false when kMostAtEnd texts have them.
  bool AddEnd(Ends& ends, int number);
  // Takes the text out of its chain, while its bytes are still there.
  void RemoveEnd(Ends& ends, int number);
  // Compares the texts whose sample has the key and starts at `at`.
  void Probe(const char* data, long used, long at, long distance, uint32_t key);
  // The text may occur at start: compared now as far as data[0, used) goes,
  // and the rest once it arrives.
  void Compare(const char* data, long used, int number, long start);
  void Seen(int number, long start);
  // The text's candidate leaves; its key leaves the filter at the next
  // probe that finds no other candidate there.
  void Unsample(size_t n);
  // Stops watching the text in the ways given.
  void Drop(int number, unsigned ways);
  void Runs(const char* data, long used);
  // Watches the text by its ends from now on, having compared it at the
  // starts from `from` on that the first end will not be looked up at.
  void WatchEnds(int number, const char* data, long from, long used);
  void LookAtEnds(const char* data, long used);
  // What passing over the ends reads of the tables.
  struct EndFilters {
    uint64_t const* tail;
    uint64_t const* head;
    size_t tail_mask, head_mask;
    uint64_t key0, key1, key2;
  };
  // The first end from `end` on whose bytes a text may have, or used + 1.
  static long NextEnd(const char* data, long end, long used, EndFilters filters);
  // The texts of the bytes before next_end_, at the end given.
  void LookAtEnd(const char* data, long used, Ends& ends, Way way, Ends::Slot& slot);

  TextSource const* texts_;
  long most_texts_;
  uint64_t key0_, key1_;
  std::vector<int> handle_;        // per number
  std::vector<int> first_;         // per number: its first start, or -1
  std::vector<uint8_t> ways_;      // per number
  // Per number: the places its sample may still be counted at, and the
  // Rest of its bytes.
  struct Hits {
    uint16_t left, rest;
  };
  std::vector<Hits> hits_;
  std::vector<uint8_t> end_hits_;  // per number, first and last end: places compared; made when first needed
  std::vector<uint64_t> added_;    // while adding: keyed hash and number + 1, by hash
  std::vector<uint32_t> start_;    // the candidates of key k: [start_[k], start_[k + 1])
  std::vector<Candidate> candidates_;
  std::vector<uint32_t> candidate_of_;  // per number, where its candidate is
  std::vector<uint64_t> filter_;  // a bit per part of a key range: some candidate there
  int bits_ = 0;
  long watched_[kWays] = {};  // texts watched each way, not yet seen
  std::vector<Periodic> periodic_;
  std::vector<std::pair<uint64_t, int>> periodic_keys_;  // sorted: p and unit bytes, and the Periodic
  Ends heads_, tails_;
  // The growing text: its grams and samples, the runs of each period ending
  // at the next byte, the next end looked up at.
  Window window_;
  long next_byte_ = 0;
  long runs_[5] = {};
  // The periods some text repeats, as bits; per period p and offset i % p,
  // the unit last met there and its Periodic, or -1.
  unsigned periods_ = 0;
  struct RunUnit {
    uint64_t unit = 0;
    int periodic = -1;
  };
  RunUnit last_units_[5][4];
  long next_end_ = kShortest;
  std::vector<Pending> pending_;  // a heap, the earliest due first
};

// The leftmost occurrence of any text in a text that grows at its end, as
// suffix arrays of pieces of it with sizes that fall by at least half from
// piece to piece: each byte is sorted again O(log n) times, a search costs
// about (length + log n) per piece, and occurrences that cross from one piece
// into the next are found in the few bytes around the seam.
//
// With a step above 1 only the suffixes that start at multiples of step are
// sorted, in 4 / step bytes per byte of text instead of 4: a search then
// looks for the pattern without its first k bytes for each k below step, and
// checks those bytes before each suffix found, which costs more the more
// often the rest of the pattern occurs at those starts.
class SuffixSegments {
 public:
  // least_piece: the fewest new bytes that make a piece of their own; fewer
  // are searched byte by byte. step: 1 to 8. most_memory: what the arrays
  // may take, sorting included.
  explicit SuffixSegments(long least_piece = 8192, int step = 1, long most_memory = 1L << 62);
  SuffixSegments(SuffixSegments const&) = delete;
  SuffixSegments& operator=(SuffixSegments const&) = delete;

  // The leftmost occurrence of pattern in text[0..used), or -1; text holds
  // the bytes of every earlier call and more at its end. With a step above
  // 1, -2 when more suffixes than *budget would have to be checked (each
  // one checked is taken from it; no budget: no limit). -3 when sorting the
  // text would take more memory than allowed: every array is gone then.
  long Leftmost(const char* text, long used, const char* pattern, int length, long* budget = nullptr);

 private:
  struct Segment {
    long start;
    long end;
    std::vector<int> sa;                   // suffix starts, in steps from start
    std::vector<std::vector<int>> minima;  // [k][b]: the least start in blocks b..b+2^k-1
  };
  // False when sorting would take too much memory.
  bool Index(const char* text, long used);
  bool Build(const char* text, Segment& segment, long others) const;
  static long Memory(Segment const& segment);
  // The suffixes of the segment that start with pattern: sa[*first, *last).
  void Range(const char* text, Segment const& segment, const char* pattern, int length, long* first,
             long* last) const;
  // The least start in sa[first, last).
  static int Least(Segment const& segment, long first, long last);
  long Search(const char* text, Segment const& segment, const char* pattern, int length, long best,
              long* budget) const;

  long least_piece_;
  int step_;
  long most_memory_;
  std::vector<std::unique_ptr<Segment>> segments_;
  long indexed_ = 0;
};
