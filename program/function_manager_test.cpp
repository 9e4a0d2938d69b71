/*
 * Checks the function table both through its calls and through the exact bytes of its "func"
 * section. Helpers write a table, or raw bytes, to a scratch file and cut the section out again or
 * read it back into a table. Expected bytes are put together with LE, which takes a value and its
 * size, four bytes if none is given, so a change to the section's layout has to be made here too.
 * The later tests feed in damaged or exaggerated sections and check the error text, the table left
 * behind and the memory used.
 */
#include "program/function_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/dictionary.h"
#include "program/section_io.h"
#include "program/section_test_support.h"
#include "program/tagged_file.h"

namespace {

// The bytes of the "func" section the table writes.
std::string Written(FunctionManager& table, std::string const& path, FileManager* files) {
  {
    // The inner block ends the TaggedFile before the path is read back.
    TaggedFile file(files);
    EXPECT_TRUE(file.Create(path.c_str(), nullptr, 0x10001));
    EXPECT_TRUE(table.Write(&file));
    EXPECT_TRUE(file.Section_End());  // the table leaves its section open
    EXPECT_TRUE(file.Section_Flush());
  }
  std::string all = ReadAll(path);
  // Cuts off 32 bytes ahead of the section and 12 behind it; a shorter file gives an empty string.
  // An empty table makes a file of 51 bytes, which leaves its 7-byte head.
  return all.size() >= 44 ? all.substr(32, all.size() - 44) : "";
}

// Writes the bytes unchecked, so that a test can store a section Write would not produce. It
// returns void because the ASSERT macros need that, and a failed one leaves only this helper, not
// the test.
void WriteSection(std::string const& path, FileManager* files, std::string const& bytes) {
  TaggedFile file(files);
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0x10001));
  ASSERT_TRUE(file.Section_Start(TaggedFile_Tag("func")));
  ASSERT_EQ(file.Section_Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_TRUE(file.Section_End());
  ASSERT_TRUE(file.Section_Flush());
}

// Gives each parameter as name/by_reference/local, so "b/1/1" is b, passed by reference, in local
// 1.
std::vector<std::string> Parameters(Function* f) {
  std::vector<std::string> out;
  for (FunctionParameter* p = f->parameters().First(); p; p = f->parameters().Next())
    out.push_back(std::string(p->name().buffer, p->name().length) + "/" + std::to_string(p->by_reference()) + "/" +
                  std::to_string(p->local()));
  return out;
}

TEST(FunctionManagerTest, ChainsSortByLengthThenIgnoringCase) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  FunctionManager table(&pool, 0);  // one bucket: every name in one chain
  table.Function_Add("abc", 3, 0);
  table.Function_Add("ab", 2, 0);
  Written(table, dir / "first.ztc", &files);  // chains made, then joined by more
  table.Function_Add("AB", 2, 0);
  table.Function_Add("b", 1, 0);
  // Both ab (1) and AB (2) match, and the one added first wins. AB and b are not in the chain yet
  // at this point, so this also covers lookups ahead of Link.
  EXPECT_EQ(table.Function_Get("AB", -1)->index(), 1);
  EXPECT_EQ(table.Function_Get("aBc", 3)->index(), 0);
  EXPECT_EQ(table.Function_Get("abd", 3), nullptr);
  EXPECT_EQ(table.Function_Get("", 0), nullptr);
  // Chain: b, ab, AB, abc: the head is 3, then 3 -> 1 -> 2 -> 0.
  std::string bytes = Written(table, dir / "a.ztc", &files);
  // Compares the 7-byte head, one 6-byte bucket and four links, and leaves the records out. Links
  // stand in order of number: abc ends the chain, ab leads to 2, AB to 0 and b to 1.
  EXPECT_EQ(bytes.substr(0, 7 + 6 + 16),
            LE(1, 2) + LE(0, 1) + LE(4) + LE(0, 2) + LE(3) + LE(0xFFFFFFFF) + LE(2) + LE(0) + LE(1));
}

