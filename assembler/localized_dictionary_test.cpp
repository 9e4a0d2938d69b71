/*
 * Round-trips two linked pieces through a file, then feeds hand-made sections to the reader and
 * checks the error text of each and that the pieces held before survive.
 */
#include "assembler/localized_dictionary.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/tagged_file.h"

namespace {

TEST(LocalizedDictionaryTest, ReadsBackAndRejectsUnknownPieceTypes) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  LocalizedDictionary pieces;
  EXPECT_EQ(pieces.Entry_Add(LOCALIZED_LITERAL, 4, -1), 0);
  EXPECT_EQ(pieces.Entry_Add(LOCALIZED_TOKEN, 5, 0), 1);
  EXPECT_EQ(pieces.Entry(2), nullptr);
  EXPECT_EQ(pieces.Entry(-1), nullptr);
  std::string path = dir / "d.ztc";
  // Empty bytes stand for the dictionary's own Write; other bytes become the raw content of the
  // section, so that malformed input can be made. The file is created anew on each call.
  auto write = [&](std::string const& bytes) {
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    if (bytes.empty()) {
      ASSERT_TRUE(pieces.Write(&file));
    } else {
      ASSERT_TRUE(file.Section_Start(TaggedFile_Tag("locd")));
      ASSERT_EQ(file.Section_Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
      ASSERT_TRUE(file.Section_End());
    }
    ASSERT_TRUE(file.Section_Flush());
  };
  write("");
  {
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    LocalizedDictionary back;
    ASSERT_TRUE(back.Read(&file));
    ASSERT_EQ(back.Entries(), 2);
    EXPECT_EQ(back.Entry(1)->type, LOCALIZED_TOKEN);
    EXPECT_EQ(back.Entry(1)->string, 5);
    EXPECT_EQ(back.Entry(1)->next, 0);
  }
  // Integers are little-endian. The first case has one piece of type 2, which is neither token nor
  // literal. The second has a count of 0x0AAAAAAB, one above the limit of 178956970. The third
  // promises two pieces, 28 bytes, but has 8, and the fourth ends inside the count.
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {std::string("\x01\x00\x00\x00" "\x02\x00\x00\x00" "\x00\x00\x00\x00" "\xff\xff\xff\xff", 16),
       "Invalid localized dictionary entry type"},
      {std::string("\xab\xaa\xaa\x0a", 4), "loc_dictionary_header.entries out of range"},
      {std::string("\x02\x00\x00\x00" "\x01\x00\x00\x00", 8), "Unexpected end of file"},
      {std::string("\x01\x00", 2), "Unexpected end of file"},
  };
  for (Case const& c : cases) {
    write(c.bytes);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
    // Starting from a copy with two pieces makes a partial replacement visible in the count below.
    LocalizedDictionary back(pieces);
    EXPECT_FALSE(back.Read(&file));
    EXPECT_STREQ(back.error().buffer, c.error);
    EXPECT_EQ(back.Entries(), 2);  // unchanged
  }
}

}  // namespace
