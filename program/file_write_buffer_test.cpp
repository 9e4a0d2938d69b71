#include "program/file_write_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "program/recording_file_test_support.h"

namespace {

std::string Text(String const& s) { return s.buffer ? std::string(s.buffer, s.length) : std::string(); }

TEST(FileWriteBufferTest, SmallPiecesGoOutAsWholeBlocks) {
  RecordingFile file;
  FileWriteBuffer buffer(64);
  buffer.Attach(&file, 0, true);
  std::string expected;
  for (int i = 0; i < 100; i++) {
    std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(buffer.Put(static_cast<long>(expected.size()), piece.data(), static_cast<long>(piece.size())));
    expected += piece;
  }
  EXPECT_EQ(file.writes, static_cast<int>(expected.size()) / 64);
  ASSERT_TRUE(buffer.Flush());
  EXPECT_EQ(file.bytes, expected);
  EXPECT_EQ(file.writes, (static_cast<int>(expected.size()) + 63) / 64);
  EXPECT_EQ(file.seeks, 0);
  // A piece of a block or more with nothing held goes out in one write.
  std::string large(200, 'x');
  ASSERT_TRUE(buffer.Put(static_cast<long>(expected.size()), large.data(), 200));
  EXPECT_EQ(buffer.held(), 0);
  EXPECT_EQ(file.bytes, expected + large);
}

TEST(FileWriteBufferTest, HeldBytesAreChangedInPlaceAndOthersAfterASeek) {
  RecordingFile file;
  FileWriteBuffer buffer(64);
  buffer.Attach(&file, 0, true);
  ASSERT_TRUE(buffer.Put(0, "0123456789", 10));
  // Inside the held bytes, and running on past their end.
  ASSERT_TRUE(buffer.Put(2, "ab", 2));
  ASSERT_TRUE(buffer.Put(8, "XYZ", 3));
  EXPECT_EQ(file.writes, 0);
  EXPECT_EQ(buffer.held(), 11);
  ASSERT_TRUE(buffer.Flush());
  EXPECT_EQ(file.bytes, "01ab4567XYZ");
  ASSERT_TRUE(buffer.Put(11, "!", 1));
  // Before what is held: that goes out first, then the file seeks back.
  ASSERT_TRUE(buffer.Put(0, "H", 1));
  EXPECT_EQ(file.bytes, "01ab4567XYZ!");
  EXPECT_EQ(file.seeks, 0);
  ASSERT_TRUE(buffer.Flush());
  EXPECT_EQ(file.bytes, "H1ab4567XYZ!");
  EXPECT_EQ(file.seeks, 1);
  // Back at the end: one more seek.
  ASSERT_TRUE(buffer.Put(12, "?", 1));
  ASSERT_TRUE(buffer.Flush());
  EXPECT_EQ(file.bytes, "H1ab4567XYZ!?");
  EXPECT_EQ(file.seeks, 2);
  EXPECT_EQ(file.writes, 4);
}

TEST(FileWriteBufferTest, UnboundedHoldsEverythingUntilFlushAndNeverSeeks) {
  RecordingFile pipe(false);
  FileWriteBuffer buffer(16);
  buffer.Attach(&pipe, 0, false);
  std::string expected;
  for (int i = 0; i < 50; i++) {
    std::string piece = "piece" + std::to_string(i);
    ASSERT_TRUE(buffer.Put(static_cast<long>(expected.size()), piece.data(), static_cast<long>(piece.size())));
    expected += piece;
  }
  // The first bytes change across blocks after many blocks were filled.
  ASSERT_TRUE(buffer.Put(14, "ABCDEFGH", 8));
  expected.replace(14, 8, "ABCDEFGH");
  EXPECT_EQ(pipe.writes, 0);
  ASSERT_TRUE(buffer.Flush());
  EXPECT_EQ(pipe.bytes, expected);
  EXPECT_EQ(pipe.seeks, 0);
}

// Bytes put before the file is opened wait for it, and reach it in order,
// also a pipe's.
TEST(FileWriteBufferTest, HeldBytesWaitForTheirFile) {
  FileWriteBuffer buffer(16);
  buffer.Hold();
  std::string expected;
  for (int i = 0; i < 20; i++) {
    std::string piece = "piece" + std::to_string(i);
    ASSERT_TRUE(buffer.Put(static_cast<long>(expected.size()), piece.data(), static_cast<long>(piece.size())));
    expected += piece;
  }
  EXPECT_FALSE(buffer.Flush());
  EXPECT_EQ(buffer.held(), static_cast<long>(expected.size()));
  RecordingFile pipe(false);
  ASSERT_TRUE(buffer.Deliver(&pipe));
  EXPECT_EQ(pipe.bytes, expected);
  EXPECT_EQ(pipe.seeks, 0);
  EXPECT_EQ(buffer.held(), 0);
}

TEST(FileWriteBufferTest, ShortWritesAreContinued) {
  RecordingFile file;
  file.most_per_write = 3;
  FileWriteBuffer buffer(64);
  buffer.Attach(&file, 0, true);
  ASSERT_TRUE(buffer.Put(0, "abcdefghij", 10));
  ASSERT_TRUE(buffer.Flush());
  EXPECT_EQ(file.bytes, "abcdefghij");
  EXPECT_EQ(file.writes, 4);
}

TEST(FileWriteBufferTest, FailuresKeepTheFilesReason) {
  // A full disk: the write that was due fails with its text, once.
  RecordingFile full(true, 20);
  FileWriteBuffer buffer(16);
  buffer.Attach(&full, 0, true);
  std::string bytes(25, 'a');
  ASSERT_TRUE(buffer.Put(0, bytes.data(), 15));
  EXPECT_FALSE(buffer.Put(15, bytes.data(), 25));
  EXPECT_EQ(Text(full.error()), "No space left on device");
  EXPECT_EQ(full.bytes.size(), 20u);
  EXPECT_TRUE(buffer.Flush());

  // A pipe cannot go back to bytes it has sent.
  RecordingFile pipe(false);
  buffer.Attach(&pipe, 0, true);
  ASSERT_TRUE(buffer.Put(0, "abc", 3));
  ASSERT_TRUE(buffer.Flush());
  ASSERT_TRUE(buffer.Put(0, "x", 1));
  EXPECT_FALSE(buffer.Flush());
  EXPECT_EQ(Text(pipe.error()), "Illegal seek");
  EXPECT_EQ(pipe.bytes, "abc");

  // No file at all.
  buffer.Detach();
  EXPECT_FALSE(buffer.Put(0, "x", 1));
  EXPECT_STREQ(buffer.failure(), "Unable to write file");
}

}  // namespace
