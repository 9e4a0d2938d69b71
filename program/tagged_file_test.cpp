/*
 * Checks the container from both sides: what TaggedFile writes is compared with hand-built bytes,
 * and hand-built or cut files are given to Open to see which error text comes back. Tests that
 * write and then read do the writing in an inner block, so that the writer is destroyed before a
 * second TaggedFile opens the path. Tests about the size and order of writes hand over a
 * RecordingFile instead of a path and look at its bytes, write count and seek count after
 * Section_Flush.
 */
#include "program/tagged_file.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/string_test_support.h"
#include "program/recording_file_test_support.h"
#include "program/section_test_support.h"

namespace {

long large_allocations = 0;  // of 64 KB or more
// Once installed this runs inside each allocation, so it does no more than add 0 or 1 to a
// counter; allocating here would call the hook again.
void OnMalloc(const volatile void*, size_t size) { large_allocations += size >= 65536; }
void OnFree(const volatile void*) {}

// Writes the first n bytes and truncates what was there, so one path can serve case after case.
// With n = 0 the file exists but is empty.
void WriteAll(std::string const& path, Bytes const& bytes, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
}

// The file names below can be fixed because the fixture, and with it the scratch directory, is
// built anew for each test. Containers declared in a test hold a pointer to files_ and are
// destroyed before it.
class TaggedFileTest : public testing::Test {
 protected:
  std::string Path(const char* name) { return dir_ / name; }
  ScratchDirectory dir_;
  UNIXFileManager files_{nullptr};
};

TEST_F(TaggedFileTest, WritesHeaderSectionsAndDirectory) {
  std::string path = Path("two.ztc");
  {
    TaggedFile file(&files_);
    // Sixteen different non-zero bytes, so that a shifted or shortened copy of the reserved block
    // would not match.
    const char reserved[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(file.Create(path.c_str(), reserved, 0x10005));
    file.Section_Start(TaggedFile_Tag("dict"));
    EXPECT_EQ(file.Section_Write("abc", 3), 3);
    // Starting the next section ends the open one.
    file.Section_Start(TaggedFile_Tag("glbl"));
    EXPECT_EQ(file.Section_Write("xy", 2), 2);
    file.Section_End();
    ASSERT_TRUE(file.Section_Flush());
  }
  // The whole file is compared, 32 + 5 + 24 = 61 bytes, so stray bytes between sections or after
  // the directory fail as well. The offset and count in the header are known only once the
  // sections are written, which is why Section_Flush has to rewrite it.
  const Bytes expected = {
      'O', 'x', 'e', 'l',                // magic
      0x05, 0x00, 0x01, 0x00,            // version 1.5 as given
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,  // reserved, as given
      37, 0, 0, 0,                       // directory offset: 32 + 3 + 2
      2, 0, 0, 0,                        // two records
      'a', 'b', 'c',                     // "dict" at 32
      'x', 'y',                          // "glbl" at 35
      'd', 'i', 'c', 't', 32, 0, 0, 0, 3, 0, 0, 0,  // in the order the sections ended
      'g', 'l', 'b', 'l', 35, 0, 0, 0, 2, 0, 0, 0,
  };
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(TaggedFileTest, EmptyContainerAndDefaultVersion) {
  std::string path = Path("empty.ztc");
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(file.Section_Flush());
  }
  Bytes expected = {'O', 'x', 'e', 'l', 0x0D, 0x00, 0x01, 0x00};
  // Pads the 8 bytes of magic and version with zeros up to 24, which is the reserved block that a
  // null argument stands for.
  expected.resize(24, 0);
  // Directory offset 32 and no records: with no sections, the directory starts right where the
  // header ends.
  for (unsigned char b : {32, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(b);
  EXPECT_EQ(ReadBytes(path), expected);

  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ)) << Text(in.error());
  // A null size is accepted, and a lookup in an empty directory is an ordinary failure with a
  // text.
  EXPECT_FALSE(in.Section_Read_Start(TaggedFile_Tag("dict"), nullptr));
  EXPECT_EQ(Text(in.error()), "Invalid section");
}

// The header that Create writes already counts zero records, and nothing but the flush changes
// that. The file therefore opens as a container without sections, whatever bytes of the open
// section reached it.
TEST_F(TaggedFileTest, FileDestroyedBeforeFlushHasNoSections) {
  std::string path = Path("unflushed.ztc");
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    file.Section_Start(TaggedFile_Tag("dict"));
    file.Section_Write("abc", 3);
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ)) << Text(in.error());
  EXPECT_EQ(in.directory_entries(), 0);
  EXPECT_FALSE(in.Section_Read_Start(TaggedFile_Tag("dict"), nullptr));
}