// The chain of a one-bucket table as it writes it: the names from the head on.
std::vector<std::string> Chain(FunctionManager& table, std::string const& path, FileManager* files) {
  std::string bytes = Written(table, path, files);
  std::vector<std::string> names;
  // 13 bytes are the head and one bucket record; with fewer there is no chain to follow.
  if (bytes.size() < 13) return names;
  auto at = [&](size_t offset) { return static_cast<int>(SectionI32(bytes.data() + offset)); };
  // The head number is at 9, after the 7-byte head and the 2-byte bucket number, and the link of
  // function f is at 13 + 4 * f. The size limit ends the walk if a faulty chain loops.
  for (int f = at(9); f >= 0 && static_cast<int>(names.size()) <= table.Entries(); f = at(13 + 4 * f)) {
    String const& name = table.Function_Index(f)->name();
    names.emplace_back(name.buffer, name.length);
  }
  return names;
}

// Functions added after the chains were made, by writing, reading or copying
// the table, join them in order: a walk that stops at the first greater name
// still finds every name.
TEST(FunctionManagerTest, LaterFunctionsJoinMadeChainsInOrder) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  auto add = [](FunctionManager& table, std::vector<const char*> const& names) {
    for (const char* name : names) table.Function_Add(name, -1, 0);
  };
  // Both orders show here: the shorter names come first, and the two a's and b before B stay in
  // the order of adding.
  std::vector<std::string> expected{"a", "a", "b", "B", "ab", "ba"};

  FunctionManager written(&pool, 0);
  add(written, {"b", "a", "ab"});
  // Writing makes the chains for the first three functions, so the next three have to be merged
  // into them. The file is also the input of the second part.
  Written(written, dir / "first.ztc", &files);
  add(written, {"a", "B", "ba"});
  EXPECT_EQ(Chain(written, dir / "written.ztc", &files), expected);

  TaggedFile file(&files);
  ASSERT_TRUE(file.Open((dir / "first.ztc").c_str(), FILE_MODE_READ));
  // The 8 bits given here are replaced by the 0 bits of the file. Chain depends on that, as it
  // expects a single bucket.
  FunctionManager read(&pool, 8);
  ASSERT_TRUE(read.Read(&file)) << read.error().buffer;
  add(read, {"a", "B", "ba"});
  EXPECT_EQ(Chain(read, dir / "read.ztc", &files), expected);

  // This table has not been written, so its functions are still unlinked when it is copied, and
  // the copy constructor has to link them first.
  FunctionManager source(&pool, 0);
  add(source, {"b", "a", "ab"});
  FunctionManager copy(nullptr, &pool, source);
  add(copy, {"a", "B", "ba"});
  EXPECT_EQ(Chain(copy, dir / "copy.ztc", &files), expected);
  EXPECT_EQ(copy.Function_Get("BA", 2)->index(), 5);
}

