/*
 * Adds strings that cross a capacity step, hold an inner NUL or are empty, writes them to a
 * scratch file and checks that a second list reads the same sequence back.
 */
#include "assembler/ident_list.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/tagged_file.h"

namespace {

TEST(IdentListTest, GrowsInWholeStepsAndReadsBack) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  IdentList idents;
  int used = 0;
  idents.Entry_Add("first", -1, &used);
  EXPECT_EQ(used, 6);
  EXPECT_EQ(idents.capacity(), 8192);
  std::string big(8190, 'x');
  // 6 + 8190 + 1 = 8197 bytes, just past the first 8192, so the capacity must move to the second
  // step.
  idents.Entry_Add(big.data(), static_cast<int>(big.size()), &used);
  EXPECT_EQ(used, 8197);
  EXPECT_EQ(idents.capacity(), 16384);
  idents.Entry_Add(std::string("a\0b", 3).data(), 3);  // a NUL inside reads back as two strings
  idents.Entry_Add("", 0);

  std::string path = dir / "i.ztc";
  {
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(idents.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  IdentList back;
  ASSERT_TRUE(back.Read(&file));
  // The last two adds bring 4 bytes (a, NUL, b, NUL) and 1 byte (the NUL of the empty text).
  EXPECT_EQ(back.used(), 8197 + 5);
  int length = -1;
  std::string seen;
  while (char const* text = back.Entry(&length)) seen += "[" + std::string(text, length) + "]";
  EXPECT_EQ(seen, "[first][" + big + "][a][b][]");
  EXPECT_EQ(back.Entry(&length), nullptr);
}

}  // namespace