TEST_F(TaggedFileTest, ReadsSectionsSequentiallyAndAtRandom) {
  std::string path = Path("read.ztc");
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    file.Section_Start(TaggedFile_Tag("dict"));
    file.Section_Write("0123456789", 10);
    file.Section_Start(TaggedFile_Tag("none"));  // nothing written
    file.Section_Start(TaggedFile_Tag("dict"));  // a duplicate tag: lookups find the first
    file.Section_Write("zz", 2);
    file.Section_End();
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  // The empty section and the second "dict" each have a record of their own; duplicates are kept
  // in the directory and only the lookup by tag passes them over.
  EXPECT_EQ(in.directory_entries(), 3);
  // Starts at a value no section can have, so a size that was never stored would show.
  int size = -1;
  char buffer[16] = {};
  ASSERT_TRUE(in.Section_Read_Start(TaggedFile_Tag("dict"), &size));
  EXPECT_EQ(size, 10);
  EXPECT_EQ(in.Section_Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // More than remains gives the rest, then 0.
  EXPECT_EQ(in.Section_Read(buffer, 16), 6);
  // The first read took 4 of the 10 bytes, so a request for 16 is cut to the 6 that remain.
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(in.Section_Read(buffer, 16), 0);
  EXPECT_EQ(in.Section_Read(buffer, -1), -1);
  EXPECT_EQ(Text(in.error()), "Invalid size");

  // Random reads: the end of the section is a valid offset.
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("dict"), 7, buffer, 16), 3);
  // Offset 7 in a section of 10 leaves 3 bytes, and the read must stop there although the file
  // goes on with the next section.
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("dict"), 10, buffer, 4), 0);
  // Offsets 0 to 10 are valid for these 10 bytes. Offset 10 reads nothing and returns 0, while 11
  // is an error and returns -1.
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("dict"), 11, buffer, 4), -1);
  EXPECT_EQ(Text(in.error()), "Invalid offset");
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("dict"), -1, buffer, 4), -1);
  EXPECT_EQ(Text(in.error()), "Invalid offset");
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("dict"), 0, buffer, -1), -1);
  EXPECT_EQ(Text(in.error()), "Invalid size");
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("nope"), 0, buffer, 1), -1);
  EXPECT_EQ(Text(in.error()), "Invalid section");

  // After a random read the section restarts at 0.
  ASSERT_TRUE(in.Section_Read_Start(TaggedFile_Tag("dict"), nullptr));
  EXPECT_EQ(in.Section_Read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "01");

  // An empty section is found and reports size 0, unlike a tag that is missing, for which the
  // start itself fails.
  ASSERT_TRUE(in.Section_Read_Start(TaggedFile_Tag("none"), &size));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(in.Section_Read(buffer, 4), 0);
}

