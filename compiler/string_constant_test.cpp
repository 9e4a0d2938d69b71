#include "compiler/string_constant.h"

#include <gtest/gtest.h>

namespace {

// Constants differ by case and by embedded NUL bytes; equal texts find the first.
TEST(StringConstant, TableKeysByExactBytes) {
  HashTable<StringConstant> table(1, 0, HashTable<StringConstant>::kBits, HashTable<StringConstant>::kCapacity);
  table.Insert(StringConstant::Make("Hello", 5, 0));
  table.Insert(StringConstant::Make("hello", 5, 1));
  table.Insert(StringConstant::Make("a\0b", 3, 2));
  table.Insert(StringConstant::Make("", 0, 3));
  table.Insert(StringConstant::Make("Hello", 5, 4));
  EXPECT_EQ(table.Find("Hello", 5)->number, 0);
  EXPECT_EQ(table.Find("hello", 5)->number, 1);
  EXPECT_EQ(table.Find("a\0b", 3)->number, 2);
  EXPECT_EQ(table.Find("a\0c", 3), nullptr);
  EXPECT_EQ(table.Find("", 0)->number, 3);
  EXPECT_EQ(table.Find("HELLO", 5), nullptr);
}

}  // namespace
