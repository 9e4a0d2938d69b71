#include "assembler/name_table.h"

#include <chrono>
#include <string>
#include <vector>

#include "core/containers/colliding_keys.h"

#include "gtest/gtest.h"

namespace {

// The offset of a label, or -2 when it is not defined.
int OffsetOf(NameTable const& labels, std::string const& name) {
  int offset = -2;
  return labels.Find(name.data(), static_cast<int>(name.size()), &offset) ? offset : -2;
}

TEST(NameTableTest, FindsWhatWasInsertedAndRefusesADuplicate) {
  NameTable labels;
  EXPECT_EQ(OffsetOf(labels, std::string("a", 1)), -2);
  for (int i = 0; i < 10000; i++) {
    std::string name = "label_" + std::to_string(i);
    ASSERT_TRUE(labels.Insert(name.data(), static_cast<int>(name.size()), i * 3));
  }
  EXPECT_FALSE(labels.Insert("label_17", 8, 1));
  EXPECT_EQ(labels.count(), 10000);
  for (int i = 0; i < 10000; i++) {
    std::string name = "label_" + std::to_string(i);
    ASSERT_EQ(OffsetOf(labels, name), i * 3);
  }
  EXPECT_EQ(OffsetOf(labels, std::string("label_", 6)), -2);
  EXPECT_EQ(OffsetOf(labels, std::string("label_100000", 12)), -2);
  labels.Clear();
  EXPECT_EQ(OffsetOf(labels, std::string("label_17", 8)), -2);
  EXPECT_TRUE(labels.Insert("label_17", 8, 5));
}

// An empty name is a name like any other, also as the first one.
TEST(NameTableTest, EmptyName) {
  NameTable labels;
  EXPECT_TRUE(labels.Insert("", 0, 4));
  EXPECT_EQ(OffsetOf(labels, std::string()), 4);
  EXPECT_FALSE(labels.Insert("", 0, 5));
  EXPECT_EQ(OffsetOf(labels, std::string("x")), -2);
}

// Like the other symbol tables, a name ends at its first NUL.
TEST(NameTableTest, NameEndsAtNul) {
  NameTable labels;
  ASSERT_TRUE(labels.Insert("ab\0c", 4, 7));
  EXPECT_EQ(OffsetOf(labels, std::string("ab", 2)), 7);
  EXPECT_EQ(OffsetOf(labels, std::string("ab\0d", 4)), 7);
  EXPECT_FALSE(labels.Insert("ab", 2, 8));
  EXPECT_TRUE(labels.Insert("", 0, 9));
  EXPECT_EQ(OffsetOf(labels, std::string("\0x", 2)), 9);
}

// Names around the length a record keeps apart, longer than the table's
// blocks of memory, one exactly as long, and short ones before, between and
// after them, over several growths: each keeps its own value, and a long
// name is not found by its prefix or with its last byte changed.
TEST(NameTableTest, LongNamesAmongShortOnes) {
  NameTable names;
  std::vector<std::string> all;
  auto add = [&](std::string const& name) {
    ASSERT_TRUE(names.Insert(name.data(), static_cast<int>(name.size()), -static_cast<int>(all.size()) - 1));
    all.push_back(name);
  };
  for (int i = 0; i < 50; i++) add("s" + std::to_string(i));
  std::vector<std::string> long_names;
  for (size_t length : {254, 255, 65520, 65521, 200000, 3, 70000, 1000000}) {
    add(std::string(length, static_cast<char>('a' + all.size() % 26)));
    if (length > 3) long_names.push_back(all.back());
    for (int i = 0; i < 3000; i++) add("t" + std::to_string(all.size()));
  }
  EXPECT_EQ(names.count(), static_cast<int>(all.size()));
  for (size_t i = 0; i < all.size(); i++) ASSERT_EQ(OffsetOf(names, all[i]), -static_cast<int>(i) - 1) << i;
  for (std::string changed : long_names) {
    EXPECT_EQ(OffsetOf(names, changed.substr(0, changed.size() - 1)), -2) << changed.size();
    EXPECT_FALSE(names.Insert(changed.data(), static_cast<int>(changed.size()), 0));
    changed.back() = '!';
    EXPECT_EQ(OffsetOf(names, changed), -2) << changed.size();
  }
  names.Clear();
  EXPECT_EQ(OffsetOf(names, long_names[1]), -2);
  add("s0");
  EXPECT_EQ(OffsetOf(names, "s0"), -static_cast<int>(all.size()));
}

// Names that share the low bits of a fixed hash cost no more than random
// ones: with a hash that anyone can compute, 2^15 of them would fill one run
// of slots and take a quadratic number of probes.
TEST(NameTableTest, NamesMadeToCollideCostWhatRandomOnesCost) {
  const long kNames = 1 << 15;
  std::vector<std::string> crafted = colliding_keys::FnvLowBitsKeys(kNames);
  std::vector<std::string> random;
  for (long i = 0; i < kNames; i++) random.push_back(colliding_keys::Numbered('r', i * 7919) + "_xyz");
  auto seconds = [](std::vector<std::string> const& names) {
    auto start = std::chrono::steady_clock::now();
    NameTable table;
    for (size_t i = 0; i < names.size(); i++)
      EXPECT_TRUE(table.Insert(names[i].data(), static_cast<int>(names[i].size()), static_cast<int>(i)));
    for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(OffsetOf(table, names[i]), static_cast<int>(i));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double plain = seconds(random);
  double made = seconds(crafted);
  EXPECT_LT(made, 4 * plain + 0.1) << made << " s against " << plain << " s";
}

}  // namespace
