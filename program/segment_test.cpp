#include "program/segment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/section_test_support.h"
#include "program/tagged_file.h"

namespace {

// A compiled file holding one section with the given bytes.
void WriteSection(std::string const& path, FileManager* files, int tag, std::string const& bytes) {
  TaggedFile file(files);
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0x10001));
  ASSERT_TRUE(file.Section_Start(tag));
  ASSERT_EQ(file.Section_Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_TRUE(file.Section_End());
  ASSERT_TRUE(file.Section_Flush());
}

TEST(SegmentTest, GrowsInWholeStepsAndKeepsGapsZero) {
  Segment a(0);
  EXPECT_EQ(a.capacity(), 8192);
  EXPECT_EQ(a.Write_Dword(8190, 0x01020304), 8194);
  EXPECT_EQ(a.capacity(), 16384);
  EXPECT_EQ(a.used(), 8194);
  unsigned char byte = 0xAA;
  EXPECT_EQ(a.Read_Byte(100, &byte), 101);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(a.Read_Byte(8190, &byte), 8191);
  EXPECT_EQ(byte, 0x04);

  Segment b(0);
  EXPECT_EQ(b.Write_Word(8190, 7), 8192);
  EXPECT_EQ(b.capacity(), 8192);
  EXPECT_EQ(b.used(), 8192);

  // A long run of appends keeps the counted capacity in 8192 steps.
  Segment c(0);
  int pos = 0;
  for (int i = 0; i < 100000; ++i) pos = c.Write_Dword(pos, i);
  EXPECT_EQ(c.used(), 400000);
  EXPECT_EQ(c.capacity(), 401408);
  unsigned int v = 0;
  EXPECT_EQ(c.Read_Dword(4 * 77777, &v), 4 * 77778);
  EXPECT_EQ(v, 77777u);
}

// Space allocated ahead of the writes, and space given back by Trim, must
// never show through: every gap below the end reads as zero.
TEST(SegmentTest, TrimKeepsTheBytesAndLaterGapsZero) {
  Segment a(0);
  for (int pos = 0; pos < 1000; pos += 4) a.Write_Dword(pos, 0xFFFFFFFFu);
  a.Write_Byte(10, 0);  // a patch below the end
  a.Trim();
  a.Trim();
  EXPECT_EQ(a.used(), 1000);
  EXPECT_EQ(a.capacity(), 8192);
  EXPECT_EQ(a.Write_Dword(5000, 0x01020304), 5004);  // grows again, past a gap
  EXPECT_EQ(a.used(), 5004);
  unsigned char byte = 0xAA;
  for (int pos : {0, 999, 5003}) {
    ASSERT_EQ(a.Read_Byte(pos, &byte), pos + 1);
    EXPECT_NE(byte, 0) << pos;
  }
  for (int pos : {10, 1000, 2500, 4999}) {
    ASSERT_EQ(a.Read_Byte(pos, &byte), pos + 1);
    EXPECT_EQ(byte, 0) << pos;
  }
  Segment copy(a);
  EXPECT_EQ(std::string(copy.data(), 5004), std::string(a.data(), 5004));

  Segment empty(1);
  empty.Trim();
  EXPECT_EQ(empty.used(), 0);
  EXPECT_EQ(empty.Write_Byte(3, 9), 4);
  EXPECT_EQ(empty.Read_Byte(0, &byte), 1);
  EXPECT_EQ(byte, 0);
}

