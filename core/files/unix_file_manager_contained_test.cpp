#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <time.h>
#include <sys/types.h>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"
#include "core/files/unix_file_path.h"

namespace {

// A data directory "data" in a scratch directory; every test leaves the
// process's current directory as it found it.
class ContainedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = files.SaveCurrentDirectory();
    root = dir / "data";
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0777), 0);
    put(root + "/real", "real");
    ASSERT_EQ(files.InitializeDataDirectory(root.c_str()), 1) << text(files.error());
  }
  void TearDown() override { files.RestoreCurrentDirectory(saved_); }
  // Reconfigures with new security options.
  void Options(int options) {
    files.SecurityOptions(options);
    ASSERT_EQ(files.InitializeDataDirectory(root.c_str()), 1) << text(files.error());
  }
  std::string Read(const char* path) {
    File* file = files.Open(OXEL_PATH_DATA, path, FILE_MODE_READ);
    if (!file) return "<" + text(files.error()) + ">";
    char buf[64];
    long n = file->Read(buf, sizeof buf);
    delete file;
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  }

  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  std::string root;
  int saved_ = -1;
};

TEST_F(ContainedTest, DirectoriesAreConfiguredAsAbsolutePaths) {
  UNIXFileManager other(nullptr);
  EXPECT_EQ(other.InitializeDataDirectory("data"), 0);
  EXPECT_EQ(text(other.error()), "The configured data directory is not an absolute path");
  EXPECT_EQ(other.InitializeTempDirectory((dir / "none").c_str()), 0);
  EXPECT_EQ(text(other.error()), "The configured temporary directory does not exist");
  EXPECT_EQ(other.InitializeScriptDirectory(nullptr, "site"), 0);
  EXPECT_EQ(text(other.error()), "The configured script directory for 'site' is not an absolute path");
  ASSERT_EQ(symlink(root.c_str(), (dir / "alias").c_str()), 0);
  EXPECT_EQ(other.InitializeScriptDirectory((dir / "alias").c_str(), nullptr), 0);
  EXPECT_EQ(text(other.error()), "The configured script directory references a symbolic link");
  EXPECT_EQ(other.Open(OXEL_PATH_SCRIPT, "real", FILE_MODE_READ), nullptr);
  EXPECT_EQ(text(other.error()), "There is no configured script directory");
  EXPECT_EQ(other.Open(OXEL_PATH_TEMP, "real", FILE_MODE_READ), nullptr);
  EXPECT_EQ(text(other.error()), "There is no configured data directory");
  // The temporary directory falls back to the data directory; a copy of the
  // manager keeps the configuration.
  UNIXFileManager copy(nullptr, files);
  File* file = copy.Open(OXEL_PATH_TEMP, "real", FILE_MODE_READ);
  ASSERT_NE(file, nullptr) << text(copy.error());
  delete file;
}

TEST_F(ContainedTest, PathsStayInsideTheRoot) {
  EXPECT_EQ(Read("../x"), "<The specified path references a path outside the configured data directory>");
  EXPECT_EQ(Read("sub/../../data/real"), "real");  // leaves the root and comes back: textually inside
  File* file = files.Open(OXEL_PATH_DATA, "a/../b", FILE_MODE_WRITE | FILE_MODE_CREATE);
  ASSERT_NE(file, nullptr) << text(files.error());
  delete file;
  EXPECT_EQ(get(root + "/b"), "");
  // Leading slashes are ignored unless absolute names are allowed.
  EXPECT_EQ(Read("/etc/hosts"), "<The specified path references a directory that does not exist>");
  EXPECT_EQ(Read("//real"), "real");
  Options(0x10);
  EXPECT_EQ(Read("/etc/hosts"), "<The specified path references a path outside the configured data directory>");
  EXPECT_EQ(Read((root + "/sub/../real").c_str()), "real");

  int length = 0, size = 0;
  char* normal = files.NormalizeContainedPath(OXEL_PATH_DATA, "/a/../b", &length, &size);
  EXPECT_STREQ(normal, "/b");
  delete[] normal;
  normal = files.NormalizeContainedPath(OXEL_PATH_DATA, "x/./y", &length, &size);
  EXPECT_EQ(std::string(normal), root + "/x/y");
  delete[] normal;
  Options(0);
  normal = files.NormalizeContainedPath(OXEL_PATH_DATA, "//a/../b", &length, &size);
  EXPECT_STREQ(normal, "b");
  delete[] normal;
  EXPECT_EQ(files.NormalizeContainedPath(OXEL_PATH_SCRIPT, "b", &length, &size), nullptr);
}

