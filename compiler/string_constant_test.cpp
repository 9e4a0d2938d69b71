#include "compiler/string_constant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Arena records keep their texts side by side, a long text in a block of
// its own, and a table that does not own them finds each one.
TEST(StringConstant, ArenaRecordsKeepTheirTexts) {
  StringConstantArena arena;
  HashTable<StringConstant> table(0, 0, HashTable<StringConstant>::kBits, HashTable<StringConstant>::kCapacity);
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; i++) texts.push_back("text " + std::to_string(i));
  texts.push_back(std::string(100000, 'x'));
  texts.push_back("");
  texts.push_back("after the long one");
  for (size_t i = 0; i < texts.size(); i++)
    table.Insert(arena.Make(texts[i].data(), static_cast<int>(texts[i].size()), static_cast<int>(i)));
  for (size_t i = 0; i < texts.size(); i++) {
    StringConstant* found = table.Find(texts[i].data(), static_cast<int>(texts[i].size()));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->number, static_cast<int>(i));
    EXPECT_EQ(std::string(found->Text(), found->length), texts[i]);
    EXPECT_EQ(found->Text()[found->length], 0);
  }
}

}  // namespace
