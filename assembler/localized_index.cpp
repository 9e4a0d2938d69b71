/*
 * Keeps entries in arrays in the order they were added and threads them by number into one chain
 * per hash bucket, sorted by key length and then by text ignoring case. Adding just appends; a
 * lookup or a write first links what was added since, by one sort when nothing is linked yet, else
 * entry by entry. When such an insertion has to walk far, ordered maps are built beside the chains
 * and serve later lookups and insertions. Loading checks a whole section before replacing the
 * index, and takes its chains as they are.
 */
#include "assembler/localized_index.h"

#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "program/section_io.h"
#include "core/strings/hashing.h"
#include "program/dictionary.h"
#include "program/tagged_file.h"

namespace {

constexpr int kStep = 128;
// Entry slots made at first, however many the index is given room for.
constexpr int kFirstSlots = 8;
// Chains longer than this get an index: thousands of keys in one language
// would otherwise be added in quadratic time.
constexpr int kLongChain = 32;

}  // namespace

// One map per bucket, keyed by entry number but ordered by key text. It holds numbers and no
// pointers to entries, so it stays valid when the arrays grow.
struct LocalizedIndex::ChainIndex {
  // A text to search for that has no entry of its own; the transparent comparator lets the maps
  // take it directly.
  struct Key {
    const char* text;
    int length;
  };
  // Entries ordered by their key texts, as the chains order them.
  struct Order {
    // The entries are reached through the index at each comparison, so a map must not be used with
    // another index than the one it was built for.
    LocalizedIndex* index;
    using is_transparent = void;
    bool operator()(int a, int b) const {
      int length = 0;
      const char* text = index->pool_->Entry(index->entries_[a].key, &length);
      return index->Compare(text ? text : "", text ? length : 0, b) < 0;
    }
    // Compare sets a text against an entry, so for entry before text the sign is turned round.
    bool operator()(int a, Key const& k) const { return index->Compare(k.text, k.length, a) > 0; }
    bool operator()(Key const& k, int a) const { return index->Compare(k.text, k.length, a) < 0; }
  };
  using Keys = std::map<int, int, Order>;  // first entry of a key -> its last
  std::vector<Keys> buckets;
};

void LocalizedIndex::BuildIndex() {
  index_ = new ChainIndex;
  index_->buckets.assign(static_cast<size_t>(buckets_), ChainIndex::Keys(ChainIndex::Order{this}));
  for (auto const& [b, head] : heads_) {
    ChainIndex::Keys& keys = index_->buckets[static_cast<size_t>(b)];
    for (int e = head; e >= 0; e = links_[e]) {
      if (!keys.empty()) {
        auto last = std::prev(keys.end());
        // In a sorted chain, an entry that the last key does not precede has an equal key, so it
        // just becomes that key's last entry. A chain 3, 7, 2 with the keys a, A, b gives 3 -> 7
        // and 2 -> 2.
        if (!keys.key_comp()(last->first, e)) {
          last->second = e;
          continue;
        }
      }
      keys.emplace_hint(keys.end(), e, e);
    }
  }
}

// The capacity is a hint cut to 8 slots: 128 gives 8, 3 gives 3, a negative number gives 0.
// Add_Entry makes more when needed.
LocalizedIndex::LocalizedIndex(Dictionary* pool, int language, int bits, int capacity)
    : language_(language),
      bits_(bits),
      buckets_(HeldBuckets(bits)),
      capacity_(capacity < 0 ? 0 : capacity < kFirstSlots ? capacity : kFirstSlots),
      pool_(pool),
      error_("", 0) {
  links_ = new int[capacity_ > 0 ? capacity_ : 1];
  entries_ = new LocalizedIndexEntry[capacity_ > 0 ? capacity_ : 1]();
  for (int i = 0; i < capacity_; ++i) links_[i] = -1;
}

// Entries name their keys by pool index, so the new pool must hold the same texts under the same
// indices, or buckets and chain order no longer fit. The maps are not copied, as their comparators
// point to the other index; a long insertion walk builds them again.
LocalizedIndex::LocalizedIndex(Dictionary* pool, LocalizedIndex& other)
    : language_(other.language_),
      heads_(other.heads_),
      bits_(other.bits_),
      buckets_(other.buckets_),
      in_use_(other.in_use_),
      links_(new int[other.capacity_ > 0 ? other.capacity_ : 1]),
      entries_(new LocalizedIndexEntry[other.capacity_ > 0 ? other.capacity_ : 1]()),
      count_(other.count_),
      linked_(other.linked_),
      capacity_(other.capacity_),
      pool_(pool),
      error_("", 0) {
  sorted_ = other.sorted_;
  if (capacity_ > 0) {
    memcpy(links_, other.links_, sizeof(int) * capacity_);
    memcpy(entries_, other.entries_, sizeof(LocalizedIndexEntry) * capacity_);
  }
}