TEST_F(ContainedTest, SymbolicLinks) {
  ASSERT_EQ(symlink("real", (root + "/link").c_str()), 0);
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/dirlink").c_str()), 0);
  put(root + "/sub/f", "f");
  ASSERT_EQ(symlink("loop2", (root + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (root + "/loop2").c_str()), 0);
  put(dir / "secret", "secret");
  ASSERT_EQ(symlink((dir / "secret").c_str(), (root + "/away").c_str()), 0);
  const char kLink[] = "<The specified path references a symbolic link>";

  EXPECT_EQ(Read("link"), kLink);
  EXPECT_EQ(Read("dirlink/f"), kLink);
  bool exists = true;
  EXPECT_EQ(files.Exists(OXEL_PATH_DATA, "link", &exists), 0);
  unsigned long length = 0;
  EXPECT_EQ(files.Length(OXEL_PATH_DATA, "away", &length), 0);
  EXPECT_EQ("<" + text(files.error()) + ">", kLink);

  Options(0x4);  // links followed, owners checked
  EXPECT_EQ(Read("link"), "real");
  EXPECT_EQ(Read("dirlink/f"), "f");
  EXPECT_EQ(Read("away"), "secret");  // an allowed link may lead anywhere
  EXPECT_EQ(Read("loop1"), "<The specified path references a recursive symbolic link>");
  ASSERT_EQ(files.Exists(OXEL_PATH_DATA, "link", &exists), 1);
  EXPECT_TRUE(exists);
  ASSERT_EQ(symlink("nothing", (root + "/dangling").c_str()), 0);
  ASSERT_EQ(files.Exists(OXEL_PATH_DATA, "dangling", &exists), 1);
  EXPECT_FALSE(exists);
  // A link whose owner differs from what it points to.
  ASSERT_EQ(lchown((root + "/link").c_str(), 4321, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(lchown((root + "/dirlink").c_str(), 4321, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(Read("link"),
            "<The specified path references a symbolic link to a directory or file owned by a different user>");
  EXPECT_EQ(Read("dirlink/f"),
            "<The specified path references a symbolic link to a directory owned by a different user>");
  Options(0x4 | 0x8);  // trusted
  EXPECT_EQ(Read("link"), "real");
  EXPECT_EQ(Read("dirlink/f"), "f");
}

// A link swapped for another user's link between the look at its owner and
// entering it is never entered: the owner compared is the owner of what is
// entered. Root makes the other user's link.
TEST_F(ContainedTest, ASwappedLinkNeverLeadsOutOfTheRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
  ASSERT_EQ(mkdir((root + "/inside").c_str(), 0777), 0);
  put(root + "/inside/f", "inside");
  ASSERT_EQ(mkdir((dir / "outside").c_str(), 0777), 0);
  put(dir / "outside/f", "outside");
  put(dir / "outside/only-outside", "");
  std::string swapped = root + "/l", spare = root + "/spare";
  ASSERT_EQ(symlink("inside", swapped.c_str()), 0);
  ASSERT_EQ(symlink((dir / "outside").c_str(), spare.c_str()), 0);
  ASSERT_EQ(lchown(spare.c_str(), 4321, static_cast<gid_t>(-1)), 0);
  Options(0x4);  // links followed, owners checked

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
  });
  int escaped = 0, inside = 0;
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 0; i < 20000 && escaped == 0; i++) {
    std::string read = Read("l/f");
    escaped += read == "outside";
    inside += read == "inside";
    // Listing and creating walk the same way.
    List<String> names(1);
    if (files.DirectoryListing(OXEL_PATH_DATA, "l", &names) == 1)
      for (String* s = names.First(); s; s = names.Next()) escaped += text(*s) == "only-outside";
    File* file = files.Open(OXEL_PATH_DATA, "l/new", FILE_MODE_WRITE | FILE_MODE_CREATE);
    delete file;
    escaped += get(dir / "outside/new") != "<missing>";
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= 2) break;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(escaped, 0);
  EXPECT_GT(inside, 0);
}

// A link followed with its owner checked may lead to a directory that its
// user may only search, as entering it always could.
TEST_F(ContainedTest, ALinkLeadsIntoADirectoryThatMayOnlyBeSearched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look as another user";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string searched = root + "/searched", link = root + "/l";
  ASSERT_EQ(mkdir(searched.c_str(), 0700), 0);
  put(searched + "/f", "f");
  ASSERT_EQ(symlink("searched", link.c_str()), 0);
  for (std::string const& entry : {searched, searched + "/f", link})
    ASSERT_EQ(lchown(entry.c_str(), 4321, 4321), 0);
  ASSERT_EQ(chmod(searched.c_str(), 0100), 0);
  Options(0x4);  // links followed, owners checked
  ChildResult r = InChild([&] {
    if (setgid(4321) != 0 || setuid(4321) != 0) return std::make_pair(-2, std::string("setuid"));
    return std::make_pair(0, Read("l/f"));
  });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, "f");
}

// A link's target is walked element by element too: a link met inside it
// must belong to the owner of what it leads to. Here the host's link l names
// pub/d, and the other user who owns pub/ has made d a link to a directory
// of the host's outside the root. Root plays both users.
TEST_F(ContainedTest, LinksInsideALinksTargetAreCheckedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
  const char kOwner[] = "The specified path references a symbolic link to a directory owned by a different user";
  std::string away = dir / "away";
  ASSERT_EQ(mkdir(away.c_str(), 0755), 0);
  put(away + "/secret", "secret");
  ASSERT_EQ(mkdir((root + "/pub").c_str(), 0777), 0);
  ASSERT_EQ(symlink(away.c_str(), (root + "/pub/d").c_str()), 0);
  ASSERT_EQ(lchown((root + "/pub").c_str(), 4321, 4321), 0);
  ASSERT_EQ(lchown((root + "/pub/d").c_str(), 4321, 4321), 0);
  // The host's links: the target text as written, through ".." and back.
  char const* const links[][2] = {
      {"l", "pub/d"}, {"dotted", "./pub/d/"}, {"beyond", "pub/d/../away"}, {"back", "pub/../pub/d"}};
  for (auto const& link : links) ASSERT_EQ(symlink(link[1], (root + "/" + link[0]).c_str()), 0) << link[0];
  // The same chain made by the host alone may lead anywhere.
  ASSERT_EQ(mkdir((root + "/mine").c_str(), 0777), 0);
  ASSERT_EQ(symlink(away.c_str(), (root + "/mine/d").c_str()), 0);
  ASSERT_EQ(symlink("mine/d", (root + "/own").c_str()), 0);
  Options(0x4);  // links followed, owners checked

  EXPECT_EQ(Read("own/secret"), "secret");
  for (auto const& names_link : links) {
    char const* link = names_link[0];
    std::string at = link;
    EXPECT_EQ(Read((at + "/secret").c_str()), "<" + std::string(kOwner) + ">") << link;
    File* planted = files.Open(OXEL_PATH_DATA, (at + "/planted").c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE);
    EXPECT_EQ(planted, nullptr) << link;
    delete planted;
    EXPECT_EQ(text(files.error()), kOwner) << link;
    EXPECT_EQ(files.Delete(OXEL_PATH_DATA, (at + "/secret").c_str()), 0) << link;
    EXPECT_EQ(text(files.error()), kOwner) << link;
    List<String> names(1);
    EXPECT_EQ(files.DirectoryListing(OXEL_PATH_DATA, link, &names), 0) << link;
    EXPECT_EQ(text(files.error()), kOwner) << link;
    EXPECT_EQ(names.First(), nullptr) << link;
  }
  // A link to a file through the other user's link is refused as well.
  ASSERT_EQ(symlink("pub/d/secret", (root + "/file").c_str()), 0);
  EXPECT_EQ(Read("file"), "<" + std::string(kOwner) + ">");
  EXPECT_EQ(get(away + "/secret"), "secret");
  EXPECT_EQ(get(away + "/planted"), "<missing>");

  // A chain of links ends where the system's own lookup gives up.
  std::string previous = "sub";
  put(root + "/sub/f", "f");
  for (int i = 1; i <= 41; i++) {
    std::string name = "c" + std::to_string(i);
    ASSERT_EQ(symlink(previous.c_str(), (root + "/" + name).c_str()), 0);
    previous = name;
  }
  EXPECT_EQ(Read("c40/f"), "f");
  EXPECT_EQ(Read("c41/f"), "<Too many levels of symbolic links>");
}

// Rename moves the entry between directories; only across file systems is
// it copied, and then the old target stays until the copy is whole.
TEST_F(ContainedTest, RenameNeverLeavesHalfAFile) {
  put(root + "/sub/private", "private");
  ASSERT_EQ(chmod((root + "/sub/private").c_str(), 0600), 0);
  struct stat before, after;
  ASSERT_EQ(stat((root + "/sub/private").c_str(), &before), 0);
  // Where a copy could not even be written, the move still succeeds.
  ChildResult r = InChild([&] {
    LimitFileSize(1);
    int result = files.Rename(OXEL_PATH_DATA, "sub/private", OXEL_PATH_DATA, "moved");
    return std::make_pair(result, text(files.error()));
  });
  EXPECT_EQ(r.result, 1) << r.error;
  ASSERT_EQ(stat((root + "/moved").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);

  OtherFileSystem other(root);
  if (!other.usable()) GTEST_SKIP() << "needs /dev/shm on another file system";
  std::string target = other.dir->path() + "/target";
  ASSERT_EQ(files.InitializeTempDirectory(other.dir->path().c_str()), 1) << text(files.error());
  put(target, "old target");
  put(root + "/big", std::string(100000, 'x'));
  ASSERT_EQ(chmod((root + "/big").c_str(), 0600), 0);
  r = InChild([&] {
    LimitFileSize(4096);
    int result = files.Rename(OXEL_PATH_DATA, "big", OXEL_PATH_TEMP, "target");
    return std::make_pair(result, text(files.error()));
  });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, "File too large");
  EXPECT_EQ(get(target), "old target");
  EXPECT_EQ(get(root + "/big").size(), 100000u);
  EXPECT_EQ(get(target + ".0"), "<missing>");

  ASSERT_EQ(files.Rename(OXEL_PATH_DATA, "big", OXEL_PATH_TEMP, "target"), 1) << text(files.error());
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_size, 100000);
  EXPECT_EQ(get(root + "/big"), "<missing>");
}

