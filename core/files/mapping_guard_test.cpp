#include "core/files/mapping_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/files/file.h"
#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

// A mapped input cut short under the reader (an editor saving in place)
// reads zeros past its new end instead of ending the process, and is
// remembered as changed. Run in a child: the guard is process-wide.
TEST(MappingGuardTest, ShrunkFileReadsZerosAndIsReported) {
  // Made out here: the child ends with _exit and would leave it behind.
  ScratchDirectory dir;
  std::string path = dir / "page.zt";
  long page = sysconf(_SC_PAGESIZE);
  put(path, std::string(static_cast<size_t>(page) * 4, 'x'));
  EXPECT_EXIT(
      {
        UNIXFileManager files{nullptr};
        File* file = files.Open(path.c_str(), FILE_MODE_READ);
        char const* data = static_cast<char const*>(file->Map(0, page * 4));
        bool unharmed = data && data[0] == 'x' && MappingGuard::Shrunk() == nullptr;
        if (truncate(path.c_str(), page) != 0) _exit(3);
        bool zeros = data[page * 3] == 0 && data[page * 4 - 1] == 0 && data[page - 1] == 'x';
        char const* shrunk = MappingGuard::Shrunk();
        bool named = shrunk && path == shrunk;
        file->Release();
        delete file;
        _exit(unharmed && zeros && named ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// A cut within the mapping's last page reads zeros with no fault: the
// file's length tells it. A file that another one under the same name
// replaced has not shrunk: the mapping still holds all of it.
TEST(MappingGuardTest, CutWithoutFaultIsReportedReplacementIsNot) {
  ScratchDirectory dir;
  std::string cut = dir / "cut.zta", replaced = dir / "replaced.zta", other = dir / "other.zta";
  long page = sysconf(_SC_PAGESIZE);
  put(cut, std::string(static_cast<size_t>(page) * 2, 'x'));
  put(replaced, std::string(static_cast<size_t>(page) * 2, 'x'));
  put(other, "short");
  EXPECT_EXIT(
      {
        UNIXFileManager files{nullptr};
        File* kept = files.Open(replaced.c_str(), FILE_MODE_READ);
        char const* whole = static_cast<char const*>(kept->Map(0, page * 2));
        if (!whole || rename(other.c_str(), replaced.c_str()) != 0) _exit(3);
        bool unchanged = whole[page * 2 - 1] == 'x' && MappingGuard::Shrunk() == nullptr;
        kept->Release();
        unchanged = unchanged && MappingGuard::Shrunk() == nullptr;
        File* file = files.Open(cut.c_str(), FILE_MODE_READ);
        char const* data = static_cast<char const*>(file->Map(0, page * 2));
        if (!data || truncate(cut.c_str(), page + 10) != 0) _exit(3);
        bool zeros = data[page + 9] == 'x' && data[page + 10] == 0;
        char const* shrunk = MappingGuard::Shrunk();
        bool named = shrunk && cut == shrunk;
        file->Release();
        delete file;
        delete kept;
        _exit(unchanged && zeros && named ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
