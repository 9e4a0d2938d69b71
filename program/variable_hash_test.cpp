#include "program/variable_hash.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/hashing.h"
#include "core/strings/string_test_support.h"
#include "program/aggregate_element_tree.h"
#include "program/dictionary.h"
#include "program/section_test_support.h"
#include "program/tagged_file.h"
#include "program/variable.h"

namespace {

TEST(VariableScopeTest, Prefixes) {
  const struct {
    const char* text;
    int scope;
    const char* rest;
    const char* alias;  // only for scope 3
  } cases[] = {
      {"l.x", 0, "x", nullptr},
      {"Local.x", 0, "x", nullptr},
      {"LOCAL.x", 0, "x", nullptr},
      {"l.", 0, "", nullptr},
      {"g.a.b", 1, "a.b", nullptr},
      {"global.y", 1, "y", nullptr},
      {"s.x", 2, "x", nullptr},
      {"SYSTEM.x", 2, "x", nullptr},
      {"d.x", 3, "x", ""},
      {"d.f", 3, "f", ""},
      {"database.f", 3, "f", ""},
      {"database.fx", 3, "fx", ""},
      {"a.d.x", 3, "x", "a"},
      {"x.d.f", 3, "f", "x"},
      {"l.d.f", 3, "f", "l"},
      {"s.D.x", 3, "x", "s"},
      {"g.database.f", 3, "f", "g"},
      {"cust.d.f", 3, "f", "cust"},
      {"cust.database.f", 3, "f", "cust"},
      {"cust.database.a.b", 3, "a.b", "cust"},
      {"x", 5, "x", nullptr},
      {"x.y", 5, "x.y", nullptr},
      {"localx.y", 5, "localx.y", nullptr},
      {"q.r", 5, "q.r", nullptr},
      {"", 5, "", nullptr},
      {".", 5, ".", nullptr},
      {"ab.", 5, "ab.", nullptr},
  };
  for (auto const& c : cases) {
    const char* rest = nullptr;
    int rest_length = -1;
    const char* alias = "sentinel";
    int alias_length = -7;
    int length = static_cast<int>(strlen(c.text));
    int scope = VariableHash::Scope(c.text, length, &rest, &rest_length, &alias, &alias_length);
    EXPECT_EQ(scope, c.scope) << c.text;
    EXPECT_EQ(std::string(rest, rest_length), c.rest) << c.text;
    if (c.alias) {
      EXPECT_EQ(std::string(alias, alias_length), c.alias) << c.text;
    } else {
      EXPECT_STREQ(alias, "sentinel") << c.text;
      EXPECT_EQ(alias_length, -7) << c.text;
    }
  }
  // A one-character text is read no further than its length.
  const char one[1] = {'l'};
  const char* rest = nullptr;
  int rest_length = 0;
  EXPECT_EQ(VariableHash::Scope(one, 1, &rest, &rest_length, nullptr, nullptr), 5);
  EXPECT_EQ(rest_length, 1);
}

TEST(VariableHashTest, EntriesChainsAndLookups) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512, 0);
  EXPECT_EQ(table.Insert("Name", 4), 0);
  EXPECT_EQ(table.Insert("name", 4), 1);  // never de-duplicated
  EXPECT_EQ(table.Entries(), 2);
  EXPECT_EQ(table.Seek(-1, "NAME", 4, nullptr), 0);
  EXPECT_EQ(table.Seek(1, nullptr, 0, nullptr), 0);  // by the pool's text
  EXPECT_EQ(table.Seek(-1, "nam", 3, nullptr), -1);

  Variable* v = reinterpret_cast<Variable*>(1);
  EXPECT_TRUE(table.Find(&v, "name", -1, 0));
  EXPECT_EQ(v, nullptr);
  EXPECT_FALSE(table.ClearVariable("name", 4));
  EXPECT_TRUE(table.Find(&v, "name", 4, 1));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Text(v->name()), "Name");  // named as the pool stores it
  EXPECT_EQ(table.Index(0, 0), v);
  EXPECT_EQ(table.Index(1, 0), nullptr);
  EXPECT_NE(table.Index(1, 1), nullptr);
  EXPECT_EQ(table.Index(2, 1), nullptr);
  EXPECT_EQ(table.Index(-1, 1), nullptr);
  Variable* missing = reinterpret_cast<Variable*>(1);
  EXPECT_FALSE(table.Find(&missing, "other", 5, 1));
  EXPECT_EQ(missing, reinterpret_cast<Variable*>(1));
  EXPECT_EQ(table.Entries(), 2);

  v->SetValue("x", 1);
  EXPECT_TRUE(table.ClearVariable("NAME", 4));
  EXPECT_TRUE(v->IsNULL());

  table.SetVariable("count", 5, "12", 2);
  table.SetVariable("COUNT", 5, "13", 2);
  EXPECT_EQ(table.Entries(), 3);
  EXPECT_EQ(table.Index(2, 0)->value_integer(), 13);
  Variable* replacement = new Variable("Count", 5, 99);
  table.SetVariable(replacement);
  EXPECT_EQ(table.Index(2, 0), replacement);
  table.SetVariable(new Variable("fresh", 5, 1));
  EXPECT_EQ(table.Entries(), 4);

  // A pool index the pool lacks gives an entry reached by number only.
  EXPECT_EQ(table.Insert(1000), 4);
  EXPECT_EQ(table.Seek(1000, nullptr, 0, nullptr), -1);

  // Growth by 512 keeps the numbers.
  for (int i = 0; i < 600; i++) table.Insert(("v" + std::to_string(i)).c_str(), -1);
  EXPECT_EQ(table.Size(), 1024);
  EXPECT_EQ(table.Seek(-1, "V599", 4, nullptr), 604);

  table.Dump();
  EXPECT_EQ(table.Index(0, 0), nullptr);
  EXPECT_EQ(table.Entries(), 605);

  VariableHash copy(table);
  EXPECT_EQ(copy.Seek(-1, "v10", 3, nullptr), 15);
  EXPECT_EQ(copy.Entry(3)->version, -1);
}