LocalizedIndex::~LocalizedIndex() { Release(); }

// Leaves links_ and entries_ dangling, so the caller must set both at once, as Read does, or be
// the destructor.
void LocalizedIndex::Release() {
  delete index_;
  index_ = nullptr;
  heads_.clear();
  delete[] links_;
  delete[] entries_;
}

int LocalizedIndex::Entries() { return count_; }

String const& LocalizedIndex::error() { return error_; }

int LocalizedIndex::Error(String const& text) {
  if (text.buffer != nullptr) error_ = text;
  return 0;
}

// Keys that differ only in case must hash alike, or a lookup would search the wrong chain. The
// mask needs a power of two as the number of buckets.
unsigned int LocalizedIndex::Bucket(const char* text, int length) const {
  return hashi(text, static_cast<unsigned int>(length), 0) & static_cast<unsigned int>(buckets_ - 1);
}

int LocalizedIndex::Compare(const char* text, int length, int entry) {
  int other = 0;
  const char* key = pool_->Entry(entries_[entry].key, &other);
  if (key == nullptr) return 1;  // a key the pool lacks never matches
  // Length decides before text, so "b" comes before "aa", and texts reach memcmpi only at equal
  // length.
  if (length != other) return length < other ? -1 : 1;
  return memcmpi(text, key, length);
}

int LocalizedIndex::Add_Entry(int key, int text) {
  if (count_ == capacity_) {
    // Small arrays grow by 128 and larger ones double: 8, 136, 272.
    int capacity = capacity_ + (capacity_ < kStep ? kStep : capacity_);
    int* links = new int[capacity];
    LocalizedIndexEntry* entries = new LocalizedIndexEntry[capacity]();
    if (count_ > 0) {
      memcpy(links, links_, sizeof(int) * count_);
      memcpy(entries, entries_, sizeof(LocalizedIndexEntry) * count_);
    }
    for (int i = count_; i < capacity; ++i) links[i] = -1;
    delete[] links_;
    delete[] entries_;
    links_ = links;
    entries_ = entries;
    capacity_ = capacity;
  }
  int length = 0;
  // Linking later hashes the key's text without a null test, so a key without text has to be
  // refused here. The count is unchanged then.
  if (pool_->Entry(key, &length) == nullptr) return -1;
  int number = count_;
  entries_[number] = {key, text};
  links_[number] = -1;
  ++count_;
  return number;
}

// Runs before each lookup and each write. Entries added after a lookup are therefore inserted
// singly, while an index filled first and read later gets by with one sort.
void LocalizedIndex::Link() {
  if (linked_ == count_) return;
  if (linked_ == 0) {
    LinkAll();
  } else {
    for (int number = linked_; number < count_; ++number) Insert(number);
  }
  linked_ = count_;
}

void LocalizedIndex::LinkAll() {
  // The entries by bucket, in the order they were added, then each bucket
  // in key order: equal keys keep that order, as linking one by one would.
  std::vector<int> starts(static_cast<size_t>(buckets_) + 1, 0);
  std::vector<int> bucket_of(static_cast<size_t>(count_));
  for (int e = 0; e < count_; ++e) {
    int length = 0;
    const char* name = pool_->Entry(entries_[e].key, &length);
    bucket_of[static_cast<size_t>(e)] = static_cast<int>(Bucket(name, length));
    starts[static_cast<size_t>(bucket_of[static_cast<size_t>(e)]) + 1]++;
  }
  // Counts were stored one place up, so the running sum turns them into starts. Counts of 2, 0 and
  // 3 give 0, 2, 2, 5, and the third bucket owns the places 2 to 4.
  for (size_t b = 0; b < static_cast<size_t>(buckets_); ++b) starts[b + 1] += starts[b];
  std::vector<int> order(static_cast<size_t>(count_));
  {
    // A copy is advanced while the entries are placed, because the starts are needed again as
    // bounds for sorting.
    std::vector<int> next(starts.begin(), starts.end() - 1);
    for (int e = 0; e < count_; ++e) order[static_cast<size_t>(next[static_cast<size_t>(bucket_of[static_cast<size_t>(e)])]++)] = e;
  }
  std::vector<int>().swap(bucket_of);
  auto before = [this](int a, int b) {
    int length = 0;
    const char* text = pool_->Entry(entries_[a].key, &length);
    return Compare(text, length, b) < 0;
  };
  for (size_t b = 0; b < static_cast<size_t>(buckets_); ++b) {
    auto first = order.begin() + starts[b], last = order.begin() + starts[b + 1];
    if (first == last) continue;
    // Stability keeps equal keys in the order they were added, so a lookup finds the earliest.
    std::stable_sort(first, last, before);
    for (auto e = first; e != last; ++e) links_[*e] = e + 1 != last ? *(e + 1) : -1;
    heads_[static_cast<int>(b)] = *first;
    ++in_use_;
  }
}

