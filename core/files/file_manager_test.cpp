#include "core/files/file_manager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

int fd(File* f) { return static_cast<UNIXFile*>(f)->descriptor(); }

class FileBudgetTest : public ::testing::Test {
 protected:
  File* Make(std::string const& name, std::string const& content, int mode = FILE_MODE_READ) {
    std::unique_ptr<File> w(files.Open((dir / name).c_str(), 14));
    EXPECT_EQ(w->Write(content.data(), content.size()), static_cast<long>(content.size()));
    w.reset();
    return files.Open((dir / name).c_str(), mode);
  }
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
};

TEST_F(FileBudgetTest, LeastRecentlyUsedFileIsClosedAndReopenedAtItsOffset) {
  files.MaxFiles(2);
  std::unique_ptr<File> a(Make("a", "aaaa-AAAA")), b(Make("b", "bbbb-BBBB"));
  char buf[8];
  ASSERT_EQ(a->Read(buf, 5), 5);
  ASSERT_EQ(b->Read(buf, 2), 2);
  std::unique_ptr<File> c(Make("c", "cccc"));
  EXPECT_EQ(fd(a.get()), -1);  // the least recently opened
  EXPECT_GE(fd(b.get()), 0);
  EXPECT_EQ(files.activefiles().Entries(), 2);
  EXPECT_EQ(files.inactivefiles().Entries(), 1);

  // Using a re-opens it where it was and closes the least recent of the rest.
  ASSERT_EQ(a->Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "AAAA");
  EXPECT_EQ(fd(b.get()), -1);
  EXPECT_GE(fd(c.get()), 0);
  EXPECT_EQ(files.activefiles().First(), a.get());
  ASSERT_EQ(b->Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "bb-");
  EXPECT_EQ(fd(c.get()), -1);

  // Deleting files takes them off both lists.
  c.reset();
  b.reset();
  a.reset();
  EXPECT_EQ(files.activefiles().Entries(), 0);
  EXPECT_EQ(files.inactivefiles().Entries(), 0);
}

TEST_F(FileBudgetTest, ReopeningNeitherCreatesNorTruncates) {
  files.MaxFiles(1);
  std::unique_ptr<File> out(files.Open((dir / "out").c_str(), 14));
  ASSERT_EQ(out->Write("first", 5), 5);
  std::unique_ptr<File> other(Make("other", "x"));  // closes out (the budget is full)
  EXPECT_EQ(fd(out.get()), -1);
  ASSERT_EQ(out->Write("+second", 7), 7);
  out.reset();
  other.reset();
  std::unique_ptr<File> in(files.Open((dir / "out").c_str(), FILE_MODE_READ));
  char buf[32];
  ASSERT_EQ(in->Read(buf, sizeof buf), 12);
  EXPECT_EQ(std::string(buf, 12), "first+second");
}

TEST_F(FileBudgetTest, Failures) {
  files.MaxFiles(2);
  EXPECT_EQ(files.FreeFileSpace(3), 0);
  EXPECT_EQ(text(files.error()),
            "Simultaneous request for 3 file handles exceeds the maximum number of simultaneous file handles.");
  EXPECT_EQ(files.FreeFileSpace(2), 1);

  // A file whose path went away cannot come back.
  std::unique_ptr<File> gone(Make("gone", "123"));
  files.DeactivateFile(gone.get());
  EXPECT_EQ(fd(gone.get()), -1);
  unlink((dir / "gone").c_str());
  char buf[4];
  EXPECT_EQ(gone->Read(buf, 4), -1);
  EXPECT_EQ(text(gone->error()), "No such file or directory");
  EXPECT_EQ(text(files.error()), "No such file or directory");

  // An unmanaged file is on no list, and re-opens itself.
  std::unique_ptr<File> loose(Make("loose", "1", FILE_MODE_READ | FILE_MODE_UNMANAGED));
  EXPECT_EQ(files.activefiles().Seek(loose.get()), nullptr);
  loose->Deactivate();
  EXPECT_EQ(loose->Length(), 1);
  EXPECT_EQ(files.activefiles().Seek(loose.get()), nullptr);
}

TEST_F(FileBudgetTest, AFileClosedByItsOwnDeactivateReopensOnNextUse) {
  std::unique_ptr<File> f(Make("f", "0123456789"));
  char buf[4];
  ASSERT_EQ(f->Read(buf, 3), 3);
  f->Deactivate();
  EXPECT_EQ(fd(f.get()), -1);
  files.Error(String("an unrelated old error", -1));
  ASSERT_EQ(f->Read(buf, 3), 3) << text(f->error());
  EXPECT_EQ(std::string(buf, 3), "345");
  EXPECT_GE(fd(f.get()), 0);
  EXPECT_EQ(files.activefiles().Entries(), 1);
}

TEST_F(FileBudgetTest, PositionThatCannotBeRestoredFailsActivation) {
  files.MaxFiles(2);
  std::unique_ptr<File> f(Make("f", "0123456789"));
  ASSERT_EQ(f->Seek(8), 8);
  files.DeactivateFile(f.get());
  // A FIFO in its place cannot seek back.
  unlink((dir / "f").c_str());
  ASSERT_EQ(mkfifo((dir / "f").c_str(), 0600), 0);
  int keep_open = open((dir / "f").c_str(), O_RDWR);  // lets the read-only open succeed
  EXPECT_EQ(f->Tell(), -1);
  EXPECT_EQ(text(f->error()), "Unable to restore file position during activation");
  EXPECT_EQ(files.inactivefiles().Entries(), 1);
  close(keep_open);
}

