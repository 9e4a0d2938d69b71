#include "assembler/name_table.h"

#include <string>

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

}  // namespace
