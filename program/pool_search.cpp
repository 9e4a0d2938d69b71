#include "program/pool_search.h"

#include <malloc.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

namespace {

// A text of small integers, as suffix sorting recurses on it.
struct Ranks {
  const int* ranks;
  int operator()(int i) const { return ranks[i]; }
};

// Names of symbols, narrow where they are few.
struct ShortRanks {
  const uint16_t* ranks;
  int operator()(int i) const { return ranks[i]; }
};

// Bytes as symbols 1..256, and 0 past the end.
struct Bytes {
  const unsigned char* bytes;
  int length;
  int operator()(int i) const { return i < length ? bytes[i] + 1 : 0; }
};

// Suffix sorting by induction from the sorted suffixes that start a valley
// (an S-type position after an L-type one): linear in the length. s(i) is the
// symbol at i, below k; the last symbol is 0 and occurs only there.
template <class Text>
void InduceSort(Text const& s, int* sa, int n, int k) {
  // One bit a position, set for the S-type ones.
  std::vector<uint64_t> types(static_cast<size_t>(n) / 64 + 1, 0);
  struct Bits {
    std::vector<uint64_t>& words;
    bool operator[](size_t i) const { return words[i >> 6] >> (i & 63) & 1; }
  } small{types};
  auto set_small = [&types](int i) { types[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63); };
  set_small(n - 1);
  for (int i = n - 2; i >= 0; --i)
    if (s(i) < s(i + 1) || (s(i) == s(i + 1) && small[static_cast<size_t>(i + 1)])) set_small(i);
  auto valley = [&](int i) { return i > 0 && small[static_cast<size_t>(i)] && !small[static_cast<size_t>(i - 1)]; };
  std::vector<int> counts(static_cast<size_t>(k), 0);
  for (int i = 0; i < n; ++i) counts[static_cast<size_t>(s(i))]++;
  std::vector<int> bucket(static_cast<size_t>(k));
  auto buckets = [&](bool ends) {
    int sum = 0;
    for (int c = 0; c < k; ++c) {
      sum += counts[static_cast<size_t>(c)];
      bucket[static_cast<size_t>(c)] = ends ? sum : sum - counts[static_cast<size_t>(c)];
    }
  };
  auto induce = [&]() {
    buckets(false);
    for (int i = 0; i < n; ++i) {
      int j = sa[i] - 1;
      if (sa[i] > 0 && !small[static_cast<size_t>(j)]) sa[bucket[static_cast<size_t>(s(j))]++] = j;
    }
    buckets(true);
    for (int i = n - 1; i >= 0; --i) {
      int j = sa[i] - 1;
      if (sa[i] > 0 && small[static_cast<size_t>(j)]) sa[--bucket[static_cast<size_t>(s(j))]] = j;
    }
  };
  std::fill(sa, sa + n, -1);
  buckets(true);
  for (int i = 1; i < n; ++i)
    if (valley(i)) sa[--bucket[static_cast<size_t>(s(i))]] = i;
  induce();
  // The valley substrings in sorted order, then named by rank.
  int n1 = 0;
  for (int i = 0; i < n; ++i)
    if (valley(sa[i])) sa[n1++] = sa[i];
  std::fill(sa + n1, sa + n, -1);
  int names = 0;
  int previous = -1;
  for (int i = 0; i < n1; ++i) {
    int at = sa[i];
    bool differs = false;
    for (int d = 0; d < n; ++d) {
      if (previous == -1 || s(at + d) != s(previous + d) ||
          small[static_cast<size_t>(at + d)] != small[static_cast<size_t>(previous + d)]) {
        differs = true;
        break;
      }
      if (d > 0 && (valley(at + d) || valley(previous + d))) break;
    }
    if (differs) {
      names++;
      previous = at;
    }
    sa[n1 + at / 2] = names - 1;
  }
  for (int i = n - 1, j = n - 1; i >= n1; --i)
    if (sa[i] >= 0) sa[j--] = sa[i];
  // Sort the valleys by their names, recursing while names repeat.
  int* reduced = sa + n - n1;
  if (names < n1) {
    InduceSort(Ranks{reduced}, sa, n1, names);
  } else {
    for (int i = 0; i < n1; ++i) sa[reduced[i]] = i;
  }
  for (int i = 1, j = 0; i < n; ++i)
    if (valley(i)) reduced[j++] = i;
  for (int i = 0; i < n1; ++i) sa[i] = reduced[sa[i]];
  std::fill(sa + n1, sa + n, -1);
  buckets(true);
  for (int i = n1 - 1; i >= 0; --i) {
    int j = sa[i];
    sa[i] = -1;
    sa[--bucket[static_cast<size_t>(s(j))]] = j;
  }
  induce();
}

// Compares pattern[from..) with the suffix at `at` of text[..end), from
// their common first `from` bytes on; sets *common to the bytes they share.
// Negative: the suffix sorts before the pattern; 0: it starts with it.
int ComparePrefix(const char* text, long at, long end, const char* pattern, int length, int from, int* common) {
  int n = from;
  long room = end - at;
  int most = room < length ? static_cast<int>(room) : length;
  // Eight bytes at a time while they agree.
  for (; n + 8 <= most; n += 8) {
    uint64_t x, y;
    memcpy(&x, text + at + n, 8);
    memcpy(&y, pattern + n, 8);
    if (x != y) {
      n += __builtin_ctzll(x ^ y) / 8;
      break;
    }
  }
  while (n < most && text[at + n] == pattern[n]) n++;
  *common = n;
  if (n == length) return 0;
  if (n == room) return -1;
  return static_cast<unsigned char>(text[at + n]) < static_cast<unsigned char>(pattern[n]) ? -1 : 1;
}

constexpr int kMinimaBlock = 256;

// Memory freed by merging pieces goes back to the system from this size on.
constexpr long kGiveBack = 256 * 1024;

// Names for the symbols of a text by their order, 1 for the least, kept in
// an open-addressed table that grows with them, when they are few: then
// naming them costs little more than reading them.
class FewSymbols {
 public:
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