TEST(VariableHashTest, QualifiedReferences) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512, 0);
  Variable* v = nullptr;
  EXPECT_TRUE(table.LookupVariable_Fancy(&v, "a[2]:b", 6, 0));
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(table.Entries(), 0);
  ASSERT_TRUE(table.LookupVariable_Fancy(&v, "a[2]:b", 6, 1));
  ASSERT_NE(v, nullptr);
  v->SetValue("deep", 4);
  Variable* a = nullptr;
  ASSERT_TRUE(table.Find(&a, "A", 1, 0));
  EXPECT_EQ(a->aggregatetype(), AGGREGATE_ARRAY);
  EXPECT_EQ(Text(a->Element(AggregateIndex(2), 0)->Element(AggregateIndex("B", 1), 0)->value()),
            "deep");
  Variable* same = nullptr;
  EXPECT_TRUE(table.LookupVariable_Fancy(&same, "A[ 2 ]:B", 8, 0));
  EXPECT_EQ(same, v);
  EXPECT_TRUE(table.LookupVariable_Fancy(&same, "a[3]", 4, 0));
  EXPECT_EQ(same, nullptr);
  EXPECT_TRUE(table.LookupVariable_Fancy(&same, "a[]", 3, 1));
  EXPECT_EQ(same, a->Element(AggregateIndex(0), 0));

  for (const char* bad : {"a[x]", "a[3", "a[3]b", "a[-1]", "a[2147483648]", "a[4294967297]"}) {
    table.Error(String(""));
    same = reinterpret_cast<Variable*>(1);
    EXPECT_FALSE(table.LookupVariable_Fancy(&same, bad, static_cast<int>(strlen(bad)), 1)) << bad;
    EXPECT_EQ(same, nullptr) << bad;
    EXPECT_EQ(Text(table.error()), "Array index must be positive integer") << bad;
  }
  EXPECT_TRUE(table.LookupVariable_Fancy(&same, "a[2147483647]", 13, 0));
}

