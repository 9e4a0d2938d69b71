#include "core/files/output_placement.h"

#include <climits>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/file_manager.h"

namespace {

// Whether the link at path lives in /proc, as /dev/stdout's /proc/self/fd/1
// does: such a link stands for an open descriptor, not for a file to replace.
bool IsDescriptorLink(std::string const& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct statfs fs;
  return statfs(directory.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The path that path's links lead to, or path itself when it is no link;
// false when the links cannot be read, go round in a loop or stand for an
// open descriptor.
bool FollowLinks(char const* path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (IsDescriptorLink(target)) return false;
    char buffer[PATH_MAX];
    ssize_t length = readlink(target.c_str(), buffer, sizeof buffer);
    if (length < 0 || length == static_cast<ssize_t>(sizeof buffer)) return false;
    std::string link(buffer, static_cast<size_t>(length));
    size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
  return false;
}

}  // namespace

OutputPlacement::OutputPlacement(FileManager* files) : files_(files), temporary_(files, false) {}

bool OutputPlacement::Prepare(char const* path) {
  Abandon();
  path_ = path;
  replaces_ = false;
  struct stat st;
  // Anything unusual is opened in place and left to report its own error.
  if (*path == 0 || !FollowLinks(path, target_)) return true;
  if (lstat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return true;
    replaces_ = true;
    mode_ = static_cast<int>(st.st_mode & 07777);
  }
  if (!temporary_.Make(target_.c_str())) {
    error_ = files_->error();
    return false;
  }
  return true;
}

char const* OutputPlacement::name() const { return in_place() ? path_ : temporary_.name(); }

bool OutputPlacement::Commit() {
  if (in_place()) return true;
  // A replaced file keeps its permissions, as it would when overwritten.
  if (replaces_) files_->ChangeMode(temporary_.name(), mode_);
  if (!files_->Rename(temporary_.name(), target_.c_str())) {
    error_ = files_->error();
    Abandon();
    return false;
  }
  temporary_.Release();
  return true;
}
