/*
 * Checks UNIXFileManager against real files, links, FIFOs and directories in a scratch directory,
 * reading results back through the manager and with plain system calls. Failures show as 0 or a
 * null File, after which the manager's error() holds the text. The later tests put source and
 * target on two file systems, where Rename has to copy and delete, and cut that copy short with a
 * file size limit. Limits and signal handlers are set in child processes, since they would
 * otherwise stay in force for the following tests.
 */
#include "core/files/unix_file_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/files/file_test_support.h"

namespace {

// The names in a directory, "." and ".." left out, in order.
std::vector<std::string> Listing(std::string const& directory) {
  std::vector<std::string> names;
  DIR* d = opendir(directory.c_str());
  // A directory that cannot be opened gives an empty list, the same as an empty directory.
  while (dirent* e = d ? readdir(d) : nullptr)
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a Rename in a child that writes no more than 64 kB to any file: the
// write past that raises the signal, which the handler turns into what the
// caller wants of the child (stopped, killed).
pid_t RenameInChild(UNIXFileManager& files, std::string const& from, std::string const& to, void (*at_limit)(int)) {
  pid_t child = fork();
  if (child == 0) {
    // The handler goes in before the limit, because SIGXFSZ ends the process by default. If the
    // handler returns, the write fails with EFBIG instead.
    signal(SIGXFSZ, at_limit);
    struct rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child's exit status is Rename's result, so 0 means that Rename failed. _exit skips the
    // exit handlers and unflushed output inherited from the parent.
    _exit(files.Rename(from.c_str(), to.c_str()));
  }
  return child;
}

// googletest builds a new fixture for each test, so no test sees another's scratch files or error
// text.
class UNIXFileManagerTest : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
};

TEST_F(UNIXFileManagerTest, OpenModesMapToOpenFlags) {
  // Mode 0 opens for reading just as FILE_MODE_READ does, and FILE_MODE_UNMANAGED in the last row
  // adds no flag.
  struct {
    int mode;
    int flags;
  } cases[] = {
      {0, O_RDONLY},
      {FILE_MODE_READ, O_RDONLY},
      {FILE_MODE_WRITE, O_WRONLY},
      {FILE_MODE_READ | FILE_MODE_WRITE, O_RDWR},
      {14, O_WRONLY | O_CREAT | O_TRUNC},
      {15, O_RDWR | O_CREAT | O_TRUNC},
      {FILE_MODE_WRITE | FILE_MODE_APPEND, O_WRONLY | O_APPEND},
      {FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_EXCLUSIVE | FILE_MODE_UNMANAGED, O_WRONLY | O_CREAT | O_EXCL},
  };
  for (auto const& c : cases) EXPECT_EQ(UNIXFileManager::OpenFlags(c.mode), c.flags) << "mode " << c.mode;
}

TEST_F(UNIXFileManagerTest, OpenWriteReadAndFailures) {
  EXPECT_EQ(files.Open((dir / "missing").c_str(), FILE_MODE_READ), nullptr);
  EXPECT_EQ(text(files.error()), "No such file or directory");

  std::unique_ptr<File> out(files.Open((dir / "a").c_str(), 14));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Write(String("hello world", -1)), 11);
  EXPECT_EQ(out->Length(), 11);
  EXPECT_EQ(out->Tell(), 11);
  char buf[16] = {};
  EXPECT_EQ(out->Read(buf, sizeof buf), -1);  // opened for writing only
  EXPECT_EQ(text(out->error()), "Bad file descriptor");
  out.reset();
  EXPECT_EQ(files.activefiles().Entries(), 0);