TEST(VariableHashTest, AssignThroughQualifiedReferences) {
  Dictionary pool;
  VariableHash table(&pool, 12, 512, 0);
  table.SetVariable_Fancy("e", 1, "first", 5, 1);  // empty: set itself
  Variable* e = nullptr;
  table.Find(&e, "e", 1, 0);
  EXPECT_EQ(Text(e->value()), "first");

  table.SetVariable_Fancy("s", 1, "1", 1, 0);
  table.SetVariable_Fancy("s", 1, "2", 1, 1);  // scalar: becomes [1, 2]
  Variable* s = nullptr;
  table.Find(&s, "s", 1, 0);
  EXPECT_EQ(s->aggregatetype(), AGGREGATE_ARRAY);
  EXPECT_EQ(Text(s->value()), "1,2");
  table.SetVariable_Fancy("s", 1, "3", 1, 1);
  EXPECT_EQ(s->Max(), 3);
  EXPECT_EQ(Text(s->value()), "1,2,3");

  table.SetVariable_Fancy("r:m", 3, "v", 1, 0);
  Variable* r = nullptr;
  table.Find(&r, "r", 1, 0);
  EXPECT_EQ(r->aggregatetype(), AGGREGATE_STRUCTURE);
  table.SetVariable_Fancy("r", 1, "w", 1, 1);  // a structure loses its members
  EXPECT_EQ(r->aggregatetype(), AGGREGATE_ARRAY);
  EXPECT_EQ(Text(r->value()), "w");
  EXPECT_EQ(r->Max(), 2);
}

// A compiled file worked out by hand: a "dict" whose texts share bytes, a
// "glbl" image with two buckets and a "syst" image with one.
//
// Pool, in the order added (sharing searches the block exactly):
//   0 "Name"  appended at 0            data "Name"
//   1 "ame"   found at 1
//   2 "x"     appended at 4            data "Namex"
//   3 "ex"    found at 3, across 0 and 2
//   4 "count" appended at 5            data "Namexcount"
//   5 ""      offset 0, no bytes
//   6 "NAME"  appended at 10 (the search is case-sensitive)
//   7 "Name"  found at 0
//   8 "AX"    appended at 14           data "NamexcountNAMEAX" (16 bytes)
//
// Bucket of a name: lookup2 of its lower-cased bytes with initial value 0,
// masked by the bucket count - 1. lookup2 ("name") = 0x2e256a1a, ("ame") =
// 0x7f2c981a, ("x") = 0xd6d9af33, ("ex") = 0xa2a554b3, ("count") = 0x2a40ea88,
// so with one bucket bit: Name, ame, count in bucket 0; x, ex in bucket 1.
//
// "glbl" (1 bit) gets pool entries 4, 2, 0, 1, 3 as entries 0..4:
//   e0 count -> bucket 0 head 0
//   e1 x     -> bucket 1 head 1
//   e2 Name  -> shorter than count: head of bucket 0, next 0
//   e3 ame   -> shorter than Name: head of bucket 0, next 2
//   e4 ex    -> longer than x: after it, x.next = 4
// "syst" (0 bits, one bucket) gets pool entries 6, 2, 0, 7, 3, 8:
//   e0 NAME; e1 x before it; e2 Name after NAME (equal: insertion order);
//   e3 Name after e2; e4 ex between x and NAME; e5 AX before ex (same length,
//   "ax" < "ex" ignoring case). Chain: x e1, AX e5, ex e4, NAME e0, Name e2, Name e3.
const Bytes kGoldenFile = {
    // header
    'O', 'x', 'e', 'l', 0x0D, 0x00, 0x01, 0x00,  // magic, version 1.13 (Create with 0)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // reserved
    252, 0, 0, 0,  // directory offset: 32 + 100 + 59 + 61
    3, 0, 0, 0,    // three sections
    // "dict" at 32, 12 + 9 * 8 + 16 = 100 bytes
    9, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,  // entries, data_size, flags
    0, 0, 0, 0, 4, 0, 0, 0,   // Name
    1, 0, 0, 0, 3, 0, 0, 0,   // ame
    4, 0, 0, 0, 1, 0, 0, 0,   // x
    3, 0, 0, 0, 2, 0, 0, 0,   // ex
    5, 0, 0, 0, 5, 0, 0, 0,   // count
    0, 0, 0, 0, 0, 0, 0, 0,   // ""
    10, 0, 0, 0, 4, 0, 0, 0,  // NAME
    0, 0, 0, 0, 4, 0, 0, 0,   // Name again
    14, 0, 0, 0, 2, 0, 0, 0,  // AX
    'N', 'a', 'm', 'e', 'x', 'c', 'o', 'u', 'n', 't', 'N', 'A', 'M', 'E', 'A', 'X',
    // "glbl" at 132, 7 + 2 * 6 + 5 * 8 = 59 bytes
    2, 0, 1, 5, 0, 0, 0,            // buckets in use, bits, count
    0, 0, 3, 0, 0, 0,               // bucket 0: first e3
    1, 0, 1, 0, 0, 0,               // bucket 1: first e1
    4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // e0 count, end
    2, 0, 0, 0, 4, 0, 0, 0,         // e1 x -> e4
    0, 0, 0, 0, 0, 0, 0, 0,         // e2 Name -> e0
    1, 0, 0, 0, 2, 0, 0, 0,         // e3 ame -> e2
    3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // e4 ex, end
    // "syst" at 191, 7 + 6 + 6 * 8 = 61 bytes
    1, 0, 0, 6, 0, 0, 0,
    0, 0, 1, 0, 0, 0,               // bucket 0: first e1
    6, 0, 0, 0, 2, 0, 0, 0,         // e0 NAME -> e2
    2, 0, 0, 0, 5, 0, 0, 0,         // e1 x -> e5
    0, 0, 0, 0, 3, 0, 0, 0,         // e2 Name -> e3
    7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // e3 Name, end
    3, 0, 0, 0, 0, 0, 0, 0,         // e4 ex -> e0
    8, 0, 0, 0, 4, 0, 0, 0,         // e5 AX -> e4
    // directory at 252
    'd', 'i', 'c', 't', 32, 0, 0, 0, 100, 0, 0, 0,
    'g', 'l', 'b', 'l', 132, 0, 0, 0, 59, 0, 0, 0,
    's', 'y', 's', 't', 191, 0, 0, 0, 61, 0, 0, 0,
};

