#include "assembler/localized_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/hashing.h"
#include "program/dictionary.h"
#include "program/tagged_file.h"

namespace {

// Thousands of keys in one bucket, each three times in mixed case: the
// written chain is in key order (length, then ignoring case, equal keys as
// added) and every key finds its first entry: whether the chains are put
// in order all at once, or entry by entry after a lookup halfway.
TEST(LocalizedIndexTest, LongChainsKeepTheirOrder) {
  for (bool look : {false, true}) {
    SCOPED_TRACE(look ? "looked up halfway" : "added, then looked up");
    Dictionary pool;
    LocalizedIndex index(&pool, 0, 0, 128);
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
      if (look && i == 1500) index.Get_Entry(0);
      int k = i * 7919 % 1000;
      keys.push_back(std::string(static_cast<size_t>(k % 4 + 1), i % 2 ? 'K' : 'k') + std::to_string(k));
      int key = pool.Entry_Add(keys.back().data(), static_cast<int>(keys.back().size()));
      ASSERT_EQ(index.Add_Entry(key, i), i);
    }
    auto before = [&](int a, int b) {
      if (keys[a].size() != keys[b].size()) return keys[a].size() < keys[b].size();
      return memcmpi(keys[a].data(), keys[b].data(), keys[a].size()) < 0;
    };
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), before);
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
      int first = *std::find_if(order.begin(), order.end(), [&](int e) { return !before(e, i) && !before(i, e); });
      LocalizedIndexEntry const* entry = index.Get_Entry(i);  // pool index i holds keys[i]
      ASSERT_NE(entry, nullptr) << keys[i];
      EXPECT_EQ(entry->value, first) << keys[i];
    }

    ScratchDirectory dir;
    UNIXFileManager files(nullptr);
    std::string path = dir / "index.ztc";
    {
      TaggedFile file(&files);
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
      ASSERT_TRUE(index.Write(&file, LocalizedIndexTag(0)));
      ASSERT_TRUE(file.Section_Flush());
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto get32 = [](const unsigned char* p) {
      return static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned int>(p[3]) << 24);
    };
    const unsigned char* section = bytes.data() + 32;
    ASSERT_EQ(section[0] | section[1] << 8, 1);  // one bucket in use
    const unsigned char* entries = section + 11 + 6;
    std::vector<int> chain;
    for (int e = get32(section + 13); e != -1 && chain.size() <= keys.size(); e = get32(entries + 12 * e + 4))
      chain.push_back(e);
    EXPECT_EQ(chain, order);
  }
}

}  // namespace