 private:
  // Where the key is, or the free slot it would take.
  size_t Slot(uint64_t key) const {
    size_t mask = keys_.size() - 1;
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & mask;
    while (names_[i] != 0 && keys_[i] != key) i = (i + 1) & mask;
    return i;
  }
  void Grow() {
    std::vector<uint64_t> keys(keys_.size() * 2);
    std::vector<int> names(names_.size() * 2, 0);
    keys.swap(keys_);
    names.swap(names_);
    for (size_t i = 0; i < keys.size(); i++) {
      if (names[i] == 0) continue;
      size_t at = Slot(keys[i]);
      keys_[at] = keys[i];
      names_[at] = names[i];
    }
  }

  std::vector<uint64_t> keys_ = std::vector<uint64_t>(64);
  std::vector<int> names_ = std::vector<int>(64, 0);  // 0: a free slot
  long distinct_ = 0;
};

// Sorts items[0..n) by key(item), whose bits below `shift` + 8 count, a byte
// at a time from the highest, in place: O(n) for keys of a few bytes,
// however many of them differ.
template <class Key>
void RadixSort(int* items, long n, Key const& key, int shift) {
  if (n < 32) {
    for (long i = 1; i < n; i++) {
      int item = items[i];
      uint64_t k = key(item);
      long j = i;
      for (; j > 0 && key(items[j - 1]) > k; j--) items[j] = items[j - 1];
      items[j] = item;
    }
    return;
  }
  long count[256] = {};
  for (long i = 0; i < n; i++) count[key(items[i]) >> shift & 0xFF]++;
  long next[256], end[256];
  long sum = 0;
  for (int b = 0; b < 256; b++) {
    next[b] = sum;
    sum += count[b];
    end[b] = sum;
  }
  // Each item goes straight to its bucket, displacing one that goes on.
  for (int b = 0; b < 256; b++) {
    while (next[b] < end[b]) {
      int item = items[next[b]];
      int to = static_cast<int>(key(item) >> shift & 0xFF);
      while (to != b) {
        std::swap(item, items[next[to]++]);
        to = static_cast<int>(key(item) >> shift & 0xFF);
      }
      items[next[b]++] = item;
    }
  }
  if (shift == 0) return;
  long from = 0;
  for (int b = 0; b < 256; from = end[b], b++)
    if (end[b] - from > 1) RadixSort(items + from, end[b] - from, key, shift - 8);
}

}  // namespace