class VariableHashFileTest : public testing::Test {
 protected:
  // A container with one section of the given tag and bytes.
  std::string Container(int tag, Bytes const& section) {
    return WriteSectionFile(&files_, dir_ / "section.ztc", tag, section);
  }
  // The table's image, as written in a section of its own.
  Bytes ImageOf(VariableHash& table) {
    std::string path = dir_ / "image.ztc";
    {
      TaggedFile file(&files_);
      EXPECT_TRUE(file.Create(path.c_str(), nullptr, 0));
      EXPECT_TRUE(table.Write(&file, TaggedFile_Tag("glbl")));
      EXPECT_TRUE(file.Section_Flush());
    }
    Bytes bytes = ReadBytes(path);
    return Bytes(bytes.begin() + 32, bytes.end());
  }
  static int Get32(const unsigned char* p) {
    return static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24);
  }
  ScratchDirectory dir_;
  UNIXFileManager files_{nullptr};
};

TEST_F(VariableHashFileTest, WritesTheGoldenFileAndReadsItBack) {
  std::string path = dir_ / "golden.ztc";
  {
    Dictionary pool;
    for (const char* t : {"Name", "ame", "x", "ex", "count", "", "NAME", "Name", "AX"})
      pool.Entry_Add(t, -1);
    VariableHash globals(&pool, 1, 512, 0), systems(&pool, 0, 512, 0);
    for (int name : {4, 2, 0, 1, 3}) globals.Insert(name);
    for (int name : {6, 2, 0, 7, 3, 8}) systems.Insert(name);
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(pool.Write(&file));
    ASSERT_TRUE(globals.Write(&file, TaggedFile_Tag("glbl")));
    ASSERT_TRUE(systems.Write(&file, TaggedFile_Tag("syst")));
    ASSERT_TRUE(file.Section_Flush());
  }
  EXPECT_EQ(ReadBytes(path), kGoldenFile);

  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  Dictionary pool;
  ASSERT_TRUE(pool.Read(&in));
  VariableHash globals(&pool, 12, 512, 0), systems(&pool, 12, 512, 0);
  ASSERT_TRUE(globals.Read(&in, TaggedFile_Tag("glbl"))) << Text(globals.error());
  ASSERT_TRUE(systems.Read(&in, TaggedFile_Tag("syst"))) << Text(systems.error());
  EXPECT_EQ(globals.Entries(), 5);
  EXPECT_EQ(globals.Size(), 5);
  EXPECT_EQ(globals.Seek(-1, "COUNT", 5, nullptr), 0);
  EXPECT_EQ(globals.Seek(-1, "Ex", 2, nullptr), 4);
  EXPECT_EQ(systems.Seek(-1, "name", 4, nullptr), 0);
  EXPECT_EQ(systems.Seek(-1, "ax", 2, nullptr), 5);
  Variable* v = nullptr;
  ASSERT_TRUE(systems.Find(&v, "NAME", 4, 1));
  EXPECT_EQ(Text(v->name()), "NAME");
  EXPECT_EQ(systems.Entry(0)->version, 0);
}