// A directory that exists but cannot be entered says why, instead of
// reading as missing.
TEST_F(ContainedTest, ADirectoryThatCannotBeEnteredNamesTheCause) {
  // A path longer than the current directory can be named.
  std::string deep = dir / "deep";
  while (deep.size() < 3900) deep += "/" + std::string(200, 'd');
  std::string made = dir.path();
  for (size_t slash = made.size() + 1; slash != std::string::npos; slash = deep.find('/', slash + 1)) {
    made = deep.substr(0, deep.find('/', slash + 1));
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0) << made.size();
  }
  ASSERT_EQ(files.InitializeDataDirectory(deep.c_str()), 1) << text(files.error());
  std::string name(250, 'n');
  int deep_fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(deep_fd, 0);
  ASSERT_EQ(mkdirat(deep_fd, name.c_str(), 0755), 0);
  EXPECT_EQ(Read((name + "/f").c_str()), "<File name too long>");
  // Beyond what the scratch directory's removal can name.
  unlinkat(deep_fd, name.c_str(), AT_REMOVEDIR);
  close(deep_fd);
  EXPECT_EQ(Read("missing/f"), "<The specified path references a directory that does not exist>");

  if (geteuid() != 0) GTEST_SKIP() << "needs root to look as another user";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(files.InitializeDataDirectory(root.c_str()), 1) << text(files.error());
  ASSERT_EQ(mkdir((root + "/closed").c_str(), 0700), 0);
  put(root + "/closed/f", "f");
  ChildResult r = InChild([&] {
    if (setgid(4321) != 0 || setuid(4321) != 0) return std::make_pair(-2, std::string("setuid"));
    File* file = files.Open(OXEL_PATH_DATA, "closed/f", FILE_MODE_READ);
    int opened = file != nullptr;
    delete file;
    UNIXFileManager other(nullptr);
    int configured = other.InitializeTempDirectory((root + "/closed").c_str());
    return std::make_pair(opened * 10 + configured, text(files.error()) + "|" + text(other.error()));
  });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, "Permission denied|Permission denied");
}

