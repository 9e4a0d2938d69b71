#include "core/files/output_placement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/files/file_identity.h"
#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

// Writes content to the placement's name, as a program writes its output.
void WriteOutput(OutputPlacement& placement, std::string const& content) { put(placement.name(), content); }

bool IsLink(std::string const& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(OutputPlacementTest, ARegularFileIsReplacedOnlyOnCommit) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string out = dir / "out.zta";
  put(out, "old");
  chmod(out.c_str(), 0640);

  OutputPlacement failed(&files);
  ASSERT_TRUE(failed.Prepare(out.c_str()));
  EXPECT_FALSE(failed.in_place());
  EXPECT_EQ(std::string(failed.name()), out + ".0");
  WriteOutput(failed, "half");
  failed.Abandon();
  EXPECT_EQ(get(out), "old");
  EXPECT_EQ(get(out + ".0"), "<missing>");

  OutputPlacement done(&files);
  ASSERT_TRUE(done.Prepare(out.c_str()));
  WriteOutput(done, "new");
  ASSERT_TRUE(done.Commit());
  EXPECT_EQ(get(out), "new");
  EXPECT_EQ(get(out + ".0"), "<missing>");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputPlacementTest, AMissingFileAppearsOnlyOnCommit) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string out = dir / "new.zta";
  {
    OutputPlacement abandoned(&files);
    ASSERT_TRUE(abandoned.Prepare(out.c_str()));
    WriteOutput(abandoned, "half");
    // Destroyed without a commit.
  }
  EXPECT_EQ(get(out), "<missing>");
  EXPECT_EQ(get(out + ".0"), "<missing>");

  OutputPlacement placement(&files);
  EXPECT_FALSE(placement.Prepare((dir / "no/such/dir.zta").c_str()));
  EXPECT_EQ(text(placement.error()), "No such file or directory");
}

TEST(OutputPlacementTest, ALinkStaysAndItsTargetIsReplacedOnlyOnCommit) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  mkdir((dir / "sub").c_str(), 0777);
  std::string target = dir / "sub/target.zta";
  put(target, "old");
  // A chain of two links, the first one relative.
  ASSERT_EQ(symlink("sub/target.zta", (dir / "hop").c_str()), 0);
  ASSERT_EQ(symlink((dir / "hop").c_str(), (dir / "link.zta").c_str()), 0);
  std::string link = dir / "link.zta";

  OutputPlacement failed(&files);
  ASSERT_TRUE(failed.Prepare(link.c_str()));
  EXPECT_EQ(std::string(failed.name()), target + ".0");
  WriteOutput(failed, "half");
  failed.Abandon();
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(get(target), "old");

  OutputPlacement done(&files);
  ASSERT_TRUE(done.Prepare(link.c_str()));
  WriteOutput(done, "new");
  ASSERT_TRUE(done.Commit());
  EXPECT_TRUE(IsLink(link));
  EXPECT_TRUE(IsLink(dir / "hop"));
  EXPECT_EQ(get(target), "new");

  // A dangling link gets its file on commit.
  ASSERT_EQ(symlink("sub/later.zta", (dir / "dangling").c_str()), 0);
  OutputPlacement later(&files);
  ASSERT_TRUE(later.Prepare((dir / "dangling").c_str()));
  WriteOutput(later, "made");
  ASSERT_TRUE(later.Commit());
  EXPECT_TRUE(IsLink(dir / "dangling"));
  EXPECT_EQ(get(dir / "sub/later.zta"), "made");
}

TEST(OutputPlacementTest, ADeviceOrPipeIsWrittenInPlaceAndNeverRemoved) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // /dev/stdout stands for the descriptor, whatever file it is open on.
  for (std::string path : {std::string("/dev/null"), std::string("/dev/stdout"), fifo}) {
    OutputPlacement placement(&files);
    ASSERT_TRUE(placement.Prepare(path.c_str()));
    EXPECT_TRUE(placement.in_place());
    EXPECT_EQ(std::string(placement.name()), path);
    placement.Abandon();
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
  }
}

TEST(OutputPlacementTest, ATemporaryNameTakenOverIsLeftAlone) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string out = dir / "out.zta";
  OutputPlacement placement(&files);
  ASSERT_TRUE(placement.Prepare(out.c_str()));
  std::string temporary = placement.name();
  // Someone else's file now stands at the name.
  put(dir / "theirs", "theirs");
  ASSERT_EQ(rename((dir / "theirs").c_str(), temporary.c_str()), 0);
  placement.Abandon();
  EXPECT_EQ(get(temporary), "theirs");
}

TEST(FileIdentityTest, DeletesOnlyTheFileItNames) {
  ScratchDirectory dir;
  std::string path = dir / "f";
  put(path, "mine");
  FileIdentity mine = FileIdentity::Of(path.c_str());
  EXPECT_TRUE(mine.known);
  EXPECT_FALSE(FileIdentity::Of((dir / "none").c_str()).known);
  EXPECT_FALSE(FileIdentity() == FileIdentity());
  // Replaced by a new file under the same name: not ours any more.
  std::string other = dir / "g";
  put(other, "theirs");
  ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  EXPECT_FALSE(DeleteIfIdentical(path.c_str(), mine));
  EXPECT_EQ(get(path), "theirs");
  EXPECT_TRUE(DeleteIfIdentical(path.c_str(), FileIdentity::Of(path.c_str())));
  EXPECT_EQ(get(path), "<missing>");
}

}  // namespace
