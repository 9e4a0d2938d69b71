/*
 * Looks up and adds variable names through hash chains whose links are entry numbers rather than
 * pointers. A search goes from hash to the bucket's head and along the chain in Walk; an addition
 * goes through Insert, which makes room, files the text in the pool and splices the new number in
 * at its sorted place. Both rely on the order CompareName defines, and both build the same index
 * when a chain proves long. Assigning and resolving methods rest on these two, while Write and
 * Read carry names and links, but no variable values, through a file section. Scope works on text
 * alone.
 */
#include "program/variable_hash.h"

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "core/strings/hashing.h"
#include "program/aggregate_element_tree.h"
#include "program/dictionary.h"
#include "program/section_io.h"
#include "program/tagged_file.h"
#include "program/variable.h"

namespace {

const int kGrowth = 512;
// Chains longer than this get an index: a table of many names in few buckets
// would otherwise fill in quadratic time.
const int kLongChain = 32;
const char kBadIndex[] = "Array index must be positive integer";

// Gives n links that all read -1, the end-of-chain mark. It also serves as a bucket-head array,
// where -1 means an empty bucket. An n of 0 still yields a real array.
int* NewLinks(int n) {
  int* links = new int[n > 0 ? n : 1];
  for (int i = 0; i < n; i++) links[i] = -1;
  return links;
}

}  // namespace

struct VariableHash::ChainIndex {
  struct Name {
    const char* text;
    int length;
  };
  // Entries ordered by their names, as the chains order them.
  struct Order {
    // The order reads names through this one table, so an index cannot be shared with or copied to
    // another table; CopyFrom leaves it out and the copy builds its own when needed.
    VariableHash* table;
    using is_transparent = void;
    // CompareName tells how entry a stands to the given text, so a negative result means a sorts
    // before b. The pool is used here without a null check, which is why BuildIndex is called only
    // when pool_ is set.
    bool operator()(int a, int b) const {
      int length = 0;
      const char* text = table->pool_->Entry(table->entries_[b].name, &length);
      return table->CompareName(text ? text : "", text ? length : 0, a) < 0;
    }
    // This overload and the next let the map be searched by a plain text, so a lookup needs no
    // entry for the name it seeks.
    bool operator()(int a, Name const& n) const { return table->CompareName(n.text, n.length, a) < 0; }
    bool operator()(Name const& n, int a) const { return table->CompareName(n.text, n.length, a) > 0; }
  };
  using Names = std::map<int, int, Order>;  // first entry of a name -> its last
  std::vector<Names> buckets;
};

// A positive count makes that many zeroed entries at once. They belong to no chain, so Index
// reaches them by number but Walk does not find them.
VariableHash::VariableHash(Dictionary* pool, int bits, int capacity, int count)
    : bits_(bits), buckets_(HeldBuckets(bits)), pool_(pool) {
  capacity_ = capacity > count ? capacity : count;
  if (capacity_ < 0) capacity_ = 0;
  count_ = count > 0 ? count : 0;
  // Slots are allocated as entries come, not for the whole capacity.
  slots_ = count_;
  links_ = NewLinks(slots_);
  entries_ = new _VH_Entry[slots_ > 0 ? slots_ : 1]();
}

// The version -1 replaces the versions that CopyFrom carried over.
VariableHash::VariableHash(VariableHash& other) : pool_(other.pool_) {
  CopyFrom(other);
  for (int i = 0; i < count_; i++) entries_[i].version = -1;
}

// The copied entries keep their pool indices, buckets and chain order, so pool must hold the same
// texts at the same indices as the pool of other.
VariableHash::VariableHash(OxelApplication* application, Dictionary* pool, VariableHash& other,
                           bool clone)
    : pool_(pool) {
  CopyFrom(other);
  if (clone) {
    for (int i = 0; i < count_; i++) {
      Variable* v = other.entries_[i].variable;
      entries_[i].variable = v ? v->Clone(application) : nullptr;
    }
  }
}

