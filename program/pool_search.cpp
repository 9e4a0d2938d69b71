#include "program/pool_search.h"

#include <malloc.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "core/containers/hash_table.h"

namespace {

// A hash of a word keyed by two more, whose every bit reaches the low bits
// of the result, where tables take their slots from: words that differ only
// in their high bytes spread as well as any.
inline uint64_t Mix(uint64_t x, uint64_t key0, uint64_t key1) {
  x = (x ^ key0) * (key1 | 1);
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  return x ^ x >> 29;
}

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

FewSymbols::FewSymbols() : hash_(ProcessTextHashKey()) {}

size_t FewSymbols::Slot(uint64_t key) const {
  size_t mask = keys_.size() - 1;
  size_t i = static_cast<size_t>(Mix(key, hash_.k0, hash_.k1)) & mask;
  while (names_[i] != 0 && keys_[i] != key) {
    i = (i + 1) & mask;
    probes_++;
  }
  return i;
}

void FewSymbols::Grow() {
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

void PoolSuffixArray(const unsigned char* text, int length, int* sa) {
  // One more symbol, the least, ends the text: its suffix sorts first.
  if (length == 0)
    sa[0] = 0;
  else
    InduceSort(Bytes{text, length}, sa, length + 1, 257);
}

ShortTextMatcher::ShortTextMatcher(long most_nodes, long most_texts)
    : most_nodes_(most_nodes), most_texts_(most_texts), root_(256, 0), via_(1, 0), text_(1, -1), parent_(1, 0), table_(1024, 0) {
  TextHashKey const& key = ProcessTextHashKey();
  key0_ = key.k0 ^ 0x13198A2E03707344ull;
  key1_ = key.k1 | 1;
  // More texts than nodes: they would not fit, and the table takes them at once.
  if (most_texts_ > most_nodes_) MoveToTable();
}

size_t ShortTextMatcher::Slot(int node, unsigned char byte) const {
  uint64_t key = static_cast<uint64_t>(node) << 8 | byte;
  return static_cast<size_t>(Mix(key, key0_, key1_)) & (table_.size() - 1);
}

inline uint64_t ShortTextMatcher::WholeHash(uint64_t low, uint16_t high, int length) const {
  return Mix(low ^ Mix(static_cast<uint64_t>(high) << 8 | static_cast<uint64_t>(length), key1_, key0_), key0_, key1_);
}

int ShortTextMatcher::FindWhole(uint64_t low, uint16_t high, int length, uint64_t hash) const {
  if (slot_count_ == 0) return -1;
  uint8_t tag = Tag(hash);
  for (size_t i = Home(hash); slots_[i] != 0; i = Next(i)) {
    size_t n = slots_[i] - 1;
    if ((tags_[i] == tag || tags_[i] == kSeen) && lows_[n] == low && highs_[n] == high && lengths_[n] == length)
      return static_cast<int>(n);
  }
  return -1;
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

namespace {

// A short text as two words, little end first.
void Pack(const char* text, int length, uint64_t* low, uint16_t* high) {
  *low = 0;
  *high = 0;
  memcpy(low, text, static_cast<size_t>(std::min(length, 8)));
  if (length > 8) memcpy(high, text + 8, static_cast<size_t>(length - 8));
}

}  // namespace

void ShortTextMatcher::Add(const char* text, int length) {
  uint64_t low;
  uint16_t high;
  Pack(text, length, &low, &high);
  if (most_nodes_ == 0) {
    if (FindWhole(low, high, length, WholeHash(low, high, length)) < 0) AddWhole(low, high, length);
    return;
  }
  int node = 0;
  int i = 0;
  for (int child; i < length && (child = Child(node, static_cast<unsigned char>(text[i]))) != 0; i++) node = child;
  if (i < length && Nodes() + (length - i) > most_nodes_) {
    // Past the automaton's nodes the table takes every text: it is looked
    // up at every byte anyway, and the automaton would only add its cost.
    MoveToTable();
    Add(text, length);
    return;
  }
  for (; i < length; i++) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    int child = static_cast<int>(via_.size());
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
    node = child;
  }
  int& number = text_[static_cast<size_t>(node)];
  if (number < 0) {
    number = static_cast<int>(first_.size());
    first_.push_back(-1);
    text_length_.push_back(static_cast<unsigned char>(length));
  }
}

void ShortTextMatcher::AddWhole(uint64_t low, uint16_t high, int length) {
  size_t count = lows_.size();
  if ((count + 1) * 5 > slot_count_ * 4) {
    // A fifth of the slots at least stay free: made first for half the
    // texts there may be (some are the same), grown by half.
    size_t slots = std::max({size_t{1024}, slot_count_ / 2 * 3, static_cast<size_t>(most_texts_) / 8 * 5});
    slots_.reset(static_cast<uint32_t*>(calloc(slots, sizeof(uint32_t))));
    tags_.reset(static_cast<uint8_t*>(calloc(slots, 1)));
    if (!slots_ || !tags_) throw std::bad_alloc();
    slot_count_ = slots;
    for (size_t n = 0; n < count; n++) {
      uint64_t hash = WholeHash(lows_[n], highs_[n], lengths_[n]);
      size_t i = Home(hash);
      while (slots_[i] != 0) i = Next(i);
      slots_[i] = static_cast<uint32_t>(n + 1);
      tags_[i] = Tag(hash);
    }
  }
  uint64_t hash = WholeHash(low, high, length);
  size_t i = Home(hash);
  while (slots_[i] != 0) i = Next(i);
  slots_[i] = static_cast<uint32_t>(count + 1);
  tags_[i] = Tag(hash);
  lows_.push_back(low);
  highs_.push_back(high);
  lengths_.push_back(static_cast<uint8_t>(length));
  first_.push_back(-1);
  unseen_[length]++;
}

int ShortTextMatcher::Number(const char* text, int length) const {
  if (length <= 0) return -1;
  if (most_nodes_ == 0) {
    uint64_t low;
    uint16_t high;
    Pack(text, length, &low, &high);
    return FindWhole(low, high, length, WholeHash(low, high, length));
  }
  int node = 0;
  for (int i = 0; i < length && (i == 0 || node != 0); i++) node = Child(node, static_cast<unsigned char>(text[i]));
  return node != 0 ? text_[static_cast<size_t>(node)] : -1;
}

void ShortTextMatcher::MoveToTable() {
  // Numbered again, in the table's order; room for every text there may be,
  // whose pages are only taken as texts arrive.
  std::vector<int>().swap(first_);
  size_t most = static_cast<size_t>(most_texts_);
  lows_.reserve(most);
  highs_.reserve(most);
  lengths_.reserve(most);
  first_.reserve(most);
  for (size_t v = 1; v < via_.size(); v++) {
    if (text_[v] < 0) continue;
    // The text's bytes, from the node back to the root.
    char bytes[kLongest];
    int length = text_length_[static_cast<size_t>(text_[v])];
    for (int node = static_cast<int>(v), k = length - 1; node != 0; node = parent_[static_cast<size_t>(node)], k--)
      bytes[k] = static_cast<char>(via_[static_cast<size_t>(node)]);
    uint64_t low;
    uint16_t high;
    Pack(bytes, length, &low, &high);
    AddWhole(low, high, length);
  }
  most_nodes_ = 0;
  std::fill(root_.begin(), root_.end(), 0);
  std::vector<unsigned char>(1, 0).swap(via_);
  std::vector<int>(1, -1).swap(text_);
  std::vector<int>(1, 0).swap(parent_);
  std::vector<int>().swap(table_);
  std::vector<unsigned char>().swap(text_length_);
}

void ShortTextMatcher::Link() {
  if (linked_) return;
  linked_ = true;
  unseen_count_ = static_cast<long>(first_.size());
  if (most_nodes_ == 0) {
    // About ten bits a text: a byte that no text ends with is passed over
    // at the cost of one.
    size_t bits = 1024;
    while (bits < lows_.size() * 8) bits *= 2;
    filter_.assign(bits / 64, 0);
    for (size_t n = 0; n < lows_.size(); n++) {
      size_t bit = static_cast<size_t>(WholeHash(lows_[n], highs_[n], lengths_[n]) >> 40) & (bits - 1);
      filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }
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
  // With every text seen, the rest need not be looked at.
  if (unseen_count_ == 0) return;
  int state = state_;
  for (int i = 0; i < length && Nodes() > 1; i++) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    int next;
    while ((next = Child(state, byte)) == 0 && state != 0) state = fail_[static_cast<size_t>(state)];
    state = next;
    if (state == 0) continue;
    for (int t = text_[static_cast<size_t>(state)] >= 0 ? state : output_[static_cast<size_t>(state)]; t > 0;
         t = output_[static_cast<size_t>(t)]) {
      size_t text = static_cast<size_t>(text_[static_cast<size_t>(t)]);
      if (first_[text] < 0) {
        first_[text] = static_cast<int>(at + i + 1 - text_length_[text]);
        unseen_count_--;
      }
    }
  }
  state_ = state;
  if (most_nodes_ == 0) FeedWhole(bytes, length, at);
}

void ShortTextMatcher::FeedWhole(const char* bytes, int length, long at) {
  // The lengths of texts not seen yet, each looked up at every byte.
  unsigned lengths = 0;
  for (int l = 1; l <= kLongest; l++)
    if (unseen_[l] > 0) lengths |= 1u << l;
  uint64_t const* filter = filter_.data();
  size_t filter_mask = filter_.size() * 64 - 1;
  for (int i = 0; i < length && lengths != 0; i++) {
    last_[1] = last_[1] >> 8 | last_[0] << 56;
    last_[0] = last_[0] >> 8 | static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << 56;
    fed_++;
    for (unsigned rest = lengths; rest != 0; rest &= rest - 1) {
      int l = __builtin_ctz(rest);
      if (l > fed_) break;
      // The last l bytes fed, as Pack lays them out.
      uint64_t low = l <= 8 ? last_[0] >> (64 - 8 * l) : last_[1] >> (64 - 8 * (l - 8)) | last_[0] << (8 * (l - 8));
      uint16_t high = l <= 8 ? 0 : static_cast<uint16_t>(last_[0] >> (64 - 8 * (l - 8)));
      uint64_t hash = WholeHash(low, high, l);
      size_t bit = static_cast<size_t>(hash >> 40) & filter_mask;
      if (!(filter[bit / 64] >> (bit % 64) & 1)) continue;
      uint8_t tag = Tag(hash);
      for (size_t s = Home(hash); slots_[s] != 0; s = Next(s)) {
        size_t n = slots_[s] - 1;
        if (tags_[s] != tag || lows_[n] != low || highs_[n] != high || lengths_[n] != l) continue;
        // Seen: its tag no longer matches while unseen texts are looked for.
        first_[n] = static_cast<int>(at + i + 1 - l);
        tags_[s] = kSeen;
        unseen_count_--;
        if (--unseen_[l] == 0) lengths &= ~(1u << l);
        break;
      }
    }
  }
}

namespace {

// The farthest from its text's start a sample may be: the text is compared
// from its start when its sample is seen.
constexpr long kFarthestSample = 2047;

}  // namespace

LongTextMatcher::LongTextMatcher(TextSource const* texts, long most_texts) : texts_(texts), most_texts_(most_texts) {
  TextHashKey const& key = ProcessTextHashKey();
  key0_ = key.k0 ^ 0x243F6A8885A308D3ull;
  key1_ = key.k1 | 1;
  for (Ends* ends : {&heads_, &tails_}) {
    ends->key0 = key.k1 ^ 0xA4093822299F31D0ull;
    ends->key1 = key.k0 | 1;
    ends->key2 = (key.k1 >> 7 ^ 0x082EFA98EC4E6C89ull) | 1;
  }
}

inline uint32_t LongTextMatcher::Rank(const char* p) const {
  uint64_t x;
  memcpy(&x, p, sizeof x);
  // Grams that repeat a unit of one to four bytes (those with a period of 3
  // or 4 among 8 bytes) are never sampled: a long run would otherwise be
  // sampled at every byte and found in every text.
  if (((x ^ (x >> 24)) << 24) == 0 || ((x ^ (x >> 32)) << 32) == 0) return UINT32_MAX;
  // Not keyed: which grams are samples decides how a text is watched, and
  // that must not depend on the process.
  return static_cast<uint32_t>((x * 0x9E3779B97F4A7C15ull) >> 33);
}

inline uint32_t LongTextMatcher::Tally(const char* p) {
  uint64_t x;
  memcpy(&x, p, sizeof x);
  return static_cast<uint32_t>((x * 0xD6E8FEB86659FD93ull) >> 32);
}

inline uint32_t LongTextMatcher::Print(const char* p, long at, long distance, long head) {
  // The sample's bytes, and those of the one before in a pair.
  uint64_t gram, before = 0;
  memcpy(&gram, p + at, sizeof gram);
  if (distance > 0) memcpy(&before, p + at - distance, sizeof before);
  uint64_t sample = gram * 0x94D049BB133111EBull ^ before * 0xBF58476D1CE4E5B9ull;
  // The head in three words, the last of them cut to what it holds.
  uint64_t words[3] = {0, 0, 0};
  memcpy(words, p, static_cast<size_t>(head));
  uint64_t whole = words[0] * 0x9FB21C651E98DF25ull ^ words[1] * 0xC13FA9A902A6328Full ^ words[2] * 0xD6E8FEB86659FD93ull;
  return static_cast<uint32_t>(sample >> 48) << 16 | static_cast<uint32_t>((whole ^ sample) >> 48);
}

inline uint16_t LongTextMatcher::Rest(const char* p, long length) {
  if (length < kRestEnd) return 0;
  uint64_t words[(kRestEnd - kPrinted) / 8];
  memcpy(words, p + kPrinted, sizeof words);
  uint64_t whole = 0;
  for (uint64_t word : words) whole = (whole ^ word) * 0x9FB21C651E98DF25ull;
  return static_cast<uint16_t>(std::max<uint64_t>(whole >> 48, 1));
}

inline uint32_t LongTextMatcher::PairTally(uint32_t before, uint32_t tally, long distance) {
  return static_cast<uint32_t>(((static_cast<uint64_t>(before) << 32 | tally) * 0xC2B2AE3D27D4EB4Full +
                                static_cast<uint64_t>(distance) * 0x165667B19E3779F9ull) >> 32);
}

inline uint32_t LongTextMatcher::Key(const char* p) const {
  uint64_t x;
  memcpy(&x, p, sizeof x);
  return static_cast<uint32_t>(Mix(x, key1_, key0_));
}

inline long LongTextMatcher::Window::Step(uint32_t rank) {
  long j = next++;
  ranks[j & (kWindow - 1)] = rank;
  // The least rank of the window, the first of equals: the new gram when it
  // is less, else the least of the rest unless it has just left.
  if (rank < least_rank) {
    least_rank = rank;
    least = j;
  } else if (least <= j - kWindow) {
    least = j - (kWindow - 1);
    least_rank = ranks[least & (kWindow - 1)];
    for (long k = least + 1; k <= j; k++) {
      if (ranks[k & (kWindow - 1)] < least_rank) {
        least_rank = ranks[k & (kWindow - 1)];
        least = k;
      }
    }
  }
  if (j < kWindow - 1 || least_rank == UINT32_MAX || least <= newest) return -1;
  newest = least;
  return least;
}

inline uint32_t LongTextMatcher::PairKey(long before, uint32_t before_key, long at, uint32_t key) const {
  return static_cast<uint32_t>(
      Mix((static_cast<uint64_t>(before_key) << 32 | key) ^ static_cast<uint64_t>(at - before) << 56, key0_, key1_));
}

template <class Sample>
void LongTextMatcher::Samples(const char* text, long length, long limit, Sample const& sample) const {
  Window window;
  uint32_t before_tally = 0;
  for (long j = 0; j + kGram <= length && j - (kWindow - 1) < limit; j++) {
    long at = window.Step(Rank(text + j));
    if (at < 0 || at >= limit) continue;
    uint32_t key = Key(text + at);
    uint32_t tally = Tally(text + at);
    sample(at, 0L, key, tally);
    long distance = at - window.before;
    if (window.before >= 0 && distance <= kFarthestPair)
      sample(at, distance, PairKey(window.before, window.before_key, at, key), PairTally(before_tally, tally, distance));
    window.before = at;
    window.before_key = key;
    before_tally = tally;
  }
}

int LongTextMatcher::Period(const char* text, int length) {
  for (int p = 1; p <= 4; p++) {
    int i = p;
    while (i < length && text[i] == text[i - p]) i++;
    if (i == length) return p;
  }
  return 0;
}

int LongTextMatcher::Add(int handle) {
  int length;
  const char* text = texts_->Text(handle, &length);
  uint32_t hash = KeyedTextHash(text, static_cast<size_t>(length), 0);
  // Made once, for all the texts there may be, a fifth of it left free.
  if (added_.empty()) added_.assign(static_cast<size_t>(most_texts_ + most_texts_ / 4 + 16), 0);
  size_t size = added_.size();
  for (size_t i = static_cast<size_t>(hash) * size >> 32;; i = i + 1 < size ? i + 1 : 0) {
    uint64_t slot = added_[i];
    if (slot == 0) {
      int number = static_cast<int>(handle_.size());
      added_[i] = static_cast<uint64_t>(hash) << 32 | static_cast<uint32_t>(number + 1);
      handle_.push_back(handle);
      return number;
    }
    if (static_cast<uint32_t>(slot >> 32) != hash) continue;
    int number = static_cast<int>(static_cast<uint32_t>(slot)) - 1;
    int other_length;
    const char* other = texts_->Text(handle_[static_cast<size_t>(number)], &other_length);
    if (other_length == length && memcmp(other, text, static_cast<size_t>(length)) == 0) return number;
  }
}

void LongTextMatcher::Start() {
  std::vector<uint64_t>().swap(added_);
  size_t count = handle_.size();
  first_.assign(count, -1);
  ways_.assign(count, 0);
  hits_.assign(count, Hits{0, 0});
  // Samples are looked at near each text's start only, where its sample is
  // chosen: how often each occurs there among the texts before it, by its
  // key (keys that meet in the table add up: counts only compare samples),
  // and how many bytes that stands for.
  long counted = 0;
  for (int handle : handle_) {
    int length;
    texts_->Text(handle, &length);
    counted += std::min(static_cast<long>(length), kFarthestSample + kShortest);
  }
  int count_bits = 12;
  while (count_bits < 24 && (1L << count_bits) < counted / 32) count_bits++;
  uint32_t count_mask = (1u << count_bits) - 1;
  std::vector<uint16_t> counts(static_cast<size_t>(1) << count_bits, 0);
  long bytes_before = 0, counted_before = 0;
  struct Sampled {
    uint32_t key, tally;
    uint16_t at;
    uint8_t distance;
  };
  std::vector<Sampled> samples;
  // Each text's rarest sample among those texts: the text before it is what
  // it may be compared with until its turn. The texts that repeat a short
  // unit are watched by their runs; those with no sample worth watching by
  // their ends.
  std::vector<uint32_t> keys(count);
  std::vector<uint16_t> ats(count);
  std::vector<uint8_t> distances(count);
  std::vector<std::pair<uint64_t, std::pair<int, int>>> periodic;
  std::vector<int> by_ends;
  for (size_t n = 0; n < count; n++) {
    int number = static_cast<int>(n);
    int length;
    const char* text = texts_->Text(handle_[n], &length);
    if (int p = Period(text, length)) {
      uint64_t unit = static_cast<uint64_t>(p);
      for (int k = 0; k < p; k++) unit |= static_cast<uint64_t>(static_cast<unsigned char>(text[length - p + k])) << (8 + 8 * k);
      periodic.push_back({unit, {length, number}});
      ways_[n] = kRun;
      watched_[__builtin_ctz(kRun)]++;
      continue;
    }
    samples.clear();
    Samples(text, length, kFarthestSample + 1, [&samples](long at, long distance, uint32_t key, uint32_t tally) {
      samples.push_back({key, tally, static_cast<uint16_t>(at), static_cast<uint8_t>(distance)});
    });
    // The counts lie anywhere in their table: fetched together.
    for (Sampled const& sample : samples) __builtin_prefetch(&counts[sample.tally & count_mask], 1);
    long rarest = -1;
    for (Sampled const& sample : samples) {
      long c = counts[sample.tally & count_mask];
      if (rarest < 0 || c < rarest) {
        rarest = c;
        keys[n] = sample.key;
        ats[n] = sample.at;
        distances[n] = sample.distance;
      }
    }
    for (Sampled const& sample : samples) {
      uint16_t& c = counts[sample.tally & count_mask];
      if (c < 0xFFFF) c++;
    }
    // Counted near the start of each text, standing for the whole.
    if (rarest > 0 && counted_before > 0) rarest = rarest * bytes_before / counted_before;
    bytes_before += length;
    counted_before += std::min(static_cast<long>(length), kFarthestSample + kShortest);
    if (rarest >= 0 && rarest <= kHopeless * MostHits(length)) {
      ways_[n] = kSample;
      hits_[n] = {static_cast<uint16_t>(MostHits(length)), Rest(text, length)};
      watched_[__builtin_ctz(kSample)]++;
    } else {
      by_ends.push_back(number);
    }
  }
  ReserveEnds(heads_, static_cast<long>(by_ends.size()));
  for (int number : by_ends) WatchEnds(number, nullptr, 0, 0);
  std::vector<int>().swap(by_ends);
  std::vector<uint16_t>().swap(counts);
  // The candidates by key, in the order of the texts.
  long sampled = watched_[__builtin_ctz(kSample)];
  // About two candidates a key.
  bits_ = 10;
  while (bits_ < 24 && (2L << bits_) < sampled) bits_++;
  uint32_t mask = (1u << bits_) - 1;
  start_.assign((static_cast<size_t>(1) << bits_) + 1, 0);
  filter_.assign(((static_cast<size_t>(1) << (bits_ + kFilterBits)) + 63) / 64, 0);
  for (size_t n = 0; n < count; n++)
    if (ways_[n] & kSample) start_[(keys[n] & mask) + 1]++;
  for (size_t k = 0; k + 1 < start_.size(); k++) start_[k + 1] += start_[k];
  candidates_.resize(static_cast<size_t>(sampled));
  candidate_of_.assign(count, 0);
  for (size_t n = 0; n < count; n++) {
    if (!(ways_[n] & kSample)) continue;
    uint32_t key = keys[n];
    int length;
    const char* text = texts_->Text(handle_[n], &length);
    candidate_of_[n] = start_[key & mask];
    static_assert(kFarthestSample <= kAtMask, "a sample's place in its text fits its candidate");
    int head = std::min(length, kPrinted);
    candidates_[start_[key & mask]++] = {static_cast<uint32_t>(n), static_cast<uint16_t>(ats[n] | head << kAtBits),
                                         static_cast<uint8_t>(key >> bits_), distances[n],
                                         Print(text, ats[n], distances[n], head)};
    uint32_t wide = key & ((1u << (bits_ + kFilterBits)) - 1);
    filter_[wide >> 6] |= uint64_t{1} << (wide & 63);
  }
  // Filled through the starts, which then stand one key on: moved back.
  for (size_t k = start_.size() - 1; k > 0; k--) start_[k] = start_[k - 1];
  start_[0] = 0;
  // The repeating texts by unit, shortest first.
  std::sort(periodic.begin(), periodic.end());
  for (size_t i = 0; i < periodic.size(); i++) {
    if (i == 0 || periodic[i].first != periodic[i - 1].first) {
      periods_ |= 1u << (periodic[i].first & 0xFF);
      periodic_keys_.push_back({periodic[i].first, static_cast<int>(periodic_.size())});
      periodic_.emplace_back();
    }
    periodic_.back().texts.push_back(periodic[i].second);
  }
}

void LongTextMatcher::Drop(int number, unsigned ways) {
  size_t n = static_cast<size_t>(number);
  unsigned dropped = ways_[n] & ways & kAllWays;
  if (dropped & kSample) Unsample(n);
  if (first_[n] < 0)
    for (unsigned rest = dropped; rest != 0; rest &= rest - 1) watched_[__builtin_ctz(rest)]--;
  ways_[n] = static_cast<uint8_t>(ways_[n] & ~ways);
}

void LongTextMatcher::Seen(int number, long start) {
  size_t n = static_cast<size_t>(number);
  if (first_[n] < 0) {
    for (unsigned rest = ways_[n] & kAllWays; rest != 0; rest &= rest - 1) watched_[__builtin_ctz(rest)]--;
    if (ways_[n] & kSample) {
      Unsample(n);
      ways_[n] &= static_cast<uint8_t>(~kSample);
    }
    first_[n] = static_cast<int>(start);
  } else if (start < first_[n]) {
    first_[n] = static_cast<int>(start);
  }
}

void LongTextMatcher::Feed(const char* data, long used) {
  if (watched_[__builtin_ctz(kRun)] > 0) Runs(data, used);
  // With nothing left to look for, samples are no longer worked out.
  if (watched_[__builtin_ctz(kSample)] == 0) window_.next = std::max(window_.next, used);
  // Probes change neither the window nor where the filter is. A sample's
  // filter word, then its key range's bounds, then its first candidates are
  // fetched a few samples ahead of their use, which hides the waits for
  // them: samples are probed in the order they come, a few late.
  Window window = window_;
  uint64_t const* filter = filter_.data();
  uint32_t wide = (1u << (bits_ + kFilterBits)) - 1;
  uint32_t range = (1u << bits_) - 1;
  struct Look {
    long at, distance;
    uint32_t key;
  };
  const int kAhead = 8;
  struct Stage {
    Look looks[kAhead];
    int first = 0, count = 0;
    // Takes a look in; hands out the oldest once kAhead are waiting.
    bool Pass(Look const& in, Look* out) {
      bool full = count == kAhead;
      if (full) {
        *out = looks[first];
        first = (first + 1) % kAhead;
        count--;
      }
      looks[(first + count++) % kAhead] = in;
      return full;
    }
    bool Take(Look* out) {
      if (count == 0) return false;
      *out = looks[first];
      first = (first + 1) % kAhead;
      count--;
      return true;
    }
  } filtered, ranged, ready;
  auto through = [&](Look const& l, bool drain) {
    Look out, next;
    // Filter word fetched: tested; key range fetched next.
    if (!(drain ? filtered.Take(&out) : filtered.Pass(l, &out))) return false;
    if (filter[(out.key & wide) >> 6] >> (out.key & 63) & 1) {
      __builtin_prefetch(&start_[out.key & range]);
      if (ranged.Pass(out, &next)) {
        __builtin_prefetch(&candidates_[start_[next.key & range]]);
        Look probe;
        if (ready.Pass(next, &probe)) Probe(data, used, probe.at, probe.distance, probe.key);
      }
    }
    return true;
  };
  auto add = [&](long at, long distance, uint32_t key) {
    __builtin_prefetch(&filter[(key & wide) >> 6]);
    through(Look{at, distance, key}, false);
  };
  while (window.next + kGram <= used) {
    long at = window.Step(Rank(data + window.next));
    if (at < 0) continue;
    uint32_t key = Key(data + at);
    add(at, 0, key);
    long distance = at - window.before;
    if (window.before >= 0 && distance <= kFarthestPair) add(at, distance, PairKey(window.before, window.before_key, at, key));
    window.before = at;
    window.before_key = key;
  }
  // The samples still on their way, in order.
  while (through(Look{}, true)) {
  }
  Look out;
  while (ranged.Take(&out)) {
    Look probe;
    if (ready.Pass(out, &probe)) Probe(data, used, probe.at, probe.distance, probe.key);
  }
  while (ready.Take(&out)) Probe(data, used, out.at, out.distance, out.key);
  window_ = window;
  // Occurrences seen before their last bytes arrived.
  while (!pending_.empty() && pending_.front().due <= used) {
    Pending pending = pending_.front();
    std::pop_heap(pending_.begin(), pending_.end(), std::greater<Pending>());
    pending_.pop_back();
    size_t n = static_cast<size_t>(pending.number);
    if (ways_[n] & kForgotten || (first_[n] >= 0 && first_[n] <= pending.start)) continue;
    int length;
    const char* text = texts_->Text(handle_[n], &length);
    if (memcmp(data + pending.start, text, static_cast<size_t>(length)) == 0) Seen(pending.number, pending.start);
  }
  LookAtEnds(data, used);
}

void LongTextMatcher::Compare(const char* data, long used, int number, long start) {
  int length;
  const char* text = texts_->Text(handle_[static_cast<size_t>(number)], &length);
  long there = std::min(static_cast<long>(length), used - start);
  if (memcmp(data + start, text, static_cast<size_t>(there)) != 0) return;
  if (there == length) {
    Seen(number, start);
  } else {
    pending_.push_back({start + length, start, number});
    std::push_heap(pending_.begin(), pending_.end(), std::greater<Pending>());
  }
}

void LongTextMatcher::Probe(const char* data, long used, long at, long distance, uint32_t key) {
  uint8_t check = static_cast<uint8_t>(key >> bits_);
  key &= (1u << bits_) - 1;
  uint8_t filtered = (1u << kFilterBits) - 1;
  // Whether a candidate that the key's bit of the filter stands for stays.
  bool stays = false;
  for (uint32_t c = start_[key]; c < start_[key + 1]; c++) {
    Candidate const& candidate = candidates_[c];
    if (candidate.number == kNoText || ((candidate.check ^ check) & filtered) != 0) continue;
    long start = at - (candidate.at_head & kAtMask);
    long head = candidate.at_head >> kAtBits;
    if (candidate.check != check || candidate.distance != distance || start < 0) {
      stays = true;
      continue;
    }
    // Counted only where the sample's bytes are: a key that another
    // sample's meets by chance does not count. Compared only where the
    // text's first bytes are too, as far as they have arrived.
    uint32_t print = start + head <= used ? Print(data + start, at - start, distance, head) : candidate.print;
    if ((print ^ candidate.print) >> 16 != 0) {
      stays = true;
      continue;
    }
    size_t n = candidate.number;
    if (hits_[n].left-- == 0) {
      // Every occurrence that starts before this one has been compared;
      // those that start from here on are watched by the text's ends.
      Drop(static_cast<int>(n), kSample);
      WatchEnds(static_cast<int>(n), data, start, used);
      continue;
    }
    if (print == candidate.print && (hits_[n].rest == 0 || start + kRestEnd > used || Rest(data + start, kRestEnd) == hits_[n].rest))
      Compare(data, used, static_cast<int>(n), start);
    stays = stays || candidate.number != kNoText;
  }
  // The key's bit goes once its candidates have: cleared here rather than
  // as each leaves, which would look through the key's range each time.
  if (!stays) {
    uint32_t wide = key | static_cast<uint32_t>(check & filtered) << bits_;
    filter_[wide >> 6] &= ~(uint64_t{1} << (wide & 63));
  }
}

void LongTextMatcher::Unsample(size_t n) { candidates_[candidate_of_[n]].number = kNoText; }

void LongTextMatcher::Runs(const char* data, long used) {
  for (long i = next_byte_; i < used; i++) {
    for (int p = 1; p <= 4; p++) {
      if (!(periods_ >> p & 1)) continue;
      runs_[p] = i >= p && data[i] == data[i - p] ? runs_[p] + 1 : 0;
      // data[i + 1 - length, i] repeats a unit of p bytes.
      long length = runs_[p] + p;
      if (length < kShortest) continue;
      uint64_t unit = static_cast<uint64_t>(p);
      for (int k = 0; k < p; k++) unit |= static_cast<uint64_t>(static_cast<unsigned char>(data[i + 1 - p + k])) << (8 + 8 * k);
      // Along a run the unit comes back every p bytes: looked up once.
      RunUnit& last = last_units_[p][i % p];
      if (last.unit != unit) {
        auto found = std::lower_bound(periodic_keys_.begin(), periodic_keys_.end(), std::make_pair(unit, -1));
        last = {unit, found == periodic_keys_.end() || found->first != unit ? -1 : found->second};
      }
      if (last.periodic < 0) continue;
      // Every text of the unit this run is long enough for ends here first.
      Periodic& group = periodic_[static_cast<size_t>(last.periodic)];
      for (; group.next < group.texts.size() && group.texts[group.next].first <= length; group.next++) {
        int n = group.texts[group.next].second;
        if (!(ways_[static_cast<size_t>(n)] & kForgotten)) Seen(n, i + 1 - group.texts[group.next].first);
      }
    }
  }
  next_byte_ = std::max(next_byte_, used);
}

inline void LongTextMatcher::EndKey(const char* p, uint64_t* low, uint32_t* high) {
  memcpy(low, p, 8);
  uint32_t last;
  memcpy(&last, p + 7, 4);
  *high = last >> 8;
}

inline uint64_t LongTextMatcher::Ends::Hash(uint64_t key0, uint64_t key1, uint64_t key2, uint64_t low,
                                             uint32_t high) {
  return ((low ^ key0) * key1 ^ (high & 0xFFFFFF)) * key2;
}

void LongTextMatcher::Ends::Mark(uint64_t hash) {
  size_t bit = static_cast<size_t>(hash >> 16) & (filter.size() * 64 - 1);
  filter[bit / 64] |= uint64_t{1} << (bit % 64);
}

void LongTextMatcher::EndKeyOf(Ends const& ends, int number, uint64_t* low, uint32_t* high) const {
  int length;
  const char* text = texts_->Text(handle_[static_cast<size_t>(number)], &length);
  EndKey(&ends == &heads_ ? text : text + length - kShortest, low, high);
}

LongTextMatcher::Ends::Slot& LongTextMatcher::FindEnd(Ends& ends, uint64_t low, uint32_t high, uint64_t hash) {
  size_t mask = ends.slots.size() - 1;
  uint8_t tag = Ends::Tag(hash);
  size_t i = static_cast<size_t>(hash >> ends.shift);
  for (; ends.slots[i].head != Ends::kFree; i = (i + 1) & mask) {
    Ends::Slot& slot = ends.slots[i];
    if (slot.head < 0 || slot.tag != tag) continue;
    uint64_t other_low;
    uint32_t other_high;
    EndKeyOf(ends, slot.head, &other_low, &other_high);
    if (other_low == low && other_high == high) return slot;
  }
  return ends.slots[i];
}

void LongTextMatcher::ReserveEnds(Ends& ends, long keys, bool again) {
  size_t size = ends.slots.empty() ? 1024 : ends.slots.size();
  while (static_cast<long>(size) * 3 < (keys + 1) * 4) size *= 2;
  if (size == ends.slots.size() && !again) return;
  std::vector<Ends::Slot> old(size, Ends::Slot{Ends::kFree, 0, 0});
  old.swap(ends.slots);
  ends.shift = 64 - __builtin_ctzl(size);
  ends.filter.assign(size * 8 / 64, 0);
  ends.used = 0;
  ends.emptied = 0;
  for (Ends::Slot const& slot : old) {
    // Chains whose texts have all left are left out.
    if (slot.head < 0) continue;
    uint64_t low;
    uint32_t high;
    EndKeyOf(ends, slot.head, &low, &high);
    uint64_t hash = Ends::Hash(ends.key0, ends.key1, ends.key2, low, high);
    FindEnd(ends, low, high, hash) = slot;
    ends.Mark(hash);
    ends.used++;
  }
}

bool LongTextMatcher::AddEnd(Ends& ends, int number) {
  if (ends.next.empty()) ends.next.assign(handle_.size(), -1);
  if (ends.slots.empty() || (ends.used + 1) * 4 > static_cast<long>(ends.slots.size()) * 3)
    ReserveEnds(ends, static_cast<long>(ends.slots.size()));
  uint64_t low;
  uint32_t high;
  EndKeyOf(ends, number, &low, &high);
  uint64_t hash = Ends::Hash(ends.key0, ends.key1, ends.key2, low, high);
  Ends::Slot& slot = FindEnd(ends, low, high, hash);
  if (slot.head == Ends::kFree) {
    slot = {-1, Ends::Tag(hash), 0};
    ends.used++;
    ends.Mark(hash);
  }
  if (slot.count >= kMostAtEnd) return false;
  ends.next[static_cast<size_t>(number)] = slot.head;
  slot.head = number;
  slot.count++;
  ways_[static_cast<size_t>(number)] |= &ends == &heads_ ? kInHeads : kInTails;
  return true;
}

void LongTextMatcher::RemoveEnd(Ends& ends, int number) {
  uint8_t in = &ends == &heads_ ? kInHeads : kInTails;
  if (!(ways_[static_cast<size_t>(number)] & in)) return;
  uint64_t low;
  uint32_t high;
  EndKeyOf(ends, number, &low, &high);
  Ends::Slot& slot = FindEnd(ends, low, high, Ends::Hash(ends.key0, ends.key1, ends.key2, low, high));
  for (int* link = &slot.head; *link >= 0; link = &ends.next[static_cast<size_t>(*link)]) {
    if (*link != number) continue;
    *link = ends.next[static_cast<size_t>(number)];
    if (--slot.count == 0) ends.emptied++;
    break;
  }
  ways_[static_cast<size_t>(number)] &= static_cast<uint8_t>(~in);
}

void LongTextMatcher::WatchEnds(int number, const char* data, long from, long used) {
  size_t n = static_cast<size_t>(number);
  if (end_hits_.empty()) end_hits_.assign(2 * handle_.size(), 0);
  int length;
  const char* text = texts_->Text(handle_[n], &length);
  if (AddEnd(heads_, number)) {
    ways_[n] |= kHead;
    if (first_[n] < 0) watched_[__builtin_ctz(kHead)]++;
  }
  if (AddEnd(tails_, number)) {
    ways_[n] |= kTail;
    if (first_[n] < 0) watched_[__builtin_ctz(kTail)]++;
  }
  // The starts before those the first ends will be looked up at.
  for (long start = from; start < next_end_ - kShortest && start < used; start++)
    if (data[start] == text[0]) Compare(data, used, number, start);
}

void LongTextMatcher::LookAtEnds(const char* data, long used) {
  if (watched_[__builtin_ctz(kHead)] == 0 && watched_[__builtin_ctz(kTail)] == 0) {
    next_end_ = std::max(next_end_, used + 1);
    return;
  }
  // Neither table's filter changes here, and the ends no text has are
  // passed over by a loop of their own.
  // Bytes whose texts have all left would still pass the filter: once they
  // are many, the filter is made again without them.
  for (Ends* ends : {&heads_, &tails_})
    if (ends->emptied > 16 && ends->emptied * 2 > ends->used) ReserveEnds(*ends, ends->used, true);
  EndFilters filters{tails_.filter.data(), heads_.filter.data(), tails_.filter.size() * 64 - 1,
                     heads_.filter.size() * 64 - 1, tails_.key0, tails_.key1, tails_.key2};
  for (long end = NextEnd(data, next_end_, used, filters); end <= used; end = NextEnd(data, end + 1, used, filters)) {
    next_end_ = end;
    uint64_t low;
    uint32_t high;
    EndKey(data + end - kShortest, &low, &high);
    uint64_t hash = Ends::Hash(filters.key0, filters.key1, filters.key2, low, high);
    size_t bit = static_cast<size_t>(hash >> 16);
    if (filters.tail[(bit & filters.tail_mask) / 64] >> (bit & 63) & 1)
      LookAtEnd(data, used, tails_, kTail, FindEnd(tails_, low, high, hash));
    if (filters.head[(bit & filters.head_mask) / 64] >> (bit & 63) & 1)
      LookAtEnd(data, used, heads_, kHead, FindEnd(heads_, low, high, hash));
  }
  next_end_ = used + 1;
}

long LongTextMatcher::NextEnd(const char* data, long end, long used, EndFilters filters) {
  for (; end <= used; end++) {
    uint64_t low;
    uint32_t high;
    EndKey(data + end - kShortest, &low, &high);
    size_t bit = static_cast<size_t>(Ends::Hash(filters.key0, filters.key1, filters.key2, low, high) >> 16);
    if ((filters.tail[(bit & filters.tail_mask) / 64] | filters.head[(bit & filters.head_mask) / 64]) >> (bit & 63) & 1)
      return end;
  }
  return used + 1;
}

void LongTextMatcher::LookAtEnd(const char* data, long used, Ends& ends, Way way, Ends::Slot& slot) {
  long end = next_end_;
  // Each text of the chain, left out of it once seen, forgotten or compared
  // too often.
  for (int* link = &slot.head; *link >= 0;) {
    int number = *link;
    size_t n = static_cast<size_t>(number);
    bool leaves = first_[n] >= 0 || !(ways_[n] & way);
    if (!leaves) {
      int length;
      const char* text = texts_->Text(handle_[n], &length);
      uint8_t& hits = end_hits_[2 * n + (way == kTail)];
      long start = way == kTail ? end - length : end - kShortest;
      if (++hits > MostEndHits(length)) {
        Drop(number, way);
        leaves = true;
      } else if (start >= 0) {
        if (way == kTail) {
          if (memcmp(data + start, text, static_cast<size_t>(length)) == 0) Seen(number, start);
        } else {
          Compare(data, used, number, start);
        }
        leaves = first_[n] >= 0;
      }
    }
    if (leaves) {
      *link = ends.next[n];
      if (--slot.count == 0) ends.emptied++;
      ways_[n] &= static_cast<uint8_t>(&ends == &heads_ ? ~kInHeads : ~kInTails);
    } else {
      link = &ends.next[n];
    }
  }
}

long LongTextMatcher::First(int number) const {
  size_t n = static_cast<size_t>(number);
  if (first_[n] >= 0) return first_[n];
  return (ways_[n] & kAllWays) == 0 ? -2 : -1;
}

void LongTextMatcher::Forget(int number) {
  RemoveEnd(heads_, number);
  RemoveEnd(tails_, number);
  Drop(number, kAllWays);
  ways_[static_cast<size_t>(number)] = kForgotten;
}

SuffixSegments::SuffixSegments(long least_piece, int step, long most_memory)
    : least_piece_(least_piece < step ? step : least_piece),
      step_(step < 1 ? 1 : step > 8 ? 8 : step),
      most_memory_(most_memory) {}

bool SuffixSegments::Build(const char* text, Segment& segment, long others) const {
  long length = segment.end - segment.start;
  long count = length / step_;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text + segment.start);
  std::vector<int>().swap(segment.sa);
  // What sorting takes beside the other pieces: the array; the names of the
  // symbols; and the sort's own, a bit a symbol, two words a name, and as
  // much again for the half as long text it sorts next.
  auto fits = [&](long names, long name_bytes) {
    return others + (count + 1) * (4 + name_bytes) + count / 4 + 8 * (names + 1) + 4 * count <= most_memory_;
  };
  if (!fits(0, 0)) return false;
  segment.sa.resize(static_cast<size_t>(count) + 1);
  if (step_ == 1) {
    if (!fits(256, 0)) return false;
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
    if (!fits(names, names < 0xFFFF ? 2 : 4)) {
      std::vector<int>().swap(segment.sa);
      return false;
    }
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
  return true;
}

long SuffixSegments::Memory(Segment const& segment) {
  long ints = static_cast<long>(segment.sa.size());
  for (std::vector<int> const& level : segment.minima) ints += static_cast<long>(level.size());
  return ints * static_cast<long>(sizeof(int));
}

bool SuffixSegments::Index(const char* text, long used) {
  // The newest bytes are searched as they are until there are enough of them.
  long end = used - used % step_;
  if (end - indexed_ < least_piece_) return true;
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
    long others = 0;
    for (auto const& other : segments_) others += Memory(*other);
    if (!Build(text, *s, others)) {
      segments_.clear();
      return false;
    }
  }
  return true;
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
  if (!Index(text, used)) return -3;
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