TEST(SegmentTest, ReadsStayInsideTheUsedBytes) {
  Segment s(3);
  EXPECT_EQ(s.Write_Word(0, 0x4025), 2);
  EXPECT_EQ(s.Write_Dword(2, 0xFFFFFFF0), 6);
  EXPECT_EQ(s.Write_Double(6, 1.5), 14);
  unsigned short w = 1;
  unsigned int d = 1;
  double x = 0;
  EXPECT_EQ(s.Read_Word(13, &w), -1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(s.Read_Word(12, &w), 14);
  EXPECT_EQ(s.Read_Dword(11, &d), -1);
  EXPECT_EQ(s.Read_Double(7, &x), -1);
  EXPECT_EQ(s.Read_Double(6, &x), 14);
  EXPECT_EQ(x, 1.5);
  // Positions taken from operands may be negative: never read before the buffer.
  EXPECT_EQ(s.Read_Byte(-1, reinterpret_cast<unsigned char*>(&w)), -1);
  EXPECT_EQ(s.Read_Dword(-2, &d), -1);
  EXPECT_EQ(s.Write_Dword(-4, 1), -1);
  // Little-endian bytes; patching inside leaves used alone.
  EXPECT_EQ(s.Write_Dword(2, 12), 6);
  EXPECT_EQ(s.used(), 14);
  EXPECT_EQ(std::string(s.data(), 6), std::string("\x25\x40\x0c\x00\x00\x00", 6));
  EXPECT_EQ(std::string(s.data() + 6, 8), std::string("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8));

  Segment copy(s);
  EXPECT_EQ(copy.number(), 3);
  EXPECT_EQ(copy.used(), 14);
  EXPECT_EQ(std::string(copy.data(), 14), std::string(s.data(), 14));
}

TEST(SegmentManagerTest, NumbersSegments) {
  SegmentManager m;
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(m.start(), 0);
  EXPECT_EQ(m.segment(0), nullptr);
  Segment* start = m.Start();
  EXPECT_EQ(m.Start(), start);
  EXPECT_EQ(start->number(), 0);
  for (int i = 1; i <= 70; ++i) EXPECT_EQ(m.Segment_Add()->number(), i);
  EXPECT_EQ(m.count(), 71);
  EXPECT_EQ(m.segment(70)->number(), 70);
  EXPECT_EQ(m.segment(71), nullptr);
  EXPECT_EQ(m.segment(-1), nullptr);
}

TEST(SegmentManagerTest, WritesAndReadsTheSection) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  SegmentManager m;
  m.Start()->Write_Word(0, 0x4025);
  m.Start()->Write_Dword(2, 12);
  m.Segment_Add()->Write_Word(0, 0x003C);
  m.Segment_Add();  // an empty last segment
  std::string path = dir / "a.ztc";
  {
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0x10001));
    ASSERT_TRUE(m.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }
  // Worked out by hand: three segments, start 0, records {offset from the end
  // of the record table, used bytes}, then the code back to back.
  std::string segs(
      "\x03\x00\x00\x00" "\x00\x00\x00\x00"
      "\x00\x00\x00\x00" "\x06\x00\x00\x00"
      "\x06\x00\x00\x00" "\x02\x00\x00\x00"
      "\x08\x00\x00\x00" "\x00\x00\x00\x00"
      "\x25\x40\x0c\x00\x00\x00" "\x3c\x00",
      40);
  std::string expected = std::string("Oxel\x01\x00\x01\x00", 8) + std::string(16, '\0') +
                         std::string("\x48\x00\x00\x00\x01\x00\x00\x00", 8) + segs +
                         std::string("segs\x20\x00\x00\x00\x28\x00\x00\x00", 12);
  EXPECT_EQ(ReadAll(path), expected);

  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  SegmentManager back;
  ASSERT_TRUE(back.Read(&file)) << back.error().buffer;
  EXPECT_EQ(back.count(), 3);
  EXPECT_EQ(back.start(), 0);
  ASSERT_NE(back.segment(2), nullptr);
  EXPECT_EQ(back.segment(2)->used(), 0);
  EXPECT_EQ(std::string(back.segment(0)->data(), 6), std::string("\x25\x40\x0c\x00\x00\x00", 6));
  EXPECT_EQ(std::string(back.segment(1)->data(), 2), std::string("\x3c\x00", 2));
  // Engine reads go through the typed reads of the segments read.
  unsigned int d = 0;
  EXPECT_EQ(back.segment(0)->Read_Dword(2, &d), 6);
  EXPECT_EQ(d, 12u);
}

TEST(SegmentManagerTest, RejectsDamagedSections) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  auto le = [](unsigned int v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string good = le(2) + le(1) + le(0) + le(2) + le(2) + le(1) + std::string("\x3c\x00\x00", 3);
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {le(1) + le(1) + le(0) + le(0), "segment_list.start out of range"},
      {le(0) + le(0), "segment_list.start out of range"},
      {le(1) + le(0xFFFFFFFF), "segment_list.start out of range"},
      {le(0xFFFFFFFF) + le(0), "segment_list.start out of range"},
      {le(0x10000000) + le(0), "segment_list.entries out of range"},
      {le(0xFFFFFFF) + le(0), "Unexpected end of file"},
      {le(1) + le(0) + le(0) + le(0xFFFFFFFF), "segment_header.size out of range"},
      {le(1) + le(0) + le(1) + le(0), "Invalid offset"},
      {le(1) + le(0) + le(0xFFFFFFF0) + le(1), "Invalid offset"},
      {le(1) + le(0) + le(0) + le(0x7FFFFFFF), "Unexpected end of file"},
  };
  std::string path = dir / "bad.ztc";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Every cut-off prefix of a sound section fails too.
  for (size_t n = 0; n < good.size(); ++n) all.push_back({good.substr(0, n), nullptr});
  for (Case const& c : all) {
    WriteSection(path, &files, TaggedFile_Tag("segs"), c.bytes);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    SegmentManager m;
    m.Start()->Write_Word(0, 0x003C);
    EXPECT_FALSE(m.Read(&file)) << c.bytes.size();
    if (c.error) {
      EXPECT_STREQ(m.error().buffer, c.error) << c.bytes.size();
    }
    EXPECT_GT(m.error().length, 0);
    // Unchanged.
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(m.Start()->used(), 2);
  }
  WriteSection(path, &files, TaggedFile_Tag("segs"), good);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  SegmentManager m;
  EXPECT_TRUE(m.Read(&file));
  EXPECT_EQ(m.start(), 1);
  EXPECT_EQ(m.segment(1)->used(), 1);
}

