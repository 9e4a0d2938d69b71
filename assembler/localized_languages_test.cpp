/*
 * Exercises the language table and its key indexes, largely through files: WriteTexts or raw
 * section bytes fill l.ztc in a scratch directory, and a new TaggedFile opens it for the checks.
 * Names and keys are stored as pool numbers, so a round trip also carries the pool across. The
 * checks cover spelling and fallback rules, the layouts on either side of version 1.7, the limit
 * on languages, exact error texts, and the memory spent on wide or falsely sized tables.
 */
#include "assembler/localized_languages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "assembler/ident_list.h"
#include "assembler/localized_dictionary.h"
#include "assembler/localized_index.h"
#include "assembler/unix_assembler_application.h"
#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/dictionary.h"
#include "program/section_test_support.h"
#include "program/tagged_file.h"

namespace {

char const* kArgv[] = {"ztasm", nullptr};

class LocalizedLanguagesTest : public ::testing::Test {
 protected:
  UNIXAssemblerApplication application{1, const_cast<char**>(kArgv)};
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string path = dir / "l.ztc";

  // Writes en and de texts (en "greet" twice) into a file of the version.
  void WriteTexts(int version) {
    Dictionary pool;
    LocalizedLanguages languages(&application, &pool, nullptr, 12, 8);
    // The result numbers the entry within its language, so "en" and "DE" both start at 0.
    EXPECT_EQ(languages.Add_Entry("en", -1, "greet", -1, 10), 0);
    EXPECT_EQ(languages.Add_Entry("DE", -1, "greet", -1, 20), 0);
    EXPECT_EQ(languages.Add_Entry("EN", -1, "GREET", -1, 11), 1);  // same key again: a second entry
    // Third entry of the one English index: "en" and "EN" share a language.
    EXPECT_EQ(languages.Add_Entry("en", -1, "only_en", -1, 12), 2);
    EXPECT_EQ(languages.Entries(), 2);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, version));
    ASSERT_TRUE(pool.Write(&file));
    ASSERT_TRUE(languages.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }

  std::vector<int> Tags() {
    TaggedFile file(&files);
    EXPECT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    std::vector<int> tags;
    for (int i = 0; i < file.directory_entries(); ++i) tags.push_back(file.directory()[i].tag);
    return tags;
  }
};

TEST_F(LocalizedLanguagesTest, ReadsBackAndFallsBackToTheDefaultLanguage) {
  WriteTexts(0x10008);
  // Language n's index carries the tag n * 0x10000 + 0x584C, so the two languages give 0x584C and
  // 0x1584C.
  EXPECT_EQ(Tags(), (std::vector<int>{TaggedFile_Tag("dict"), TaggedFile_Tag("locl"), 0x584C, 0x1584C}));

  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  Dictionary pool;
  ASSERT_TRUE(pool.Read(&file));
  // These sizes do not matter once Read has succeeded, as it takes bits and count from the file.
  LocalizedLanguages languages(&application, &pool, &file, 12, 8);
  ASSERT_TRUE(languages.Read()) << languages.error().buffer;
  EXPECT_EQ(languages.Entries(), 2);
  // The first line's spelling names the language.
  LocalizedLanguage* en = languages.Get_Language_Entry("En", -1);
  ASSERT_NE(en, nullptr);
  int length = 0;
  EXPECT_EQ(std::string(pool.Entry(en->name, &length), 2), "en");
  int greet = pool.Entry_Add("Greet", -1);
  int only_en = pool.Entry_Add("ONLY_EN", -1);
  int missing = pool.Entry_Add("missing", -1);

  application.SetDefaultLanguage("en", -1);
  application.SetLanguage("de", -1);
  EXPECT_EQ(languages.Get_Entry(greet)->value, 20);
  EXPECT_EQ(languages.Get_Entry(only_en)->value, 12);  // from the default language
  EXPECT_EQ(languages.Get_Entry(missing), nullptr);
  // The change of language has to drop the cached number, otherwise "de" would still answer 20.
  application.SetLanguage("EN", -1);
  EXPECT_EQ(languages.Get_Entry(greet)->value, 10);  // the first of two equal keys
  // No such language exists: the cached number becomes -1 and the default answers.
  application.SetLanguage("fr", -1);
  EXPECT_EQ(languages.Get_Entry(greet)->value, 10);

  // A copy holds every index and needs no file.
  LocalizedLanguages copy(&application, &pool, languages);
  EXPECT_EQ(copy.Get_Entry(pool.Entry_Add("de", -1), greet)->value, 20);
}

