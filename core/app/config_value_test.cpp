/*
 * Checks that ConfigValue objects put in a hash table are found again by raw key bytes and by a
 * probe object, and that keys compare as signed numbers.
 */
#include "core/app/config_value.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigValue, TableFindsValuesByKey) {
  HashTable<ConfigValue> table(1, 0, 12, 512);
  int keys[] = {0x1000007, 0x1000026, -5, 0x2000001};
  for (int key : keys) table.Insert(new ConfigValue(key));
  for (int key : keys) {
    ConfigValue* found = table.Find(reinterpret_cast<char const*>(&key), 4);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, key);
  }
  int missing = 0x100000b;
  EXPECT_EQ(table.Find(reinterpret_cast<char const*>(&missing), 4), nullptr);
  // The probe is never inserted; it finds the stored -5 by its key.
  ConfigValue probe(-5);
  EXPECT_EQ(table.Find(&probe)->key, -5);

  // Keys order as signed numbers.
  ConfigValue low(-1), high(1);
  // Compared as unsigned, -1 would be 0xFFFFFFFF and sort after 1.
  EXPECT_EQ(table.Compare(&low, &high), -1);
  EXPECT_EQ(table.Compare(&high, &low), 1);
  EXPECT_EQ(table.Compare(&low, &low), 0);
}

}  // namespace
