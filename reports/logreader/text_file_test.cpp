#include "reports/logreader/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"

namespace {

std::vector<std::string> ReadAll(std::string const& path, int capacity) {
  UNIXFileManager files(nullptr);
  TextFile text(&files, capacity);
  std::vector<std::string> lines;
  if (!text.Open(path.c_str())) return {"<unopened>"};
  String line;
  while (text.ReadLine(line)) lines.emplace_back(line.buffer, line.length);
  EXPECT_FALSE(text.ReadLine(line));
  return lines;
}

std::string Write(ScratchDirectory const& dir, std::string const& content) {
  std::string path = dir / "text";
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(TextFileTest, LineEnds) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},                // last line without LF
      {"a\r\nb\r\n", {"a", "b"}},          // CR LF
      {"x\ry\n\n\nz", {"xy", "", "", "z"}},  // CR anywhere is dropped
      {"a\n\r", {"a"}},                    // a last line of only CR is empty
      {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
  };
  ScratchDirectory dir;
  for (Case const& c : cases) {
    // A buffer of 3 bytes puts every line end across a refill.
    for (int capacity : {8192, 3, 1})
      EXPECT_EQ(ReadAll(Write(dir, c.content), capacity), c.lines) << c.content << " / " << capacity;
  }
}

TEST(TextFileTest, LinesLongerThanTheBufferAreReadWhole) {
  ScratchDirectory dir;
  std::string big(100000, 'x');
  big[77777] = '\r';
  std::string expected = big.substr(0, 77777) + big.substr(77778);
  EXPECT_EQ(ReadAll(Write(dir, big + "\nshort\n"), 8192), (std::vector<std::string>{expected, "short"}));
}

TEST(TextFileTest, LinesUpToTheLimitAreReadWholeLongerOnesFailTheRead) {
  ScratchDirectory dir;
  std::string limit(100, 'y'), over(101, 'z');
  // CRs do not count towards the limit; buffers of 7 bytes make every line
  // run across refills.
  std::string path = Write(dir, "a\n" + limit + "\r\r\n" + over + "\nnext\n");
  UNIXFileManager files(nullptr);
  for (int capacity : {8192, 7}) {
    TextFile text(&files, capacity);
    text.set_maxline(100);
    ASSERT_TRUE(text.Open(path.c_str()));
    String line;
    ASSERT_TRUE(text.ReadLine(line));
    EXPECT_STREQ(line.buffer, "a");
    ASSERT_TRUE(text.ReadLine(line));
    EXPECT_EQ(std::string(line.buffer, line.length), limit);
    EXPECT_FALSE(text.failed());
    // Never a cut line: the read fails, says why, and the file ends there.
    EXPECT_FALSE(text.ReadLine(line));
    EXPECT_TRUE(text.failed());
    EXPECT_STREQ(text.error().buffer, "lines over 100 bytes are refused");
    EXPECT_FALSE(text.ReadLine(line));
  }
}

TEST(TextFileTest, LinesAreHandedOutInPlaceNulTerminated) {
  ScratchDirectory dir;
  std::string path = Write(dir, "ab\r\ncd\nlong line across the buffer\nend");
  UNIXFileManager files(nullptr);
  TextFile text(&files, 8);
  ASSERT_TRUE(text.Open(path.c_str()));
  std::vector<std::string> lines;
  char* line;
  long length;
  while (text.ReadLine(&line, &length)) {
    EXPECT_EQ(line[length], '\0');
    lines.emplace_back(line, length);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "long line across the buffer", "end"}));
}

TEST(TextFileTest, ShortReadsOfAPipeDoNotEndTheFile) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Three writes with pauses: the reader sees short reads.
    for (char const* part : {"one\ntw", "o\nthr", "ee\n"}) {
      (void)!write(fds[1], part, strlen(part));
      usleep(20000);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string path = "/dev/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(ReadAll(path, 8192), (std::vector<std::string>{"one", "two", "three"}));
  close(fds[0]);
  waitpid(child, nullptr, 0);
}

TEST(TextFileTest, OpenFailureAndErrorText) {
  UNIXFileManager files(nullptr);
  TextFile text(&files, 8192);
  String line;
  EXPECT_FALSE(text.ReadLine(line));
  EXPECT_FALSE(text.Open("/nonexistent/file"));
  EXPECT_STREQ(text.error().buffer, "No such file or directory");
  // A directory opens but cannot be read: the read error ends it.
  ASSERT_TRUE(text.Open("/tmp"));
  EXPECT_FALSE(text.ReadLine(line));
  EXPECT_FALSE(text.ReadLine(line));
}

}  // namespace