void PoolSuffixArray(const unsigned char* text, int length, int* sa) {
  // One more symbol, the least, ends the text: its suffix sorts first.
  if (length == 0)
    sa[0] = 0;
  else
    InduceSort(Bytes{text, length}, sa, length + 1, 257);
}

ShortTextMatcher::ShortTextMatcher() : root_(256, 0), via_(1, 0), text_(1, -1), parent_(1, 0), table_(1024, 0) {}

size_t ShortTextMatcher::Slot(int node, unsigned char byte) const {
  uint64_t key = static_cast<uint64_t>(node) << 8 | byte;
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (table_.size() - 1);
}

int ShortTextMatcher::Child(int node, unsigned char byte) const {
  if (node == 0) return root_[byte];
  if (linked_) {
    for (int c = first_child_[static_cast<size_t>(node)]; c < first_child_[static_cast<size_t>(node) + 1]; c++)
      if (via_[static_cast<size_t>(c)] == byte) return c;
    return 0;
  }
  size_t mask = table_.size() - 1;
  for (size_t i = Slot(node, byte);; i = (i + 1) & mask) {
    int child = table_[i];
    if (child == 0) return 0;
    if (parent_[static_cast<size_t>(child)] == node && via_[static_cast<size_t>(child)] == byte) return child;
  }
}

void ShortTextMatcher::GrowTable() {
  std::vector<int> old(table_.size() * 2, 0);
  old.swap(table_);
  size_t mask = table_.size() - 1;
  for (int child : old) {
    if (child == 0) continue;
    size_t i = Slot(parent_[static_cast<size_t>(child)], via_[static_cast<size_t>(child)]);
    while (table_[i] != 0) i = (i + 1) & mask;
    table_[i] = child;
  }
}

int ShortTextMatcher::Add(const char* text, int length) {
  int node = 0;
  for (int i = 0; i < length; i++) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    int child = Child(node, byte);
    if (child == 0) {
      child = static_cast<int>(via_.size());
      via_.push_back(byte);
      text_.push_back(-1);
      parent_.push_back(node);
      if (node == 0) {
        root_[byte] = child;
      } else {
        if (static_cast<size_t>(child) * 2 > table_.size()) GrowTable();
        size_t mask = table_.size() - 1;
        size_t at = Slot(node, byte);
        while (table_[at] != 0) at = (at + 1) & mask;
        table_[at] = child;
      }
    }
    node = child;
  }
  int& number = text_[static_cast<size_t>(node)];
  if (number < 0) {
    number = static_cast<int>(first_.size());
    first_.push_back(-1);
    text_length_.push_back(static_cast<unsigned char>(length));
  }
  return number;
}

int ShortTextMatcher::Number(const char* text, int length) const {
  int node = 0;
  for (int i = 0; i < length && (i == 0 || node != 0); i++) node = Child(node, static_cast<unsigned char>(text[i]));
  return length > 0 && node != 0 ? text_[static_cast<size_t>(node)] : -1;
}

