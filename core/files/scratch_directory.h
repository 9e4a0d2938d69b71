#pragma once
// Test helper: a fresh directory (under /tmp unless told), removed with its
// contents.
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

class ScratchDirectory {
 public:
  ScratchDirectory() : ScratchDirectory("/tmp") {}
  // Under another parent directory; an empty path when it cannot be made.
  explicit ScratchDirectory(std::string const& parent) {
    std::string name = parent + "/oxel_files.XXXXXX";
    path_ = mkdtemp(name.data()) ? name : "";
  }
  ~ScratchDirectory() {
    if (!path_.empty())
      nftw(path_.c_str(), [](char const* p, struct stat const*, int, struct FTW*) { return remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
  }
  std::string operator/(std::string const& name) const { return path_ + "/" + name; }
  std::string const& path() const { return path_; }

 private:
  std::string path_;
};
