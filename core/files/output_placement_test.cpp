#include "core/files/output_placement.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/file.h"
#include "core/files/file_identity.h"
#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

// Writes content to the placement's name, as a program writes its output.
void WriteOutput(OutputPlacement& placement, std::string const& content) { put(placement.name(), content); }

// Opens the placement's file as a program does and writes content into it;
// false when it cannot be opened.
bool WriteThrough(OutputPlacement& placement, std::string const& content) {
  File* file = placement.Open(FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_TRUNCATE);
  if (file == nullptr) return false;
  bool ok = file->Write(content.data(), content.size()) == static_cast<long>(content.size());
  delete file;
  return ok;
}

// A name of the longest length a directory entry may have.
std::string LongestName() { return std::string(255, 'n'); }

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
  failed.Prepare(out.c_str());
  EXPECT_FALSE(failed.in_place());
  EXPECT_EQ(std::string(failed.name()), out + ".0");
  WriteOutput(failed, "half");
  failed.Abandon();
  EXPECT_EQ(get(out), "old");
  EXPECT_EQ(get(out + ".0"), "<missing>");

  OutputPlacement done(&files);
  done.Prepare(out.c_str());
  WriteOutput(done, "new");
  ASSERT_TRUE(done.Commit(3));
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
    abandoned.Prepare(out.c_str());
    WriteOutput(abandoned, "half");
    // Destroyed without a commit.
  }
  EXPECT_EQ(get(out), "<missing>");
  EXPECT_EQ(get(out + ".0"), "<missing>");

  // No temporary file can be made there, and no file either.
  OutputPlacement placement(&files);
  placement.Prepare((dir / "no/such/dir.zta").c_str());
  EXPECT_EQ(placement.Open(FILE_MODE_WRITE | FILE_MODE_CREATE), nullptr);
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
  failed.Prepare(link.c_str());
  EXPECT_EQ(std::string(failed.name()), target + ".0");
  WriteOutput(failed, "half");
  failed.Abandon();
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(get(target), "old");

  OutputPlacement done(&files);
  done.Prepare(link.c_str());
  WriteOutput(done, "new");
  ASSERT_TRUE(done.Commit(3));
  EXPECT_TRUE(IsLink(link));
  EXPECT_TRUE(IsLink(dir / "hop"));
  EXPECT_EQ(get(target), "new");

  // A dangling link gets its file on commit.
  ASSERT_EQ(symlink("sub/later.zta", (dir / "dangling").c_str()), 0);
  OutputPlacement later(&files);
  later.Prepare((dir / "dangling").c_str());
  WriteOutput(later, "made");
  ASSERT_TRUE(later.Commit(4));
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
    placement.Prepare(path.c_str());
    EXPECT_TRUE(placement.in_place());
    if (path != "/dev/stdout") {
      EXPECT_FALSE(placement.seekable()) << path;
    }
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
  placement.Prepare(out.c_str());
  std::string temporary = placement.name();
  // Someone else's file now stands at the name.
  put(dir / "theirs", "theirs");
  ASSERT_EQ(rename((dir / "theirs").c_str(), temporary.c_str()), 0);
  placement.Abandon();
  EXPECT_EQ(get(temporary), "theirs");
}

TEST(OutputPlacementTest, ANameTooLongForATemporaryFileIsBuiltElsewhereAndCopiedOver) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string out = dir / LongestName();
  put(out, "old, and longer than the new");
  chmod(out.c_str(), 0640);
  FileIdentity before = FileIdentity::Of(out.c_str());

  OutputPlacement failed(&files);
  failed.Prepare(out.c_str());
  EXPECT_FALSE(failed.in_place());
  EXPECT_TRUE(failed.seekable());
  EXPECT_EQ(std::string(failed.name()).rfind("/tmp/output.", 0), 0u) << failed.name();
  // A run that fails leaves the old file whole.
  ASSERT_TRUE(WriteThrough(failed, "new"));
  std::string elsewhere = failed.name();
  failed.Abandon();
  EXPECT_EQ(get(out), "old, and longer than the new");
  EXPECT_EQ(get(elsewhere), "<missing>");

  OutputPlacement done(&files);
  done.Prepare(out.c_str());
  ASSERT_TRUE(WriteThrough(done, "new"));
  ASSERT_TRUE(done.Commit(3)) << text(done.error());
  EXPECT_EQ(get(out), "new");
  EXPECT_TRUE(FileIdentity::Of(out.c_str()) == before);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Failures name the file built elsewhere.
  EXPECT_EQ(text(done.Failure(String("No space left on device", -1))).rfind("'/tmp/output.", 0), 0u);

  // A missing file of such a name is made.
  std::string other = dir / std::string(255, 'm');
  OutputPlacement made(&files);
  made.Prepare(other.c_str());
  ASSERT_TRUE(WriteThrough(made, "made"));
  ASSERT_TRUE(made.Commit(4));
  EXPECT_EQ(get(other), "made");
}

