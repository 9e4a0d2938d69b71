#include "core/files/output_placement.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/signal_cleanup.h"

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

void OutputPlacement::Prepare(char const* path) {
  Abandon();
  path_ = path;
  written_ = path;
  exists_ = replaces_ = rewrites_ = copies_ = refused_ = seekable_ = false;
  struct stat st;
  // Anything unusual is opened in place and left to report its own error.
  if (*path == 0 || !FollowLinks(path, target_)) {
    target_ = path;
    if (*path != 0 && stat(path, &st) == 0) {
      exists_ = true;
      seekable_ = S_ISREG(st.st_mode);
    }
    return;
  }
  if (lstat(target_.c_str(), &st) == 0) {
    exists_ = true;
    if (!S_ISREG(st.st_mode)) return;
    replaces_ = true;
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  }
  seekable_ = true;
  if (temporary_.Make(target_.c_str())) {
    written_ = temporary_.name();
    return;
  }
  int cause = errno;
  // Only a directory that takes no new file, or a name with no room for a
  // suffix, is written round: a full disk fails the run here.
  if (cause != EACCES && cause != EPERM && cause != EROFS && cause != ENAMETOOLONG) {
    refused_ = true;
    error_ = files_->error();
    return;
  }
  // The new file is built whole elsewhere and copied over the old one.
  if (replaces_ && temporary_.Make("/tmp/output")) {
    copies_ = true;
    written_ = temporary_.name();
    return;
  }
  // No file can be made anywhere (or none stands there): the file itself is
  // written, and a missing one fails to open with its reason.
  rewrites_ = true;
  written_ = target_;
}

char const* OutputPlacement::name() const { return written_.c_str(); }

File* OutputPlacement::Open(int mode) {
  if (refused_) return nullptr;
  if (in_place()) {
    // O_CREAT on another user's file in a sticky directory may be refused.
    if (exists_) mode &= ~FILE_MODE_CREATE;
    // Cut at the end instead: a failure keeps what was not yet written over.
    if (rewrites_) mode &= ~FILE_MODE_TRUNCATE;
    // A pipe that this run also reads would never see its reader go away.
    if (!seekable_) mode &= ~FILE_MODE_READ;
  }
  File* file = files_->Open(written_.c_str(), mode);
  if (file == nullptr) error_ = Failure(files_->error());
  return file;
}

String OutputPlacement::Named(std::string const& name, String const& text) const {
  if (name == path_) return text;
  String named("'", -1);
  named += name.c_str();
  named += "': ";
  named += text;
  return named;
}

String OutputPlacement::Failure(String const& text) const { return Named(written_, text); }

bool OutputPlacement::Commit(long length) {
  if (rewrites_) return Cut(length);
  if (in_place()) return true;
  char const* temporary = temporary_.name();
  if (copies_) {
    bool copied = CopyIntoPlace(length);
    Abandon();
    return copied;
  }
  if (replaces_) {
    // The owner first: changing it clears set-id bits that the mode restores.
    // Where the user may not give the file away, the group may still follow.
    if (chown(temporary, owner_, group_) != 0 && chown(temporary, static_cast<uid_t>(-1), group_) != 0) {
      // The file stays the user's own.
    }
    files_->ChangeMode(temporary, static_cast<int>(mode_));
  }
  if (files_->Rename(temporary, target_.c_str())) {
    temporary_.Release();
    return true;
  }
  // The rename is refused (another user's file in a sticky directory, a
  // mount point): the finished bytes are written over the file instead.
  bool copied = CopyIntoPlace(length);
  Abandon();
  return copied;
}

bool OutputPlacement::Reserve(long length) {
  int descriptor = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return true;  // the copy's own open reports it
  struct stat st;
  bool ok = true;
  if (fstat(descriptor, &st) == 0 && length > st.st_size) {
    // Only past the old end: the old bytes stay untouched.
    int result = fallocate(descriptor, 0, st.st_size, length - st.st_size);
    if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      error_ = Named(target_, String(strerror(errno), -1));
      if (ftruncate(descriptor, st.st_size) != 0) {
        // The old bytes are whole; only the length may stay reserved.
      }
      ok = false;
    }
  }
  close(descriptor);
  return ok;
}

bool OutputPlacement::CopyIntoPlace(long length) {
  // Stopped half-way, the file would hold new bytes and old ones.
  SignalCleanup::Held held;
  if (!Reserve(length)) return false;
  File* from = files_->Open(temporary_.name(), FILE_MODE_READ);
  if (from == nullptr) {
    error_ = Named(temporary_.name(), files_->error());
    return false;
  }
  File* to = files_->Open(target_.c_str(), FILE_MODE_WRITE | (replaces_ ? 0 : FILE_MODE_CREATE));
  if (to == nullptr) {
    error_ = Named(target_, files_->error());
    delete from;
    return false;
  }
  std::vector<char> buffer(1 << 20);
  long copied = 0;
  bool ok = true;
  while (ok) {
    long n = from->Read(buffer.data(), buffer.size());
    if (n < 0) {
      error_ = Named(temporary_.name(), from->error());
      ok = false;
    }
    if (n <= 0) break;
    for (long done = 0; ok && done < n;) {
      long w = to->Write(buffer.data() + done, static_cast<unsigned long>(n - done));
      if (w > 0) {
        done += w;
      } else {
        error_ = Named(target_, w < 0 ? to->error() : String("Unable to write file", -1));
        ok = false;
      }
    }
    copied += n;
  }
  delete from;
  delete to;
  return ok && Cut(copied);
}

bool OutputPlacement::Cut(long length) {
  if (truncate(target_.c_str(), length) == 0) return true;
  error_ = Named(target_, String(files_->lasterror(), -1));
  return false;
}
