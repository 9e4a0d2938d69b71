/*
 * Tests the splay tree against fixed tables and a std::multiset, then checks copying, dumping and
 * very long chains. Lookups restructure the tree, so consecutive checks run on changing shapes and
 * the answers must not depend on them. A static counter of live elements, copies included, shows
 * whether a tree deleted what it owned and left alone what it only shared. The sizes used for
 * copying and dumping fall on both sides of the tree's recursion limit, so both the recursive and
 * the explicit-stack walks run.
 */
#include "core/containers/splay_tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace {

// A keyed element that counts the live instances, copies included.
struct Item {
  Item(int k, int i) : key(k), id(i) { ++live; }
  Item(Item const& o) : key(o.key), id(o.id) { ++live; }
  ~Item() { --live; }
  int key;
  int id;
  static int live;
};
int Item::live = 0;

}  // namespace

template <>
int SplayTree<Item, int>::Key(Item* element) {
  return element->key;
}

template <>
int SplayTree<Item, int>::Compare(int key, Item* element) {
  return key < element->key ? -1 : key > element->key ? 1 : 0;
}

namespace {

using ItemTree = SplayTree<Item, int>;

std::vector<int> Keys(ItemTree& tree) {
  List<Item> list(0);
  tree.AppendToList(list);
  std::vector<int> keys;
  for (Item* item = list.First(); item; item = list.Next()) keys.push_back(item->key);
  return keys;
}

int KeyOf(Item* item) { return item ? item->key : -1; }

TEST(SplayTree, EmptyTreeAnswersNull) {
  ItemTree tree(1);
  EXPECT_EQ(tree.Find(1), nullptr);
  EXPECT_EQ(tree.Next(1), nullptr);
  EXPECT_EQ(tree.Previous(1), nullptr);
  EXPECT_EQ(tree.Remove(1), nullptr);
  EXPECT_EQ(tree.First(), nullptr);
  EXPECT_EQ(tree.Last(), nullptr);
  EXPECT_EQ(tree.Entries(), 0);
  tree.Dump();
}

TEST(SplayTree, NextAndPreviousFindNeighboursOfAnyKey) {
  int keys[] = {5, 3, 8};
  int values[3];
  SplayTree<int, int> tree(0);
  for (int i = 0; i < 3; i++) {
    values[i] = keys[i];
    tree.Insert(&values[i]);
  }
  // Here -1 stands for null. For the absent key 4, Next splays 5 to the root and returns it
  // directly, being greater; Previous then splays 3 to the root and returns that.
  struct {
    int key, next, previous;
  } cases[] = {{3, 5, -1}, {4, 5, 3}, {5, 8, 3}, {8, -1, 5}, {0, 3, -1}, {9, -1, 8}};
  auto value = [](int* p) { return p ? *p : -1; };
  for (auto const& tc : cases) {
    EXPECT_EQ(value(tree.Next(tc.key)), tc.next) << tc.key;
    EXPECT_EQ(value(tree.Previous(tc.key)), tc.previous) << tc.key;
  }
  EXPECT_EQ(value(tree.First()), 3);
  EXPECT_EQ(value(tree.Last()), 8);
  EXPECT_EQ(tree.Find(4), nullptr);
  EXPECT_EQ(value(tree.Find(8)), 8);
}

// Random inserts, removes and lookups against a multiset: every operation
// answers as the oracle does and the in-order walk stays sorted.
TEST(SplayTree, AgreesWithMultisetOracle) {
  std::mt19937 rng(7);
  ItemTree tree(1);
  std::multiset<int> oracle;
  int next_id = 0;
  for (int step = 0; step < 4000; step++) {
    int key = static_cast<int>(rng() % 60);
    switch (rng() % 5) {
      case 0:
      case 1:
        tree.Insert(new Item(key, next_id++));
        oracle.insert(key);
        break;
      case 2: {
        Item* removed = tree.Remove(key);
        auto it = oracle.find(key);
        ASSERT_EQ(removed != nullptr, it != oracle.end()) << step;
        if (removed) {
          EXPECT_EQ(removed->key, key);
          // Erasing by iterator drops one entry, matching Remove; erasing by key would drop all
          // equal ones.
          oracle.erase(it);
          delete removed;
        }
        break;
      }
      case 3: {
        Item* found = tree.Find(key);
        ASSERT_EQ(found != nullptr, oracle.count(key) > 0) << step;
        if (found) {
          EXPECT_EQ(found->key, key);
        }
        break;
      }
      case 4:
        // Neighbours are defined by distinct keys; probe beside the stored ones.
        if (oracle.count(key) == 0) {
          auto above = oracle.upper_bound(key);
          auto below = oracle.lower_bound(key);
          // Stored keys are never negative, so KeyOf's -1 for null cannot be mistaken for a real
          // neighbour.
          EXPECT_EQ(KeyOf(tree.Next(key)), above == oracle.end() ? -1 : *above) << step;
          EXPECT_EQ(KeyOf(tree.Previous(key)), below == oracle.begin() ? -1 : *std::prev(below)) << step;
        }
        break;
    }
    ASSERT_EQ(tree.Entries(), static_cast<int>(oracle.size()));
    if (step % 100 == 0) {
      ASSERT_EQ(Keys(tree), std::vector<int>(oracle.begin(), oracle.end())) << step;
    }
  }
  EXPECT_EQ(Keys(tree), std::vector<int>(oracle.begin(), oracle.end()));
  // The tree is still in scope, so it has to be emptied explicitly before the live count can reach
  // zero.
  tree.Dump();
  EXPECT_EQ(Item::live, 0);
}

TEST(SplayTree, EqualKeysAreKeptAndRemovedOneByOne) {
  Item first(7, 1), second(7, 2), other(3, 3);
  ItemTree tree(0);
  tree.Insert(&first);
  tree.Insert(&other);
  tree.Insert(&second);
  EXPECT_EQ(tree.Entries(), 3);
  // The second 7 was inserted last and sits at the root, so it comes out first, but the checks
  // only require that the two removals return different elements.
  Item* removed = tree.Remove(7);
  ASSERT_NE(removed, nullptr);
  Item* left = tree.Find(7);
  ASSERT_NE(left, nullptr);
  EXPECT_NE(left, removed);
  EXPECT_EQ(tree.Remove(7), left);
  EXPECT_EQ(tree.Find(7), nullptr);
  EXPECT_EQ(tree.Entries(), 1);
}

// Ownership through both walk forms: below and above the recursion limit.
TEST(SplayTree, CopyAndDumpFollowOwnership) {
  // With the limit at 100 entries, 10 takes the recursive copy and dump and 150 the ones with an
  // explicit stack.
  for (int n : {10, 150}) {
    {
      ItemTree owning(1);
      for (int i = 0; i < n; i++) owning.Insert(new Item(i, i));
      ItemTree copy(owning);  // deep copy: the owner's elements are copied
      EXPECT_EQ(Item::live, 2 * n);
      EXPECT_EQ(Keys(copy), Keys(owning));
      EXPECT_NE(copy.First(), owning.First());
      owning.Dump();
      EXPECT_EQ(Item::live, n);
      EXPECT_EQ(owning.Entries(), 0);
      EXPECT_EQ(owning.First(), nullptr);
    }
    EXPECT_EQ(Item::live, 0) << n;

    std::vector<Item> items;
    items.reserve(n);
    for (int i = 0; i < n; i++) items.emplace_back(n - i, i);
    {
      ItemTree shared(0);
      for (auto& item : items) shared.Insert(&item);
      ItemTree copy(shared);  // shallow copy: the same pointers
      // Keys run down from n to 1, so key 1 belongs to the last item; getting its own address back
      // proves the pointer was shared.
      EXPECT_EQ(copy.Find(1), &items[n - 1]);
      EXPECT_EQ(copy.Entries(), n);
      shared.Dump();
    }
    EXPECT_EQ(Item::live, n) << n;
  }
}

// Runs body on a thread with a small stack, where a walk that recursed once
// per node of a long chain would overflow.
void OnSmallStack(std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  // The thread receives the address of body, which lives in this frame, so the join must finish
  // before this function returns.
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(SplayTree, LongChainIsWalkedWithoutDeepRecursion) {
  // Static storage lets the lambda use n without capturing it. Spread over 100000 levels, the 256
  // KiB stack would leave under 3 bytes per call.
  static constexpr int n = 100000;
  OnSmallStack([] {
    ItemTree tree(1);
    // Each ascending key finds the previous maximum at the root and takes it as left child, so the
    // chain leans left. The copy inserts from the root down, in descending order, and so leans
    // right, which gives the walks both directions to handle.
    for (int i = 0; i < n; i++) tree.Insert(new Item(i, i));  // a chain of n nodes
    ItemTree copy(tree);
    List<Item> list(0);
    copy.AppendToList(list);
    EXPECT_EQ(list.Entries(), n);
    int expected = 0;
    bool sorted = true;
    for (Item* item = list.First(); item; item = list.Next()) sorted = sorted && item->key == expected++;
    EXPECT_TRUE(sorted);
    EXPECT_EQ(KeyOf(tree.Find(0)), 0);
    EXPECT_EQ(KeyOf(copy.Next(n / 2)), n / 2 + 1);
    copy.Dump();
    // Only the copy's elements are gone at this point; the originals must survive until their own
    // tree is dumped.
    EXPECT_EQ(Item::live, n);
    tree.Dump();
  });
  // The join has already ordered the thread's updates to the plain int live before this read.
  EXPECT_EQ(Item::live, 0);
}

}  // namespace