// Fills a table under construction: it frees nothing that was there before, so it must not be run
// on a table that already holds arrays. Variables are left null for the caller to fill, because
// copying the pointers would leave two tables owning one count.
void VariableHash::CopyFrom(VariableHash& other) {
  sorted_ = other.sorted_;
  bits_ = other.bits_;
  buckets_ = other.buckets_;
  in_use_ = other.in_use_;
  few_heads_ = other.few_heads_;
  if (other.heads_) {
    heads_ = new int[buckets_];
    memcpy(heads_, other.heads_, sizeof(int) * static_cast<size_t>(buckets_));
  }
  capacity_ = other.capacity_;
  count_ = other.count_;
  // Only the used entries get slots, so the copy's next Insert allocates even when capacity_ is
  // far larger.
  slots_ = count_;
  links_ = NewLinks(slots_);
  entries_ = new _VH_Entry[slots_ > 0 ? slots_ : 1]();
  for (int i = 0; i < count_; i++) {
    links_[i] = other.links_[i];
    entries_[i] = {other.entries_[i].name, other.entries_[i].version, nullptr};
  }
}

VariableHash::~VariableHash() {
  delete index_;
  // Must come before the entries are deleted, since they hold the only pointers through which the
  // counts can be released.
  Dump();
  delete[] heads_;
  delete[] links_;
  delete[] entries_;
}

String const& VariableHash::error() { return error_; }

int VariableHash::Error(String const& text) {
  error_ = text;
  return 0;
}

int VariableHash::Version() { return 0; }
int VariableHash::Size() { return capacity_; }
int VariableHash::Entries() { return count_; }
int VariableHash::Push() { return 0; }
int VariableHash::Pop() { return 0; }
VariableHash* VariableHash::RealIdentity() { return this; }

// The mask works because buckets_ is a power of two: with 16 buckets the low four bits of hashi
// choose the bucket. Any change to buckets_ makes the existing chains unreachable by name unless
// they are rebuilt.
unsigned int VariableHash::hash(const char* text, int length) {
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  return hashi(text, static_cast<unsigned int>(length), 0) & static_cast<unsigned int>(buckets_ - 1);
}

// Setting each pointer to null lets this run again without releasing a count twice, as happens
// when Read empties a table that is later destroyed.
void VariableHash::Dump() {
  for (int i = 0; i < count_; i++) {
    if (entries_[i].variable) entries_[i].variable->DecRefCount();
    entries_[i].variable = nullptr;
  }
}

// The half is rounded down to a multiple of kGrowth: a capacity of 100 becomes 612, 3000 becomes
// 4024 and 4096 becomes 6144. Only the counted capacity changes here; Reserve does the allocating.
void VariableHash::Grow() {
  // Steps of kGrowth, but at least half again, so that filling a large table
  // stays linear.
  int step = capacity_ / 2 / kGrowth * kGrowth;
  capacity_ += step > kGrowth ? step : kGrowth;
}

// Slots double from 4 but stop at capacity_: with a capacity of 6 they go from 4 to 6, not 8.
// Entry numbers survive the move, but a _VH_Entry pointer obtained earlier from Seek or Entry does
// not.
void VariableHash::Reserve() {
  int slots = slots_ < 4 ? 4 : slots_ * 2;
  if (slots > capacity_) slots = capacity_ > count_ ? capacity_ : count_ + 1;
  int* links = NewLinks(slots);
  _VH_Entry* entries = new _VH_Entry[slots]();
  if (count_) {
    memcpy(links, links_, sizeof(int) * static_cast<size_t>(count_));
    // The bytes move with their variable pointers, so the counts change hands without being
    // touched; the old array is then deleted without releasing anything.
    memcpy(entries, entries_, sizeof(_VH_Entry) * static_cast<size_t>(count_));
  }
  delete[] links_;
  delete[] entries_;
  links_ = links;
  entries_ = entries;
  slots_ = slots;
}