  std::unique_ptr<File> in(files.Open((dir / "a").c_str(), FILE_MODE_READ));
  ASSERT_TRUE(in);
  // From offset 6 of 11 bytes, 5 remain: a request for 16 returns 5, and the next returns 0 for
  // the end of the file, not an error.
  EXPECT_EQ(in->Seek(6), 6);
  EXPECT_EQ(in->Read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(in->Read(buf, sizeof buf), 0);
  EXPECT_EQ(std::string(in->path()), dir / "a");
  bool directory = true;
  EXPECT_EQ(in->IsDirectory(&directory), 1);
  EXPECT_FALSE(directory);
  int id = -1;
  EXPECT_EQ(in->OwnerID(&id), 1);
  EXPECT_EQ(id, static_cast<int>(getuid()));
  EXPECT_EQ(in->GroupID(&id), 1);
  EXPECT_EQ(id, static_cast<int>(getgid()));
}

TEST_F(UNIXFileManagerTest, TemporaryNamesCountInHexadecimal) {
  std::string prefix = dir / "zta";
  put(prefix + ".0", "taken");
  char* name = nullptr;
  std::unique_ptr<File> first(files.MakeTemporary(prefix.c_str(), &name, 3));
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(name), prefix + ".1");
  EXPECT_EQ(get(prefix + ".0"), "taken");  // never opened over an existing file
  // Read-write.
  EXPECT_EQ(first->Write("xy", 2), 2);
  EXPECT_EQ(first->Seek(0), 0);
  char buf[4];
  EXPECT_EQ(first->Read(buf, 4), 2);
  delete[] name;

  // With .0 and .1 already there, this fills the names up to .9, so the next one must be .a where
  // decimal counting would give .10.
  for (int i = 2; i < 10; i++) put(prefix + "." + std::to_string(i), "");
  std::unique_ptr<File> second(files.MakeTemporary(prefix.c_str(), &name, 3));
  ASSERT_TRUE(second);
  EXPECT_EQ(std::string(name), prefix + ".a");
  delete[] name;

  name = nullptr;
  EXPECT_EQ(files.MakeTemporary((dir / "no/zta").c_str(), &name, 3), nullptr);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(text(files.error()), "No such file or directory");
}

TEST_F(UNIXFileManagerTest, PathQueries) {
  put(dir / "f", "12345");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("f", (dir / "link").c_str()), 0);
  bool flag = true;
  // The return value says whether the question could be answered, and the flag holds the answer: a
  // missing file gives 1 and false.
  EXPECT_EQ(files.Exists((dir / "missing").c_str(), &flag), 1);
  EXPECT_FALSE(flag);
  EXPECT_EQ(files.Exists((dir / "link").c_str(), &flag), 1);
  EXPECT_TRUE(flag);
  // f is a regular file, so looking up f/x fails with ENOTDIR, which counts as a failed query and
  // not as a missing file.
  EXPECT_EQ(files.Exists((dir / "f/x").c_str(), &flag), 0);
  EXPECT_EQ(text(files.error()), "Not a directory");

  unsigned long length = 99;
  EXPECT_EQ(files.Length((dir / "link").c_str(), &length), 1);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(files.Length((dir / "fifo").c_str(), &length), 1);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(files.Length((dir / "missing").c_str(), &length), 0);

  EXPECT_EQ(files.IsDirectory(dir.path().c_str(), &flag), 1);
  EXPECT_TRUE(flag);
  EXPECT_EQ(files.IsDirectory((dir / "link").c_str(), &flag), 1);
  EXPECT_FALSE(flag);

  int mode = 0;
  EXPECT_EQ(files.ChangeMode((dir / "f").c_str(), 0604), 1);
  EXPECT_EQ(files.Mode((dir / "f").c_str(), &mode), 1);
  EXPECT_EQ(mode, S_IFREG | 0604);  // type bits included

  // SetModifiedTime follows the link; ModifiedTime does not.
  long time = 0;
  EXPECT_EQ(files.SetModifiedTime((dir / "link").c_str(), 1000000), 1);
  EXPECT_EQ(files.ModifiedTime((dir / "f").c_str(), &time), 1);
  EXPECT_EQ(time, 1000000);
  EXPECT_EQ(files.ModifiedTime((dir / "link").c_str(), &time), 1);
  EXPECT_NE(time, 1000000);
  EXPECT_EQ(files.SetModifiedTime((dir / "missing").c_str(), 5), 0);
}