TEST_F(TaggedFileTest, SeventeenSectionsGrowTheDirectory) {
  std::string path = Path("many.ztc");
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    for (int i = 0; i < 17; i++) {
      const char tag[4] = {'s', 'e', 'c', static_cast<char>('a' + i)};
      // The backquote is 0x60, one below 'a', and the fourth letter sits in the top byte. So i = 0
      // adds 1 and gives "seca", and i = 16 adds 17 and gives 0x71, "secq". The sum stays below
      // 0x80, so the int does not overflow. Each section thus holds its own tag as data.
      file.Section_Start(TaggedFile_Tag("sec`") + ((i + 1) << 24));
      file.Section_Write(tag, 4);
      file.Section_End();
    }
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  ASSERT_EQ(in.directory_entries(), 17);
  char buffer[4];
  EXPECT_EQ(in.Section_Read(TaggedFile_Tag("secq"), 0, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "secq");
  // Sixteen sections of 4 bytes come before the last one, so it starts at 32 + 64 = 96; this also
  // shows that earlier records survived the growth.
  EXPECT_EQ(in.directory()[16].section_offset, 32 + 16 * 4);
}

TEST_F(TaggedFileTest, HeaderChecks) {
  std::string path = Path("header.ztc");
  // A bare 32-byte header with offset 32 and no records. Each case overwrites bytes 0 to 3
  // (magic), 4 to 7 (version) and 28 to 31 (record count).
  Bytes base = {'O', 'x', 'e', 'l', 0, 0, 1, 0};
  base.resize(24, 0);
  for (unsigned char b : {32, 0, 0, 0, 0, 0, 0, 0}) base.push_back(b);
  struct Case {
    int version;
    int entries;
    const char* magic;
    const char* error;  // null: accepted
  };
  const char* corrupt = "File is either corrupt or not a valid compiled Oxel Script file";
  const char* incompatible =
      "File was generated by an incompatible version of the Oxel Script Compiler";
  // The two large counts sit on either side of the int limit. 0x0AAAAAAA records of 12 bytes are
  // 2147483640 bytes, which still fits, so the file is found too short; one record more gives
  // 2147483652, which does not fit, so the count itself is refused. Version 0x30000 with a count
  // of -1 must report corruption, which fixes the order of the two checks.
  const Case cases[] = {
      {0x10001, 0, "Oxel", nullptr},
      {0x1000D, 0, "Oxel", nullptr},
      {0x10000, 0, "Oxel", incompatible},
      {0x1000E, 0, "Oxel", incompatible},
      {0x20000, 0, "Oxel", incompatible},
      {0x10001, -1, "Oxel", corrupt},  // checked before the version
      {0x30000, -1, "Oxel", corrupt},
      {0x10001, 0, "oxel", corrupt},
      {0x10001, 0x0AAAAAAB, "Oxel", "header.directory_entries out of range"},
      // A count the file cannot hold is refused before anything is allocated.
      {0x10001, 0x0AAAAAAA, "Oxel", "Unexpected end of file while reading directory"},
      {0x10001, 1, "Oxel", "Unexpected end of file while reading directory"},
  };
  for (Case const& c : cases) {
    Bytes bytes = base;
    // Stores both numbers low byte first. The cast to unsigned makes the shift well defined for
    // -1, which becomes four 0xFF bytes; 0x0AAAAAAB becomes AB AA AA 0A.
    for (int i = 0; i < 4; i++) {
      bytes[i] = static_cast<unsigned char>(c.magic[i]);
      bytes[4 + i] = static_cast<unsigned char>(static_cast<unsigned int>(c.version) >> (8 * i));
      bytes[28 + i] = static_cast<unsigned char>(static_cast<unsigned int>(c.entries) >> (8 * i));
    }
    WriteAll(path, bytes, bytes.size());
    TaggedFile in(&files_);
    bool ok = in.Open(path.c_str(), FILE_MODE_READ);
    EXPECT_EQ(ok, c.error == nullptr) << std::hex << c.version;
    if (c.error) {
      EXPECT_EQ(Text(in.error()), c.error) << std::hex << c.version;
    }
  }
}

TEST_F(TaggedFileTest, DirectoryRecordChecks) {
  std::string path = Path("records.ztc");
  struct Case {
    int offset, size;
    const char* error;
  };
  const Case cases[] = {
      {-1, 0, "directory[ entry ].section_offset out of range"},
      {0, -1, "directory[ entry ].section_size out of range"},
      {1000, 5, nullptr},  // beyond the end: found out only when read
  };
  for (Case const& c : cases) {
    Bytes bytes = {'O', 'x', 'e', 'l', 1, 0, 1, 0};
    bytes.resize(24, 0);
    // The offset and count that finish the header, then one 12-byte record, 44 bytes in all.
    // Changing the order of this list would move the fields.
    for (int v : {32, 1, static_cast<int>(TaggedFile_Tag("dict")), c.offset, c.size})
      for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<unsigned char>(static_cast<unsigned int>(v) >> (8 * i)));
    WriteAll(path, bytes, bytes.size());
    TaggedFile in(&files_);
    bool ok = in.Open(path.c_str(), FILE_MODE_READ);
    EXPECT_EQ(ok, c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(Text(in.error()), c.error);
    } else {
      char buffer[8];
      ASSERT_TRUE(in.Section_Read_Start(TaggedFile_Tag("dict"), nullptr));
      // The record claims 5 bytes at offset 1000 of a 44-byte file. Open accepts it, and the read
      // then returns 0, not -1, with the reason in error().
      EXPECT_EQ(in.Section_Read(buffer, 5), 0);
      EXPECT_EQ(Text(in.error()), "Unexpected end of file");
    }
  }
}