void ShortTextMatcher::Link() {
  if (linked_) return;
  linked_ = true;
  std::vector<int>().swap(table_);
  size_t count = via_.size();
  // Renumbered breadth first: the shallow nodes, which most bytes lead to,
  // lie together, and a node's children follow one another.
  std::vector<int> order(1, 0);  // old numbers in the new order
  std::vector<int> renumbered(count, 0);
  first_child_.assign(count + 1, 0);
  {
    // The children of each node, in the order they were made.
    std::vector<int> group(count + 1, 0);
    for (size_t v = 1; v < count; v++) group[static_cast<size_t>(parent_[v]) + 1]++;
    for (size_t v = 0; v < count; v++) group[v + 1] += group[v];
    std::vector<int> children(count > 1 ? count - 1 : 0);
    // Filled through the starts, which then stand one node on: moved back.
    for (size_t v = 1; v < count; v++) children[static_cast<size_t>(group[static_cast<size_t>(parent_[v])]++)] = static_cast<int>(v);
    for (size_t v = count; v > 0; v--) group[v] = group[v - 1];
    group[0] = 0;
    order.reserve(count);
    for (size_t at = 0; at < order.size(); at++) {
      int old = order[at];
      first_child_[at] = static_cast<int>(order.size());
      for (int g = group[static_cast<size_t>(old)]; g < group[static_cast<size_t>(old) + 1]; g++) {
        renumbered[static_cast<size_t>(children[static_cast<size_t>(g)])] = static_cast<int>(order.size());
        order.push_back(children[static_cast<size_t>(g)]);
      }
    }
    first_child_[count] = static_cast<int>(count);
  }
  for (int& child : root_) child = renumbered[static_cast<size_t>(child)];
  {
    std::vector<unsigned char> via(count);
    std::vector<int> text(count);
    std::vector<int> parent(count);
    for (size_t v = 0; v < count; v++) {
      size_t old = static_cast<size_t>(order[v]);
      via[v] = via_[old];
      text[v] = text_[old];
      parent[v] = renumbered[static_cast<size_t>(parent_[old])];
    }
    via_.swap(via);
    text_.swap(text);
    parent_.swap(parent);
  }
  std::vector<int>().swap(order);
  std::vector<int>().swap(renumbered);
  // Failure and output links, parents before children.
  fail_.assign(count, 0);
  output_.assign(count, -1);
  for (size_t v = 1; v < count; v++) {
    int p = parent_[v];
    unsigned char byte = via_[v];
    int fail = 0;
    if (p != 0) {
      int f = fail_[static_cast<size_t>(p)];
      while (f != 0 && Child(f, byte) == 0) f = fail_[static_cast<size_t>(f)];
      fail = Child(f, byte);
    }
    fail_[v] = fail;
    output_[v] = fail != 0 && text_[static_cast<size_t>(fail)] >= 0 ? fail : output_[static_cast<size_t>(fail)];
  }
  std::vector<int>().swap(parent_);
}

void ShortTextMatcher::Feed(const char* bytes, int length, long at) {
  Link();
  int state = state_;
  for (int i = 0; i < length; i++) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    int next;
    while ((next = Child(state, byte)) == 0 && state != 0) state = fail_[static_cast<size_t>(state)];
    state = next;
    if (state == 0) continue;
    for (int t = text_[static_cast<size_t>(state)] >= 0 ? state : output_[static_cast<size_t>(state)]; t > 0;
         t = output_[static_cast<size_t>(t)]) {
      size_t text = static_cast<size_t>(text_[static_cast<size_t>(t)]);
      if (first_[text] < 0) first_[text] = static_cast<int>(at + i + 1 - text_length_[text]);
    }
  }
  state_ = state;
}

SuffixSegments::SuffixSegments(long least_piece, int step)
    : least_piece_(least_piece < step ? step : least_piece), step_(step < 1 ? 1 : step > 8 ? 8 : step) {}