// Damaged files are refused with a reason or read into tables whose walks
// stay inside what was read; nothing else may happen.
// Thousands of names in one bucket, each three times in mixed case, added
// by text and by pool index: the written chain is in name order (length,
// then ignoring case, equal names as added) and every name is found as its
// first entry.
TEST_F(VariableHashFileTest, LongChainsKeepTheirOrder) {
  Dictionary pool;
  VariableHash table(&pool, 0, 16, 0);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++) {
    int k = i * 7919 % 1000;
    std::string name = std::string(static_cast<size_t>(k % 4 + 1), i % 2 ? 'A' : 'a') + std::to_string(k);
    names.push_back(name);
    if (i % 3 == 0)
      EXPECT_EQ(table.Insert(pool.Entry_Add(name.data(), static_cast<int>(name.size()))), i);
    else
      EXPECT_EQ(table.Insert(name.c_str(), -1), i);
  }
  auto before = [&](int a, int b) {
    if (names[a].size() != names[b].size()) return names[a].size() < names[b].size();
    return memcmpi(names[a].data(), names[b].data(), names[a].size()) < 0;
  };
  std::vector<int> order(names.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), before);
  for (size_t i = 0; i < names.size(); i++) {
    int expected = *std::find_if(order.begin(), order.end(),
                                 [&](int e) { return !before(e, static_cast<int>(i)) && !before(static_cast<int>(i), e); });
    ASSERT_EQ(table.Seek(-1, names[i].c_str(), static_cast<int>(names[i].size()), nullptr), expected) << names[i];
  }

  Bytes bytes = ImageOf(table);
  const unsigned char* image = bytes.data();
  ASSERT_EQ(image[0] | image[1] << 8, 1);  // one bucket in use
  const unsigned char* entries = image + 7 + 6;
  std::vector<int> chain;
  for (int e = Get32(image + 9); e != -1 && chain.size() <= names.size(); e = Get32(entries + 8 * e + 4)) chain.push_back(e);
  EXPECT_EQ(chain, order);
}

TEST_F(VariableHashFileTest, DamagedFilesAreReadSafely) {
  std::string path = dir_ / "damaged.ztc";
  for (size_t at = 0; at < kGoldenFile.size(); at++) {
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      Bytes bytes = kGoldenFile;
      bytes[at] ^= flip;
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      TaggedFile in(&files_);
      if (!in.Open(path.c_str(), FILE_MODE_READ)) {
        EXPECT_GT(in.error().length, 0) << at;
        continue;
      }
      Dictionary pool;
      if (!pool.Read(&in)) {
        EXPECT_GT(pool.error().length, 0) << at;
        continue;
      }
      for (const char* tag : {"glbl", "syst"}) {
        VariableHash table(&pool, 12, 512, 0);
        int t = tag[0] == 'g' ? TaggedFile_Tag("glbl") : TaggedFile_Tag("syst");
        if (!table.Read(&in, t)) {
          EXPECT_GT(table.error().length, 0) << at;
          continue;
        }
        for (const char* name : {"Name", "ame", "x", "ex", "count", "AX", "zz"}) {
          Variable* v = nullptr;
          table.Seek(-1, name, -1, nullptr);
          table.Find(&v, name, -1, 1);
        }
        for (int i = 0; i < table.Entries(); i++) table.Index(i, 1);
      }
    }
  }
}