TEST(FunctionManagerTest, AddsFunctions) {
  Dictionary pool;
  FunctionManager table(&pool, 8);
  // The same name in two spellings makes two functions, and lookups keep returning the first.
  Function* foo = table.Function_Add(1, 0, "Foo", -1, nullptr, 0, 0x02);
  Function* foo2 = table.Function_Add(2, 0, "foo", -1, nullptr, 0, 0);
  EXPECT_NE(foo, foo2);
  EXPECT_EQ(table.Function_Get("FOO", -1), foo);
  EXPECT_EQ(foo->index(), 0);
  EXPECT_EQ(foo2->index(), 1);
  EXPECT_EQ(foo->segment(), 1);
  EXPECT_EQ(foo->flags(), 0x02);

  // The external flag is added to the flags given: 0x20 | 0x01 is 0x21.
  Function* ext = table.Function_Add("ext", -1, 0x20);
  EXPECT_EQ(ext->flags(), 0x21);
  EXPECT_EQ(ext->segment(), -1);
  EXPECT_EQ(ext->offset(), -1);
  EXPECT_EQ(ext->parameters().Entries(), 0);
  int length = 0;
  const char* text = pool.Entry(ext->name_index(), &length);
  EXPECT_EQ(std::string(text, length), "ext");

  // The comma at the end must not add a fourth parameter, and "var" counts in either case.
  Function* p = table.Function_Add(3, 0, "p", 1, "a, b var, c VAR,", 16, 0);
  EXPECT_EQ(Parameters(p), (std::vector<std::string>{"a/0/0", "b/1/1", "c/1/2"}));
  EXPECT_EQ(p->locals().Entries(), 3);
  EXPECT_EQ(p->AddParameter(0, "d", -1), 3);
  // Blanks around the declaration and the double blank inside it must affect neither the name nor
  // the by-reference mark.
  Function* q = table.Function_Add(4, 0, "q", 1, " x  vAr ", 8, 0);
  EXPECT_EQ(Parameters(q), (std::vector<std::string>{"x/1/0"}));
  Function* r = table.Function_Add(5, 0, "r", 1, "", 0, 0);
  EXPECT_EQ(r->parameters().Entries(), 0);

  // A copy from another table keeps name, flags and parameters, not the segment.
  Dictionary pool2;
  FunctionManager other(&pool2, 8);
  // Takes index 0 of the second pool, so the copy's name index of 1 shows that the name was
  // entered there.
  pool2.Entry_Add("padding", -1);
  Function* copy = other.Function_Add(p);
  EXPECT_EQ(copy->index(), 0);
  EXPECT_EQ(copy->segment(), -1);
  EXPECT_EQ(copy->name_index(), 1);
  // The parameter d, added to p after its declaration, is copied too, and the locals are numbered
  // from 0 again.
  EXPECT_EQ(Parameters(copy), (std::vector<std::string>{"a/0/0", "b/1/1", "c/1/2", "d/0/3"}));
  EXPECT_EQ(other.Function_Get("P", 1), copy);

  // Growth past 64 slots.
  for (int i = 0; i < 70; ++i) table.Function_Add(("g" + std::to_string(i)).c_str(), -1, 0);
  // Foo, foo, ext, p, q and r make 6, and 70 more make 76, so the last one, g69, is number 75. The
  // slots grew once on the way, from 64 to 128.
  EXPECT_EQ(table.Entries(), 76);
  EXPECT_EQ(table.Function_Get("G69", -1)->index(), 75);
  EXPECT_EQ(table.Function_Get("foo", -1), foo);
}

TEST(FunctionManagerTest, WritesAndReadsTheSection) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  FunctionManager table(&pool, 8);
  // The added parameter becomes local 0, which is why f's locals have one bucket in use and one
  // entry below.
  table.Function_Add(1, 0, "f", 1, nullptr, 0, 0)->AddParameter(0, "a", 1);
  table.Function_Add("ext", 3, 0x20);
  // Worked out by hand. Buckets (hashi & 255): f 71, ext 139, and in f's
  // locals a 24. Pool: f 0, a 1, ext 2.
  std::string expected = LE(2, 2) + LE(8, 1) + LE(2) +   // head
                         LE(71, 2) + LE(0) + LE(139, 2) + LE(1) +  // buckets
                         LE(0xFFFFFFFF) + LE(0xFFFFFFFF) +         // links
                         LE(0) + LE(1) + LE(0) + LE(1) + LE(0) +   // f
                         LE(1) + LE(0) + LE(0) +                   // its parameter a
                         LE(1, 2) + LE(8, 1) + LE(1) + LE(24, 2) + LE(0) + LE(1) + LE(0xFFFFFFFF) +  // its locals
                         LE(2) + LE(0) + LE(0x21) + LE(0xFFFFFFFF) + LE(0xFFFFFFFF) +  // ext
                         LE(0, 2) + LE(8, 1) + LE(0);                                  // its locals
  std::string path = dir / "a.ztc";
  EXPECT_EQ(Written(table, path, &files), expected);

  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  // Starts with 4 bits to show that Read takes the width from the file.
  FunctionManager back(&pool, 4);
  ASSERT_TRUE(back.Read(&file)) << back.error().buffer;
  EXPECT_EQ(back.Entries(), 2);
  EXPECT_EQ(back.bucket_bits(), 8);
  // Looked up in the other case, which works only if Read has filled the name index again.
  Function* f = back.Function_Get("F", 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->segment(), 1);
  EXPECT_EQ(Parameters(f), (std::vector<std::string>{"a/0/0"}));
  EXPECT_EQ(f->locals().Entries(), 1);
  Function* ext = back.Function_Get("EXT", 3);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->flags(), 0x21);
  EXPECT_EQ(ext->index(), 1);

  // An empty table is a 7-byte head and reads back.
  FunctionManager empty(&pool, 8);
  EXPECT_EQ(Written(empty, path, &files), LE(0, 2) + LE(8, 1) + LE(0));
  TaggedFile again(&files);
  ASSERT_TRUE(again.Open(path.c_str(), FILE_MODE_READ));
  // Reads into the table that already holds two functions; they must be gone afterwards.
  EXPECT_TRUE(back.Read(&again));
  EXPECT_EQ(back.Entries(), 0);
  // Reading an empty section leaves no slots at all, so this add has to grow the table from zero.
  EXPECT_NE(back.Function_Add("late", -1, 0), nullptr);
}

