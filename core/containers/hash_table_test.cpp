#include "core/containers/hash_table.h"

#include "core/containers/colliding_keys.h"
#include "core/strings/string.h"

#include <gtest/gtest.h>

#include <ctype.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// An element keyed by its name, compared per the table's case flag; the
// hooks count their calls.
struct Named {
  Named(std::string n, int i = 0) : name(std::move(n)), id(i) { ++live; }
  Named(Named const& o) : name(o.name), id(o.id) { ++live; }
  ~Named() { --live; }
  std::string name;
  int id;
  static int live;
  static long hashes;
  static long compares;
};
int Named::live = 0;
long Named::hashes = 0;
long Named::compares = 0;

// An element of a table whose memory runs out on purpose.
struct Frail {
  std::string name;
};
// The number of allocations a table of Frail makes before one fails; -1: none fails.
int frail_allocations_left = -1;

}  // namespace

template <>
unsigned int HashTable<Named>::hash(Named* element) {
  Named::hashes++;
  return hash(element->name.data(), static_cast<int>(element->name.size()));
}

template <>
int HashTable<Named>::Compare(Named* element, const char* key, int length) {
  Named::compares++;
  int n = static_cast<int>(element->name.size());
  if (n != length) return n < length ? -1 : 1;
  return nocase_ ? memcmpi(element->name.data(), key, n) : memcmp(element->name.data(), key, n);
}

template <>
int HashTable<Named>::Compare(Named* a, Named* b) {
  return Compare(a, b->name.data(), static_cast<int>(b->name.size()));
}

// Keyed by a number whose bucket the hook computes without the table's text hash.
struct Numbered {
  explicit Numbered(int k) : key(k) {}
  int key;
};

template <>
unsigned int HashTable<Numbered>::hash(Numbered* element) {
  return ::hash(reinterpret_cast<const char*>(&element->key), sizeof element->key, 0);
}

template <>
int HashTable<Numbered>::Compare(Numbered* a, Numbered* b) {
  return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0);
}

template <>
int HashTable<Numbered>::Compare(Numbered*, const char*, int) {
  return -1;
}

template <>
unsigned int HashTable<Frail>::hash(Frail* element) {
  return hash(element->name.data(), static_cast<int>(element->name.size()));
}

template <>
int HashTable<Frail>::Compare(Frail* element, const char* key, int length) {
  int n = static_cast<int>(element->name.size());
  if (n != length) return n < length ? -1 : 1;
  return memcmp(element->name.data(), key, n);
}

template <>
int HashTable<Frail>::Compare(Frail* a, Frail* b) {
  return Compare(a, b->name.data(), static_cast<int>(b->name.size()));
}

// The allocation that frail_allocations_left counts down to fails as an
// exhausted allocator's does.
template <>
void HashTable<Frail>::BeforeAllocation() {
  if (frail_allocations_left >= 0 && frail_allocations_left-- == 0) throw std::bad_alloc();
}