// Whether another process could take a write lock over [offset, offset +
// length) of the file at path: the lock of the file under test is gone.
bool LockableElsewhere(std::string const& path, long offset, long length) {
  ChildResult r = InChild([&] {
    int other = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return std::make_pair(fcntl(other, F_OFD_SETLK, &lock) == 0 ? 1 : 0, std::string());
  });
  return r.result == 1;
}

// Closing a file drops its record locks: the budget closes only files that
// hold none (nor a mapping), and fails when no other is left.
TEST_F(FileBudgetTest, FilesHoldingLocksOrMappingsStayOpen) {
  const std::string kNoneFree = "No file handle can be freed: the open files hold record locks or mappings";
  files.MaxFiles(2);
  std::unique_ptr<File> locked(Make("locked", "0123456789", FILE_MODE_READ | FILE_MODE_WRITE));
  ASSERT_EQ(locked->Lock(FILE_LOCK_WRITE, 2, 0), 1);  // to the end
  std::unique_ptr<File> b(Make("b", "b")), c(Make("c", "c"));
  EXPECT_GE(fd(locked.get()), 0);
  EXPECT_EQ(fd(b.get()), -1);
  EXPECT_FALSE(LockableElsewhere(dir / "locked", 2, 1));
  EXPECT_TRUE(LockableElsewhere(dir / "locked", 0, 2));

  // Neither the manager nor the file itself lets go of it.
  files.DeactivateFile(locked.get());
  locked->Deactivate();
  EXPECT_GE(fd(locked.get()), 0);

  // A lock file taken makes room as well.
  std::string lock_path = dir / "resource.lock";
  EXPECT_EQ(files.Lock(lock_path.c_str()), 0);
  EXPECT_GE(fd(locked.get()), 0);
  EXPECT_FALSE(LockableElsewhere(dir / "locked", 9, 1));

  // Only held files left: nothing is closed, and nothing more is opened.
  ASSERT_NE(c->Map(0, -1), nullptr);
  EXPECT_EQ(files.Open((dir / "b").c_str(), FILE_MODE_READ), nullptr);
  EXPECT_EQ(text(files.error()), kNoneFree);
  char byte;
  EXPECT_EQ(b->Read(&byte, 1), -1);
  EXPECT_EQ(text(b->error()), kNoneFree);
  EXPECT_EQ(files.Lock_Delete(lock_path.c_str()), 1);
  EXPECT_EQ(files.Lock(lock_path.c_str()), 2);
  EXPECT_EQ(text(files.error()), kNoneFree);
  EXPECT_GE(fd(locked.get()), 0);
  EXPECT_GE(fd(c.get()), 0);

  // Part of the range released, the rest is still held; all of it, and the
  // file may be closed.
  ASSERT_EQ(locked->Release(2, 5), 1);
  EXPECT_TRUE(LockableElsewhere(dir / "locked", 2, 5));
  EXPECT_FALSE(LockableElsewhere(dir / "locked", 7, 1));
  EXPECT_EQ(files.Open((dir / "b").c_str(), FILE_MODE_READ), nullptr);
  ASSERT_EQ(locked->Release(7, 0), 1);
  std::unique_ptr<File> again(files.Open((dir / "b").c_str(), FILE_MODE_READ));
  ASSERT_TRUE(again) << text(files.error());
  EXPECT_EQ(fd(locked.get()), -1);
  c->Release();
  EXPECT_EQ(b->Read(&byte, 1), 1);
  EXPECT_EQ(fd(c.get()), -1);
}

TEST(FileManager, FilesOutlivingTheirManagerAreDetached) {
  ScratchDirectory dir;
  UNIXFileManager* files = new UNIXFileManager(nullptr);
  files->MaxFiles(1);
  std::unique_ptr<File> a(files->Open((dir / "a").c_str(), 14));
  std::unique_ptr<File> b(files->Open((dir / "b").c_str(), 14));
  ASSERT_TRUE(a && b);
  delete files;
  EXPECT_EQ(a->manager(), nullptr);
  EXPECT_EQ(b->Write("x", 1), 1);  // still open
  EXPECT_EQ(a->Write("x", 1), -1);  // closed by the budget, and nobody to re-open it
  EXPECT_EQ(text(a->error()), "Activation request for invalid or non-active file");
}

TEST_F(FileBudgetTest, UnlimitedByDefault) {
  std::unique_ptr<File> f[5];
  for (int i = 0; i < 5; i++) f[i].reset(Make("u" + std::to_string(i), "x"));
  for (auto& file : f) EXPECT_GE(fd(file.get()), 0);
  EXPECT_EQ(files.activefiles().Entries(), 5);
  files.DeactivateFile(f[1].get());
  EXPECT_EQ(files.inactivefiles().Last(), f[1].get());
  EXPECT_EQ(files.ActivateFile(f[1].get()), 1);
  EXPECT_EQ(files.activefiles().First(), f[1].get());
  EXPECT_EQ(files.ActivateFile(f[3].get()), 1);  // already open: becomes the most recent
  EXPECT_EQ(files.activefiles().First(), f[3].get());
}

}  // namespace