TEST_F(UNIXFileManagerTest, DirectoriesLinksTouchAndDelete) {
  EXPECT_EQ(files.MakeDirectory((dir / "d").c_str()), 1);
  EXPECT_EQ(files.MakeDirectory((dir / "d").c_str()), 0);
  EXPECT_EQ(text(files.error()), "File exists");
  EXPECT_EQ(files.MakeSymbolicLink("d", (dir / "l").c_str()), 1);
  bool flag = false;
  EXPECT_EQ(files.IsDirectory((dir / "l").c_str(), &flag), 1);
  EXPECT_TRUE(flag);
  EXPECT_EQ(files.RemoveDirectory((dir / "d").c_str()), 1);
  EXPECT_EQ(files.RemoveDirectory((dir / "d").c_str()), 0);

  // The mode of a new file depends on the umask, so it is pinned to 022 here (0666 without 022 is
  // 0644) and put back right after the call.
  mode_t mask = umask(022);
  EXPECT_EQ(files.TouchFile((dir / "t").c_str()), 1);  // created when missing
  umask(mask);
  int mode = 0;
  EXPECT_EQ(files.Mode((dir / "t").c_str(), &mode), 1);
  EXPECT_EQ(mode & 0777, 0644);
  files.SetModifiedTime((dir / "t").c_str(), 1000);
  EXPECT_EQ(files.TouchFile((dir / "t").c_str()), 1);  // existing: now
  long time = 0;
  files.ModifiedTime((dir / "t").c_str(), &time);
  EXPECT_GT(time, 1000);
  EXPECT_EQ(files.TouchFile((dir / "no/t").c_str()), 0);
  EXPECT_EQ(text(files.error()), "No such file or directory");

  EXPECT_EQ(files.Delete((dir / "t").c_str()), 1);
  EXPECT_EQ(files.Delete((dir / "t").c_str()), 0);
  EXPECT_EQ(text(files.error()), "No such file or directory");
  EXPECT_EQ(files.pathseparator(), '/');
}

TEST_F(UNIXFileManagerTest, CopyAndRename) {
  std::string big(20000, 'x');
  // Every seventh byte gets a letter that changes with its position (a at 0, h at 7, o at 14), so
  // a block copied to the wrong place would fail the comparison.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  put(dir / "src", big);
  put(dir / "dst", "old content that is longer than nothing");
  EXPECT_EQ(files.Copy((dir / "src").c_str(), (dir / "dst").c_str()), 1);
  EXPECT_EQ(get(dir / "dst"), big);
  EXPECT_EQ(files.Copy(dir.path().c_str(), (dir / "x").c_str()), 0);
  EXPECT_EQ(text(files.error()), "The source file is a directory");
  EXPECT_EQ(get(dir / "x"), "<missing>");
  EXPECT_EQ(files.Copy((dir / "missing").c_str(), (dir / "x").c_str()), 0);
  EXPECT_EQ(text(files.error()), "No such file or directory");

  EXPECT_EQ(files.Rename((dir / "dst").c_str(), (dir / "moved").c_str()), 1);
  EXPECT_EQ(get(dir / "moved"), big);
  EXPECT_EQ(get(dir / "dst"), "<missing>");
  EXPECT_EQ(files.Rename((dir / "dst").c_str(), (dir / "moved").c_str()), 0);
}