TEST(FunctionManagerTest, RejectsDamagedSections) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  // The only string in the pool is "f" at index 0, so a name index of 100000 has nothing behind
  // it.
  pool.Entry_Add("f", 1);
  std::string locals = LE(0, 2) + LE(8, 1) + LE(0);
  // Builds a section with one function in bucket 71, followed by rest for its parameters and
  // locals. The flags are 0, the segment 1 and the offset 0.
  auto one = [&](unsigned int name, unsigned int parameters, std::string rest) {
    return LE(1, 2) + LE(8, 1) + LE(1) + LE(71, 2) + LE(0) + LE(0xFFFFFFFF) + LE(name) + LE(parameters) + LE(0) +
           LE(1) + LE(0) + rest;
  };
  // A sound section of 70 bytes: 37 up to the end of the function's fixed record, 12 for the
  // parameter and 21 for the locals.
  std::string good = one(0, 1, LE(0) + LE(0) + LE(0) + LE(1, 2) + LE(8, 1) + LE(1) + LE(24, 2) + LE(0) + LE(0) +
                                   LE(0xFFFFFFFF));
  // A null error means that the section must be read. Several cases sit one step past a limit,
  // such as 29 bits or 0x0AAAAAAB parameters, while a count of 0xFFFFFFF passes its limit and
  // fails because the section is too short.
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {LE(0, 2) + LE(33, 1) + LE(0), "function_list_header.bucket_bits out of range"},
      {LE(0, 2) + LE(29, 1) + LE(0), "read_bucket_size out of range"},
      {LE(0, 2) + LE(8, 1) + LE(0x10000000), "function_list_header.function_count out of range"},
      {LE(0x8000, 2) + LE(8, 1) + LE(0), "function_list_header.bucket_entries out of range"},
      {LE(0, 2) + LE(8, 1) + LE(0xFFFFFFF), "Unexpected end of file"},
      {LE(1, 2) + LE(8, 1) + LE(0) + LE(256, 2) + LE(0), "function_hash_bucket.index out of range"},
      {one(100000, 0, locals), "Invalid function header name index"},
      {one(0, 0x0AAAAAAB, ""), "function_header.parameter_count out of range"},
      {one(0, 1, LE(100000) + LE(0) + LE(0) + locals), "Invalid function parameter name index"},
      {one(0, 0, locals + "x"), nullptr},  // trailing bytes are not read: a sound table
      {LE(1, 2) + LE(8, 1) + LE(1) + LE(71, 2) + LE(1) + LE(0xFFFFFFFF) + LE(0) + LE(0) + LE(0) + LE(1) + LE(0) +
           locals,
       "function_hash_bucket.first out of range"},
      {LE(1, 2) + LE(8, 1) + LE(1) + LE(71, 2) + LE(0) + LE(0) + LE(0) + LE(0) + LE(0) + LE(1) + LE(0) + locals,
       nullptr},  // a chain that loops on itself is read; lookups stay bounded
      {LE(1, 2) + LE(8, 1) + LE(1) + LE(71, 2) + LE(0) + LE(7) + LE(0) + LE(0) + LE(0) + LE(1) + LE(0) + locals,
       "function_list.next out of range"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Cuts the sound section at each length from 0 to 69, so that every read in turn runs out of
  // bytes, those of the locals included.
  for (size_t n = 0; n < good.size(); ++n) all.push_back({good.substr(0, n), "Unexpected end of file"});
  std::string path = dir / "bad.ztc";
  for (Case const& c : all) {
    WriteSection(path, &files, c.bytes);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    FunctionManager table(&pool, 8);
    // Must still be there after each failed Read, which shows that the old table was left alone.
    table.Function_Add("kept", -1, 0);
    bool read = table.Read(&file);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << table.error().buffer;
      EXPECT_EQ(table.Function_Get("g", 1), nullptr);
      continue;
    }
    // The length is printed with a failure to tell which case it was.
    EXPECT_FALSE(read) << c.bytes.size();
    EXPECT_STREQ(table.error().buffer, c.error) << c.bytes.size();
    EXPECT_NE(table.Function_Get("kept", -1), nullptr);
    EXPECT_EQ(table.Entries(), 1);
  }
}