namespace {

using Table = HashTable<Named>;

// A table whose chains can be laid out and read.
template <class T>
struct Inspected : HashTable<T> {
  using HashTable<T>::HashTable;
  explicit Inspected(HashTable<T> const& other) : HashTable<T>(other) {}
  using HashTable<T>::Settle;
  // Every chain holds its bucket's elements in key order, equal keys in slot
  // order, and nothing else; the holes are in no chain.
  ::testing::AssertionResult ChainsAreSorted() {
    this->Settle();
    int linked = 0;
    for (int b = 0; b < this->buckets_; b++) {
      for (int s = this->heads_[b]; s != -1; s = this->links_[s]) {
        linked++;
        if (!this->items_[s] || (this->hash(this->items_[s]) & (this->buckets_ - 1)) != static_cast<unsigned>(b))
          return ::testing::AssertionFailure() << "slot " << s << " in bucket " << b;
        int next = this->links_[s];
        if (next == -1) continue;
        int c = this->Compare(this->items_[s], this->items_[next]);
        if (c > 0 || (c == 0 && next < s))
          return ::testing::AssertionFailure() << "slots " << s << " and " << next << " out of order";
      }
    }
    int live = 0;
    for (int s = 0; s < this->count_; s++) live += this->items_[s] != nullptr;
    if (linked != live) return ::testing::AssertionFailure() << linked << " linked, " << live << " live";
    return ::testing::AssertionSuccess();
  }
  // The slots of a bucket's chain, in chain order, once laid out.
  std::vector<int> Chain(int bucket) {
    this->Settle();
    std::vector<int> chain;
    for (int s = this->heads_[bucket]; s != -1; s = this->links_[s]) chain.push_back(s);
    return chain;
  }
  // Every chain, bucket by bucket, each ended by -1.
  std::vector<int> Chains() {
    std::vector<int> all;
    for (int b = 0; b < this->buckets_; b++) {
      std::vector<int> chain = Chain(b);
      all.insert(all.end(), chain.begin(), chain.end());
      all.push_back(-1);
    }
    return all;
  }
};

// Reads the chains of a copy of a table.
struct ChainReader : Inspected<Named> {
  explicit ChainReader(Table const& other) : Inspected<Named>(other) {}
  // The elements stay the original's.
  ~ChainReader() override { own_ = 0; }
};

// Names of the elements in walk order, holes left out.
std::string Walk(Table& table) {
  std::string out;
  for (Named* e = table.First(); e; e = table.Next()) out += e->name + " ";
  return out;
}

TEST(HashTable, RemovalLeavesHoleAndKeepsOtherSlots) {
  Named a("a"), b("b"), c("c");
  Table table(0, 1, 12, 512);
  EXPECT_EQ(table.Insert(&a), 0);
  EXPECT_EQ(table.Insert(&b), 1);
  EXPECT_EQ(table.Insert(&c), 2);
  EXPECT_EQ(table.Remove("b", -1), &b);
  EXPECT_EQ(table.Entries(), 3);
  EXPECT_EQ(table.Index(1), nullptr);
  EXPECT_EQ(table.Index(2), &c);
  EXPECT_EQ(table.First(), &a);
  EXPECT_EQ(table.Next(), &c);
  EXPECT_EQ(table.Next(), nullptr);
  // The hole below the highest element is never reused.
  Named d("d");
  EXPECT_EQ(table.Insert(&d), 3);
  EXPECT_EQ(Walk(table), "a c d ");
}

TEST(HashTable, TrailingHolesAreGivenBack) {
  Named a("a"), b("b"), c("c"), d("d"), e("e");
  Table table(0, 1, 12, 512);
  for (Named* n : {&a, &b, &c, &d}) table.Insert(n);
  table.Remove("c", 1);
  EXPECT_EQ(table.Entries(), 4);
  table.Remove("d", 1);  // takes the hole of c with it
  EXPECT_EQ(table.Entries(), 2);
  EXPECT_EQ(table.Insert(&e), 2);
  EXPECT_EQ(Walk(table), "a b e ");
  table.Remove("a", 1);
  table.Remove("b", 1);
  table.Remove("e", 1);
  EXPECT_EQ(table.Entries(), 0);
  EXPECT_EQ(table.First(), nullptr);
}

TEST(HashTable, RemovingDuringWalkContinuesWithFollowingElement) {
  std::vector<Named> items = {{"a"}, {"b"}, {"c"}, {"d"}};
  Table table(0, 1, 12, 512);
  for (auto& n : items) table.Insert(&n);
  std::string seen;
  for (Named* e = table.First(); e; e = table.Next()) {
    seen += e->name;
    if (e->name == "b") {
      table.Remove("b", 1);
      EXPECT_EQ(table.Current(), nullptr);
    }
  }
  EXPECT_EQ(seen, "abcd");
  EXPECT_EQ(Walk(table), "a c d ");
}

// The cursor: First/Next and Last/Previous over holes, running off each end.
TEST(HashTable, CursorWalksOverHolesAndOffBothEnds) {
  std::vector<Named> items = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
  Table table(0, 1, 12, 512);
  for (auto& n : items) table.Insert(&n);
  table.Remove("a", 1);
  table.Remove("c", 1);  // slots: hole b hole d e
  auto name = [](Named* n) { return n ? n->name : "-"; };
  std::string trace;
  for (Named* n : {table.First(), table.Next(), table.Next(), table.Next(), table.Current(), table.Next(),
                   table.Current(), table.Previous(), table.Previous(), table.Previous(), table.Previous(),
                   table.Current(), table.Next(), table.Last(), table.Previous(), table.Previous(), table.Previous()})
    trace += name(n);
  EXPECT_EQ(trace, "bde----edb--bedb-");
}

TEST(HashTable, GrowsPastItsCapacityAndKeepsSlots) {
  std::vector<Named*> items;
  Table table(1, 1, 12, 512);
  for (int i = 0; i < 5000; i++) {
    items.push_back(new Named("k" + std::to_string(i), i));
    ASSERT_EQ(table.Insert(items.back()), i);
  }
  EXPECT_EQ(table.Entries(), 5000);
  for (int i = 0; i < 5000; i++) {
    ASSERT_EQ(table.Index(i), items[i]);
    ASSERT_EQ(table.Find(items[i]->name.c_str(), -1), items[i]);
  }
  EXPECT_EQ(table.Index(-1), nullptr);
  EXPECT_EQ(table.Index(5000), nullptr);
  // Dump deletes every element and the grown table is usable again.
  table.Dump();
  EXPECT_EQ(Named::live, 0);
  EXPECT_EQ(table.Entries(), 0);
  EXPECT_EQ(table.Find("k1", -1), nullptr);
  Named* again = new Named("k1");
  EXPECT_EQ(table.Insert(again), 0);
  EXPECT_EQ(table.Find("K1", 2), again);
}

TEST(HashTable, EqualKeysAreFoundAndRemovedInInsertionOrder) {
  Named first("dup", 1), second("DUP", 2), third("dup", 3), other("x");
  Table table(0, 1, 12, 512);
  table.Insert(&first);
  table.Insert(&other);
  table.Insert(&second);
  table.Insert(&third);
  EXPECT_EQ(table.Find("Dup", 3), &first);
  EXPECT_EQ(table.Find(&third), &first);
  EXPECT_EQ(table.Remove("dup", 3), &first);
  EXPECT_EQ(table.Find("dup", 3), &second);
  EXPECT_EQ(table.Remove("dup", 3), &second);
  EXPECT_EQ(table.Remove("dup", 3), &third);
  EXPECT_EQ(table.Remove("dup", 3), nullptr);
  EXPECT_EQ(table.Entries(), 2);
}

TEST(HashTable, CaseFlagDecidesHashAndCompare) {
  Named upper("ABC");
  Table nocase(0, 1, 12, 512), exact(0, 0, 12, 512);
  nocase.Insert(&upper);
  exact.Insert(&upper);
  EXPECT_EQ(nocase.Find("abc", -1), &upper);
  EXPECT_EQ(exact.Find("abc", -1), nullptr);
  EXPECT_EQ(exact.Find("ABC", -1), &upper);
  EXPECT_EQ(exact.Remove("abc", 3), nullptr);
  // The bucket is the low 12 bits of the seed-0 hash, lower-cased when nocase.
  EXPECT_EQ(nocase.hash("MixedCase", -1), ::hashi("MixedCase", 9, 0) & 0xfff);
  EXPECT_EQ(exact.hash("MixedCase", -1), ::hash("MixedCase", 9, 0) & 0xfff);
  EXPECT_EQ(exact.hash("MixedCase", 5), ::hash("Mixed", 5, 0) & 0xfff);
}

TEST(HashTable, RemoveOfAbsentKeyChangesNothing) {
  Named a("a"), b("b");
  Table table(0, 1, 12, 512);
  table.Insert(&a);
  table.Insert(&b);
  table.First();
  EXPECT_EQ(table.Remove("zz", -1), nullptr);
  EXPECT_EQ(table.Entries(), 2);
  EXPECT_EQ(table.Current(), &a);
}

TEST(HashTable, CopySharesElements) {
  Named a("a"), b("b");
  Table table(0, 1, 12, 512);
  table.Insert(&a);
  table.Insert(&b);
  table.Last();
  Table copy(table);
  EXPECT_EQ(copy.Current(), &a);  // the copy's cursor starts at 0
  EXPECT_EQ(copy.Find("b", 1), &b);
  copy.Remove("a", 1);
  EXPECT_EQ(table.Find("a", 1), &a);
}

// Random inserts and removes in a 4-bucket table, so chains are long and mix
// lengths and cases, against an oracle of slots: Find and Remove reach the
// earliest inserted equal element, and the walk is slot order.
TEST(HashTable, AgreesWithSlotOracleUnderCollisions) {
  std::mt19937 rng(11);
  Table table(1, 1, 2, 4);
  std::vector<Named*> slots;  // nullptr for holes
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(oxel_tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto oracle_find = [&](std::string const& key) -> Named* {
    for (Named* n : slots)
      if (n && lower(n->name) == lower(key)) return n;
    return nullptr;
  };
  auto random_key = [&] {
    std::string key;
    for (int n = static_cast<int>(rng() % 4); n > 0; n--) key += "aAbBc\xe9"[rng() % 6];
    return key;
  };
  for (int step = 0; step < 5000; step++) {
    std::string key = random_key();
    if (rng() % 3) {
      Named* n = new Named(key, step);
      ASSERT_EQ(table.Insert(n), static_cast<int>(slots.size()));
      slots.push_back(n);
    } else {
      Named* want = oracle_find(key);
      Named* got = table.Remove(key.data(), static_cast<int>(key.size()));
      ASSERT_EQ(got, want) << step;
      if (got) {
        for (auto& s : slots)
          if (s == got) s = nullptr;
        while (!slots.empty() && !slots.back()) slots.pop_back();
        delete got;
      }
    }
    std::string probe = random_key();
    ASSERT_EQ(table.Find(probe.data(), static_cast<int>(probe.size())), oracle_find(probe)) << step;
    ASSERT_EQ(table.Entries(), static_cast<int>(slots.size()));
    if (step % 500 == 0) {
      ChainReader copy(table);
      ASSERT_TRUE(copy.ChainsAreSorted()) << step;
      ASSERT_EQ(copy.Find(probe.data(), static_cast<int>(probe.size())), oracle_find(probe)) << step;
    }
  }
  for (int i = 0; i < table.Entries(); i++) ASSERT_EQ(table.Index(i), slots[i]);
}

// Many distinct keys in few buckets: the copy's chains are laid out as the
// walking inserts lay them out, and every key is found.
TEST(HashTable, ManyKeysKeepSortedChains) {
  Table table(1, 0, 4, 512);
  for (int i = 0; i < 20000; i++) table.Insert(new Named("k" + std::to_string(i * 7919 % 20000), i));
  table.Insert(new Named("k5", -1));  // an equal key after the first
  for (int i = 0; i < 20000; i += 997) {
    std::string key = "k" + std::to_string(i * 7919 % 20000);
    ASSERT_NE(table.Find(key.data(), -1), nullptr);
    EXPECT_EQ(table.Find(key.data(), -1)->id, i);
  }
  EXPECT_EQ(table.Find("K5", -1), nullptr);  // case-sensitive table
  int first = table.Find("k5", -1)->id;
  EXPECT_NE(first, -1);
  Named* removed = table.Remove("k5", -1);
  EXPECT_EQ(removed->id, first);
  delete removed;
  EXPECT_EQ(table.Find("k5", -1)->id, -1);
  ChainReader copy(table);
  EXPECT_TRUE(copy.ChainsAreSorted());
  EXPECT_EQ(copy.Find("k5", -1)->id, -1);
  delete table.Remove("k5", -1);
}

// A copy taken from a table read only through a const reference lays out its
// own chains; the source goes on as before.
TEST(HashTable, CopyOfConstTableHasSortedChains) {
  Table table(1, 1, 2, 4);
  for (int i = 0; i < 300; i++) table.Insert(new Named("k" + std::to_string(i % 120), i));
  Table const& source = table;
  ChainReader copy(source);
  EXPECT_TRUE(copy.ChainsAreSorted());
  EXPECT_EQ(copy.Find("K7", -1)->id, 7);
  Named* removed = table.Remove("k7", -1);
  EXPECT_EQ(removed->id, 7);
  EXPECT_EQ(table.Find("k7", -1)->id, 127);
  EXPECT_EQ(copy.Find("k7", -1), removed);
  ChainReader second(source);
  EXPECT_TRUE(second.ChainsAreSorted());
  EXPECT_EQ(second.Find("k7", -1)->id, 127);
  delete removed;
}

// Enough distinct keys for the lookup arrays to take their large form, with
// a run of equal keys whose first is removed and which then grows again.
TEST(HashTable, LargeTableFindsEveryKeyAndKeepsRuns) {
  constexpr int kKeys = 300000;
  Table table(1, 0, 12, 512);
  for (int i = 0; i < kKeys; i++) table.Insert(new Named("n" + std::to_string(i), i));
  table.Insert(new Named("n5", -1));
  delete table.Remove("n5", -1);
  table.Insert(new Named("n5", -2));
  for (int i = 0; i < kKeys; i += 7) {
    std::string key = "n" + std::to_string(i);
    Named* found = table.Find(key.data(), -1);
    ASSERT_NE(found, nullptr) << key;
    ASSERT_EQ(found->id, i == 5 ? -1 : i);
  }
  std::vector<int> run;
  for (Named* n; (n = table.Remove("n5", -1)) != nullptr; delete n) run.push_back(n->id);
  EXPECT_EQ(run, (std::vector<int>{-1, -2}));
  EXPECT_EQ(table.Find(("n" + std::to_string(kKeys)).c_str(), -1), nullptr);
}

// A table whose hook does not hash a key text keeps working on its chains.
TEST(HashTable, HookWithoutKeyTextUsesTheChains) {
  HashTable<Numbered> table(1, 0, 2, 4);
  for (int i = 0; i < 100; i++) table.Insert(new Numbered(i % 50));
  Numbered probe(42);
  EXPECT_EQ(table.Find(&probe), table.Index(42));
  EXPECT_EQ(table.Find("42", -1), nullptr);
  Numbered absent(77);
  EXPECT_EQ(table.Find(&absent), nullptr);
}

TEST(HashTable, StringSetsCompareIgnoringCase) {
  HashTable<String> names(1, 1, 12, 512);
  names.Insert(new String("Alpha"));
  names.Insert(new String("beta"));
  names.Insert(new String(""));
  String probe("ALPHA");
  ASSERT_NE(names.Find(&probe), nullptr);
  EXPECT_EQ(names.Find("BETA", -1), names.Index(1));
  EXPECT_EQ(names.Find("", 0), names.Index(2));
  EXPECT_EQ(names.Find("bet", -1), nullptr);
  String* removed = names.Remove("alpha", 5);
  ASSERT_NE(removed, nullptr);
  EXPECT_STREQ(removed->buffer, "Alpha");
  delete removed;
}


// A copy takes the arrays as they are, with no hook run, and is the same
// table as the source, chains included; afterwards each goes its own way.
TEST(HashTable, CopyIsTheSameTableAndIndependent) {
  std::vector<std::unique_ptr<Named>> elements;
  Inspected<Named> table(0, 1, 2, 4);
  for (int i = 0; i < 3000; i++) {
    elements.push_back(std::make_unique<Named>("c" + std::to_string(i * 37 % 1000), i));
    table.Insert(elements.back().get());
  }
  for (int i = 0; i < 1000; i += 3) table.Remove(("C" + std::to_string(i)).c_str(), -1);
  long hooks = Named::hashes + Named::compares;
  Inspected<Named> copy(table);
  EXPECT_EQ(Named::hashes + Named::compares, hooks);
  ASSERT_EQ(copy.Entries(), table.Entries());
  for (int s = 0; s < table.Entries(); s++) ASSERT_EQ(copy.Index(s), table.Index(s)) << s;
  for (int i = 0; i < 1000; i++) {
    std::string key = "c" + std::to_string(i);
    ASSERT_EQ(copy.Find(key.c_str(), -1), table.Find(key.c_str(), -1)) << key;
  }
  EXPECT_EQ(copy.Chains(), table.Chains());
  EXPECT_TRUE(copy.ChainsAreSorted());

  // The copy's changes stay in the copy, and the source's in the source.
  std::string before = Walk(table);
  Named* first = table.Find("c1", -1);
  EXPECT_EQ(copy.Remove("c1", -1), first);
  Named extra("c1", -1);
  copy.Insert(&extra);
  EXPECT_EQ(table.Find("c1", -1), first);
  EXPECT_EQ(Walk(table), before);
  Named other("zz");
  table.Insert(&other);
  EXPECT_EQ(copy.Find("zz", -1), nullptr);
  EXPECT_NE(copy.Find("c1", -1), first);
  EXPECT_TRUE(copy.ChainsAreSorted());
  EXPECT_TRUE(table.ChainsAreSorted());
}

// Keys made to share the whole 32-bit bucket hash, in both case modes: each
// is found without comparing it with the others, and slots, chains, runs of
// equal keys and removals come out as in any other table.
TEST(HashTable, KeysSharingTheWholeHashAreToldApart) {
  std::vector<std::string> keys = colliding_keys::CollidingKeys(10);
  ASSERT_EQ(keys.size(), 1024u);
  unsigned int shared = ::hash(keys[0].data(), static_cast<unsigned>(keys[0].size()), 0);
  for (std::string const& key : keys) {
    ASSERT_EQ(::hash(key.data(), static_cast<unsigned>(key.size()), 0), shared);
    ASSERT_EQ(::hashi(key.data(), static_cast<unsigned>(key.size()), 0), shared);
  }
  for (int nocase : {0, 1}) {
    SCOPED_TRACE(nocase);
    Inspected<Named> table(1, nocase, 12, 512);
    Named::compares = 0;
    for (size_t i = 0; i < keys.size(); i++) table.Insert(new Named(keys[i], static_cast<int>(i)));
    table.Insert(new Named(keys[5], -5));
    for (size_t i = 0; i < keys.size(); i++) {
      Named* found = table.Find(keys[i].data(), static_cast<int>(keys[i].size()));
      ASSERT_NE(found, nullptr) << i;
      ASSERT_EQ(found->id, static_cast<int>(i));
    }
    // About one comparison per insert of a repeated key and per found key,
    // where comparing every key sharing the hash takes half a million.
    EXPECT_LT(Named::compares, 4 * static_cast<long>(keys.size()));
    std::string upper = keys[7];
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    Named* by_upper = table.Find(upper.data(), static_cast<int>(upper.size()));
    EXPECT_EQ(by_upper ? by_upper->id : -100, nocase ? 7 : -100);
    std::string absent = keys[0];
    absent.back() = absent.back() == 'a' ? 'b' : 'a';
    EXPECT_EQ(table.Find(absent.data(), -1), nullptr);

    // One bucket holds every element, in key order, the repeated key after
    // the first; removing the first leaves the second findable.
    std::vector<int> want(keys.size() + 1);
    for (size_t s = 0; s < want.size(); s++) want[s] = static_cast<int>(s);
    std::stable_sort(want.begin(), want.end(), [&](int x, int y) {
      return table.Index(x)->name < table.Index(y)->name;
    });
    EXPECT_EQ(table.Chain(static_cast<int>(shared & 0xfff)), want);
    EXPECT_TRUE(table.ChainsAreSorted());
    Named* removed = table.Remove(keys[5].data(), -1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->id, 5);
    delete removed;
    EXPECT_EQ(table.Find(keys[5].data(), -1)->id, -5);
    for (int s = 0; s < table.Entries(); s++)
      ASSERT_EQ(table.Index(s) ? table.Index(s)->id : -100, s == 5 ? -100 : s == 1024 ? -5 : s);
    EXPECT_TRUE(table.ChainsAreSorted());
  }
}

// The side index's hash folds case only when asked, and keys sharing the
// bucket hash differ in it.
TEST(HashTable, KeyedTextHashFoldsCaseWhenAsked) {
  EXPECT_EQ(KeyedTextHash("MixedCase\xC9Name_1", 15, 1), KeyedTextHash("mixedcase\xC9name_1", 15, 1));
  EXPECT_NE(KeyedTextHash("MixedCase\xC9Name_1", 15, 0), KeyedTextHash("mixedcase\xC9name_1", 15, 0));
  EXPECT_NE(KeyedTextHash("\xC9", 1, 1), KeyedTextHash("\xE9", 1, 1));
  EXPECT_NE(KeyedTextHash("", 0, 0), KeyedTextHash("\0", 1, 0));
  std::vector<std::string> keys = colliding_keys::CollidingKeys(4);
  std::vector<uint32_t> hashes;
  for (std::string const& key : keys) hashes.push_back(KeyedTextHash(key.data(), key.size(), 0));
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

// Keys found to share the low bits of the hash under one key are spread
// under another: nobody who does not know the process's key can make them.
TEST(HashTable, KeyedTextHashDependsOnTheKey) {
  const TextHashKey known{1, 2}, other{3, 4};
  std::vector<std::string> made;
  for (long i = 0; made.size() < 40; i++) {
    std::string key = colliding_keys::Numbered('k', i);
    if ((KeyedTextHash(key.data(), key.size(), 0, known) & 1023) == 0) made.push_back(key);
  }
  int still = 0, under_process_key = 0;
  for (std::string const& key : made) {
    still += (KeyedTextHash(key.data(), key.size(), 0, other) & 1023) == 0;
    under_process_key += (KeyedTextHash(key.data(), key.size(), 0) & 1023) == 0;
    EXPECT_EQ(KeyedTextHash(key.data(), key.size(), 0), KeyedTextHash(key.data(), key.size(), 0, ProcessTextHashKey()));
  }
  EXPECT_LT(still, 4);
  EXPECT_LT(under_process_key, 4);
}

// Whichever allocation fails, and in whichever operation, the table stays as
// it was before that operation: the same insert then succeeds, every element
// is found, copies and chains are right, and the table is freed once.
TEST(HashTable, StaysWholeAfterAFailedAllocation) {
  constexpr int kKeys = 2500;
  std::vector<Frail> items(kKeys);
  for (int i = 0; i < kKeys; i++) items[i].name = "f" + std::to_string(i);
  using FrailTable = Inspected<Frail>;
  int failures = 0;
  for (int fail_at = 0;; fail_at++) {
    SCOPED_TRACE(fail_at);
    frail_allocations_left = fail_at;
    int before = failures;
    std::unique_ptr<FrailTable> table;
    try {
      table = std::make_unique<FrailTable>(0, 0, 12, 512);
    } catch (std::bad_alloc&) {
      failures++;
      table = std::make_unique<FrailTable>(0, 0, 12, 512);
    }
    for (int i = 0; i < kKeys; i++) {
      try {
        ASSERT_EQ(table->Insert(&items[i]), i);
      } catch (std::bad_alloc&) {
        failures++;
        ASSERT_EQ(table->Entries(), i);
        ASSERT_EQ(table->Index(i), nullptr);
        ASSERT_EQ(table->Find(items[i].name.data(), -1), nullptr);
        for (int j = 0; j < i; j++) ASSERT_EQ(table->Find(items[j].name.data(), -1), &items[j]) << j;
        ASSERT_EQ(table->Insert(&items[i]), i);
      }
    }
    // A copy that fails leaves the source as it is.
    try {
      FrailTable copy(*table);
      EXPECT_EQ(copy.Find("f77", -1), &items[77]);
    } catch (std::bad_alloc&) {
      failures++;
    }
    // So does a failed layout of the chains; the next one lays them out.
    try {
      table->Settle();
    } catch (std::bad_alloc&) {
      failures++;
    }
    frail_allocations_left = -1;
    for (int i = 0; i < kKeys; i++) ASSERT_EQ(table->Find(&items[i]), &items[i]) << i;
    ASSERT_EQ(table->Entries(), kKeys);
    EXPECT_TRUE(table->ChainsAreSorted());
    EXPECT_EQ(table->Remove("f9", -1), &items[9]);
    EXPECT_EQ(table->Find("f9", -1), nullptr);
    table.reset();
    if (failures == before) break;  // no allocation was left to fail
  }
  EXPECT_GT(failures, 20);
}
}  // namespace
