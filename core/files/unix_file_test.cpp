/*
 * Tests the memory mapping and record locks of a File on files written through the manager and
 * then reopened. Mapping failures show as a null pointer and the File's own error text. Locks are
 * checked from a second open of the same file, the way another user of it would meet them.
 */
#include "core/files/unix_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

class UNIXFileTest : public ::testing::Test {
 protected:
  void Put(std::string const& name, std::string const& content) {
    std::unique_ptr<File> f(files.Open((dir / name).c_str(), 14));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->Write(content.data(), content.size()), static_cast<long>(content.size()));
  }
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
};

TEST_F(UNIXFileTest, MapWholeFileAndFailures) {
  Put("data", "mapped bytes");
  std::unique_ptr<File> f(files.Open((dir / "data").c_str(), FILE_MODE_READ));
  ASSERT_TRUE(f);
  char const* p = static_cast<char const*>(f->Map(0, -1));
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p, 12), "mapped bytes");
  p = static_cast<char const*>(f->Map(0, 6));  // replaces the first mapping
  ASSERT_TRUE(p);
  EXPECT_EQ(static_cast<UNIXFile*>(f.get())->mappinglength(), 6);
  f->Release();
  EXPECT_EQ(static_cast<UNIXFile*>(f.get())->mappinglength(), 0);

  struct Case {
    std::string path;
    long length;
    std::string error;
  } cases[] = {
      {"empty", -1, "Invalid argument"},
      {"data", 0, "Invalid argument"},
      {".", -1, "No such device"},  // a directory opens, but cannot be mapped
  };
  Put("empty", "");
  for (auto const& c : cases) {
    std::unique_ptr<File> g(files.Open((dir / c.path).c_str(), FILE_MODE_READ));
    ASSERT_TRUE(g) << c.path;
    EXPECT_EQ(g->Map(0, c.length), nullptr) << c.path;
    EXPECT_EQ(text(g->error()), c.error) << c.path;
  }
}

TEST_F(UNIXFileTest, RecordLocksAreVisibleToOtherOpens) {
  Put("locked", "0123456789");
  std::unique_ptr<File> f(files.Open((dir / "locked").c_str(), FILE_MODE_READ | FILE_MODE_WRITE));
  ASSERT_TRUE(f);
  // Asks about byte 2 through a separate open file description, whose lock requests conflict with
  // f's even within one process. The kernel answers F_UNLCK when the lock could be had, or else
  // the type of the lock in the way.
  auto probe = [&](short type) {
    int fd = open((dir / "locked").c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 2;
    lock.l_len = 1;
    fcntl(fd, F_OFD_GETLK, &lock);
    close(fd);
    return lock.l_type;
  };
  EXPECT_EQ(f->Lock(FILE_LOCK_WRITE, 0, 4), 1);
  EXPECT_EQ(probe(F_RDLCK), F_WRLCK);
  EXPECT_EQ(f->Release(0, 4), 1);
  EXPECT_EQ(probe(F_WRLCK), F_UNLCK);
  EXPECT_EQ(f->Lock(FILE_LOCK_READ, 0, 0), 1);  // 0 = to the end
  EXPECT_EQ(probe(F_RDLCK), F_UNLCK);
  // A read lock lets other readers in but keeps a writer out. It also outlived the close in the
  // previous probe, which would drop a classic per-process record lock.
  EXPECT_EQ(probe(F_WRLCK), F_RDLCK);
}

}  // namespace
