#pragma once
// Test helper: a fresh directory under /tmp, removed with its contents.
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char name[] = "/tmp/oxel_files.XXXXXX";
    path_ = mkdtemp(name) ? name : "";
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