int VariableHash::Head(unsigned int bucket) const {
  if (heads_) return heads_[bucket];
  // INT_MIN sorts before any stored head, so the search lands on the pair of this bucket whatever
  // its entry number, even -1.
  auto at = std::lower_bound(few_heads_.begin(), few_heads_.end(), std::make_pair(static_cast<int>(bucket), INT_MIN));
  return at != few_heads_.end() && at->first == static_cast<int>(bucket) ? at->second : -1;
}

int* VariableHash::HeadSlot(unsigned int bucket) {
  if (heads_) return &heads_[bucket];
  int b = static_cast<int>(bucket);
  auto at = std::lower_bound(few_heads_.begin(), few_heads_.end(), std::make_pair(b, INT_MIN));
  if (at != few_heads_.end() && at->first == b) return &at->second;
  // A full array once the list would take more than an eighth of its bytes.
  if (static_cast<int>(few_heads_.size()) + 1 > (buckets_ / 16 > 4 ? buckets_ / 16 : 4)) {
    heads_ = NewLinks(buckets_);
    for (auto const& head : few_heads_) heads_[head.first] = head.second;
    // Swapping with an empty vector gives the memory back, which clear alone need not do.
    std::vector<std::pair<int, int>>().swap(few_heads_);
    return &heads_[bucket];
  }
  return &few_heads_.insert(at, {b, -1})->second;
}

// buckets_ must already have its new value, because HeadSlot may allocate an array of that size on
// the way. Ascending input makes each insertion an append.
void VariableHash::SetHeads(std::vector<std::pair<int, int>> const& heads) {
  delete[] heads_;
  heads_ = nullptr;
  few_heads_.clear();
  for (auto const& head : heads) *HeadSlot(static_cast<unsigned int>(head.first)) = head.second;
}

// Covers every bucket, not just the long one. Equal names stand side by side in a sorted chain, so
// comparing each entry with the last name in the map is enough: if entries 3 and 7 are both "id"
// and 2 is "key", the result is 3 to 7 and 2 to 2.
void VariableHash::BuildIndex() {
  index_ = new ChainIndex;
  index_->buckets.assign(static_cast<size_t>(buckets_), ChainIndex::Names(ChainIndex::Order{this}));
  for (int b = 0; b < buckets_; b++) {
    ChainIndex::Names& names = index_->buckets[static_cast<size_t>(b)];
    for (int e = Head(static_cast<unsigned int>(b)); e >= 0; e = links_[e]) {
      if (!names.empty()) {
        auto last = std::prev(names.end());
        // Not smaller than e means equal here, because a sorted chain never steps back to a
        // smaller name.
        if (!names.key_comp()(last->first, e)) {
          last->second = e;
          continue;
        }
      }
      names.emplace_hint(names.end(), e, e);
    }
  }
}

// Once sorted_ is false, nothing in this table sets it back, so neither Walk nor Insert builds an
// index again.
void VariableHash::DropIndex(bool unsorted) {
  delete index_;
  index_ = nullptr;
  if (unsorted) sorted_ = false;
}

// The sign says where entry e stands relative to the text: negative before it, positive after it.
// Length decides first, so "zz" comes before "abc", and bytes are compared only at equal length.
// An entry without a pool text counts as the empty name.
int VariableHash::CompareName(const char* text, int length, int e) {
  int name_length = 0;
  const char* name = pool_ ? pool_->Entry(entries_[e].name, &name_length) : nullptr;
  if (!name) name_length = 0;
  if (name_length != length) return name_length < length ? -1 : 1;
  return length ? memcmpi(name, text, static_cast<size_t>(length)) : 0;
}

// Returns the first entry of the name, so among duplicates the oldest one in the chain wins. A
// negative length means the text is measured to its NUL, and a null text is the empty name.
int VariableHash::Walk(const char* text, int length) {
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  if (!text) text = "";
  unsigned int bucket = hash(text, length);
  if (index_) {
    ChainIndex::Names& names = index_->buckets[bucket];
    auto found = names.find(ChainIndex::Name{text, length});
    return found == names.end() ? -1 : found->first;
  }
  int steps = 0;
  for (int e = Head(bucket); e >= 0; e = links_[e], steps++) {
    int c = CompareName(text, length, e);
    if (c == 0) return e;
    // In name order everything further on is greater still, so the search can stop here.
    if (c > 0) break;
  }
  // Only a failed search gets this far. After passing 33 entries it builds the index for later
  // calls; its own answer stays -1.
  if (steps > kLongChain && sorted_ && pool_) BuildIndex();
  return -1;
}