TEST_F(VariableHashFileTest, EveryTruncatedPrefixOfAnImageFails) {
  Dictionary pool;
  for (const char* t : {"Name", "ame", "x", "ex", "count", "", "NAME", "Name", "AX"})
    pool.Entry_Add(t, -1);
  for (auto [from, to] : {std::pair{132, 191}, {191, 252}}) {
    Bytes image(kGoldenFile.begin() + from, kGoldenFile.begin() + to);
    for (size_t n = 0; n <= image.size(); n++) {
      std::string path = Container(TaggedFile_Tag("glbl"), Bytes(image.begin(), image.begin() + n));
      TaggedFile in(&files_);
      ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
      VariableHash table(&pool, 12, 512, 0);
      table.Insert("kept", 4);
      bool ok = table.Read(&in, TaggedFile_Tag("glbl"));
      EXPECT_EQ(ok, n == image.size()) << n;
      if (ok) continue;
      EXPECT_EQ(Text(table.error()), "Unexpected end of file") << n;
      EXPECT_EQ(table.Entries(), 1) << n;
      EXPECT_EQ(table.Seek(-1, "KEPT", 4, nullptr), 0) << n;
    }
  }
}

TEST_F(VariableHashFileTest, RejectsBadImages) {
  Dictionary pool;
  pool.Entry_Add("a", 1);
  pool.Entry_Add("b", 1);
  auto image = [](unsigned buckets, unsigned bits, unsigned count, std::vector<int> rest) {
    Bytes b = {static_cast<unsigned char>(buckets), static_cast<unsigned char>(buckets >> 8),
               static_cast<unsigned char>(bits)};
    for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(count >> (8 * i)));
    for (int w : rest)
      for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(static_cast<unsigned>(w) >> (8 * i)));
    return b;
  };
  auto bucket = [](int index, int first) -> std::vector<unsigned char> {
    return {static_cast<unsigned char>(index), static_cast<unsigned char>(index >> 8),
            static_cast<unsigned char>(first), static_cast<unsigned char>(first >> 8),
            static_cast<unsigned char>(first >> 16), static_cast<unsigned char>(first >> 24)};
  };
  auto join = [](Bytes a, std::vector<unsigned char> b, Bytes c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  auto words = [](std::vector<int> w) {
    Bytes b;
    for (int x : w)
      for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(static_cast<unsigned>(x) >> (8 * i)));
    return b;
  };
  const struct {
    Bytes section;
    const char* error;
  } cases[] = {
      {image(0, 33, 0, {}), "variable_hash_header.bucket_bits out of range"},
      {image(0, 29, 0, {}), "read_bucket_size out of range"},
      {image(0, 12, 0x8000000, {}), "variable_hash_header.variable_count out of range"},
      {image(0x8000, 12, 0, {}), "variable_hash_header.bucket_entries out of range"},
      {join(image(1, 1, 0, {}), bucket(2, 0), {}), "variable_hash_bucket.index out of range"},
      {join(image(1, 1, 0, {}), bucket(0x8000, 0), {}), "variable_hash_bucket.index out of range"},
      {join(image(1, 1, 1, {}), bucket(0, 1), words({0, -1})), "variable_hash_bucket.first out of range"},
      {join(image(1, 1, 1, {}), bucket(0, 0), words({0, 1})), "variable_hash_entry.next out of range"},
      {join(image(1, 1, 1, {}), bucket(0, 0), words({0, 0})), "variable_hash_entry.next out of range"},
      {join(image(1, 1, 2, {}), bucket(0, 0), words({0, 1, 1, 0})),
       "variable_hash_entry.next out of range"},
      {join(image(1, 1, 1, {}), bucket(0, 0), words({7, -1})), "variable_hash_entry.name out of range"},
      {image(0, 12, 0x7FFFFFF, {}), "Unexpected end of file"},
  };
  for (auto const& c : cases) {
    std::string path = Container(TaggedFile_Tag("glbl"), c.section);
    TaggedFile in(&files_);
    ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
    VariableHash table(&pool, 12, 512, 0);
    table.Insert(0);
    EXPECT_FALSE(table.Read(&in, TaggedFile_Tag("glbl"))) << c.error;
    EXPECT_EQ(Text(table.error()), c.error);
    EXPECT_EQ(table.Entries(), 1);
  }

  // 32 bits: a single bucket, and the mask does not overflow.
  std::string path = Container(TaggedFile_Tag("glbl"), join(image(1, 32, 2, {}), bucket(0, 0), words({0, 1, 1, -1})));
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  VariableHash table(&pool, 12, 512, 0);
  ASSERT_TRUE(table.Read(&in, TaggedFile_Tag("glbl"))) << Text(table.error());
  EXPECT_EQ(table.Seek(-1, "A", 1, nullptr), 0);
  EXPECT_EQ(table.Seek(-1, "b", 1, nullptr), 1);
  // Unlinked entries may name what the pool lacks.
  path = Container(TaggedFile_Tag("glbl"), image(0, 4, 1, {1000, -1}));
  TaggedFile in2(&files_);
  ASSERT_TRUE(in2.Open(path.c_str(), FILE_MODE_READ));
  EXPECT_TRUE(table.Read(&in2, TaggedFile_Tag("glbl")));
  EXPECT_EQ(table.Entries(), 1);
}