void SuffixSegments::Build(const char* text, Segment& segment) const {
  long length = segment.end - segment.start;
  long count = length / step_;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text + segment.start);
  std::vector<int>().swap(segment.sa);
  segment.sa.resize(static_cast<size_t>(count) + 1);
  if (step_ == 1) {
    PoolSuffixArray(bytes, static_cast<int>(length), segment.sa.data());
  } else {
    // The text as a string of step-byte symbols, named by their rank, with
    // 0 for the end: its suffixes sort as the bytes they stand for.
    auto symbol = [&](long j) {
      uint64_t value = 0;
      memcpy(&value, bytes + j * step_, static_cast<size_t>(step_));
      return __builtin_bswap64(value) >> (64 - 8 * step_);
    };
    int* sa = segment.sa.data();
    FewSymbols few;
    bool are_few = few.Collect(symbol, count, count / 16 + 256);
    long names = are_few ? few.distinct() : 0;
    if (!are_few) {
      // Many: sorted all, then told apart.
      for (int j = 0; j < count; j++) sa[j] = j;
      RadixSort(sa, count, symbol, 8 * step_ - 8);
      for (long i = 0; i < count; i++) names += i == 0 || symbol(sa[i]) != symbol(sa[i - 1]);
    }
    auto name_all = [&](auto& rank) {
      if (are_few) {
        for (long j = 0; j < count; j++) rank[static_cast<size_t>(j)] = few.Name(symbol(j));
        few = FewSymbols();
      } else {
        int r = 0;
        for (long i = 0; i < count; i++) {
          if (i == 0 || symbol(sa[i]) != symbol(sa[i - 1])) r++;
          rank[static_cast<size_t>(sa[i])] = r;
        }
      }
    };
    if (count == 0) {
      sa[0] = 0;
    } else if (names < 0xFFFF) {
      std::vector<uint16_t> rank(static_cast<size_t>(count) + 1, 0);
      name_all(rank);
      InduceSort(ShortRanks{rank.data()}, sa, static_cast<int>(count) + 1, static_cast<int>(names) + 1);
    } else {
      std::vector<int> rank(static_cast<size_t>(count) + 1, 0);
      name_all(rank);
      InduceSort(Ranks{rank.data()}, sa, static_cast<int>(count) + 1, static_cast<int>(names) + 1);
    }
  }
  segment.sa.erase(segment.sa.begin());
  // Range minima over blocks of the array, for the leftmost of a range.
  size_t blocks = static_cast<size_t>((count + kMinimaBlock - 1) / kMinimaBlock);
  segment.minima.assign(1, std::vector<int>(blocks));
  for (size_t b = 0; b < blocks; b++) {
    size_t from = b * kMinimaBlock, to = std::min(segment.sa.size(), from + kMinimaBlock);
    segment.minima[0][b] = *std::min_element(segment.sa.begin() + static_cast<long>(from),
                                             segment.sa.begin() + static_cast<long>(to));
  }
  for (size_t k = 1; (static_cast<size_t>(1) << k) <= blocks; k++) {
    std::vector<int> const& lower = segment.minima[k - 1];
    std::vector<int> level(blocks - (static_cast<size_t>(1) << k) + 1);
    for (size_t b = 0; b < level.size(); b++)
      level[b] = std::min(lower[b], lower[b + (static_cast<size_t>(1) << (k - 1))]);
    segment.minima.push_back(std::move(level));
  }
}

void SuffixSegments::Index(const char* text, long used) {
  // The newest bytes are searched as they are until there are enough of them.
  long end = used - used % step_;
  if (end - indexed_ < least_piece_) return;
  auto segment = std::make_unique<Segment>();
  segment->start = indexed_;
  segment->end = end;
  indexed_ = end;
  segments_.push_back(std::move(segment));
  // Pieces shrink from one to the next, as the digits of a binary counter, so
  // that there are O(log n) of them and a byte is sorted again only when its
  // piece at least doubles.
  long released = 0;
  while (segments_.size() >= 2) {
    Segment& last = *segments_.back();
    Segment& before = *segments_[segments_.size() - 2];
    if (before.end - before.start > last.end - last.start) break;
    released += static_cast<long>(before.sa.size() + last.sa.size());
    before.end = last.end;
    segments_.pop_back();
  }
  for (auto& s : segments_) {
    if (s->sa.size() == static_cast<size_t>((s->end - s->start) / step_)) continue;
    std::vector<int>().swap(s->sa);
    std::vector<std::vector<int>>().swap(s->minima);
    // The arrays of the pieces just merged may lie among memory still in
    // use, where the heap would keep them: they go back to the system
    // before the larger one is made.
    if (released * static_cast<long>(sizeof(int)) >= kGiveBack) malloc_trim(0);
    Build(text, *s);
  }
}

void SuffixSegments::Range(const char* text, Segment const& segment, const char* pattern, int length, long* first,
                           long* last) const {
  const int* sa = segment.sa.data();
  long n = static_cast<long>(segment.sa.size());
  auto at = [&](long i) { return segment.start + static_cast<long>(sa[i]) * step_; };
  // The first suffix not before the pattern, comparing from the bytes that
  // both bounds share with it.
  long lo = 0, hi = n;
  int lo_common = 0, hi_common = 0;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    int common;
    int order = ComparePrefix(text, at(mid), segment.end, pattern, length, std::min(lo_common, hi_common), &common);
    if (order < 0) {
      lo = mid + 1;
      lo_common = common;
    } else {
      hi = mid;
      hi_common = common;
    }
  }
  *first = *last = lo;
  int common;
  if (lo == n || ComparePrefix(text, at(lo), segment.end, pattern, length, 0, &common) != 0) return;
  // The first suffix after those that start with the pattern.
  lo = *first + 1;
  hi = n;
  lo_common = length;
  hi_common = 0;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    int order = ComparePrefix(text, at(mid), segment.end, pattern, length, std::min(lo_common, hi_common), &common);
    if (order <= 0) {
      lo = mid + 1;
      lo_common = common;
    } else {
      hi = mid;
      hi_common = common;
    }
  }
  *last = lo;
}