// Adds an entry without looking for an existing one: a duplicate name gets its own number and goes
// behind its equals, where Walk does not return it. Callers that want one entry per name must
// search first.
int VariableHash::Insert(int name, const char* text, int length, Variable* variable) {
  // Grow has to precede Reserve, which limits the slots to capacity_. Both precede the taking of
  // any link pointer, since reallocation would leave such a pointer dangling.
  if (count_ == capacity_) Grow();
  if (count_ == slots_) Reserve();
  int number = count_++;
  entries_[number] = {name, Version(), variable};
  links_[number] = -1;
  bool text_given = text != nullptr;
  if (text) {
    if (length < 0) length = static_cast<int>(strlen(text));
    // The name must be stored before the index is touched, because the map orders entry numbers by
    // reading their names from the pool.
    if (name == -1) entries_[number].name = pool_->Entry_Add(text, length);
  } else {
    text = pool_ ? pool_->Entry(name, &length) : nullptr;
    if (!text) return number;  // reachable by number only
  }
  // The index orders entries by their pool bytes; a text other than those
  // puts the chains beyond it.
  if (name != -1 && text_given) DropIndex(true);
  unsigned int bucket = hash(text, length);
  int* link = HeadSlot(bucket);
  // HeadSlot may just have made this slot, so -1 is the sign that the bucket is gaining its first
  // entry.
  if (*link == -1) in_use_++;
  if (index_) {
    // After the last entry of an equal or smaller name, else first.
    ChainIndex::Names& names = index_->buckets[bucket];
    // The name just before this position is equal or smaller, and the new entry belongs behind its
    // last entry. If "id" spans entries 3 to 7 and 9 is another "ID", 9 is linked after 7 and the
    // pair becomes 3 to 9.
    auto after = names.upper_bound(ChainIndex::Name{text, length});
    if (after != names.begin()) {
      auto before = std::prev(after);
      link = &links_[before->second];
      if (CompareName(text, length, before->first) == 0) {
        before->second = number;
      } else {
        names.emplace_hint(after, number, number);
      }
    } else {
      names.emplace_hint(after, number, number);
    }
    // The successor must be taken over before the link is redirected, or the rest of the chain
    // would be lost.
    links_[number] = *link;
    *link = number;
    return number;
  }
  int steps = 0;
  // Stepping over equal names as well as smaller ones keeps duplicates in insertion order.
  while (*link != -1 && CompareName(text, length, *link) <= 0) {
    link = &links_[*link];
    steps++;
  }
  links_[number] = *link;
  *link = number;
  if (steps > kLongChain && sorted_ && pool_) BuildIndex();
  return number;
}

int VariableHash::Insert(Variable* variable) {
  String const& name = variable->name();
  return Insert(-1, name.buffer ? name.buffer : "", name.length, variable);
}

int VariableHash::Insert(const char* text, int length) { return Insert(-1, text, length, nullptr); }

int VariableHash::Insert(int name) { return Insert(name, nullptr, -1, nullptr); }

// With a null text the pool entry supplies both text and length, and the length passed in is
// ignored. On a miss, entry is left as it was.
int VariableHash::Seek(int name, const char* text, int length, _VH_Entry** entry) {
  if (!text) {
    text = pool_ ? pool_->Entry(name, &length) : nullptr;
    if (!text) return -1;
  }
  int e = Walk(text, length);
  if (e >= 0 && entry) *entry = &entries_[e];
  return e;
}

