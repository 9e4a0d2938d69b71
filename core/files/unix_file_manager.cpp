#include "core/files/unix_file_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "core/strings/md5.h"

namespace {

// Closes a descriptor when the scope ends, keeping errno intact.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) {
      int saved = errno;
      close(fd);
      errno = saved;
    }
  }
};

}  // namespace

const char UNIXFileManager::kSameFile[] = "The source and target are the same file";

bool UNIXFileManager::SameFile(struct stat const& a, struct stat const& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

UNIXFileManager::UNIXFileManager(OxelApplication* application) : FileManager(application) {}


char const* UNIXFileManager::lasterror() {
  char const* text = strerror(errno);
  return text && *text ? text : "Unknown error";
}

int UNIXFileManager::SystemError() { return Error(String(lasterror(), -1)); }

int UNIXFileManager::CopyContent(int source, int target) {
  char buffer[8192];
  for (;;) {
    ssize_t n = read(source, buffer, sizeof buffer);
    if (n < 0) return SystemError();
    if (n == 0) return 1;
    // A short write is retried for the rest, so its real cause is reported.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(target, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) return SystemError();
      if (w == 0) {
        errno = ENOSPC;
        return SystemError();
      }
      done += w;
    }
  }
}

int UNIXFileManager::OpenFlags(int mode) {
  int flags;
  if ((mode & FILE_MODE_READ) && (mode & FILE_MODE_WRITE))
    flags = O_RDWR;
  else if (mode & FILE_MODE_WRITE)
    flags = O_WRONLY;
  else
    flags = O_RDONLY;
  if (mode & FILE_MODE_CREATE) flags |= O_CREAT;
  if (mode & FILE_MODE_TRUNCATE) flags |= O_TRUNC;
  if (mode & FILE_MODE_APPEND) flags |= O_APPEND;
  if (mode & FILE_MODE_EXCLUSIVE) flags |= O_EXCL;
  return flags;
}

File* UNIXFileManager::Open(char const* path, int mode) {
  int flags = OpenFlags(mode);
  if (!FreeFileSpace(1)) return nullptr;
  int fd = open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    SystemError();
    return nullptr;
  }
  UNIXFile* file = new UNIXFile(this, fd, flags, path);
  if (mode & FILE_MODE_UNMANAGED) return file;
  return FileOpened(file);
}

int UNIXFileManager::Delete(char const* path) {
  if (unlink(path) != 0) return SystemError();
  return 1;
}