TEST_F(UNIXFileManagerTest, TwoNamesOfOneFileNeverDestroyIt) {
  put(dir / "a", "keep me");
  ASSERT_EQ(link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(symlink((dir / "a").c_str(), (dir / "soft").c_str()), 0);
  // These are four ways to reach one file: its own path, a path with a dot element, a hard link
  // and a symbolic link. Opening such a target with truncation would empty the source before a
  // byte was read, and comparing path texts would not notice.
  for (std::string to : {"a", "./a", "hard", "soft"}) {
    EXPECT_EQ(files.Copy((dir / "a").c_str(), (dir / to).c_str()), 0) << to;
    EXPECT_EQ(text(files.error()), "The source and target are the same file") << to;
    EXPECT_EQ(get(dir / "a"), "keep me") << to;
  }
  EXPECT_EQ(files.Copy((dir / "soft").c_str(), (dir / "a").c_str()), 0);
  EXPECT_EQ(get(dir / "a"), "keep me");
  EXPECT_EQ(files.Rename((dir / "a").c_str(), (dir / "./a").c_str()), 1);
  EXPECT_EQ(get(dir / "a"), "keep me");
  // A link renamed onto what it leads to.
  for (std::string to : {"a", "hard"}) {
    // A bare rename(2) would succeed here and put the link in place of the file: moved to a, it
    // would lead to itself. Rename has to refuse instead.
    EXPECT_EQ(files.Rename((dir / "soft").c_str(), (dir / to).c_str()), 0) << to;
    EXPECT_EQ(text(files.error()), "The source and target are the same file") << to;
    EXPECT_EQ(get(dir / to), "keep me") << to;
  }
  EXPECT_EQ(files.Rename((dir / "soft").c_str(), (dir / "soft2").c_str()), 1);
  EXPECT_EQ(get(dir / "soft2"), "keep me");
}

TEST_F(UNIXFileManagerTest, CopyNeverBlocksOnSpecialFiles) {
  const std::string kSource = "The source file is not a regular file";
  const std::string kTarget = "The target file is not a regular file";
  put(dir / "f", "file");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("fifo", (dir / "to_fifo").c_str()), 0);
  // Opening a FIFO the usual way waits for a peer, and none exists here, so each case has to come
  // back with an error instead. Links to the FIFO count as the FIFO, and the text tells which side
  // was refused.
  struct {
    std::string from, to, error;
  } cases[] = {
      {dir / "fifo", dir / "copy", kSource},
      {dir / "to_fifo", dir / "copy", kSource},
      {"/dev/null", dir / "copy", kSource},
      {dir / "f", dir / "fifo", kTarget},
      {dir / "f", dir / "to_fifo", kTarget},
      {dir / "f", "/dev/null", kTarget},
  };
  for (auto const& c : cases) {
    ChildResult r = InChild(
        [&] {
          int result = files.Copy(c.from.c_str(), c.to.c_str());
          return std::make_pair(result, text(files.error()));
        },
        1);
    EXPECT_EQ(r.result, 0) << c.from << " " << c.to;
    EXPECT_EQ(r.error, c.error) << c.from << " " << c.to;
  }
  EXPECT_EQ(get(dir / "f"), "file");
  EXPECT_EQ(get(dir / "copy"), "<missing>");
}

TEST_F(UNIXFileManagerTest, EveryFailureSetsTheErrorText) {
  // A planted older error makes sure that the text checked below comes from this failure.
  files.Error(String("an unrelated old error", -1));
  EXPECT_EQ(files.SetModifiedTime((dir / "missing").c_str(), 1000), 0);
  EXPECT_EQ(text(files.error()), "No such file or directory");
}

TEST_F(UNIXFileManagerTest, RenameAcrossFileSystemsCopiesAndDeletes) {
  struct stat shm, tmp;
  // rename(2) fails with EXDEV between file systems, so differing device numbers are what makes
  // Rename copy and delete. On a single file system the test would prove nothing.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "needs /dev/shm on another file system";
  std::string target = "/dev/shm/oxel_rename." + std::to_string(getpid());
  put(dir / "src", "payload");
  EXPECT_EQ(files.Rename((dir / "src").c_str(), target.c_str()), 1);
  EXPECT_EQ(get(target), "payload");
  EXPECT_EQ(get(dir / "src"), "<missing>");
  unlink(target.c_str());
}