// create only gives a variable to an entry that already exists; an unknown name returns false and
// adds nothing. Without create, true can come with a null variable, so callers must check both.
bool VariableHash::Find(Variable** out, const char* text, int length, int create) {
  int e = Walk(text, length);
  if (e < 0) return false;
  if (create && !entries_[e].variable) {
    int name_length = 0;
    // The new variable takes the pool's spelling, which can differ in case from the text that was
    // searched for.
    const char* name = pool_->Entry(entries_[e].name, &name_length);
    entries_[e].variable = new Variable(name ? name : "", name_length);
    entries_[e].version = Version();
  }
  if (out) *out = entries_[e].variable;
  return true;
}

Variable* VariableHash::Index(int number, int create) {
  if (number < 0 || number >= count_) return nullptr;
  _VH_Entry& entry = entries_[number];
  if (create && !entry.variable) {
    int name_length = 0;
    const char* name = pool_ ? pool_->Entry(entry.name, &name_length) : nullptr;
    entry.variable = new Variable(name ? name : "", name_length);
    entry.version = Version();
  }
  return entry.variable;
}

void VariableHash::SetVariable(const char* text, int length, const char* value, int value_length) {
  Variable* variable = nullptr;
  // Insert passes the new variable's count to the table, and the pointer remains usable for the
  // assignment because the table now holds it.
  if (!Find(&variable, text, length, 1)) {
    variable = new Variable(text, length);
    Insert(variable);
  }
  variable->SetValue(value, value_length);
}

void VariableHash::SetVariable(Variable* variable) {
  String const& name = variable->name();
  int e = Walk(name.buffer ? name.buffer : "", name.length);
  if (e < 0) {
    Insert(variable);
    return;
  }
  Variable* old = entries_[e].variable;
  entries_[e].variable = variable;
  // Releasing last keeps the case of re-setting the same variable in order: the count passed in
  // stays with the table while the earlier one is given up.
  if (old) old->DecRefCount();
}

// The entry and its variable object stay in place, so other holders of the variable see it become
// null too.
bool VariableHash::ClearVariable(const char* text, int length) {
  int e = Walk(text, length);
  if (e < 0 || !entries_[e].variable) return false;
  entries_[e].variable->SetNULL();
  return true;
}

// Resolves the base name, then one member or index per turn. For "order:items[3]" the base is
// "order", the member "items" spans positions 6 to 10, and the index 3 leads to the end. Without
// create, a missing part gives true with a null variable, so false is kept for a malformed index.
// With create, parts made before a malformed index remain.
bool VariableHash::LookupVariable_Fancy(Variable** out, const char* text, int length, int create) {
  if (length < 0) length = 0;
  int end = 0;
  while (end < length && text[end] != ':' && text[end] != '[') end++;
  Variable* variable = nullptr;
  if (!Find(&variable, text, end, create) || !variable) {
    if (!create) {
      *out = nullptr;
      return true;
    }
    variable = new Variable(text, end);
    Insert(variable);
  }
  int at = end;
  while (at < length && variable) {
    if (text[at] == ':') {
      int from = ++at;
      while (at < length && text[at] != ':' && text[at] != '[') at++;
      variable = variable->Element(AggregateIndex(text + from, at - from), create);
      continue;
    }
    // An index: whitespace and digits up to a ']', then ':', '[' or the end.
    int from = ++at;
    while (at < length && (isdigit(static_cast<unsigned char>(text[at])) ||
                           isspace(static_cast<unsigned char>(text[at]))))
      at++;
    bool bad = at >= length || text[at] != ']';
    long index = 0;
    if (!bad) {
      int p = from;
      while (p < at && isspace(static_cast<unsigned char>(text[p]))) p++;
      // Above the 32-bit range is refused rather than wrapped to a small index.
      while (p < at && isdigit(static_cast<unsigned char>(text[p])) && index <= INT_MAX)
        index = index * 10 + (text[p++] - '0');
      bad = index > INT_MAX;
      at++;
      // What follows the bracket must start another part or end the text, so "a[1]b" is refused.
      if (at < length && text[at] != ':' && text[at] != '[') bad = true;
    }
    if (bad) {
      Error(String(kBadIndex));
      *out = nullptr;
      return false;
    }
    variable = variable->Element(AggregateIndex(static_cast<int>(index)), create);
  }
  *out = variable;
  return true;
}