TEST_F(LocalizedLanguagesTest, OldVersionsKeepOneIndexUnderTagZero) {
  // The last version with a single index: Write tests for versions above 0x10007.
  WriteTexts(0x10007);
  EXPECT_EQ(Tags(), (std::vector<int>{TaggedFile_Tag("dict"), TaggedFile_Tag("locl"), 0}));
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  Dictionary pool;
  ASSERT_TRUE(pool.Read(&file));
  LocalizedLanguages languages(&application, &pool, &file, 12, 8);
  ASSERT_TRUE(languages.Read());
  // Every language finds the one index there is.
  LocalizedLanguage* de = languages.Get_Language_Entry("de", 2);
  ASSERT_NE(de, nullptr);
  // 10 is the English text; the 20 added for "DE" never reached the file, since only language 0's
  // index is written.
  EXPECT_EQ(de->index->Get_Entry(pool.Entry_Add("greet", -1))->value, 10);
}

TEST_F(LocalizedLanguagesTest, NoLanguages) {
  Dictionary pool;
  LocalizedLanguages languages(&application, &pool, nullptr, 12, 8);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0x10001));
  // With no language there is no index to write, so the "locl" header of 7 bytes stands alone.
  ASSERT_TRUE(languages.Write(&file));
  ASSERT_TRUE(file.Section_Flush());
  EXPECT_EQ(Tags(), (std::vector<int>{TaggedFile_Tag("locl")}));
  EXPECT_EQ(languages.Get_Entry(pool.Entry_Add("k", 1)), nullptr);
}

// Index sections number their language in 16 bits: the 65537th language is
// refused rather than given the section tag of language 0.
TEST_F(LocalizedLanguagesTest, AsManyLanguagesAsSectionTagsNumber) {
  Dictionary pool;
  LocalizedLanguages languages(&application, &pool, nullptr, 12, 8);
  // Starting from room for 8, this makes Grow double the table 13 times, up to 65536; each name's
  // first key is entry 0.
  for (int i = 0; i < 0x10000; ++i) {
    std::string name = "l" + std::to_string(i);
    ASSERT_EQ(languages.Add_Entry(name.data(), static_cast<int>(name.size()), "k", 1, i), 0) << name;
  }
  EXPECT_EQ(languages.Entries(), 0x10000);
  EXPECT_EQ(languages.Add_Entry("one_more", -1, "k", 1, 0), -1);
  EXPECT_EQ(languages.Entries(), 0x10000);
  // Found as "l65535" ignoring case; "k" is added again as entry 1 after the loop's entry 0.
  EXPECT_EQ(languages.Add_Entry("L65535", -1, "k", 1, 0), 1);  // a known language still takes texts
  // The highest number fills both upper bytes; 65536 would need a seventeenth bit and wrap to
  // language 0's tag.
  EXPECT_EQ(LocalizedIndexTag(0xFFFF), TaggedFile_Tag("LX\xff\xff"));
}