int SuffixSegments::Least(Segment const& segment, long first, long last) {
  // Partial blocks by hand, whole ones from the table.
  const int* sa = segment.sa.data();
  int best = sa[first];
  long b0 = first / kMinimaBlock, b1 = (last - 1) / kMinimaBlock;
  if (b1 - b0 <= 1) {
    for (long i = first; i < last; i++) best = std::min(best, sa[i]);
    return best;
  }
  for (long i = first; i < (b0 + 1) * kMinimaBlock; i++) best = std::min(best, sa[i]);
  for (long i = b1 * kMinimaBlock; i < last; i++) best = std::min(best, sa[i]);
  long from = b0 + 1, count = b1 - from;
  int k = 63 - __builtin_clzl(static_cast<unsigned long>(count));
  best = std::min(best, segment.minima[static_cast<size_t>(k)][static_cast<size_t>(from)]);
  return std::min(best, segment.minima[static_cast<size_t>(k)][static_cast<size_t>(b1 - (1L << k))]);
}

long SuffixSegments::Search(const char* text, Segment const& segment, const char* pattern, int length, long best,
                            long* budget) const {
  // Per k, occurrences whose first sorted suffix starts k bytes in.
  for (int k = 0; k < step_ && k < length; k++) {
    long first, last;
    Range(text, segment, pattern + k, length - k, &first, &last);
    if (first == last) continue;
    long least = segment.start + static_cast<long>(Least(segment, first, last)) * step_ - k;
    if (best >= 0 && least >= best) continue;
    if (least >= 0 && memcmp(text + least, pattern, static_cast<size_t>(k)) == 0) {
      best = least;
      continue;
    }
    // The first one is not an occurrence: check them all.
    for (long i = first; i < last; i++) {
      long start = segment.start + static_cast<long>(segment.sa[static_cast<size_t>(i)]) * step_ - k;
      if (start < 0 || (best >= 0 && start >= best)) continue;
      if (budget && (*budget)-- <= 0) return -2;
      if (memcmp(text + start, pattern, static_cast<size_t>(k)) == 0) best = start;
    }
  }
  return best;
}

long SuffixSegments::Leftmost(const char* text, long used, const char* pattern, int length, long* budget) {
  if (length == 0) return 0;
  if (used < length) return -1;
  // A pattern shorter than the step may lie between two sorted starts.
  if (length < step_) {
    const void* hit = memmem(text, static_cast<size_t>(used), pattern, static_cast<size_t>(length));
    return hit ? static_cast<const char*>(hit) - text : -1;
  }
  Index(text, used);
  long best = -1;
  for (auto const& segment : segments_) {
    if (best >= 0 && segment->start >= best) return best;
    if (segment->end - segment->start >= length) {
      best = Search(text, *segment, pattern, length, best, budget);
      if (best == -2) return -2;
    }
    // Occurrences that run from this piece into the next ones.
    if (segment->end < used) {
      long from = std::max(segment->start, segment->end - length + 1);
      long to = std::min(used, segment->end + length - 1);
      if (to - from >= length) {
        const void* hit = memmem(text + from, static_cast<size_t>(to - from), pattern, static_cast<size_t>(length));
        if (hit) {
          long at = static_cast<const char*>(hit) - text;
          if (best < 0 || at < best) best = at;
        }
      }
    }
  }
  // The bytes not in a piece yet.
  if (best < 0 && used - indexed_ >= length) {
    const void* hit = memmem(text + indexed_, static_cast<size_t>(used - indexed_), pattern, static_cast<size_t>(length));
    if (hit) best = static_cast<const char*>(hit) - text;
  }
  return best;
}