// Copied over the old file, the new length is reserved before any byte is
// written: past the file-size limit the old file stays whole.
TEST(OutputPlacementTest, ACopyPastTheFileSizeLimitLeavesTheOldFileWhole) {
  ScratchDirectory dir;
  std::string out = dir / LongestName();
  put(out, "old");
  std::string longer(10000, 'n');
  ChildResult outcome = InChild([&] {
    UNIXFileManager files{nullptr};
    OutputPlacement placement(&files);
    placement.Prepare(out.c_str());
    if (placement.in_place()) return std::make_pair(2, std::string("no file elsewhere"));
    if (!WriteThrough(placement, longer)) return std::make_pair(2, std::string("not written"));
    LimitFileSize(4096);
    bool committed = placement.Commit(static_cast<long>(longer.size()));
    return std::make_pair(committed ? 1 : 0, text(placement.error()));
  });
  ASSERT_EQ(outcome.result, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "File too large");
  EXPECT_EQ(get(out), "old");
}

TEST(OutputPlacementTest, AFailureNamesTheTemporaryFileItHappenedIn) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string out = dir / "out.zta";
  OutputPlacement placement(&files);
  placement.Prepare(out.c_str());
  EXPECT_EQ(text(placement.Failure(String("No space left on device", -1))),
            "'" + out + ".0': No space left on device");
  OutputPlacement device(&files);
  device.Prepare("/dev/null");
  EXPECT_EQ(text(device.Failure(String("Input/output error", -1))), "Input/output error");
}

// A replaced file's owner, group and permissions stay; a hard link to it
// keeps the old bytes.
TEST(OutputPlacementTest, TheOwnerAndModeOfTheOldFileStay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string out = dir / "out.zta", linked = dir / "linked.zta";
  put(out, "old");
  ASSERT_EQ(chown(out.c_str(), 65533, 65532), 0);
  ASSERT_EQ(chmod(out.c_str(), 0604), 0);
  ASSERT_EQ(link(out.c_str(), linked.c_str()), 0);
  OutputPlacement placement(&files);
  placement.Prepare(out.c_str());
  ASSERT_TRUE(WriteThrough(placement, "new"));
  ASSERT_TRUE(placement.Commit(3));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65533u);
  EXPECT_EQ(st.st_gid, 65532u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(get(out), "new");
  EXPECT_EQ(get(linked), "old");
}

// Where the rename is refused, the finished file is copied over the old one,
// which keeps its inode, owner and mode, and is cut to the new length.
TEST(OutputPlacementTest, ARefusedRenameCopiesTheFileIntoPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ScratchDirectory dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string sticky = dir / "sticky";
  ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  std::string out = sticky + "/theirs.zta";
  put(out, "old, and longer than the new");
  ASSERT_EQ(chown(out.c_str(), 65533, 65533), 0);
  ASSERT_EQ(chmod(out.c_str(), 0666), 0);
  FileIdentity before = FileIdentity::Of(out.c_str());
  // Another user, who may write the file but not replace it.
  ChildResult outcome = InChild([&] {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      return std::make_pair(2, std::string("cannot change user"));
    UNIXFileManager files{nullptr};
    OutputPlacement placement(&files);
    placement.Prepare(out.c_str());
    if (placement.in_place()) return std::make_pair(3, std::string("no temporary file"));
    bool ok = WriteThrough(placement, "new") && placement.Commit(3);
    return std::make_pair(ok ? 1 : 0, text(placement.error()));
  });
  ASSERT_EQ(outcome.result, 1) << outcome.error;
  EXPECT_EQ(get(out), "new");
  EXPECT_TRUE(FileIdentity::Of(out.c_str()) == before);
  EXPECT_EQ(get(out + ".0"), "<missing>");

  // A file mounted over (the rename fails as busy), where mounts can be made.
  std::string source = dir / "source", mounted = dir / "mounted.zta";
  put(source, "old, and longer than the new");
  put(mounted, "");
  outcome = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::make_pair(2, std::string("no mounts here"));
    UNIXFileManager files{nullptr};
    OutputPlacement placement(&files);
    placement.Prepare(mounted.c_str());
    bool ok = WriteThrough(placement, "new") && placement.Commit(3);
    return std::make_pair(ok ? 1 : 0, text(placement.error()));
  });
  if (outcome.result == 2) GTEST_SKIP() << "mount --bind does not work here";
  ASSERT_EQ(outcome.result, 1) << outcome.error;
  EXPECT_EQ(get(source), "new");
  EXPECT_EQ(get(mounted + ".0"), "<missing>");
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