// Every prefix of a valid file fails to open, and a failed Open leaves the
// header fields and directory of the container as they were.
TEST_F(TaggedFileTest, EveryTruncatedPrefixFails) {
  std::string good = Path("good.ztc");
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(good.c_str(), nullptr, 0x10003));
    file.Section_Start(TaggedFile_Tag("dict"));
    file.Section_Write("abcdef", 6);
    file.Section_End();
    file.Section_Start(TaggedFile_Tag("glbl"));
    file.Section_Write("gh", 2);
    file.Section_End();
    ASSERT_TRUE(file.Section_Flush());
  }
  Bytes bytes = ReadBytes(good);
  // Header, the section bytes "abcdef" and "gh", and two records of 12 bytes: 64 bytes in all.
  ASSERT_EQ(bytes.size(), 32u + 8 + 24);
  // One container is used for all the failing opens below, after a good one. Its version and
  // records can then be seen to survive each failure.
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(good.c_str(), FILE_MODE_READ));
  std::string cut = Path("cut.ztc");
  // Stops one byte short of the whole file. Below 32 bytes the header is incomplete; from 32 to 63
  // the header reads well but the directory, which runs from 40 to 64, is cut off.
  for (size_t n = 0; n < bytes.size(); n++) {
    WriteAll(cut, bytes, n);
    EXPECT_FALSE(in.Open(cut.c_str(), FILE_MODE_READ)) << n;
    EXPECT_EQ(Text(in.error()),
              n < 32 ? "File is either corrupt or not a valid compiled Oxel Script file"
                     : "Unexpected end of file while reading directory")
        << n;
    EXPECT_EQ(in.version(), 0x10003) << n;
    EXPECT_EQ(in.directory_entries(), 2) << n;
    EXPECT_EQ(in.directory()[1].tag, TaggedFile_Tag("glbl")) << n;
  }
}

TEST_F(TaggedFileTest, OpenWithCallersFileGivesItBackOnFailure) {
  std::string path = Path("bad.ztc");
  // Ten bytes are fewer than a header, so Open has read from the file by the time it fails.
  WriteAll(path, Bytes(10, 'x'), 10);
  File* file = files_.Open(path.c_str(), FILE_MODE_READ);
  ASSERT_NE(file, nullptr);
  {
    // The container is destroyed at the end of this block, before the file is used again, so a
    // destructor that closed the caller's file would be noticed by the Seek.
    TaggedFile in(&files_);
    EXPECT_FALSE(in.Open(path.c_str(), file));
    EXPECT_EQ(Text(in.path()), "");
  }
  // Still ours, still open.
  EXPECT_EQ(file->Seek(0), 0);
  // The test deletes the file because the failed Open did not adopt it; after a successful Open
  // this would be a second owner.
  delete file;
}

TEST_F(TaggedFileTest, CreateReportsTheManagersError) {
  TaggedFile file(&files_);
  std::string path = Path("missing/dir.ztc");
  EXPECT_FALSE(file.Create(path.c_str(), nullptr, 0));
  EXPECT_EQ(Text(file.error()), "No such file or directory");
  // The header cannot be written: the file's own reason.
  EXPECT_FALSE(file.Create("/dev/full", nullptr, 0));
  // On Linux /dev/full opens normally and refuses writes for lack of space. Create fails here
  // because for a seekable output it sends the header at once.
  EXPECT_EQ(Text(file.error()), "No space left on device");
}