TEST_F(LocalizedLanguagesTest, RejectsDamagedSections) {
  // Writes one section of raw bytes as the whole file. A failed ASSERT leaves only this lambda,
  // and the test goes on.
  auto write = [&](int tag, std::string const& bytes, int version) {
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, version));
    ASSERT_TRUE(file.Section_Start(tag));
    ASSERT_EQ(file.Section_Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    ASSERT_TRUE(file.Section_End());
    ASSERT_TRUE(file.Section_Flush());
  };
  Dictionary pool;
  pool.Entry_Add("en", 2);
  // A valid section of 21 bytes: a header with 1 bucket, 12 bits and 1 language, then bucket 2702
  // starting at record 0, then name 0 with no successor. 2702 must be the bucket of "en",
  // otherwise the lookup below would not get as far as the missing index.
  std::string locl = LE(1, 2) + LE(12, 1) + LE(1) + LE(2702, 2) + LE(0) + LE(0) + LE(0xFFFFFFFF);
  // Each case breaks one check: 33 exceeds 32 bits, 1 << 30 exceeds 0x1FFFFFFF, bucket 4096 is the
  // first past 2^12, and with one language neither a first of 1 nor a next of 5 names a record.
  struct Case {
    std::string bytes;
    const char* error;
  } languages_cases[] = {
      {LE(0, 2) + LE(33, 1) + LE(0), "localized_language_header.bucket_bits out of range"},
      {LE(0, 2) + LE(30, 1) + LE(0), "read_bucket_size out of range"},
      {LE(0, 2) + LE(12, 1) + LE(0x8000000), "localized_language_header.index_count out of range"},
      {LE(0x8000, 2) + LE(12, 1) + LE(0), "localized_language_header.bucket_entries out of range"},
      {LE(1, 2) + LE(12, 1) + LE(1) + LE(4096, 2) + LE(0) + LE(0) + LE(0xFFFFFFFF),
       "localized_language_bucket.index out of range"},
      {LE(1, 2) + LE(12, 1) + LE(1) + LE(7, 2) + LE(1) + LE(0) + LE(0xFFFFFFFF),
       "localized_language_bucket.first out of range"},
      {LE(1, 2) + LE(12, 1) + LE(1) + LE(7, 2) + LE(0) + LE(0) + LE(5), "localized_language_entry.next out of range"},
  };
  std::vector<Case> all(std::begin(languages_cases), std::end(languages_cases));
  // Prefixes of 0 to 20 bytes: under 7 the header cannot be filled, from 7 on the size check
  // refuses the missing records.
  for (size_t n = 0; n < locl.size(); ++n) all.push_back({locl.substr(0, n), "Unexpected end of file"});
  for (Case const& c : all) {
    write(TaggedFile_Tag("locl"), c.bytes, 0x10008);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    LocalizedLanguages languages(&application, &pool, &file, 12, 8);
    EXPECT_FALSE(languages.Read()) << c.bytes.size();
    EXPECT_STREQ(languages.error().buffer, c.error) << c.bytes.size();
  }
  write(TaggedFile_Tag("locl"), locl, 0x10008);
  {
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    LocalizedLanguages languages(&application, &pool, &file, 12, 8);
    EXPECT_TRUE(languages.Read());
    // Its index section is missing: the language cannot be used.
    EXPECT_EQ(languages.Get_Language_Entry("en", 2), nullptr);
    EXPECT_STREQ(languages.error().buffer, "Invalid section");
  }

  // 29 bytes; the last three fields are the entry: key 0, no successor, text 3.
  std::string index = LE(1, 2) + LE(12, 1) + LE(1) + LE(0) + LE(2702, 2) + LE(0) + LE(0) + LE(0xFFFFFFFF) + LE(3);
  // 0xAAAAAAB entries of 12 bytes would take 2147483652 bytes, just over the largest 32-bit int.
  Case index_cases[] = {
      {LE(0, 2) + LE(33, 1) + LE(0) + LE(0), "localized_index_header.bucket_bits out of range"},
      {LE(0, 2) + LE(29, 1) + LE(0) + LE(0), "read_bucket_size out of range"},
      {LE(0, 2) + LE(12, 1) + LE(0x10000000) + LE(0), "localized_index_header.index_count out of range"},
      {LE(0x8000, 2) + LE(12, 1) + LE(0) + LE(0), "localized_index_header.bucket_entries out of range"},
      {LE(0, 2) + LE(12, 1) + LE(0xAAAAAAB) + LE(0), "localized_index_header.index_count out of range"},
      {LE(1, 2) + LE(12, 1) + LE(0) + LE(0) + LE(0x8001, 2) + LE(0), "localized_index_bucket.index out of range"},
      {LE(1, 2) + LE(12, 1) + LE(1) + LE(0) + LE(7, 2) + LE(0) + LE(0) + LE(4) + LE(3),
       "localized_index_entry.next out of range"},
  };
  all.assign(std::begin(index_cases), std::end(index_cases));
  for (size_t n = 0; n < index.size(); ++n) all.push_back({index.substr(0, n), "Unexpected end of file"});
  for (Case const& c : all) {
    write(0x584C, c.bytes, 0x10008);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    LocalizedIndex read(&pool, 0, 12, 128);
    read.Add_Entry(0, 9);
    EXPECT_FALSE(read.Read(&file, 0x584C)) << c.bytes.size();
    EXPECT_STREQ(read.error().buffer, c.error) << c.bytes.size();
    EXPECT_EQ(read.Entries(), 1);  // unchanged
  }
  write(0x584C, index, 0x10008);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  LocalizedIndex read(&pool, 0, 12, 128);
  ASSERT_TRUE(read.Read(&file, 0x584C));
  EXPECT_EQ(read.Get_Entry(0)->value, 3);
  // A file newer than 1.7 has no tag-0 fallback.
  EXPECT_FALSE(read.Read(&file, 0x1584C));
  EXPECT_STREQ(read.error().buffer, "Invalid section");
}

