/*
 * Checks that an output is refused when its own name, a hard link or a symbolic link leads to an
 * input, and that the match follows the file rather than the path. The tests build real files in a
 * scratch directory and query InputFiles about them.
 */
#include "core/files/file_identity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/files/file_test_support.h"

namespace {

TEST(InputFilesTest, RefusesAnOutputThatIsAnInputByAnyName) {
  ScratchDirectory dir;
  put(dir / "in.zt", "source");
  put(dir / "other.zt", "other");
  ASSERT_EQ(link((dir / "in.zt").c_str(), (dir / "hard.zt").c_str()), 0);
  ASSERT_EQ(symlink("in.zt", (dir / "soft.zt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  InputFiles inputs;
  inputs.Add((dir / "in.zt").c_str());
  // Nothing stands at this name, so stat fails and Add leaves the set unchanged.
  inputs.Add((dir / "missing.zt").c_str());
  inputs.Add("/dev/null");
  inputs.Add((dir / "fifo").c_str());
  struct {
    std::string output;
    bool refused;
  } cases[] = {
      {dir / "in.zt", true},        {dir / "hard.zt", true},     {dir / "soft.zt", true},
      {dir / "other.zt", false},    {dir / "missing.zt", false}, {dir / "new.zta", false},
      // Writing to a device or a pipe overwrites nothing that was read.
      {"/dev/null", false},         {dir / "fifo", false},
  };
  for (auto const& c : cases) {
    String message;
    EXPECT_EQ(inputs.Refuses(c.output.c_str(), message), c.refused) << c.output;
    // Refuses writes the message only on a match, so it must still be empty otherwise.
    EXPECT_EQ(text(message), c.refused ? "Output file '" + c.output + "' is also an input file" : "") << c.output;
  }
}

TEST(InputFilesTest, KnowsTheFileAsItWasWhenAdded) {
  ScratchDirectory dir;
  put(dir / "in.zt", "source");
  InputFiles inputs;
  inputs.Add((dir / "in.zt").c_str());
  // A new file under the input's name is not the file that was read.
  put(dir / "new", "new");
  // Both files exist until the rename, so their inodes differ and the recorded pair no longer
  // matches what the name leads to.
  ASSERT_EQ(rename((dir / "new").c_str(), (dir / "in.zt").c_str()), 0);
  String message;
  EXPECT_FALSE(inputs.Refuses((dir / "in.zt").c_str(), message));
  EXPECT_FALSE(InputFiles().Refuses((dir / "in.zt").c_str(), message));
}

}  // namespace