// Tens of thousands of sections (a program with an index per language) are
// written and each found by its tag without walking the whole directory; the
// first of two sections with one tag is still the one found.
TEST_F(TaggedFileTest, ManySectionsStayLinear) {
  // The hook function is a weak symbol, null when no sanitizer runtime is linked, so its address
  // is tested before the call. The static makes the installation happen once even if the test is
  // repeated in one process.
  static bool hooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                       __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  const int kSections = 30000;
  std::string path = Path("sections.ztc");
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    // Reset after Create, so that what the setup allocated is not counted against the directory.
    large_allocations = 0;
    // Runs 30001 times: the last pass has i = 30000 and tag 0 again, with 30000 as its data.
    // Reading tag 0 below must still give the value 0 of the first record.
    for (int i = 0; i <= kSections; i++) {
      int number = i % kSections;  // the last repeats the first tag
      file.Section_Start(number);
      file.Section_Write(reinterpret_cast<const char*>(&i), 4);
      file.Section_End();
    }
    if (hooked) {
      // Records take 12 bytes, so the array passes 64 KB at 5462 of them. Growing by half needs a
      // handful of large allocations from there to 30001, growing record by record would need over
      // 24000.
      EXPECT_LT(large_allocations, 20);  // the directory grows by half again
    }
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  ASSERT_EQ(in.directory_entries(), kSections + 1);
  // Goes from the last tag down, so a search that walked from the front would be at its slowest
  // from the start.
  for (int i = kSections - 1; i >= 0; i--) {
    int value = -1, size = 0;
    ASSERT_TRUE(in.Section_Read_Start(i, &size));
    ASSERT_EQ(in.Section_Read(reinterpret_cast<char*>(&value), 4), 4);
    ASSERT_EQ(value, i);
  }
  // Tags run from 0 to kSections - 1, so this number was never written.
  EXPECT_FALSE(in.Section_Read_Start(kSections, nullptr));
  EXPECT_EQ(Text(in.error()), "Invalid section");
}

// Writes, as the assembler does, a container of n sections of three small
// writes each into file; the bytes a container of them must hold.
std::string WriteManySections(TaggedFile& container, File* file, bool seekable, int n) {
  std::string body, directory;
  // The container takes the file over here, so callers may look at it only while the container
  // lives. The path is just a label.
  EXPECT_TRUE(container.Create("memory", file, nullptr, 0, seekable));
  for (int i = 0; i < n; i++) {
    // The middle piece has 0 to 6 bytes, so each seventh section includes an empty write, which
    // must return 0. Section 0 is "f0;" and section 8 is "f8x;".
    std::string a = "f" + std::to_string(i), b(static_cast<size_t>(i % 7), 'x'), c = ";";
    // Computed before this section's bytes are added to body, because the record holds the
    // absolute offset of its first byte.
    int start = 32 + static_cast<int>(body.size());
    container.Section_Start(i);
    for (std::string const& piece : {a, b, c})
      EXPECT_EQ(container.Section_Write(piece.data(), static_cast<int>(piece.size())), static_cast<int>(piece.size()));
    container.Section_End();
    body += a + b + c;
    directory += LE(static_cast<unsigned int>(i)) + LE(static_cast<unsigned int>(start)) +
                 LE(static_cast<unsigned int>(a.size() + b.size() + c.size()));
  }
  EXPECT_TRUE(container.Section_Flush()) << Text(container.error());
  // The header is put together last, since it needs the final size of body for the directory
  // offset.
  return "Oxel" + LE(0x1000D) + std::string(16, '\0') + LE(static_cast<unsigned int>(32 + body.size())) +
         LE(static_cast<unsigned int>(n)) + body + directory;
}