// Returns without assigning when the reference cannot be resolved; for a malformed index the
// reason is in error(). Appending to a null scalar is a plain assignment.
void VariableHash::SetVariable_Fancy(const char* text, int length, const char* value,
                                     int value_length, int append) {
  Variable* variable = nullptr;
  if (!LookupVariable_Fancy(&variable, text, length, 1) || !variable) return;
  Variable* target = variable;
  if (append) {
    if (variable->aggregatetype() == AGGREGATE_SCALAR) {
      if (!variable->IsNULL()) {
        // The old value is copied before Element is called on the scalar, then put back as element
        // 1, and the new value goes to element 2. The copy is only a carrier and is released at
        // once.
        Variable* copy = new Variable(*variable);
        variable->Element(AggregateIndex(1), 1)->SetValue(*copy);
        copy->DecRefCount();
        target = variable->Element(AggregateIndex(2), 1);
      }
    } else {
      // An aggregate with three elements used receives the value as element 4.
      target = variable->Element(AggregateIndex(variable->ElementsUsed() + 1), 1);
    }
  }
  target->SetValue(value, value_length);
}

// The image is a 7-byte header, 6 bytes for each bucket in use and 8 for each entry, so two
// buckets and three entries take 43 bytes. Read depends on this exact layout. Entry versions are
// not stored.
bool VariableHash::Write(TaggedFile* file) {
  SectionBytes packed;
  packed.U16(static_cast<unsigned int>(in_use_));
  packed.U8(static_cast<unsigned int>(bits_));
  packed.I32(count_);
  if (heads_) {
    for (int b = 0; b < buckets_; b++) {
      // Empty buckets are skipped so that the records written match the in_use_ count in the
      // header.
      if (heads_[b] == -1) continue;
      packed.U16(static_cast<unsigned int>(b));
      packed.I32(heads_[b]);
    }
  } else {
    for (auto const& head : few_heads_) {
      if (head.second == -1) continue;
      packed.U16(static_cast<unsigned int>(head.first));
      packed.I32(head.second);
    }
  }
  for (int i = 0; i < count_; i++) {
    packed.I32(entries_[i].name);
    packed.I32(links_[i]);
  }
  std::string const& image = packed.bytes();
  const size_t kChunk = 1 << 20;
  for (size_t at = 0; at < image.size(); at += kChunk) {
    // Section_Write takes its size as an int, so the image goes out in pieces of at most 1 << 20
    // bytes, and a short write counts as failure.
    size_t n = image.size() - at < kChunk ? image.size() - at : kChunk;
    if (file->Section_Write(image.data() + at, static_cast<int>(n)) != static_cast<int>(n)) {
      Error(file->error());
      return false;
    }
  }
  return true;
}