int UNIXFileManager::Copy(char const* from, char const* to) {
  if (!FreeFileSpace(2)) return 0;
  struct stat source_entry, target_entry;
  bool source_found = stat(from, &source_entry) == 0;
  bool target_found = stat(to, &target_entry) == 0;
  if (source_found && target_found && SameFile(source_entry, target_entry))
    return Error(String(kSameFile, -1));
  // Looked at before either is opened: opening a FIFO waits for its other
  // end, and opening a device may act on it.
  if (source_found && !CopySource(source_entry)) return 0;
  if (target_found && !CopyTarget(target_entry)) return 0;
  Closer source{open(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (source.fd < 0) return SystemError();
  struct stat st;
  if (fstat(source.fd, &st) != 0) return SystemError();
  if (!CopySource(st)) return 0;
  int target = open(to, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (target < 0) return SystemError();
  return CopyInto(source.fd, st, target);
}

int UNIXFileManager::CopySource(struct stat const& entry) {
  if (S_ISDIR(entry.st_mode)) return Error(String("The source file is a directory", -1));
  if (!S_ISREG(entry.st_mode)) return Error(String("The source file is not a regular file", -1));
  return 1;
}

int UNIXFileManager::CopyTarget(struct stat const& entry) {
  if (S_ISDIR(entry.st_mode)) {
    errno = EISDIR;
    return SystemError();
  }
  if (!S_ISREG(entry.st_mode)) return Error(String("The target file is not a regular file", -1));
  return 1;
}

int UNIXFileManager::CopyInto(int source, struct stat const& from, int target) {
  Closer closer{target};
  struct stat st;
  if (fstat(target, &st) != 0) return SystemError();
  // The target is emptied only once it is known to be another file.
  if (SameFile(from, st)) return Error(String(kSameFile, -1));
  if (!CopyTarget(st)) return 0;
  if (ftruncate(target, 0) != 0) return SystemError();
  if (!CopyContent(source, target)) return 0;
  closer.fd = -1;
  if (close(target) != 0) return SystemError();
  return 1;
}

// A copy is made beside its target under a hidden name of its own: a digest
// of the target's name and a counter, so that it fits wherever the target's
// name does. While the copy is made its maker holds a write lock over the
// whole file, which dies with the maker: a copy under such a name that
// nobody holds locked was left by a Rename that was killed.
int UNIXFileManager::ReplaceWithCopy(int source, struct stat const& from, char const* target) {
  char const* slash = strrchr(target, '/');
  char const* name = slash ? slash + 1 : target;
  std::string directory = !slash ? std::string(".") : slash == target ? std::string("/") : std::string(target, slash);
  if (!*name) {
    errno = EISDIR;
    return SystemError();
  }
  Closer folder{open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return SystemError();
  unsigned char digest[16];
  char hex[33];
  MD5Encoder().Encode(reinterpret_cast<unsigned char const*>(name), static_cast<unsigned int>(strlen(name)), digest);
  MD5Encoder::Make_Printable(digest, hex);
  hex[32] = 0;
  auto copy_name = [&hex](unsigned int n) {
    char text[48];
    snprintf(text, sizeof text, ".%s.%x", hex, n);
    return std::string(text);
  };
  std::string temporary;
  int fd = -1;
  unsigned int n = 0;
  for (; fd < 0; n++) {
    if (n == 0x7fffffff) return Error(String("Unable to generate unique temporary filename", -1));
    temporary = copy_name(n);
    fd = openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && !HoldCopy(fd)) {
      // Judged dead by another in the moment before it was held: theirs to
      // remove.
      close(fd);
      fd = -1;
      continue;
    }
    if (fd < 0 && errno != EEXIST) return SystemError();
    if (fd < 0 && RemoveDeadCopy(folder.fd, temporary.c_str()) > 0) n--;
  }
  // What killed Renames left further on goes too.
  for (unsigned int m = n; m < 0x7fffffff && RemoveDeadCopy(folder.fd, copy_name(m).c_str()) >= 0; m++) {
  }
  Closer closer{fd};
  bool whole = CopyContent(source, fd);
  // A full disk may show only when the data is written out.
  whole = whole && (fsync(fd) == 0 || SystemError());
  whole = whole && (fchmod(fd, from.st_mode & 07777) == 0 || SystemError());
  // Renamed or removed while still held, so that no other Rename takes it for
  // a leftover.
  whole = whole && (renameat(folder.fd, temporary.c_str(), folder.fd, name) == 0 || SystemError());
  if (!whole) {
    int saved = errno;
    unlinkat(folder.fd, temporary.c_str(), 0);
    errno = saved;
    return 0;
  }
  return 1;
}

bool UNIXFileManager::HoldCopy(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  // Where the file system keeps no locks, no copy is ever judged dead.
  return errno != EAGAIN && errno != EACCES;
}

int UNIXFileManager::RemoveDeadCopy(int folder, char const* name) {
  int saved = errno;
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int missing = errno == ENOENT ? -1 : 0;
    errno = saved;
    return missing;
  }
  // Held for reading, it is judged and removed before any maker could hold
  // it; a maker that comes too late gives it up.
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  struct stat opened, there;
  int removed = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
                fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, there) &&
                unlinkat(folder, name, 0) == 0;
  close(fd);
  errno = saved;
  return removed;
}

int UNIXFileManager::Rename(char const* from, char const* to) {
  // A link put in the place of what it leads to would lead to itself.
  struct stat link, reached, replaced;
  if (lstat(from, &link) == 0 && S_ISLNK(link.st_mode) && stat(from, &reached) == 0 &&
      lstat(to, &replaced) == 0 && SameFile(reached, replaced))
    return Error(String(kSameFile, -1));
  if (rename(from, to) == 0) return 1;
  if (errno != EXDEV) return SystemError();
  // One file reached through two mounts: renaming it onto itself does
  // nothing, as rename itself would.
  struct stat source_entry, target_entry;
  if (lstat(from, &source_entry) == 0 && lstat(to, &target_entry) == 0 && SameFile(source_entry, target_entry))
    return 1;
  // Across file systems the source stays until the target is whole.
  if (!FreeFileSpace(2)) return 0;
  Closer source{open(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (source.fd < 0) return SystemError();
  struct stat st;
  if (fstat(source.fd, &st) != 0) return SystemError();
  if (!CopySource(st)) return 0;
  if (stat(to, &target_entry) == 0 && !CopyTarget(target_entry)) return 0;
  if (!ReplaceWithCopy(source.fd, st, to)) return 0;
  return Delete(from);
}

int UNIXFileManager::TouchFile(char const* path) {
  if (utime(path, nullptr) == 0) return 1;
  if (errno != ENOENT) return SystemError();
  if (!FreeFileSpace(1)) return 0;
  int fd = open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return SystemError();
  close(fd);
  return 1;
}

int UNIXFileManager::Exists(char const* path, bool* exists) {
  struct stat st;
  if (stat(path, &st) == 0) {
    *exists = true;
    return 1;
  }
  if (errno == ENOENT) {
    *exists = false;
    return 1;
  }
  return SystemError();
}

int UNIXFileManager::Length(char const* path, unsigned long* length) {
  struct stat st;
  if (stat(path, &st) != 0) return SystemError();
  *length = S_ISFIFO(st.st_mode) ? 0 : static_cast<unsigned long>(st.st_size);
  return 1;
}

int UNIXFileManager::IsDirectory(char const* path, bool* directory) {
  struct stat st;
  if (stat(path, &st) != 0) return SystemError();
  *directory = S_ISDIR(st.st_mode);
  return 1;
}

int UNIXFileManager::SetModifiedTime(char const* path, long time) {
  struct utimbuf times;
  times.actime = time;
  times.modtime = time;
  return utime(path, &times) == 0 ? 1 : SystemError();
}

int UNIXFileManager::ModifiedTime(char const* path, long* time) {
  struct stat st;
  if (lstat(path, &st) != 0) return SystemError();
  *time = static_cast<long>(st.st_mtime);
  return 1;
}

int UNIXFileManager::MakeDirectory(char const* path) {
  if (mkdir(path, 0777) != 0) return SystemError();
  return 1;
}

int UNIXFileManager::RemoveDirectory(char const* path) {
  if (rmdir(path) != 0) return SystemError();
  return 1;
}

int UNIXFileManager::MakeSymbolicLink(char const* target, char const* link) {
  if (symlink(target, link) != 0) return SystemError();
  return 1;
}

int UNIXFileManager::Mode(char const* path, int* mode) {
  struct stat st;
  if (stat(path, &st) != 0) return SystemError();
  *mode = static_cast<int>(st.st_mode);
  return 1;
}

int UNIXFileManager::ChangeMode(char const* path, int mode) {
  if (chmod(path, static_cast<mode_t>(mode)) != 0) return SystemError();
  return 1;
}

File* UNIXFileManager::MakeTemporary(char const* prefix, char** name, int mode) {
  if (!FreeFileSpace(1)) return nullptr;
  int flags = OpenFlags(mode | FILE_MODE_CREATE | FILE_MODE_EXCLUSIVE);
  size_t prefix_length = strlen(prefix);
  char* buffer = new char[prefix_length + 12];
  memcpy(buffer, prefix, prefix_length);
  int fd = -1;
  for (int n = 0;; n++) {
    if (n == 0x7fffffff) {
      Error(String("Unable to generate unique temporary filename", -1));
      break;
    }
    snprintf(buffer + prefix_length, 12, ".%x", static_cast<unsigned>(n));
    fd = open(buffer, flags | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      SystemError();
      break;
    }
  }
  if (fd < 0) {
    delete[] buffer;
    return nullptr;
  }
  *name = buffer;
  UNIXFile* file = new UNIXFile(this, fd, flags, buffer);
  if (mode & FILE_MODE_UNMANAGED) return file;
  return FileOpened(file);
}

char UNIXFileManager::pathseparator() { return '/'; }
