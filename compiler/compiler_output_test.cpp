/*
 * Exercises the string, null and file streams at the points where their buffer matters: text split
 * between flushed and pending bytes, reuse after Clear, and a write that fails late. Sizes such as
 * 1030 and 1500 exceed the 1024-byte buffer of StringOutput and so force a flush.
 */
#include "compiler/compiler_output.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/file.h"
#include "core/files/unix_file_manager.h"

namespace {

TEST(CompilerOutput, StringOutputMovesItsTextInOrder) {
  StringOutput fragment;
  fragment.Write(std::string(1500, 'a').c_str(), 1500);  // one flush, the rest pending
  fragment.Write("b", 1);
  StringOutput target;
  target.Write("<", 1);
  EXPECT_EQ(1501, fragment.Move_Contents(&target));
  int length = -1;
  char const* text = target.Contents(&length);
  EXPECT_EQ("<" + std::string(1500, 'a') + "b", std::string(text, length));
  fragment.Contents(&length);
  EXPECT_EQ(0, length);
}

// A cleared output holds nothing of its earlier text, flushed or pending,
// and takes new text as a fresh one would; Put writes as Write does.
TEST(CompilerOutput, ClearedStringOutputIsAsNew) {
  // Nothing, pending text alone, text past the buffer size, and text large enough that Clear frees
  // the string.
  for (int earlier : {0, 10, 1500, 100000}) {
    StringOutput out;
    out.Write(std::string(earlier, 'x').c_str(), earlier);
    out.Clear();
    out.Put("new ", 4);
    out.Write(std::string(1030, 'y').c_str(), 1030);
    out.Put(" end", 4);
    int length = -1;
    char const* text = out.Contents(&length);
    EXPECT_EQ("new " + std::string(1030, 'y') + " end", std::string(text, length)) << earlier;
  }
}

TEST(CompilerOutput, WriteLowerAndNullOutput) {
  StringOutput out;
  // The length reaches past the NUL, yet Tail must not come out.
  out.Write_Lower("MiXeD\0Tail", 10);
  int length = 0;
  char const* text = out.Contents(&length);
  EXPECT_EQ("mixed", std::string(text, length));
  NullCompilerOutput null;
  EXPECT_EQ(5, null.Write("hello", 5));
  EXPECT_EQ(3, null.Write("abc", -1));
}

TEST(CompilerOutput, FileOutputReportsAFailedWrite) {
  UNIXFileManager files(nullptr);
  File* full = files.Open("/dev/full", FILE_MODE_WRITE);
  ASSERT_NE(nullptr, full);
  {
    FileOutput out(full);
    out.Write("abc", 3);
    // Three bytes fit in the buffer, so the device's refusal does not show before Flush.
    EXPECT_EQ(0, out.write_error());
    out.Flush();
    EXPECT_EQ(1, out.write_error());
    EXPECT_STREQ("No space left on device", out.error().buffer);
  }
  delete full;
}

}  // namespace