// Parses and checks the whole image in local vectors before changing the table, so a refused image
// leaves the present names and variables as they were.
bool VariableHash::Read(TaggedFile* file) {
  std::vector<char> raw;
  if (!TaggedFile_ReadExact(file, raw, 7)) {
    Error(file->error());
    return false;
  }
  const unsigned char* head = reinterpret_cast<const unsigned char*>(raw.data());
  unsigned int bucket_entries = SectionU16(head);
  int bits = head[2];
  // The unsigned cast turns a negative count into a huge one, which the limit below then rejects.
  unsigned int count = static_cast<unsigned int>(SectionI32(head + 3));
  if (bits > 32) {
    Error(String("variable_hash_header.bucket_bits out of range"));
    return false;
  }
  // Shifts up to 28 pass and 29 to 31 are refused; a value of 32 wraps to shift 0 and means one
  // bucket.
  if ((1u << (bits % 32)) > 0x1FFFFFFF) {
    Error(String("read_bucket_size out of range"));
    return false;
  }
  if (count > 0x7FFFFFF) {
    Error(String("variable_hash_header.variable_count out of range"));
    return false;
  }
  if (bucket_entries & 0x8000) {
    Error(String("variable_hash_header.bucket_entries out of range"));
    return false;
  }
  int buckets = 1 << (bits % 32);
  std::vector<char> bucket_raw;
  if (!TaggedFile_ReadExact(file, bucket_raw, static_cast<long>(bucket_entries) * 6)) {
    Error(file->error());
    return false;
  }
  std::vector<std::pair<int, int>> heads;  // bucket, first entry
  for (unsigned int i = 0; i < bucket_entries; i++) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bucket_raw.data()) + i * 6;
    unsigned int bucket = SectionU16(p);
    // Below both 0x8000 and the declared bucket count means inside HeldBuckets(bits), so the index
    // also fits the array first.
    if ((bucket & 0x8000) || static_cast<int>(bucket) >= buckets) {
      Error(String("variable_hash_bucket.index out of range"));
      return false;
    }
    heads.emplace_back(static_cast<int>(bucket), SectionI32(p + 2));
  }
  std::vector<char> entry_raw;
  if (!TaggedFile_ReadExact(file, entry_raw, static_cast<long>(count) * 8)) {
    Error(file->error());
    return false;
  }
  // Nothing read from the file is followed before it is known to stay inside
  // the entries: heads and links in range, each entry on at most one chain,
  // and every chained name held by the pool.
  int n = static_cast<int>(count);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(entry_raw.data());
  std::vector<int> names(static_cast<size_t>(n)), links(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    names[i] = SectionI32(e + i * 8L);
    links[i] = SectionI32(e + i * 8L + 4);
    if (links[i] < -1 || links[i] >= n) {
      Error(String("variable_hash_entry.next out of range"));
      return false;
    }
  }
  std::vector<char> chained(static_cast<size_t>(n), 0);
  std::vector<int> first(static_cast<size_t>(HeldBuckets(bits)), -1);
  int in_use = 0;
  for (auto [bucket, head_entry] : heads) {
    // A bucket already holding a head was listed twice, which is refused like a head outside the
    // entries.
    if (head_entry < 0 || head_entry >= n || first[bucket] != -1) {
      Error(String("variable_hash_bucket.first out of range"));
      return false;
    }
    first[bucket] = head_entry;
    in_use++;
    for (int x = head_entry; x != -1; x = links[x]) {
      // The marks also guarantee that the loop ends: links 2 to 5 and 5 to 2 are refused on the
      // return to 2, as are two chains that run into each other.
      if (chained[x]) {
        Error(String("variable_hash_entry.next out of range"));
        return false;
      }
      chained[x] = 1;
      if (pool_ && !pool_->Entry(names[x], nullptr)) {
        Error(String("variable_hash_entry.name out of range"));
        return false;
      }
    }
  }
  Dump();
  DropIndex(true);  // links from a file are taken as they stand
  delete[] links_;
  delete[] entries_;
  bits_ = bits;
  // Set ahead of SetHeads, which sizes its storage by it.
  buckets_ = HeldBuckets(bits);
  in_use_ = in_use;
  std::vector<std::pair<int, int>> held;
  for (int b = 0; b < buckets_; b++) {
    if (first[static_cast<size_t>(b)] != -1) held.emplace_back(b, first[static_cast<size_t>(b)]);
  }
  SetHeads(held);
  // The table comes out exactly full, so the next Insert grows it straight away.
  capacity_ = count_ = slots_ = n;
  links_ = NewLinks(n);
  entries_ = new _VH_Entry[n > 0 ? n : 1]();
  for (int i = 0; i < n; i++) {
    links_[i] = links[i];
    entries_[i] = {names[i], 0, nullptr};
  }
  return true;
}

bool VariableHash::Write(TaggedFile* file, int tag) {
  file->Section_Start(tag);
  if (!Write(file)) return false;
  file->Section_End();
  return true;
}

bool VariableHash::Read(TaggedFile* file, int tag) {
  if (!file->Section_Read_Start(tag, nullptr)) {
    Error(file->error());
    return false;
  }
  if (!Read(file)) return false;
  file->Section_Read_End();
  return true;
}

