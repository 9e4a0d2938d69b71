/*
 * Exercises the red-black tree, partly through a subclass that walks the nodes and reports a
 * broken colour, order or height rule. The randomised test applies each insert and remove to the
 * tree and to a std::set and compares the outcomes, while the smaller tests pin down equal keys,
 * two-child removal and ownership. Elements raise a shared static counter when constructed and
 * lower it when destroyed, so a test that leaked one would upset the counts checked in later
 * tests.
 */
#include "core/containers/rb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A keyed element that counts the live instances.
struct Item {
  Item(int k, int i = 0) : key(k), id(i) { ++live; }
  ~Item() { --live; }
  int key;
  int id;
  static int live;
};
int Item::live = 0;

}  // namespace

// The hooks are specialised at global scope, where RBTree is declared, and ahead of the code that
// uses them, because a specialisation must be declared before a use that would instantiate the
// member implicitly.
template <>
int RBTree<Item, int>::Key(Item* element) {
  return element->key;
}

template <>
int RBTree<Item, int>::Compare(int key, Item* element) {
  return key < element->key ? -1 : key > element->key ? 1 : 0;
}

namespace {

// Checks the red-black rules and the order from the root down.
class CheckedTree : public RBTree<Item, int> {
 public:
  using RBTree<Item, int>::RBTree;

  // "" when the tree keeps every rule, else the first broken one.
  std::string Check() {
    if (IsRed(root_)) return "red root";
    std::string error;
    int counted = 0;
    BlackHeight(root_, nullptr, nullptr, &counted, &error);
    // An error cuts the walk short and leaves counted too low, so the totals are compared only
    // after a full walk.
    if (error.empty() && counted != count_) error = "count differs from nodes";
    return error;
  }