// A compiled file of many small sections is written in a few large pieces,
// byte for byte as the container lays it out.
TEST_F(TaggedFileTest, ManySmallWritesGoOutInLargePieces) {
  // Not deleted here: the container owns it, and it stays readable until the container goes at the
  // end of the test.
  RecordingFile* file = new RecordingFile;
  TaggedFile container(&files_);
  std::string expected = WriteManySections(container, file, true, 100000);
  // The sections come to 988885 bytes and the directory to 1200000, with the header 2188917. That
  // is more than two pieces of 1 MiB, and the limit below works out as 2 + 4 = 6 writes for 300000
  // calls of Section_Write.
  ASSERT_GT(expected.size(), 2u << 20);
  EXPECT_EQ(file->bytes, expected);
  // The header at once, then a piece per MiB, then the header again.
  EXPECT_LE(file->writes, static_cast<int>(expected.size() >> 20) + 4);
  // The one seek allowed is the return to the start for the final header.
  EXPECT_LE(file->seeks, 1);

  // And the same through a real file, read back.
  std::string path = Path("many.ztc");
  {
    TaggedFile out(&files_);
    ASSERT_TRUE(out.Create(path.c_str(), nullptr, 0));
    for (int i = 0; i < 1000; i++) {
      out.Section_Start(i);
      out.Section_Write("abc", 3);
      out.Section_End();
    }
    ASSERT_TRUE(out.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ)) << Text(in.error());
  char back[3];
  ASSERT_EQ(in.Section_Read(999, 0, back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  EXPECT_EQ(ReadAll(path).size(), 32u + 1000 * 3 + 1000 * 12);
}

// An output that cannot seek back (a pipe, a device) gets the same bytes in
// order, all at Section_Flush, without a seek.
TEST_F(TaggedFileTest, AnOutputThatCannotSeekGetsTheFileWholeAtTheEnd) {
  RecordingFile* pipe = new RecordingFile(false);
  TaggedFile container(&files_);
  EXPECT_TRUE(container.Create("pipe", pipe, nullptr, 0, false));
  container.Section_Start(TaggedFile_Tag("dict"));
  container.Section_Write("abc", 3);
  container.Section_End();
  // Nothing may go out yet: the header comes first in the file, and its directory offset and count
  // are still unknown.
  EXPECT_EQ(pipe->writes, 0);
  ASSERT_TRUE(container.Section_Flush()) << Text(container.error());
  EXPECT_EQ(pipe->seeks, 0);
  EXPECT_EQ(pipe->bytes, "Oxel" + LE(0x1000D) + std::string(16, '\0') + LE(35) + LE(1) + "abc" +
                             LE(TaggedFile_Tag("dict")) + LE(32) + LE(3));

  RecordingFile* large = new RecordingFile(false);
  TaggedFile many(&files_);
  std::string expected = WriteManySections(many, large, false, 30000);
  EXPECT_EQ(large->bytes, expected);
  EXPECT_EQ(large->seeks, 0);
}

// Every write error reaches the section writer, or Section_Flush, with the
// file's own text.
TEST_F(TaggedFileTest, WriteErrorsKeepTheirText) {
  for (bool seekable : {true, false}) {
    // The loop offers 100 blocks of 64 KiB, 6.25 MiB in all, against a limit of 3 MiB, so a
    // seekable output runs full inside the loop.
    RecordingFile* full = new RecordingFile(seekable, 3 << 20);
    TaggedFile container(&files_);
    ASSERT_TRUE(container.Create("full", full, nullptr, 0, seekable));
    std::string block(1 << 16, 'z');
    bool failed = false;
    for (int i = 0; i < 100 && !failed; i++) {
      container.Section_Start(i);
      // A short count and -1 both count as failure.
      failed = container.Section_Write(block.data(), static_cast<int>(block.size())) != static_cast<int>(block.size());
      container.Section_End();
    }
    // Held until the end when the output cannot seek.
    EXPECT_EQ(failed, seekable);
    if (!seekable) {
      EXPECT_FALSE(container.Section_Flush());
    }
    EXPECT_EQ(Text(container.error()), "No space left on device") << seekable;
  }

  // A device that takes nothing, through the file manager.
  File* device = files_.Open("/dev/full", FILE_MODE_WRITE);
  ASSERT_NE(device, nullptr);
  TaggedFile container(&files_);
  // Succeeds on the device that made Create fail for a path, because with seekable false the
  // header is held back too.
  ASSERT_TRUE(container.Create("/dev/full", device, nullptr, 0, false));
  // The full count comes back although the device takes nothing; the bytes are only held, and the
  // error appears at the flush.
  EXPECT_EQ(container.Section_Write("abc", 3), 3);
  EXPECT_FALSE(container.Section_Flush());
  EXPECT_EQ(Text(container.error()), "No space left on device");
}

}  // namespace