namespace {

// Only the text is lowered, so word must be lower case, and the caller must know that text has at
// least n characters.
bool SameIgnoringCase(const char* text, const char* word, int n) {
  for (int i = 0; i < n; i++)
    if (oxel_tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

}  // namespace

// Splits a reference at its prefix without copying; rest and alias point into text and are not
// NUL-terminated. "g.total" gives the global scope and "total", and "orders.d.id" the database
// scope with alias "orders" and "id". An unknown prefix, as in "orders.id", leaves the whole text
// unscoped.
int VariableHash::Scope(const char* text, int length, const char** rest, int* rest_length,
                        const char** alias, int* alias_length) {
  int scope = VARIABLE_SCOPE_NONE;
  const char* r = text;
  int r_length = length;
  const char* a = text;
  int a_length = 0;
  if (length <= 0) {
    // the whole text, unscoped
  } else if (length >= 2 && text[1] == '.') {
    switch (oxel_tolower(static_cast<unsigned char>(text[0]))) {
      case 'l': scope = VARIABLE_SCOPE_LOCAL; break;
      case 'g': scope = VARIABLE_SCOPE_GLOBAL; break;
      case 's': scope = VARIABLE_SCOPE_SYSTEM; break;
      case 'd': scope = VARIABLE_SCOPE_DATABASE; break;
      default: break;
    }
    if (scope != VARIABLE_SCOPE_NONE) {
      r = text + 2;
      r_length = length - 2;
    }
    // A database marker in second place overrides the letter before it: "l.d.x" is field x of
    // alias "l", whereas "local.d.x" in the branch below stays local with the name "d.x".
    if (length > 4 && text[3] == '.' && oxel_tolower(static_cast<unsigned char>(text[2])) == 'd') {
      scope = VARIABLE_SCOPE_DATABASE;
      a_length = 1;
      r = text + 4;
      r_length = length - 4;
    }
    if (length > 11 && text[10] == '.' && SameIgnoringCase(text + 2, "database", 8)) {
      scope = VARIABLE_SCOPE_DATABASE;
      a_length = 1;
      r = text + 11;
      r_length = length - 11;
    }
  } else {
    const char* dot = static_cast<const char*>(memchr(text, '.', static_cast<size_t>(length)));
    if (dot) {
      int p = static_cast<int>(dot - text);
      int left = length - p;  // characters from the dot on
      if (p == 5 && SameIgnoringCase(text, "local", 5)) {
        scope = VARIABLE_SCOPE_LOCAL;
      } else if (p == 6 && SameIgnoringCase(text, "global", 6)) {
        scope = VARIABLE_SCOPE_GLOBAL;
      } else if (p == 6 && SameIgnoringCase(text, "system", 6)) {
        scope = VARIABLE_SCOPE_SYSTEM;
      }
      if (scope != VARIABLE_SCOPE_NONE) {
        r = dot + 1;
        // left counts the dot itself, so the name is one shorter.
        r_length = left - 1;
      } else if (left >= 3 && oxel_tolower(static_cast<unsigned char>(dot[1])) == 'd' &&
                 dot[2] == '.') {
        scope = VARIABLE_SCOPE_DATABASE;
        a_length = p;
        r = dot + 3;
        r_length = left - 3;
      } else if (left >= 10 && SameIgnoringCase(dot + 1, "database", 8) && dot[9] == '.') {
        scope = VARIABLE_SCOPE_DATABASE;
        a_length = p;
        r = dot + 10;
        r_length = left - 10;
      } else if (p == 8 && SameIgnoringCase(text, "database", 8)) {
        // database.f names the field f, however short the name.
        scope = VARIABLE_SCOPE_DATABASE;
        r = dot + 1;
        r_length = left - 1;
      }
    }
  }
  if (rest) *rest = r;
  if (rest_length) *rest_length = r_length;
  // For other scopes alias and alias_length are not written, so callers must not read them without
  // setting them first.
  if (scope == VARIABLE_SCOPE_DATABASE) {
    if (alias) *alias = a;
    if (alias_length) *alias_length = a_length;
  }
  return scope;
}