// Records may name the same code bytes; each segment reads them and a write
// to one of them leaves the others as they were.
TEST(SegmentManagerTest, ReadsSegmentsThatShareBytes) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  auto le = [](unsigned int v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // Three segments: "abcd", again "abcd", and "bc" inside them.
  std::string section = le(3) + le(0) + le(0) + le(4) + le(0) + le(4) + le(1) + le(2) + "abcd";
  std::string path = dir / "shared.ztc";
  WriteSection(path, &files, TaggedFile_Tag("segs"), section);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  SegmentManager m;
  ASSERT_TRUE(m.Read(&file)) << m.error().buffer;
  ASSERT_EQ(m.count(), 3);
  auto text = [](Segment* s) { return std::string(s->data(), static_cast<size_t>(s->used())); };
  EXPECT_EQ(text(m.segment(0)), "abcd");
  EXPECT_EQ(text(m.segment(1)), "abcd");
  EXPECT_EQ(text(m.segment(2)), "bc");
  EXPECT_EQ(m.segment(2)->capacity(), 2);
  unsigned short word = 0;
  EXPECT_EQ(m.segment(2)->Read_Word(0, &word), 2);
  EXPECT_EQ(word, 'b' | 'c' << 8);
  unsigned char byte = 0;
  EXPECT_EQ(m.segment(2)->Read_Byte(2, &byte), -1);  // its own end, not the block's

  SegmentManager copy(m);
  m.segment(1)->Write_Byte(1, 'X');
  m.segment(2)->Write_Word(2, 'd' | 'e' << 8);
  EXPECT_EQ(text(m.segment(0)), "abcd");
  EXPECT_EQ(text(m.segment(1)), "aXcd");
  EXPECT_EQ(text(m.segment(2)), "bcde");
  EXPECT_EQ(text(copy.segment(1)), "abcd");
  EXPECT_EQ(text(copy.segment(2)), "bc");
  // Written back, every segment has bytes of its own.
  std::string out = dir / "out.ztc";
  TaggedFile written(&files);
  ASSERT_TRUE(written.Create(out.c_str(), nullptr, 0));
  ASSERT_TRUE(m.Write(&written));
  ASSERT_TRUE(written.Section_Flush());
  EXPECT_NE(ReadAll(out).find(le(0) + le(4) + le(4) + le(4) + le(8) + le(4) + "abcdaXcdbcde"), std::string::npos);
}

TEST(SegmentTest, DumpListsTheInstructions) {
  ScratchDirectory dir;
  Segment s(0);
  int p = 0;
  p = s.Write_Word(p, 0x4025);  // jmp 12
  p = s.Write_Dword(p, 12);
  p = s.Write_Word(p, 0x0045);  // listed under another spelling
  p = s.Write_Word(p, 0x005B);  // swap: unknown to the listing
  p = s.Write_Word(p, 0x5113);  // httpn: unknown, operands still decoded
  p = s.Write_Dword(p, static_cast<unsigned int>(-6));
  p = s.Write_Dword(p, 7);
  p = s.Write_Word(p, 0x8003);  // pushf 1.5
  p = s.Write_Double(p, 1.5);
  p = s.Write_Word(p, 0x4002);  // pushi, its operand cut off
  p = s.Write_Word(p, 1);
  std::string path = dir / "dump.txt";
  s.Dump(path.c_str(), "a+b", 1);
  EXPECT_EQ(ReadAll(path),
            "\n\nExpression: a\n"
            "0\tjmp\tdword:12\n"
            "6\top_do_file\t\n"
            "8\tIllegal Instruction\n\n"
            "10\tIllegal Instruction\ndword:-6, dword:7\n"
            "20\tpushf\tdouble:1.500000\n"
            "30\tpushi\t");
  // A path that cannot be opened writes nothing and does not fail.
  s.Dump((dir / "missing/dump.txt").c_str(), "", 0);
}

// A section's size in the directory is only a claim: a tiny file that claims
// two gigabytes, with counts and lengths to match, fails as cut off without
// allocating for what it does not hold.
TEST(SegmentManagerTest, AllocatesOnlyWhatTheFileHolds) {
  if (!TrackLargestAllocation()) GTEST_SKIP() << "needs the sanitizer's allocator";
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  auto le = [](unsigned int v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string path = dir / "huge.ztc";
  for (std::string const& bytes : {le(0xFFFFF00) + le(0), le(1) + le(0) + le(0) + le(0x7FFFF000) + "x"}) {
    WriteSection(path, &files, TaggedFile_Tag("segs"), bytes);
    ClaimHugeSection(path);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    SegmentManager m;
    largest_allocation = 0;
    EXPECT_FALSE(m.Read(&file));
    EXPECT_STREQ(m.error().buffer, "Unexpected end of file");
    EXPECT_LT(largest_allocation, 4u << 20);
  }
}

}  // namespace