// Bucket bits up to 28 pass the checks, but a few bytes of file must not
// cost gigabytes of bucket heads; names are still found.
TEST_F(LocalizedLanguagesTest, WideBucketTablesStaySmall) {
  // The peak only rises, so it is taken first and compared at the end.
  long before = PeakResidentKB();
  Dictionary pool;
  int greet = pool.Entry_Add("greet", -1);
  {
    // 28 bits mean 2^28 buckets; at 4 bytes a head that would be 1 GiB for each full table.
    LocalizedLanguages languages(&application, &pool, nullptr, 28, 8);
    ASSERT_EQ(languages.Add_Entry("en", -1, "greet", -1, 7), 0);
    LocalizedIndex index(&pool, 0, 28, 128);
    ASSERT_EQ(index.Add_Entry(greet, 9), 0);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0x10008));
    ASSERT_TRUE(pool.Write(&file));
    ASSERT_TRUE(languages.Write(&file));
    ASSERT_TRUE(index.Write(&file, TaggedFile_Tag("wide")));
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  LocalizedLanguages languages(&application, &pool, &file, 12, 8);
  ASSERT_TRUE(languages.Read());
  // The file keeps the nominal 28 bits, even though fewer heads are held in memory.
  EXPECT_EQ(languages.bucket_bits(), 28);
  EXPECT_EQ(languages.Get_Entry(pool.Entry_Add("EN", -1), greet)->value, 7);
  // Reads the same section repeatedly; each index is gone before the next, so the peak would show
  // even one large table.
  for (int i = 0; i < 8; ++i) {
    LocalizedIndex index(&pool, 0, 12, 128);
    ASSERT_TRUE(index.Read(&file, TaggedFile_Tag("wide")));
    EXPECT_EQ(index.bucket_bits(), 28);
    EXPECT_EQ(index.Get_Entry(pool.Entry_Add("GREET", -1))->value, 9);
    EXPECT_EQ(index.Get_Entry(pool.Entry_Add("other", -1)), nullptr);
  }
  // 64 MiB, given in KB: far below a single 1 GiB head array.
  EXPECT_LT(PeakResidentKB() - before, 64 * 1024);
}

// A section's size in the directory is only a claim: a tiny file that claims
// two gigabytes, with counts to match, fails as cut off without allocating
// for what it does not hold.
TEST_F(LocalizedLanguagesTest, SectionReadersAllocateOnlyWhatTheFileHolds) {
  if (!TrackLargestAllocation()) GTEST_SKIP() << "needs the sanitizer's allocator";
  // The counts fit both the readers' range checks and the forged size: 0x7FFFFFF languages take
  // 1073741816 bytes and 0xAAAAA00 index entries take 2147481600, both under 0x7FFFFF00 =
  // 2147483392. The shortage thus shows only when the bytes are read.
  struct Case {
    int tag;
    std::string bytes;
  } cases[] = {
      {TaggedFile_Tag("idnt"), "abc"},
      {TaggedFile_Tag("locd"), LE(100000000)},
      {TaggedFile_Tag("locl"), LE(0, 2) + LE(12, 1) + LE(0x7FFFFFF)},
      {0x584C, LE(0, 2) + LE(12, 1) + LE(0xAAAAA00) + LE(0)},
  };
  Dictionary pool;
  for (Case const& c : cases) {
    {
      TaggedFile file(&files);
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0x10008));
      ASSERT_TRUE(file.Section_Start(c.tag));
      ASSERT_EQ(file.Section_Write(c.bytes.data(), static_cast<int>(c.bytes.size())), static_cast<int>(c.bytes.size()));
      ASSERT_TRUE(file.Section_End());
      ASSERT_TRUE(file.Section_Flush());
    }
    {
      // The one directory record, last in the file, claims 0x7FFFFF00 bytes.
      std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
      // The last 4 bytes are the size field; the section's real bytes stay as written.
      patch.seekp(-4, std::ios::end);
      patch.write(LE(0x7FFFFF00).data(), 4);
    }
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    // Reset here so that allocations made for writing and opening the file do not count.
    largest_allocation = 0;
    // Filled inside each branch, because the reader and its error are gone at the branch's end.
    String error;
    bool read;
    if (c.tag == TaggedFile_Tag("idnt")) {
      IdentList idents;
      read = idents.Read(&file);
      error = idents.error();
    } else if (c.tag == TaggedFile_Tag("locd")) {
      LocalizedDictionary pieces;
      read = pieces.Read(&file);
      error = pieces.error();
    } else if (c.tag == TaggedFile_Tag("locl")) {
      LocalizedLanguages languages(&application, &pool, &file, 12, 8);
      read = languages.Read();
      error = languages.error();
    } else {
      LocalizedIndex index(&pool, 0, 12, 128);
      read = index.Read(&file, c.tag);
      error = index.error();
    }
    EXPECT_FALSE(read) << c.tag;
    EXPECT_STREQ(error.buffer, "Unexpected end of file") << c.tag;
    EXPECT_LT(largest_allocation, 4u << 20) << c.tag;
  }
}

}  // namespace