// Bucket bits up to 28 pass the checks, for the table and for every
// function's locals, but a few bytes of file must not cost gigabytes.
TEST(FunctionManagerTest, WideTablesStaySmall) {
  // Taken first, so that only the growth during this test is measured.
  long before = PeakResidentKB();
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  pool.Entry_Add("f", 1);
  // With the table's own that makes 17 sets of buckets at 28 bits. At 4 bytes a bucket they would
  // take 17 GB if all were allocated.
  const int kFunctions = 16;
  std::string bytes = LE(0, 2) + LE(28, 1) + LE(kFunctions);
  for (int f = 0; f < kFunctions; ++f) bytes += LE(0xFFFFFFFF);
  for (int f = 0; f < kFunctions; ++f) bytes += LE(0) + LE(0) + LE(0) + LE(1) + LE(0) + LE(0, 2) + LE(28, 1) + LE(0);
  std::string path = dir / "wide.ztc";
  WriteSection(path, &files, bytes);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  FunctionManager table(&pool, 8);
  ASSERT_TRUE(table.Read(&file)) << table.error().buffer;
  EXPECT_EQ(table.bucket_bits(), 28);
  // The section names no bucket, so no chain leads to these functions; the lookup works through
  // the name index and gives the first of the 16 that share the name.
  EXPECT_EQ(table.Function_Get("F", 1), table.Function_Index(0));
  Function* f = table.Function_Index(kFunctions - 1);
  EXPECT_EQ(f->locals().bucket_bits(), 28);
  // Locals of this width must still take an entry and find it again in the other case.
  EXPECT_EQ(f->locals().Insert("x", 1), 0);
  EXPECT_EQ(f->locals().Seek(-1, "X", 1, nullptr), 0);
  EXPECT_NE(table.Function_Add("g", 1, 0), nullptr);
  EXPECT_NE(Written(table, dir / "again.ztc", &files), "");
  EXPECT_LT(PeakResidentKB() - before, 64 * 1024);
}

// A section's size in the directory is only a claim: a tiny file that claims
// two gigabytes, with a function count to match, fails as cut off without
// allocating for functions it does not hold.
TEST(FunctionManagerTest, AllocatesOnlyWhatTheFileHolds) {
  // The test depends on seeing each allocation's size, so it is skipped in builds where that
  // cannot be tracked.
  if (!TrackLargestAllocation()) GTEST_SKIP() << "needs the sanitizer's allocator";
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  std::string path = dir / "huge.ztc";
  // 24 bytes for each of 89000000 functions is 2136000000, just under two gigabytes, so the count
  // passes the size check. The file itself ends after a single link.
  WriteSection(path, &files, LE(0, 2) + LE(8, 1) + LE(89000000) + LE(0xFFFFFFFF));
  ClaimHugeSection(path);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  FunctionManager table(&pool, 8);
  // Reset right before Read, so that the setup's allocations do not count.
  largest_allocation = 0;
  EXPECT_FALSE(table.Read(&file));
  EXPECT_STREQ(table.error().buffer, "Unexpected end of file");
  // The limit is 4 MB, enough for the 1 MB reading step but far below the 356 MB the claimed links
  // would take.
  EXPECT_LT(largest_allocation, 4u << 20);
}

}  // namespace