// Bucket bits up to 28 pass the checks, but a table read from a few bytes
// must not cost gigabytes of bucket heads; names are still found and added.
TEST_F(VariableHashFileTest, WideTablesStaySmall) {
  long before = PeakResidentKB();
  Dictionary pool;
  std::string path = dir_ / "wide.ztc";
  {
    VariableHash wide(&pool, 28, 8, 0);
    wide.Insert("alpha", -1);
    wide.Insert("Beta", -1);
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(wide.Write(&file, TaggedFile_Tag("glbl")));
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  std::vector<std::unique_ptr<VariableHash>> tables;
  for (int i = 0; i < 8; ++i) {
    tables.push_back(std::make_unique<VariableHash>(&pool, 12, 512, 0));
    VariableHash& table = *tables.back();
    ASSERT_TRUE(table.Read(&in, TaggedFile_Tag("glbl"))) << Text(table.error());
    EXPECT_EQ(table.bucket_bits(), 28);
    EXPECT_EQ(table.Seek(-1, "ALPHA", 5, nullptr), 0);
    EXPECT_EQ(table.Seek(-1, "beta", 4, nullptr), 1);
    EXPECT_EQ(table.Insert("gamma", -1), 2);
    EXPECT_EQ(table.Seek(-1, "Gamma", 5, nullptr), 2);
  }
  EXPECT_LT(PeakResidentKB() - before, 64 * 1024);
}

// A table keeps only the buckets in use until many are, then all of them:
// either way the image lists every bucket in use, ascending, with the head
// of its chain, and every name is found.
TEST_F(VariableHashFileTest, ImagesAreTheSameWithFewOrManyBuckets) {
  Dictionary pool;
  VariableHash table(&pool, 8, 64, 0);
  std::vector<std::string> names;
  for (int n = 1; n <= 300; n++) {
    names.push_back("name" + std::to_string(n * 37 % 1000));
    table.Insert(names.back().c_str(), -1);
    if (n != 1 && n != 10 && n != 16 && n != 17 && n != 40 && n != 300) continue;
    Bytes bytes = ImageOf(table);
    const unsigned char* image = bytes.data();
    std::vector<bool> used(256);
    for (int e = 0; e < n; e++) {
      used[table.hash(names[static_cast<size_t>(e)].c_str(), -1)] = true;
      ASSERT_EQ(table.Seek(-1, names[static_cast<size_t>(e)].c_str(), -1, nullptr), e) << n;
    }
    std::vector<std::pair<int, int>> expected, written;
    for (int b = 0; b < 256; b++) {
      if (used[static_cast<size_t>(b)]) expected.emplace_back(b, -1);
    }
    int in_use = image[0] | image[1] << 8;
    ASSERT_EQ(in_use, static_cast<int>(expected.size())) << n;
    for (int i = 0; i < in_use; i++) {
      const unsigned char* record = image + 7 + 6 * i;
      written.emplace_back(record[0] | record[1] << 8, -1);
      // The head is the chain's first entry: the least name of the bucket.
      int head = Get32(record + 2);
      for (int e = 0; e < n; e++) {
        if (static_cast<int>(table.hash(names[static_cast<size_t>(e)].c_str(), -1)) != written.back().first) continue;
        std::string const& a = names[static_cast<size_t>(e)];
        std::string const& h = names[static_cast<size_t>(head)];
        EXPECT_TRUE(h.size() < a.size() || (h.size() == a.size() && memcmpi(h.data(), a.data(), h.size()) <= 0)) << n;
      }
    }
    EXPECT_EQ(written, expected) << n;
  }
}

}  // namespace