void LocalizedIndex::Insert(int number) {
  int length = 0;
  const char* name = pool_->Entry(entries_[number].key, &length);
  unsigned int bucket = Bucket(name, length);
  // The pointer leads to the number to be changed, either the bucket's head or a predecessor's
  // link, so inserting at the front and further on are the same two assignments. Map nodes do not
  // move, so it stays valid.
  int* link = &heads_.try_emplace(static_cast<int>(bucket), -1).first->second;
  if (*link == -1) ++in_use_;
  if (index_) {
    // After the last entry of an equal or smaller key, else first.
    ChainIndex::Keys& keys = index_->buckets[bucket];
    // This is the first greater key; the one before it is equal or the nearest smaller, and the
    // new entry goes behind that key's last entry. With a as 3 -> 7 and b as 2 -> 2, a new entry 9
    // with the key A is linked between 7 and 2, and a becomes 3 -> 9.
    auto after = keys.upper_bound(ChainIndex::Key{name, length});
    if (after != keys.begin()) {
      auto before = std::prev(after);
      link = &links_[before->second];
      if (Compare(name, length, before->first) == 0)
        before->second = number;
      else
        keys.emplace_hint(after, number, number);
    } else {
      keys.emplace_hint(after, number, number);
    }
    links_[number] = *link;
    *link = number;
    return;
  }
  int steps = 0;
  // Passing equal keys puts the new entry behind them. The limit on steps ends the walk in a chain
  // from a file that loops back on itself.
  while (*link >= 0 && *link < number && steps++ <= number && Compare(name, length, *link) >= 0)
    link = &links_[*link];
  links_[number] = *link >= 0 && *link < number ? *link : -1;
  *link = number;
  // Must come after the entry is linked, since the maps are built from the chains and have to
  // include it. Later insertions then skip the walk.
  if (steps > kLongChain && sorted_) BuildIndex();
}

// Links pending entries first, so even a lookup changes the index. The pointer returned leads into
// the entry array and is lost when that is regrown or replaced.
LocalizedIndexEntry const* LocalizedIndex::Get_Entry(int key) {
  Link();
  int length = 0;
  const char* name = pool_->Entry(key, &length);
  if (name == nullptr) return nullptr;
  if (index_) {
    ChainIndex::Keys& keys = index_->buckets[Bucket(name, length)];
    auto found = keys.find(ChainIndex::Key{name, length});
    return found == keys.end() ? nullptr : &entries_[found->first];
  }
  // A find, not operator[], so that a miss does not leave a head for an unused bucket.
  auto head = heads_.find(static_cast<int>(Bucket(name, length)));
  int steps = 0;
  for (int e = head == heads_.end() ? -1 : head->second; e >= 0 && e < count_ && steps++ <= count_; e = links_[e]) {
    int c = Compare(name, length, e);
    if (c == 0) return &entries_[e];
    // In key order, once the text sorts before an entry it cannot match a later one.
    if (c < 0) return nullptr;
  }
  return nullptr;
}