 private:
  // Returns the black nodes on a path down from node, null counting as 0. The bounds low and high
  // are exclusive: between 20 and 30, a key of 30 is an order error.
  int BlackHeight(RBTreeNode<Item>* node, Item* low, Item* high, int* counted, std::string* error) {
    if (!node || !error->empty()) return 0;
    ++*counted;
    if (low && node->element->key <= low->key) *error = "order";
    if (high && node->element->key >= high->key) *error = "order";
    if (IsRed(node) && (IsRed(node->left) || IsRed(node->right))) *error = "red node with red child";
    int left = BlackHeight(node->left, low, node->element, counted, error);
    int right = BlackHeight(node->right, node->element, high, counted, error);
    // Once an error is set, deeper calls return 0 early, so unequal heights mean nothing and must
    // not replace it.
    if (left != right && error->empty()) *error = "black heights differ";
    return left + (node->color == RBTREE_BLACK ? 1 : 0);
  }
};

std::vector<int> Keys(RBTree<Item, int>& tree) {
  List<Item> list(0);
  tree.AppendToList(list);
  std::vector<int> keys;
  for (Item* item = list.First(); item; item = list.Next()) keys.push_back(item->key);
  return keys;
}

TEST(RBTree, RandomInsertsAndRemovesKeepRulesAndMatchSet) {
  std::mt19937 rng(3);
  {
    CheckedTree tree(1);
    std::set<int> oracle;
    for (int step = 0; step < 10000; step++) {
      int key = static_cast<int>(rng() % 2000);
      if (rng() % 2) {
        Item* item = new Item(key);
        tree.Insert(item);
        if (!oracle.insert(key).second) {
          EXPECT_NE(tree.Find(key), item);
          delete item;  // an equal key was stored already: still the caller's
        }
      } else {
        Item* removed = tree.Remove(key);
        // The erase inside the assertion also keeps the oracle in step with the tree.
        ASSERT_EQ(removed != nullptr, oracle.erase(key) == 1) << step;
        if (removed) {
          EXPECT_EQ(removed->key, key);
          delete removed;
        }
      }
      ASSERT_EQ(tree.Check(), "") << step;
      ASSERT_EQ(tree.Entries(), static_cast<int>(oracle.size())) << step;
      if (step % 50 == 0) {
        ASSERT_EQ(Keys(tree), std::vector<int>(oracle.begin(), oracle.end())) << step;
      }
    }
    EXPECT_EQ(Keys(tree), std::vector<int>(oracle.begin(), oracle.end()));
    EXPECT_EQ(Item::live, static_cast<int>(oracle.size()));
  }
  EXPECT_EQ(Item::live, 0);  // the owning tree deletes the rest
}

TEST(RBTree, AscendingInsertsThenRemovalInRandomOrder) {
  CheckedTree tree(1);
  std::vector<int> keys;
  // Inserting 3 after 1 and 2 rotates left and puts 2 on top; 4 then finds the red uncle 1 and
  // only recolours.
  for (int k = 1; k <= 1000; k++) {
    tree.Insert(new Item(k));
    ASSERT_EQ(tree.Check(), "") << k;
    keys.push_back(k);
  }
  EXPECT_EQ(Keys(tree), keys);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
  for (int k : keys) {
    Item* removed = tree.Remove(k);
    ASSERT_NE(removed, nullptr);
    delete removed;
    ASSERT_EQ(tree.Check(), "") << k;
  }
  EXPECT_EQ(tree.Entries(), 0);
  EXPECT_EQ(tree.Find(1), nullptr);
  EXPECT_EQ(Item::live, 0);
}

TEST(RBTree, EqualKeyIsNotStored) {
  Item first(4, 1), second(4, 2), other(2);
  RBTree<Item, int> tree(0);
  tree.Insert(&first);
  tree.Insert(&other);
  tree.Insert(&second);
  EXPECT_EQ(tree.Entries(), 2);
  EXPECT_EQ(tree.Find(4), &first);
  EXPECT_EQ(tree.Remove(4), &first);
  EXPECT_EQ(tree.Find(4), nullptr);
}

TEST(RBTree, RemovingTwoChildNodeKeepsOrder) {
  RBTree<Item, int> tree(1);
  for (int k : {20, 10, 30, 25, 35, 5}) tree.Insert(new Item(k));
  // Removing 20 moves 25 up from below 30, so 30 is left with the single child 35, which takes its
  // place and turns black.
  for (int k : {20, 30, 99}) {  // inner nodes with two children, then an absent key
    Item* removed = tree.Remove(k);
    if (k == 99) {
      EXPECT_EQ(removed, nullptr);
      continue;
    }
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->key, k);
    delete removed;
  }
  EXPECT_EQ(tree.Entries(), 4);
  EXPECT_EQ(Keys(tree), (std::vector<int>{5, 10, 25, 35}));
  EXPECT_EQ(tree.Find(25)->key, 25);
}

TEST(RBTree, DumpFollowsOwnership) {
  {
    RBTree<Item, int> owning(1);
    for (int k = 0; k < 50; k++) owning.Insert(new Item(k));
    owning.Dump();
    EXPECT_EQ(Item::live, 0);
    EXPECT_EQ(owning.Entries(), 0);
    EXPECT_EQ(owning.Find(3), nullptr);
  }
  std::vector<Item> items;
  // The implicit copy constructor does not raise live, so a reallocation would destroy counted
  // items and throw the total off.
  items.reserve(50);
  for (int k = 0; k < 50; k++) items.emplace_back(k);
  {
    RBTree<Item, int> shared(0);
    for (auto& item : items) shared.Insert(&item);
  }
  EXPECT_EQ(Item::live, 50);
}

TEST(RBTree, IntegerSets) {
  int values[] = {3, 1, 2, 3};
  RBTree<int, int> tree(0);
  // The last 3 is refused, so Find(3) must give the first one's address.
  for (int& v : values) tree.Insert(&v);
  EXPECT_EQ(tree.Entries(), 3);
  EXPECT_EQ(tree.Find(3), &values[0]);
  List<int> list(0);
  tree.AppendToList(list);
  std::string order;
  for (int* v = list.First(); v; v = list.Next()) order += std::to_string(*v);
  EXPECT_EQ(order, "123");
}

}  // namespace