TEST_F(ContainedTest, TemporaryFiles) {
  char* name = nullptr;
  File* first = files.MakeTemporary(OXEL_PATH_DATA, "", "tmp", &name, FILE_MODE_READ | FILE_MODE_WRITE);
  ASSERT_NE(first, nullptr) << text(files.error());
  EXPECT_STREQ(name, "tmp.0");
  EXPECT_TRUE(first->contained());
  delete[] name;
  File* second = files.MakeTemporary(OXEL_PATH_DATA, "sub/", "tmp", &name, FILE_MODE_WRITE);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(name, "sub/tmp.0");
  delete[] name;
  File* third = files.MakeTemporaryLike(OXEL_PATH_DATA, "sub/tmp", &name, FILE_MODE_WRITE);
  ASSERT_NE(third, nullptr);
  EXPECT_STREQ(name, "sub/tmp.1");
  delete[] name;
  EXPECT_EQ(access((root + "/sub/tmp.1").c_str(), F_OK), 0);
  EXPECT_EQ(files.MakeTemporary(OXEL_PATH_DATA, "", "a/b", &name, FILE_MODE_WRITE), nullptr);
  EXPECT_EQ(text(files.error()), "Invalid temporary filename prefix");
  EXPECT_EQ(files.MakeTemporary(OXEL_PATH_DATA, "..", "t", &name, FILE_MODE_WRITE), nullptr);

  // A contained file closed by the budget re-opens inside its directory.
  ASSERT_EQ(first->Write("abc", 3), 3);
  files.MaxFiles(1);
  File* other = files.Open(OXEL_PATH_DATA, "real", FILE_MODE_READ);  // deactivates the rest
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(first->Seek(1), 1);
  char buf[4];
  EXPECT_EQ(first->Read(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "bc");
  delete other;
  delete first;
  delete second;
  delete third;
}

TEST_F(ContainedTest, PathOperations) {
  ASSERT_EQ(files.MakeDirectory(OXEL_PATH_DATA, "new"), 1);
  ASSERT_EQ(files.Copy(OXEL_PATH_DATA, "real", OXEL_PATH_DATA, "new/copy"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/new/copy"), "real");
  EXPECT_EQ(files.Copy(OXEL_PATH_DATA, "sub", OXEL_PATH_DATA, "x"), 0);
  EXPECT_EQ(text(files.error()), "The source file is a directory");
  ASSERT_EQ(files.Rename(OXEL_PATH_DATA, "new/copy", OXEL_PATH_DATA, "new/moved"), 1);
  ASSERT_EQ(files.Rename(OXEL_PATH_DATA, "new/moved", OXEL_PATH_DATA, "sub/moved"), 1);
  EXPECT_EQ(get(root + "/sub/moved"), "real");
  EXPECT_EQ(get(root + "/new/moved"), "<missing>");
  ASSERT_EQ(files.RemoveDirectory(OXEL_PATH_DATA, "new"), 1);
  ASSERT_EQ(files.Delete(OXEL_PATH_DATA, "sub/moved"), 1);
  EXPECT_EQ(files.Delete(OXEL_PATH_DATA, "sub/moved"), 0);

  ASSERT_EQ(files.TouchFile(OXEL_PATH_DATA, "touched"), 1);
  ASSERT_EQ(files.SetModifiedTime(OXEL_PATH_DATA, "touched", 1000000), 1);
  long time = 0;
  ASSERT_EQ(files.ModifiedTime(OXEL_PATH_DATA, "touched", &time), 1);
  EXPECT_EQ(time, 1000000);
  ASSERT_EQ(files.ChangeMode(OXEL_PATH_DATA, "touched", 0600), 1);
  int mode = 0;
  ASSERT_EQ(files.Mode(OXEL_PATH_DATA, "touched", &mode), 1);
  EXPECT_EQ(mode & 0777, 0600);
  bool directory = false;
  ASSERT_EQ(files.IsDirectory(OXEL_PATH_DATA, "sub", &directory), 1);
  EXPECT_TRUE(directory);
  // A FIFO has no length, and asking does not wait for a writer.
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  unsigned long length = 7;
  ASSERT_EQ(files.Length(OXEL_PATH_DATA, "fifo", &length), 1);
  EXPECT_EQ(length, 0u);

  // Touching through a link is refused when links are not allowed: it would
  // create or change a file outside the directory.
  ASSERT_EQ(symlink((dir / "outside").c_str(), (root + "/out").c_str()), 0);
  EXPECT_EQ(files.TouchFile(OXEL_PATH_DATA, "out"), 0);
  EXPECT_EQ(text(files.error()), "The specified path references a symbolic link");
  EXPECT_EQ(get(dir / "outside"), "<missing>");

  ASSERT_EQ(files.MakeSymbolicLink(OXEL_PATH_DATA, "sub/../real", OXEL_PATH_DATA, "sub/ln"), 1);
  char target[256];
  ssize_t n = readlink((root + "/sub/ln").c_str(), target, sizeof target);
  ASSERT_GT(n, 0);
  char realized[4096];
  ASSERT_NE(realpath(root.c_str(), realized), nullptr);
  EXPECT_EQ(std::string(target, static_cast<size_t>(n)), std::string(realized) + "/real");

  List<String> names(1);
  ASSERT_EQ(files.DirectoryListing(OXEL_PATH_DATA, "sub", &names), 1);
  int seen = 0;
  for (String* s = names.First(); s; s = names.Next()) {
    std::string name = text(*s);
    if (name == "." || name == ".." || name == "ln") seen++;
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(names.Entries(), 3);

  EXPECT_EQ(files.Lock(OXEL_PATH_DATA, "missing/lock"), 2);
  EXPECT_EQ(files.Lock_Delete(OXEL_PATH_DATA, "missing/lock"), 0);
}

TEST_F(ContainedTest, TwoNamesOfOneFileNeverDestroyIt) {
  const char kSame[] = "The source and target are the same file";
  put(root + "/doc", "doc");
  put(root + "/doc2", "doc2");
  // The temporary type falls back to the data directory.
  EXPECT_EQ(files.Rename(OXEL_PATH_DATA, "doc", OXEL_PATH_TEMP, "doc"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/doc"), "doc");
  EXPECT_EQ(files.Copy(OXEL_PATH_DATA, "doc2", OXEL_PATH_TEMP, "doc2"), 0);
  EXPECT_EQ(text(files.error()), kSame);
  EXPECT_EQ(get(root + "/doc2"), "doc2");

  // A script directory inside the data directory.
  ASSERT_EQ(mkdir((root + "/scripts").c_str(), 0777), 0);
  put(root + "/scripts/s.zt", "script");
  ASSERT_EQ(files.InitializeScriptDirectory((root + "/scripts").c_str(), nullptr), 1) << text(files.error());
  EXPECT_EQ(files.Rename(OXEL_PATH_SCRIPT, "s.zt", OXEL_PATH_DATA, "scripts/s.zt"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/scripts/s.zt"), "script");
  EXPECT_EQ(files.Copy(OXEL_PATH_SCRIPT, "s.zt", OXEL_PATH_DATA, "scripts/s.zt"), 0);
  EXPECT_EQ(text(files.error()), kSame);
  EXPECT_EQ(get(root + "/scripts/s.zt"), "script");

  // With links allowed: a link to the directory itself, a link to the file.
  Options(0x4);
  put(root + "/doc3", "doc3");
  ASSERT_EQ(symlink(".", (root + "/here").c_str()), 0);
  ASSERT_EQ(symlink("doc3", (root + "/alias").c_str()), 0);
  EXPECT_EQ(files.Rename(OXEL_PATH_DATA, "doc3", OXEL_PATH_DATA, "here/doc3"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/doc3"), "doc3");
  for (char const* to : {"here/doc3", "alias"}) {
    EXPECT_EQ(files.Copy(OXEL_PATH_DATA, "doc3", OXEL_PATH_DATA, to), 0) << to;
    EXPECT_EQ(text(files.error()), kSame) << to;
    EXPECT_EQ(get(root + "/doc3"), "doc3") << to;
  }

  // Other files are still copied over and moved.
  EXPECT_EQ(files.Copy(OXEL_PATH_TEMP, "doc", OXEL_PATH_DATA, "here/doc2"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/doc2"), "doc");
  EXPECT_EQ(files.Rename(OXEL_PATH_DATA, "doc2", OXEL_PATH_SCRIPT, "moved"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/scripts/moved"), "doc");
  EXPECT_EQ(get(root + "/doc2"), "<missing>");
}

TEST_F(ContainedTest, ALinkIsNeverRenamedOntoWhatItLeadsTo) {
  const char kSame[] = "The source and target are the same file";
  const char kLink[] = "The specified path references a symbolic link";
  put(root + "/doc", "doc");
  put(root + "/sub/doc", "sub doc");
  ASSERT_EQ(files.MakeSymbolicLink(OXEL_PATH_DATA, "doc", OXEL_PATH_DATA, "doclink"), 1) << text(files.error());
  ASSERT_EQ(files.MakeSymbolicLink(OXEL_PATH_DATA, "sub/doc", OXEL_PATH_DATA, "sublink"), 1);
  ASSERT_EQ(symlink("doclink", (root + "/chain").c_str()), 0);
  // The same directory and another one, at the default setting (links
  // refused) and with links followed: what the link leads to is the target.
  for (int options : {0, 0x4, 0x4 | 0x8}) {
    Options(options);
    struct {
      char const* from;
      char const* to;
    } cases[] = {{"doclink", "doc"}, {"chain", "doc"}, {"sublink", "sub/doc"}, {"sub/../doclink", "sub/../doc"}};
    for (auto const& c : cases) {
      EXPECT_EQ(files.Rename(OXEL_PATH_DATA, c.from, OXEL_PATH_DATA, c.to), 0) << c.from << " " << options;
      EXPECT_EQ(text(files.error()), kSame) << c.from << " " << options;
    }
    EXPECT_EQ(get(root + "/doc"), "doc");
    EXPECT_EQ(get(root + "/sub/doc"), "sub doc");
  }

  // With links refused a link never replaces a file, in either branch; a
  // link is still moved to a free name, and a file over a link.
  Options(0);
  put(root + "/other", "other");
  put(root + "/sub/other", "sub other");
  for (char const* to : {"other", "sub/other"}) {
    EXPECT_EQ(files.Rename(OXEL_PATH_DATA, "doclink", OXEL_PATH_DATA, to), 0) << to;
    EXPECT_EQ(text(files.error()), kLink) << to;
  }
  EXPECT_EQ(get(root + "/other"), "other");
  EXPECT_EQ(get(root + "/sub/other"), "sub other");
  ASSERT_EQ(files.Rename(OXEL_PATH_DATA, "doclink", OXEL_PATH_DATA, "moved"), 1) << text(files.error());
  struct stat st;
  ASSERT_EQ(lstat((root + "/moved").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(files.Rename(OXEL_PATH_DATA, "other", OXEL_PATH_DATA, "moved"), 1) << text(files.error());
  EXPECT_EQ(get(root + "/moved"), "other");
  EXPECT_EQ(get(root + "/doc"), "doc");
}

TEST_F(ContainedTest, APlainFileReopensWhereItWasOpened) {
  // The host's own file, opened by a relative name in its directory.
  std::string host = dir / "host";
  ASSERT_EQ(mkdir(host.c_str(), 0777), 0);
  ASSERT_EQ(chdir(host.c_str()), 0);
  File* log = files.Open("log.txt", FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_TRUNCATE);
  ASSERT_NE(log, nullptr) << text(files.error());
  ASSERT_EQ(log->Write("one ", 4), 4);
  log->Deactivate();
  // A user's file of the same name in the data directory, where every
  // contained call leaves the current directory.
  put(root + "/log.txt", "user data");
  bool exists = false;
  ASSERT_EQ(files.Exists(OXEL_PATH_DATA, "real", &exists), 1);
  EXPECT_EQ(log->Write("two", 3), 3) << text(log->error());
  delete log;
  EXPECT_EQ(get(host + "/log.txt"), "one two");
  EXPECT_EQ(get(root + "/log.txt"), "user data");

  // The same for a file closed by the open-file budget.
  files.MaxFiles(1);
  ASSERT_EQ(chdir(host.c_str()), 0);
  File* first = files.Open("log.txt", FILE_MODE_READ);
  ASSERT_NE(first, nullptr);
  File* second = files.Open(OXEL_PATH_DATA, "real", FILE_MODE_READ);  // deactivates the first
  ASSERT_NE(second, nullptr) << text(files.error());
  char buf[16];
  EXPECT_EQ(first->Read(buf, sizeof buf), 7) << text(first->error());
  EXPECT_EQ(std::string(buf, 7), "one two");
  delete second;
  delete first;
}

TEST_F(ContainedTest, CopyAndRenameNeverBlockOnSpecialFiles) {
  const std::string kSource = "The source file is not a regular file";
  const std::string kTarget = "The target file is not a regular file";
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((root + "/sub/fifo").c_str(), 0644), 0);
  struct {
    bool rename;
    char const* from;
    char const* to;
    std::string error;
  } cases[] = {
      {false, "fifo", "copy", kSource},
      {false, "real", "fifo", kTarget},
      {false, "real", "sub/fifo", kTarget},
      // Renaming moves the entry itself, as within one directory.
      {true, "fifo", "sub/moved", ""},
      {true, "real", "sub/fifo", ""},
  };
  for (auto const& c : cases) {
    ChildResult r = InChild(
        [&] {
          int result = c.rename ? files.Rename(OXEL_PATH_DATA, c.from, OXEL_PATH_DATA, c.to)
                                : files.Copy(OXEL_PATH_DATA, c.from, OXEL_PATH_DATA, c.to);
          return std::make_pair(result, text(files.error()));
        },
        1);
    std::string shown = std::string(c.rename ? "Rename " : "Copy ") + c.from + " " + c.to;
    EXPECT_EQ(r.result, c.error.empty() ? 1 : 0) << shown;
    EXPECT_EQ(r.error, c.error) << shown;
  }
  EXPECT_EQ(access((root + "/copy").c_str(), F_OK), -1);
  EXPECT_EQ(access((root + "/fifo").c_str(), F_OK), -1);
  struct stat st;
  ASSERT_EQ(lstat((root + "/sub/fifo").c_str(), &st), 0);
  ASSERT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(get(root + "/sub/fifo"), "real");
  ASSERT_EQ(lstat((root + "/sub/moved").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ContainedTest, LocksFollowLinksOnlyAsTheSettingsAllow) {
  const char kLink[] = "The specified path references a symbolic link";
  put(dir / "outside", "1!0:elsewhere");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (root + "/lk").c_str()), 0);
  EXPECT_EQ(files.Lock_Valid(OXEL_PATH_DATA, "lk"), 2);
  EXPECT_EQ(text(files.error()), kLink);
  ChildResult locked = InChild([&] {
    int result = files.Lock(OXEL_PATH_DATA, "lk");
    return std::make_pair(result, text(files.error()));
  });
  EXPECT_EQ(locked.result, 2);
  EXPECT_EQ(locked.error, kLink);
  EXPECT_EQ(get(dir / "outside"), "1!0:elsewhere");

  // Allowed but not trusted: the link's owner must own what it points to.
  Options(0x4);
  EXPECT_EQ(files.Lock_Valid(OXEL_PATH_DATA, "lk"), 0) << text(files.error());
  ASSERT_EQ(lchown((root + "/lk").c_str(), 4321, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(files.Lock_Valid(OXEL_PATH_DATA, "lk"), 2);
  EXPECT_EQ(text(files.error()),
            "The specified path references a symbolic link to a directory or file owned by a different user");
}

TEST_F(ContainedTest, TimesThroughAnUntrustedLinkCheckItsOwner) {
  const char kOwner[] =
      "The specified path references a symbolic link to a directory or file owned by a different user";
  std::string victim = dir / "victim";
  put(victim, "v");
  auto modified = [&] {
    struct stat st;
    return stat(victim.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1L;
  };
  struct timespec times[2] = {{5000, 0}, {5000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, victim.c_str(), times, 0), 0);
  ASSERT_EQ(symlink(victim.c_str(), (root + "/ln").c_str()), 0);
  Options(0x4);
  ASSERT_EQ(lchown((root + "/ln").c_str(), 4321, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(files.SetModifiedTime(OXEL_PATH_DATA, "ln", 1000), 0);
  EXPECT_EQ(text(files.error()), kOwner);
  EXPECT_EQ(files.TouchFile(OXEL_PATH_DATA, "ln"), 0);
  EXPECT_EQ(text(files.error()), kOwner);
  EXPECT_EQ(modified(), 5000);

  // The same owner, or trusted links: the time is set on what the link names.
  ASSERT_EQ(lchown((root + "/ln").c_str(), getuid(), static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(files.SetModifiedTime(OXEL_PATH_DATA, "ln", 1000), 1) << text(files.error());
  EXPECT_EQ(modified(), 1000);
  ASSERT_EQ(lchown((root + "/ln").c_str(), 4321, static_cast<gid_t>(-1)), 0);
  Options(0x4 | 0x8);
  EXPECT_EQ(files.SetModifiedTime(OXEL_PATH_DATA, "ln", 2000), 1) << text(files.error());
  EXPECT_EQ(modified(), 2000);
}

TEST_F(ContainedTest, EveryFailureSetsTheErrorTextAndDeactivatedFilesReopen) {
  files.Error(String("an unrelated old error", -1));
  EXPECT_EQ(files.SetModifiedTime(OXEL_PATH_DATA, "missing", 1000), 0);
  EXPECT_EQ(text(files.error()), "No such file or directory");

  File* file = files.Open(OXEL_PATH_DATA, "real", FILE_MODE_READ);
  ASSERT_NE(file, nullptr) << text(files.error());
  char buf[4];
  ASSERT_EQ(file->Read(buf, 2), 2);
  file->Deactivate();
  files.Error(String("an unrelated old error", -1));
  EXPECT_EQ(file->Read(buf, 2), 2) << text(file->error());
  EXPECT_EQ(std::string(buf, 2), "al");
  delete file;
}

}  // namespace
