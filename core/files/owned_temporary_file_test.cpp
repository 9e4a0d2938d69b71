/*
 * Checks that removal deletes a file only while its name still holds the one made or the one
 * accepted. Other files are swapped in by rename, so the name stays the same while the file behind
 * it changes.
 */
#include "core/files/owned_temporary_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

// Puts a new file with content at path, as a program renaming its output
// into place does.
void ReplaceWith(ScratchDirectory const& dir, std::string const& path, std::string const& content) {
  put(dir / "incoming", content);
  ASSERT_EQ(rename((dir / "incoming").c_str(), path.c_str()), 0);
}

TEST(OwnedTemporaryFileTest, RemovesWhatItMadeOrWhatTheChildPutThere) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string prefix = dir / "zta";

  OwnedTemporaryFile untouched(&files, true);
  ASSERT_TRUE(untouched.Make(prefix.c_str()));
  std::string name = untouched.name();
  EXPECT_EQ(name, prefix + ".0");
  EXPECT_EQ(get(name), "");
  untouched.Remove();
  EXPECT_EQ(get(name), "<missing>");

  {
    OwnedTemporaryFile accepted(&files, true);
    ASSERT_TRUE(accepted.Make(prefix.c_str()));
    ReplaceWith(dir, accepted.name(), "child's output");
    // Has to follow the rename, since it records whatever stands at the name at that moment; the
    // destructor then removes it as the block ends.
    accepted.Accept();
  }
  EXPECT_EQ(get(name), "<missing>");
}

TEST(OwnedTemporaryFileTest, LeavesAnotherRunsFileAlone) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string prefix = dir / "zta";
  // Replaced without the child's success, and replaced after it.
  for (bool child_succeeded : {false, true}) {
    OwnedTemporaryFile temporary(&files, true);
    ASSERT_TRUE(temporary.Make(prefix.c_str()));
    std::string name = temporary.name();
    // Records the file Make created, so the replacement below matches neither identity and stays.
    if (child_succeeded) temporary.Accept();
    ReplaceWith(dir, name, "theirs");
    temporary.Remove();
    EXPECT_EQ(get(name), "theirs");
    // Remove left this file standing, so it is cleared before the next round's Make.
    unlink(name.c_str());
  }
  OwnedTemporaryFile missing(&files, true);
  EXPECT_FALSE(missing.Make((dir / "no/such").c_str()));
  EXPECT_EQ(missing.name(), nullptr);
}

}  // namespace
