#pragma once
// Exact searches for the string pool's rebuild, which places texts one after
// another into one growing text and must find each at its leftmost
// occurrence in what is placed so far: short texts through one automaton that
// the placed bytes stream through, long texts whose samples are all common
// through suffix arrays of the placed text. Together they keep the rebuild
// within O(n log n) on any input.
#include <stdint.h>

#include <memory>
#include <vector>

// The suffix array of text[0..length) with an end that sorts first: the
// starts of its suffixes in increasing byte order, into sa[0..length]
// (sa[0] is length, the empty suffix).
void PoolSuffixArray(const unsigned char* text, int length, int* sa);

// The first occurrence of each of a fixed set of short texts in a text that
// grows at its end. While texts are added a node costs about 20 bytes, once
// linked 17, and linking takes about 29 for a moment.
class ShortTextMatcher {
 public:
  // The longest text the matcher takes.
  static constexpr int kLongest = 10;
  // What a node may cost while linking, with the slack of arrays that grow
  // by doubling.
  static constexpr long kNodeBytes = 40;

  ShortTextMatcher();
  ShortTextMatcher(ShortTextMatcher const&) = delete;
  ShortTextMatcher& operator=(ShortTextMatcher const&) = delete;

  // Adds a text of 1..kLongest bytes, before the first Feed; returns its
  // number (the same for the same bytes).
  int Add(const char* text, int length);
  // Ends the adding: the automaton takes its final form, which the first
  // Feed otherwise does.
  void Link();
  // The nodes made so far.
  long Nodes() const { return static_cast<long>(via_.size()); }
  // The number of a text added before, or -1.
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
  bool linked_ = false;
  int state_ = 0;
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
  // are searched byte by byte. step: 1 to 8.
  explicit SuffixSegments(long least_piece = 8192, int step = 1);
  SuffixSegments(SuffixSegments const&) = delete;
  SuffixSegments& operator=(SuffixSegments const&) = delete;

  // The leftmost occurrence of pattern in text[0..used), or -1; text holds
  // the bytes of every earlier call and more at its end. With a step above
  // 1, -2 when more suffixes than *budget would have to be checked (each
  // one checked is taken from it; no budget: no limit).
  long Leftmost(const char* text, long used, const char* pattern, int length, long* budget = nullptr);

 private:
  struct Segment {
    long start;
    long end;
    std::vector<int> sa;                   // suffix starts, in steps from start
    std::vector<std::vector<int>> minima;  // [k][b]: the least start in blocks b..b+2^k-1
  };
  void Index(const char* text, long used);
  void Build(const char* text, Segment& segment) const;
  // The suffixes of the segment that start with pattern: sa[*first, *last).
  void Range(const char* text, Segment const& segment, const char* pattern, int length, long* first,
             long* last) const;
  // The least start in sa[first, last).
  static int Least(Segment const& segment, long first, long last);
  long Search(const char* text, Segment const& segment, const char* pattern, int length, long best,
              long* budget) const;

  long least_piece_;
  int step_;
  std::vector<std::unique_ptr<Segment>> segments_;
  long indexed_ = 0;
};