// A copy that cannot be finished (here: a file size limit, as on a full
// disk) leaves the old target and the source as they were, and nothing else.
TEST_F(UNIXFileManagerTest, RenameAcrossFileSystemsReplacesTheTargetOnlyWhenWhole) {
  OtherFileSystem other(dir.path());
  if (!other.usable()) GTEST_SKIP() << "needs /dev/shm on another file system";
  std::string source = dir / "src", target = other.dir->path() + "/target";
  put(source, std::string(100000, 'x'));
  ASSERT_EQ(chmod(source.c_str(), 0600), 0);
  put(target, "old target");
  // The 4096-byte limit stops the copy of 100000 bytes part way. It is set in the child, so the
  // same Rename can succeed in the parent below.
  ChildResult r = InChild([&] {
    LimitFileSize(4096);
    int result = files.Rename(source.c_str(), target.c_str());
    return std::make_pair(result, text(files.error()));
  });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, "File too large");
  EXPECT_EQ(get(target), "old target");
  EXPECT_EQ(get(source).size(), 100000u);
  EXPECT_EQ(Listing(other.dir->path()), std::vector<std::string>{"target"});

  ASSERT_EQ(files.Rename(source.c_str(), target.c_str()), 1) << text(files.error());
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 100000);
  EXPECT_EQ(get(source), "<missing>");
}

// A Rename killed while it copies leaves its copy beside the target: the
// next Rename to that target removes it, but never the copy of a Rename
// still at work.
TEST_F(UNIXFileManagerTest, RenameAcrossFileSystemsClearsWhatAKilledRenameLeft) {
  OtherFileSystem other(dir.path());
  if (!other.usable()) GTEST_SKIP() << "needs /dev/shm on another file system";
  std::string target = other.dir->path() + "/target";
  put(target, "old");
  // Each source is 16 times the 64 kB limit that RenameInChild sets, so both children are caught
  // in the middle of their copy.
  for (std::string name : {"a", "b", "c"}) put(dir / name, std::string(1 << 20, name[0]));
  pid_t working = RenameInChild(files, dir / "a", target, [](int) { raise(SIGSTOP); });
  int status = 0;
  // Without WUNTRACED, waitpid would not return for a child that is merely stopped, and the test
  // would hang.
  ASSERT_EQ(waitpid(working, &status, WUNTRACED), working);
  ASSERT_TRUE(WIFSTOPPED(status));
  // SIGKILL leaves the process no chance to clean up, so its copy must still be there afterwards.
  pid_t killed = RenameInChild(files, dir / "b", target, [](int) { raise(SIGKILL); });
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Listing(other.dir->path()).size(), 3u);  // the target and two copies

  // This Rename meets two copies and has to tell them apart: the killed process's goes, the
  // stopped one's stays. It runs in the parent, without the size limit.
  ASSERT_EQ(files.Rename((dir / "c").c_str(), target.c_str()), 1) << text(files.error());
  EXPECT_EQ(get(target), std::string(1 << 20, 'c'));
  EXPECT_EQ(Listing(other.dir->path()).size(), 2u);  // the working one's copy stays

  // Let go, the working Rename fails on its size limit and takes its copy away.
  kill(working, SIGCONT);
  ASSERT_EQ(waitpid(working, &status, 0), working);
  // The 0 is the failed Rename's result handed on by _exit, not a sign of success.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Listing(other.dir->path()), std::vector<std::string>{"target"});
  EXPECT_EQ(get(dir / "a").size(), 1u << 20);
  EXPECT_EQ(get(dir / "b").size(), 1u << 20);
}

// The copy's own name fits wherever the target's does.
TEST_F(UNIXFileManagerTest, RenameAcrossFileSystemsToTheLongestNames) {
  OtherFileSystem other(dir.path());
  if (!other.usable()) GTEST_SKIP() << "needs /dev/shm on another file system";
  // pathconf gives -1 when there is no limit or on failure, which the assertion below catches.
  // With a limit of 255 the loop tries 253, 254 and 255.
  long longest = pathconf(other.dir->path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 2);
  // At these lengths a temporary name made by adding even three characters to the target's would
  // be too long.
  for (long length : {longest - 2, longest - 1, longest}) {
    std::string name(static_cast<size_t>(length), 'n');
    put(dir / "src", "payload");
    EXPECT_EQ(files.Rename((dir / "src").c_str(), (other.dir->path() + "/" + name).c_str()), 1)
        << length << " " << text(files.error());
    EXPECT_EQ(Listing(other.dir->path()), std::vector<std::string>{name}) << length;
    unlink((other.dir->path() + "/" + name).c_str());
  }
}

}  // namespace