bool LocalizedIndex::Write(TaggedFile* file, int tag) {
  Link();
  // The header takes 11 bytes, each head 6 and each entry 12, so 2 heads and 3 entries make 59
  // bytes. The link is written between key and value, unlike the order in LocalizedIndexEntry.
  SectionBytes out;
  out.U16(static_cast<unsigned int>(in_use_));
  out.U8(static_cast<unsigned int>(bits_));
  out.I32(count_);
  out.I32(0);  // reserved
  for (auto const& [b, first] : heads_) {
    if (first == -1) continue;
    out.U16(static_cast<unsigned int>(b));
    out.I32(first);
  }
  for (int e = 0; e < count_; ++e) {
    out.I32(entries_[e].key);
    out.I32(links_[e]);
    out.I32(entries_[e].value);
  }
  return SectionWrite(file, tag, out.bytes(), error_);
}

bool LocalizedIndex::Read(TaggedFile* file, int tag) {
  int size = 0;
  if (!file->Section_Read_Start(tag, &size)) {
    // The second attempt is for older files and is pointless if tag 0 was the one just tried.
    if (tag == 0 || file->version() >= 0x10008 || !file->Section_Read_Start(0, &size)) {
      error_ = file->error();
      return false;
    }
  }
  auto fail = [&](const char* text) {
    error_.assign(text, -1);
    return false;
  };
  char head[11];
  if (!SectionReadFully(file, head, 11, error_)) return false;
  unsigned int bucket_entries = SectionU16(head);
  unsigned int bits = static_cast<unsigned char>(head[2]);
  unsigned int count = static_cast<unsigned int>(SectionI32(head + 3));
  if (bits > 32) return fail("localized_index_header.bucket_bits out of range");
  // The remainder keeps the shift defined: 32 bits give 1 bucket. The next check refuses 29 to 31,
  // as 1 << 29 is already above 0x1FFFFFFF.
  unsigned int buckets = 1u << (bits % 32);
  if (buckets > 0x1FFFFFFF) return fail("read_bucket_size out of range");
  if (count > 0xFFFFFFF) return fail("localized_index_header.index_count out of range");
  if (bucket_entries & 0x8000) return fail("localized_index_header.bucket_entries out of range");
  if (count > 0xAAAAAAA) return fail("localized_index_header.index_count out of range");
  // Compared in 64 bits before the arrays are made, so a false count cannot cause a large
  // allocation.
  if (11 + 6LL * bucket_entries + 12LL * count > size) return fail("Unexpected end of file");

  std::vector<char> bytes;
  if (!SectionReadFully(file, bytes, 6LL * bucket_entries + 12LL * count, error_)) return false;
  const char* records = bytes.data();
  int slots = HeldBuckets(static_cast<int>(bits));
  std::map<int, int> heads;
  int* links = new int[count > 0 ? count : 1];
  LocalizedIndexEntry* entries = new LocalizedIndexEntry[count > 0 ? count : 1]();
  const char* failure = nullptr;
  // Records apply in order: a later one for the same bucket replaces the head, and a first of -1
  // removes it.
  for (unsigned int i = 0; i < bucket_entries && !failure; ++i) {
    unsigned int index = SectionU16(records + 6 * i);
    int first = SectionI32(records + 6 * i + 2);
    if ((index & 0x8000) || index >= buckets)
      failure = "localized_index_bucket.index out of range";
    else if (first < -1 || first >= static_cast<int>(count))
      failure = "localized_index_bucket.first out of range";
    else if (first == -1)
      heads.erase(static_cast<int>(index));
    else
      heads[static_cast<int>(index)] = first;
  }
  const char* r = records + 6 * bucket_entries;
  // Links are checked for range but not for loops, which is why the chain walks count their steps.
  for (unsigned int e = 0; e < count && !failure; ++e, r += 12) {
    entries[e] = {SectionI32(r), SectionI32(r + 8)};
    links[e] = SectionI32(r + 4);
    if (links[e] < -1 || links[e] >= static_cast<int>(count)) failure = "localized_index_entry.next out of range";
  }
  if (failure) {
    delete[] links;
    delete[] entries;
    return fail(failure);
  }
  file->Section_Read_End();
  // Every check has passed, so the old arrays can go. Before this point a failure frees just the
  // new ones.
  Release();
  // This also keeps Insert from building the maps, which rely on equal keys standing side by side.
  sorted_ = false;  // links from a file are taken as they stand
  heads_.swap(heads);
  bits_ = static_cast<int>(bits);
  buckets_ = slots;
  in_use_ = static_cast<int>(bucket_entries);
  links_ = links;
  entries_ = entries;
  count_ = capacity_ = static_cast<int>(count);
  // Loaded entries count as linked, so Link leaves their chains alone and inserts just those added
  // later.
  linked_ = count_;
  return true;
}
