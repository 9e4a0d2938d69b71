// The contained operations of UNIXFileManager: every path is confined to the
// configured script, data or temporary directory of its path type. Paths are
// collapsed textually and checked for containment, then the directory is
// made current by walking it, so that symbolic links are refused, followed
// with an owner check or trusted, as the security options say.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/containers/hash_table.h"
#include "core/files/unix_file_manager.h"
#include "core/files/unix_file_path.h"
#include "core/strings/hashing.h"

// Entries met while following links, by device and inode.
template <>
unsigned int HashTable<struct stat>::hash(struct stat* entry) {
  unsigned int seed = ::hash(reinterpret_cast<const char*>(&entry->st_dev), sizeof entry->st_dev, 0);
  return ::hash(reinterpret_cast<const char*>(&entry->st_ino), sizeof entry->st_ino,
                static_cast<int>(seed));
}

template <>
int HashTable<struct stat>::Compare(struct stat* a, struct stat* b) {
  if (a->st_dev != b->st_dev) return a->st_dev < b->st_dev ? -1 : 1;
  if (a->st_ino != b->st_ino) return a->st_ino < b->st_ino ? -1 : 1;
  return 0;
}

// Entries have no text key.
template <>
int HashTable<struct stat>::Compare(struct stat*, const char*, int) {
  return -1;
}

namespace {

// The entries a chain of links has reached; reaching one again is a loop.
class LinkChain {
 public:
  // False when the entry was reached before.
  bool Reach(struct stat const& entry) {
    if (!reached_)
      reached_ = std::make_unique<HashTable<struct stat>>(1, 0, HashTable<struct stat>::kBits,
                                                          HashTable<struct stat>::kCapacity);
    struct stat probe = entry;
    if (reached_->Find(&probe)) return false;
    reached_->Insert(new struct stat(entry));
    return true;
  }

 private:
  std::unique_ptr<HashTable<struct stat>> reached_;  // made when a link is first met
};

const char kLink[] = "The specified path references a symbolic link";
const char kOwner[] =
    "The specified path references a symbolic link to a directory owned by a different user";
const char kOwnerFile[] =
    "The specified path references a symbolic link to a directory or file owned by a different user";
const char kRecursive[] = "The specified path references a recursive symbolic link";
const char kMissingDirectory[] = "The specified path references a directory that does not exist";

enum { kScriptRoot = 0, kDataRoot = 1, kTempRoot = 2 };

// The directory word of a path type in messages.
const char* Kind(Oxel_PathType type) {
  switch (type) {
    case OXEL_PATH_SCRIPT:
      return "script";
    case OXEL_PATH_TEMP:
      return "temporary";
    default:
      return "data";
  }
}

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

// Reads a link and its own stat from one look at the entry, so that the
// owner judged is the owner of the target read. The length, or -1 (errno
// set); target is NUL-terminated.
ssize_t ReadLink(char const* name, struct stat* link, char* target, size_t size) {
  Closer entry{open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  if (entry.fd < 0 || fstat(entry.fd, link) != 0) return -1;
  ssize_t n = readlinkat(entry.fd, "", target, size - 1);
  if (n < 0) return -1;
  target[n] = '\0';
  return n;
}

// The most links one walk follows, as many as the system's own lookup does.
constexpr int kMostLinks = 40;

int Enter(Closer& current, char const* element, int* hops);

// Walks a link's target text from the directory that holds the link, each
// element entered as the walk of a path enters it: the directory reached
// replaces current. 0, 1 for a failure (errno set) or 3 for a link whose
// owner differs from that of the directory it leads to.
int WalkTarget(Closer& current, char const* target, int* hops) {
  if (!*target) {
    errno = ENOENT;
    return 1;
  }
  if (*target == '/') {
    Closer top{open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (top.fd < 0) return 1;
    std::swap(current.fd, top.fd);
  }
  std::string element;
  for (char const* p = target; *p;) {
    char const* end = strchrnul(p, '/');
    if (end > p) {
      element.assign(p, static_cast<size_t>(end - p));
      int r = Enter(current, element.c_str(), hops);
      if (r != 0) return r;
    }
    p = *end ? end + 1 : end;
  }
  return 0;
}

// Enters one element from the directory current: a directory as it is, a
// link by walking its target (the link must belong to the owner of the
// directory reached). The entry is held by a descriptor from the look at
// its owner until it is entered: an entry swapped meanwhile is never the one
// entered. Held, not read: a directory that may only be searched is entered
// too. Results as for WalkTarget.
int Enter(Closer& current, char const* element, int* hops) {
  Closer entry{openat(current.fd, element, O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  struct stat held, reached;
  if (entry.fd < 0 || fstat(entry.fd, &held) != 0) return 1;
  if (S_ISDIR(held.st_mode)) {
    std::swap(current.fd, entry.fd);
    return 0;
  }
  if (!S_ISLNK(held.st_mode)) {
    errno = ENOTDIR;
    return 1;
  }
  if (++*hops > kMostLinks) {
    errno = ELOOP;
    return 1;
  }
  std::string target(4096, '\0');
  ssize_t n = readlinkat(entry.fd, "", target.data(), target.size() - 1);
  if (n < 0) return 1;
  target.resize(static_cast<size_t>(n));
  Closer walked{fcntl(current.fd, F_DUPFD_CLOEXEC, 0)};
  if (walked.fd < 0) return 1;
  int r = WalkTarget(walked, target.c_str(), hops);
  if (r != 0) return r;
  if (fstat(walked.fd, &reached) != 0) return 1;
  if (held.st_uid != reached.st_uid) return 3;
  std::swap(current.fd, walked.fd);
  return 0;
}

// getcwd, whose failure for a path longer than the buffer is named as such.
char* Getcwd(char* buffer, size_t size) {
  char* result = getcwd(buffer, size);
  if (!result && errno == ERANGE) errno = ENAMETOOLONG;
  return result;
}

// Whether a failure to enter a directory means that it does not exist, not
// that it may not be searched or cannot be named.
bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// The text of a collapsed path.
std::string PathText(UNIXFilePath& path) {
  int length = 0, size = 0;
  char* text = path.Collapsed_Path(&length, &size);
  std::string out(text, static_cast<size_t>(length));
  delete[] text;
  return out;
}

}  // namespace

UNIXFileManager::UNIXFileManager(OxelApplication* application, UNIXFileManager& other)
    : FileManager(application) {
  for (int i = 0; i < 3; i++) {
    if (other.root_path_[i]) root_path_[i] = new UNIXFilePath(*other.root_path_[i]);
    if (other.root_descriptor_[i] >= 0) root_descriptor_[i] = fcntl(other.root_descriptor_[i], F_DUPFD_CLOEXEC, 0);
  }
}

UNIXFileManager::~UNIXFileManager() {
  for (int i = 0; i < 3; i++) {
    delete root_path_[i];
    if (root_descriptor_[i] >= 0) close(root_descriptor_[i]);
  }
}

int UNIXFileManager::SaveCurrentDirectory() {
  int descriptor = open(".", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) SystemError();
  return descriptor;
}

int UNIXFileManager::RestoreCurrentDirectory(int descriptor) {
  if (descriptor < 0) return -1;
  int result = fchdir(descriptor);
  if (result != 0) SystemError();
  close(descriptor);
  return result;
}

int UNIXFileManager::RealizePath(char const* path, UNIXFilePath** out, bool allow, bool trust) {
  UNIXFilePath expected(path);
  return RealizePath(&expected, path, out, allow, trust);
}

int UNIXFileManager::RealizePath(UNIXFilePath* expected, char const* path, UNIXFilePath** out,
                                 bool allow, bool trust) {
  // A relative expectation is walked from where the call began.
  int start = expected->absolute() ? -1 : SaveCurrentDirectory();
  Closer start_closer{start};
  char buffer[4096];
  if (chdir(path) != 0 || !Getcwd(buffer, sizeof buffer)) return 1;
  UNIXFilePath* here = new UNIXFilePath(buffer);
  if (here->Matches(*expected, 0) || (allow && trust)) {
    if (out)
      *out = here;
    else
      delete here;
    return 0;
  }
  delete here;
  if (!allow) return 2;
  // Walk element by element: every link passed must belong to the owner of
  // the directory it leads to. The current directory follows the walk, so
  // that a refusal leaves it where the walk stopped.
  Closer current{expected->absolute() ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                      : fcntl(start, F_DUPFD_CLOEXEC, 0)};
  if (current.fd < 0 || fchdir(current.fd) != 0) return 1;
  int hops = 0;
  int count = expected->collapsed_count();
  for (int i = expected->absolute() ? 1 : 0; i < count; i++) {
    int r = Enter(current, expected->collapsed(i).c_str(), &hops);
    if (r != 0) return r;
    if (fchdir(current.fd) != 0) return 1;
  }
  if (!Getcwd(buffer, sizeof buffer)) return 1;
  if (out)
    *out = new UNIXFilePath(buffer);
  return 0;
}

int UNIXFileManager::InitializeDirectory(int root, char const* path, char const* kind,
                                         char const* name, bool allow, bool trust) {
  delete root_path_[root];
  root_path_[root] = nullptr;
  if (root_descriptor_[root] >= 0) close(root_descriptor_[root]);
  root_descriptor_[root] = -1;
  String prefix("The configured ", -1);
  prefix += kind;
  prefix += " directory";
  if (name) {
    prefix += " for '";
    prefix += name;
    prefix += "'";
  }
  if (!path || path[0] != '/') return Error(prefix + " is not an absolute path");
  UNIXFilePath* realized = nullptr;
  int r = RealizePath(path, &realized, allow, trust);
  if (r != 0) {
    int cause = errno;
    delete realized;
    if (r == 1 && !Missing(cause)) {
      errno = cause;
      return SystemError();
    }
    if (r == 1) return Error(prefix + " does not exist");
    if (r == 2) return Error(prefix + " references a symbolic link");
    return Error(prefix + " references a symbolic link to a directory owned by a different user");
  }
  int descriptor = open(".", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    delete realized;
    return SystemError();
  }
  root_path_[root] = realized;
  root_descriptor_[root] = descriptor;
  return 1;
}

int UNIXFileManager::InitializeScriptDirectory(char const* path, char const* name) {
  return InitializeDirectory(kScriptRoot, path, "script", name, security_ & 0x1, security_ & 0x2);
}

int UNIXFileManager::InitializeDataDirectory(char const* path) {
  return InitializeDirectory(kDataRoot, path, "data", nullptr, security_ & 0x4, security_ & 0x8);
}

int UNIXFileManager::InitializeTempDirectory(char const* path) {
  return InitializeDirectory(kTempRoot, path, "temporary", nullptr, security_ & 0x100,
                             security_ & 0x200);
}

int UNIXFileManager::ContainedPathSettings(Oxel_PathType type, _UNIXContainedPathSettings* settings) {
  int root, allow, trust, absolute = 0;
  switch (type) {
    case OXEL_PATH_SCRIPT:
      root = kScriptRoot;
      allow = 0x1, trust = 0x2, absolute = 0x20;
      break;
    case OXEL_PATH_DATA:
      root = kDataRoot;
      allow = 0x4, trust = 0x8, absolute = 0x10;
      break;
    case OXEL_PATH_TEMP:
      // The data directory stands in, with its own link rules.
      if (root_path_[kTempRoot]) {
        root = kTempRoot;
        allow = 0x100, trust = 0x200;
      } else {
        root = kDataRoot;
        allow = 0x4, trust = 0x8;
      }
      break;
    default:
      return Error(String("Invalid path type", -1));
  }
  if (!root_path_[root])
    return Error(String(root == kScriptRoot ? "There is no configured script directory"
                                            : "There is no configured data directory",
                        -1));
  settings->root_descriptor = root_descriptor_[root];
  settings->root_path = root_path_[root];
  settings->allow_links = (security_ & allow) != 0;
  settings->trust_links = (security_ & trust) != 0;
  settings->absolute_names = absolute && (security_ & absolute) != 0;
  return 1;
}

bool UNIXFileManager::RealizeContainedPath(Oxel_PathType type, char const* directory,
                                           UNIXFilePath** out) {
  _UNIXContainedPathSettings settings;
  if (!ContainedPathSettings(type, &settings)) return false;
  return RealizeContainedPath(type, &settings, directory, out);
}

bool UNIXFileManager::RealizeContainedPath(Oxel_PathType type, _UNIXContainedPathSettings* settings,
                                           char const* directory, UNIXFilePath** out) {
  if (!FreeFileSpace(1)) return false;
  bool absolute = settings->absolute_names && directory && directory[0] == '/';
  char const* relative = directory;
  if (relative && !absolute)
    while (*relative == '/') relative++;
  if (!directory || !*directory || strcmp(directory, ".") == 0 || (!absolute && !*relative)) {
    if (fchdir(settings->root_descriptor) != 0) return SystemError();
    if (out) *out = new UNIXFilePath(*settings->root_path);
    return true;
  }
  std::string root = PathText(*settings->root_path);
  UNIXFilePath candidate = absolute ? UNIXFilePath(directory) : UNIXFilePath(root.c_str(), relative);
  if (!settings->root_path->Contains(candidate)) {
    String text("The specified path references a path outside the configured ", -1);
    text += Kind(type);
    text += " directory";
    return Error(text);
  }
  // The directory is entered by its collapsed form: from the root's
  // descriptor for a relative path, so that ".." never passes a link.
  std::string path;
  if (absolute) {
    path = PathText(candidate);
  } else {
    if (fchdir(settings->root_descriptor) != 0) return SystemError();
    for (int i = settings->root_path->collapsed_count(); i < candidate.collapsed_count(); i++) {
      if (!path.empty()) path += '/';
      path += candidate.collapsed(i);
    }
    if (path.empty()) path = ".";
  }
  switch (RealizePath(&candidate, path.c_str(), out, settings->allow_links, settings->trust_links)) {
    case 0:
      return true;
    case 1:
      return Missing(errno) ? Error(String(kMissingDirectory, -1)) : SystemError();
    case 2:
      return Error(String(kLink, -1));
    default:
      return Error(String(kOwner, -1));
  }
}

bool UNIXFileManager::RealizeParent(Oxel_PathType type, UNIXFilePath& path, char const** name) {
  if (!RealizeContainedPath(type, path.Collapsed_Directory(), nullptr)) return false;
  *name = path.Collapsed_Filename();
  return true;
}

int UNIXFileManager::OpenContained(Oxel_PathType type, char const* path, int open_flags) {
  if (!FreeFileSpace(1)) return -1;
  _UNIXContainedPathSettings settings;
  if (!ContainedPathSettings(type, &settings)) return -1;
  UNIXFilePath parsed(path ? path : "");
  if (!RealizeContainedPath(type, &settings, parsed.Collapsed_Directory(), nullptr)) return -1;
  std::string name = parsed.Collapsed_Filename();
  bool allow = settings.allow_links, trust = settings.trust_links;
  LinkChain seen;
  bool check_owner = allow && !trust;
  for (;;) {
    // Step one: the entry's owner, and exclusive creation of a missing one.
    long owner = -1;
    int flags = open_flags;
    if (check_owner) {
      struct stat st;
      if (lstat(name.c_str(), &st) == 0) {
        owner = st.st_uid;
      } else if (errno == ENOENT && (open_flags & O_CREAT)) {
        flags |= O_EXCL;
      } else {
        SystemError();
        return -1;
      }
    }
    bool again = false;
    for (;;) {
      int fd = open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        struct stat st;
        if (owner >= 0 && (fstat(fd, &st) != 0 || static_cast<long>(st.st_uid) != owner)) {
          close(fd);
          Error(String(kOwnerFile, -1));
          return -1;
        }
        return fd;
      }
      if (errno == EEXIST && (flags & O_EXCL) && !(open_flags & O_EXCL)) {
        again = true;  // made meanwhile: look at it again
        break;
      }
      if (errno != ELOOP) {
        SystemError();
        return -1;
      }
      if (!allow) {
        Error(String(kLink, -1));
        return -1;
      }
      char target[4096];
      struct stat link, reached;
      ssize_t n = ReadLink(name.c_str(), &link, target, sizeof target);
      if (n < 0) {
        SystemError();
        return -1;
      }
      if (lstat(target, &reached) != 0) {
        SystemError();
        return -1;
      }
      if (!seen.Reach(reached)) {
        Error(String(kRecursive, -1));
        return -1;
      }
      if (!trust && reached.st_uid != link.st_uid) {
        Error(String(kOwnerFile, -1));
        return -1;
      }
      if (!strchr(target, '/')) {
        name = target;
        continue;
      }
      std::string full = target;
      if (target[0] != '/') {
        char here[4096];
        if (!Getcwd(here, sizeof here)) {
          SystemError();
          return -1;
        }
        full = std::string(here) + "/" + target;
      }
      UNIXFilePath followed(full.c_str());
      std::string directory = followed.Collapsed_Directory();
      UNIXFilePath expected(directory.c_str());
      switch (RealizePath(&expected, directory.c_str(), nullptr, allow, trust)) {
        case 0:
          break;
        case 1:
          if (Missing(errno))
            Error(String(kMissingDirectory, -1));
          else
            SystemError();
          return -1;
        case 2:
          Error(String(kLink, -1));
          return -1;
        default:
          Error(String(kOwner, -1));
          return -1;
      }
      name = followed.Collapsed_Filename();
    }
    if (!again) return -1;
  }
}

int UNIXFileManager::FollowLinks(_UNIXContainedPathSettings& settings, std::string& name) {
  LinkChain seen;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    SystemError();
    return -1;
  }
  while (S_ISLNK(st.st_mode)) {
    if (!settings.allow_links) {
      Error(String(kLink, -1));
      return -1;
    }
    char target[4096];
    ssize_t n = ReadLink(name.c_str(), &st, target, sizeof target);
    if (n < 0) {
      SystemError();
      return -1;
    }
    struct stat reached;
    if (lstat(target, &reached) != 0) {
      if (errno == ENOENT) return 0;
      SystemError();
      return -1;
    }
    if (!seen.Reach(reached)) {
      Error(String(kRecursive, -1));
      return -1;
    }
    if (!settings.trust_links && reached.st_uid != st.st_uid) {
      Error(String(kOwnerFile, -1));
      return -1;
    }
    if (strchr(target, '/')) {
      std::string full = target;
      if (target[0] != '/') {
        char here[4096];
        if (!Getcwd(here, sizeof here)) {
          SystemError();
          return -1;
        }
        full = std::string(here) + "/" + target;
      }
      UNIXFilePath followed(full.c_str());
      std::string directory = followed.Collapsed_Directory();
      UNIXFilePath expected(directory.c_str());
      int c = RealizePath(&expected, directory.c_str(), nullptr, settings.allow_links,
                          settings.trust_links);
      if (c == 1 && Missing(errno)) return 0;
      if (c == 1) {
        SystemError();
        return -1;
      }
      if (c != 0) {
        Error(String(c == 2 ? kLink : kOwner, -1));
        return -1;
      }
      name = followed.Collapsed_Filename();
    } else {
      name = target;
    }
    st = reached;
  }
  return 1;
}

int UNIXFileManager::RealizeEntry(Oxel_PathType type, char const* path, bool follow, std::string& name,
                                  _UNIXContainedPathSettings* settings) {
  if (!ContainedPathSettings(type, settings) || !FreeFileSpace(1)) return -1;
  UNIXFilePath parsed(path ? path : "");
  if (!RealizeContainedPath(type, settings, parsed.Collapsed_Directory(), nullptr)) return -1;
  name = parsed.Collapsed_Filename();
  if (follow) return FollowLinks(*settings, name);
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) return 1;
  if (errno == ENOENT) return 0;
  SystemError();
  return -1;
}

int UNIXFileManager::Identify(Oxel_PathType type, char const* path, bool follow, struct stat* out) {
  _UNIXContainedPathSettings settings;
  std::string name;
  int found = RealizeEntry(type, path, follow, name, &settings);
  if (found != 1) return found;
  if (lstat(name.c_str(), out) == 0) return 1;
  SystemError();
  return -1;
}

int UNIXFileManager::Exists(Oxel_PathType type, char const* path, bool* exists) {
  _UNIXContainedPathSettings settings;
  std::string name;
  int found = RealizeEntry(type, path, true, name, &settings);
  if (found < 0) return 0;
  *exists = found == 1;
  return 1;
}

int UNIXFileManager::Stat(Oxel_PathType type, char const* path, struct stat* out) {
  // Without blocking, so that asking about a FIFO does not wait for a writer.
  int fd = OpenContained(type, path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  Closer closer{fd};
  if (fstat(fd, out) != 0) return SystemError();
  return 1;
}

int UNIXFileManager::Length(Oxel_PathType type, char const* path, unsigned long* length) {
  struct stat st;
  if (!Stat(type, path, &st)) return 0;
  *length = S_ISFIFO(st.st_mode) ? 0 : static_cast<unsigned long>(st.st_size);
  return 1;
}

int UNIXFileManager::IsDirectory(Oxel_PathType type, char const* path, bool* directory) {
  struct stat st;
  if (!Stat(type, path, &st)) return 0;
  *directory = S_ISDIR(st.st_mode);
  return 1;
}

int UNIXFileManager::ModifiedTime(Oxel_PathType type, char const* path, long* time) {
  struct stat st;
  if (!Stat(type, path, &st)) return 0;
  *time = static_cast<long>(st.st_mtime);
  return 1;
}

int UNIXFileManager::Mode(Oxel_PathType type, char const* path, int* mode) {
  struct stat st;
  if (!Stat(type, path, &st)) return 0;
  *mode = static_cast<int>(st.st_mode);
  return 1;
}

int UNIXFileManager::Delete(Oxel_PathType type, char const* path) {
  UNIXFilePath parsed(path ? path : "");
  char const* name = nullptr;
  if (!RealizeParent(type, parsed, &name)) return 0;
  return unlink(name) == 0 ? 1 : SystemError();
}

// The times are set on the entry the links lead to, once they passed the
// checks of the settings; utime itself would follow any link.
int UNIXFileManager::SetModifiedTime(Oxel_PathType type, char const* path, long time) {
  _UNIXContainedPathSettings settings;
  std::string name;
  int found = RealizeEntry(type, path, true, name, &settings);
  if (found < 0) return 0;
  if (found == 0) {
    errno = ENOENT;
    return SystemError();
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return SystemError();
  return 1;
}

int UNIXFileManager::TouchFile(Oxel_PathType type, char const* path) {
  _UNIXContainedPathSettings settings;
  std::string name;
  int found = RealizeEntry(type, path, true, name, &settings);
  if (found < 0) return 0;
  if (found == 1) return utimensat(AT_FDCWD, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : SystemError();
  if (!FreeFileSpace(1)) return 0;
  // Created through a link to nothing only when links are trusted: there is
  // no owner to check.
  int fd = open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | (settings.trust_links ? 0 : O_NOFOLLOW), 0644);
  if (fd < 0) return SystemError();
  close(fd);
  return 1;
}

int UNIXFileManager::MakeDirectory(Oxel_PathType type, char const* path) {
  UNIXFilePath parsed(path ? path : "");
  char const* name = nullptr;
  if (!RealizeParent(type, parsed, &name)) return 0;
  return mkdir(name, 0777) == 0 ? 1 : SystemError();
}

int UNIXFileManager::RemoveDirectory(Oxel_PathType type, char const* path) {
  UNIXFilePath parsed(path ? path : "");
  char const* name = nullptr;
  if (!RealizeParent(type, parsed, &name)) return 0;
  return rmdir(name) == 0 ? 1 : SystemError();
}

int UNIXFileManager::Lock(Oxel_PathType type, char const* path) {
  _UNIXContainedPathSettings settings;
  if (!ContainedPathSettings(type, &settings)) return 2;
  UNIXFilePath parsed(path ? path : "");
  char const* name = nullptr;
  if (!RealizeParent(type, parsed, &name)) return 2;
  return LockFile(name, &settings);
}

int UNIXFileManager::Lock_Valid(Oxel_PathType type, char const* path) {
  _UNIXContainedPathSettings settings;
  if (!ContainedPathSettings(type, &settings)) return 2;
  UNIXFilePath parsed(path ? path : "");
  char const* name = nullptr;
  if (!RealizeParent(type, parsed, &name)) return 2;
  return JudgeLock(name, &settings);
}

int UNIXFileManager::Lock_Delete(Oxel_PathType type, char const* path) {
  UNIXFilePath parsed(path ? path : "");
  char const* name = nullptr;
  if (!RealizeParent(type, parsed, &name)) return 0;
  return Lock_Delete(name);
}

int UNIXFileManager::Rename(Oxel_PathType type, char const* from, Oxel_PathType to_type,
                            char const* to) {
  // The two entries as they are, and what a source link leads to as the
  // system resolves it, whatever the settings say about following links.
  _UNIXContainedPathSettings source_settings, target_settings;
  std::string name;
  struct stat source_entry, reached, target_entry;
  int source_found = RealizeEntry(type, from, false, name, &source_settings);
  if (source_found < 0) return 0;
  bool link = false, leads = false;
  if (source_found == 1) {
    if (lstat(name.c_str(), &source_entry) != 0) return SystemError();
    link = S_ISLNK(source_entry.st_mode);
    leads = link && stat(name.c_str(), &reached) == 0;
  }
  int target_found = RealizeEntry(to_type, to, false, name, &target_settings);
  if (target_found < 0) return 0;
  if (target_found == 1 && lstat(name.c_str(), &target_entry) != 0) return SystemError();
  if (source_found == 1 && target_found == 1) {
    // Two spellings of one entry (the temporary type standing in for the
    // data directory, one root inside another, a link to a directory):
    // renaming it onto itself does nothing, as rename itself would, instead
    // of copying it onto itself and deleting it.
    if (SameFile(source_entry, target_entry)) return 1;
    // A link put in the place of what it leads to would lead to itself.
    if (leads && SameFile(reached, target_entry)) return Error(String(kSameFile, -1));
    // Where links are refused, a link never takes the place of an entry.
    if (link && !(source_settings.allow_links && target_settings.allow_links)) return Error(String(kLink, -1));
  }
  UNIXFilePath source(from ? from : ""), target(to ? to : "");
  if (type == to_type && source.Matches(target, 1)) {
    char const* source_name = nullptr;
    if (!RealizeParent(type, source, &source_name)) return 0;
    return rename(source_name, target.Collapsed_Filename()) == 0 ? 1 : SystemError();
  }
  // Between directories the entry itself moves, whatever its mode; only
  // across file systems is it copied, and the source stays until the target
  // is whole.
  char const* source_name = nullptr;
  char const* target_name = nullptr;
  if (!RealizeParent(type, source, &source_name)) return 0;
  Closer source_directory{SaveCurrentDirectory()};
  if (source_directory.fd < 0 || !RealizeParent(to_type, target, &target_name)) return 0;
  if (renameat(source_directory.fd, source_name, AT_FDCWD, target_name) == 0) return 1;
  if (errno != EXDEV) return SystemError();
  if (!FreeFileSpace(2)) return 0;
  Closer copied{OpenContained(type, from, O_RDONLY | O_NONBLOCK)};
  if (copied.fd < 0) return 0;
  struct stat st;
  if (fstat(copied.fd, &st) != 0) return SystemError();
  if (!CopySource(st)) return 0;
  if (!RealizeParent(to_type, target, &target_name)) return 0;
  if (lstat(target_name, &target_entry) == 0 && !S_ISLNK(target_entry.st_mode) && !CopyTarget(target_entry))
    return 0;
  if (!ReplaceWithCopy(copied.fd, st, target_name)) return 0;
  return Delete(type, from);
}

int UNIXFileManager::MakeSymbolicLink(Oxel_PathType type, char const* target,
                                      Oxel_PathType link_type, char const* link) {
  UNIXFilePath target_path(target ? target : ""), link_path(link ? link : "");
  UNIXFilePath* realized = nullptr;
  if (!RealizeContainedPath(type, target_path.Collapsed_Directory(), &realized)) return 0;
  std::string pointed = PathText(*realized);
  delete realized;
  if (pointed.empty() || pointed.back() != '/') pointed += '/';
  pointed += target_path.Collapsed_Filename();
  char const* name = nullptr;
  if (!RealizeParent(link_type, link_path, &name)) return 0;
  return symlink(pointed.c_str(), name) == 0 ? 1 : SystemError();
}

int UNIXFileManager::DirectoryListing(Oxel_PathType type, char const* directory,
                                      List<String>* list) {
  if (!RealizeContainedPath(type, directory, nullptr)) return 0;
  DIR* dir = opendir(".");
  if (!dir) return SystemError();
  errno = 0;
  while (struct dirent* entry = readdir(dir)) list->Insert(new String(entry->d_name, -1), LIST_LAST);
  int failed = errno;
  closedir(dir);
  if (failed) {
    errno = failed;
    return SystemError();
  }
  return 1;
}

File* UNIXFileManager::Open(Oxel_PathType type, char const* path, int mode) {
  int flags = OpenFlags(mode);
  int fd = OpenContained(type, path, flags);
  if (fd < 0) return nullptr;
  UNIXFile* file = new UNIXFile(this, fd, flags, type, path ? path : "");
  if (mode & FILE_MODE_UNMANAGED) return file;
  return FileOpened(file);
}

int UNIXFileManager::Copy(Oxel_PathType type, char const* from, Oxel_PathType to_type,
                          char const* to) {
  if (!FreeFileSpace(2)) return 0;
  // The files the links lead to are compared before either is opened.
  struct stat source_entry, target_entry;
  int source_found = Identify(type, from, true, &source_entry);
  if (source_found < 0) return 0;
  int target_found = Identify(to_type, to, true, &target_entry);
  if (target_found < 0) return 0;
  if (source_found == 1 && target_found == 1 && SameFile(source_entry, target_entry))
    return Error(String(kSameFile, -1));
  // Opening a FIFO waits for its other end, and opening a device may act on it.
  if (source_found == 1 && !CopySource(source_entry)) return 0;
  if (target_found == 1 && !CopyTarget(target_entry)) return 0;
  Closer source{OpenContained(type, from, O_RDONLY | O_NONBLOCK)};
  if (source.fd < 0) return 0;
  struct stat st;
  if (fstat(source.fd, &st) != 0) return SystemError();
  if (!CopySource(st)) return 0;
  int target = OpenContained(to_type, to, O_WRONLY | O_CREAT | O_NONBLOCK);
  if (target < 0) return 0;
  return CopyInto(source.fd, st, target);
}

int UNIXFileManager::ChangeMode(Oxel_PathType type, char const* path, int mode) {
  Closer file{OpenContained(type, path, O_RDONLY | O_NONBLOCK)};
  if (file.fd < 0) return 0;
  if (fchmod(file.fd, static_cast<mode_t>(mode)) != 0) return SystemError();
  return 1;
}

File* UNIXFileManager::MakeTemporary(Oxel_PathType type, char const* directory, char const* prefix,
                                     char** name, int mode) {
  if (!prefix) prefix = "";
  if (strchr(prefix, '/')) {
    Error(String("Invalid temporary filename prefix", -1));
    return nullptr;
  }
  if (!FreeFileSpace(1)) return nullptr;
  if (!RealizeContainedPath(type, directory, nullptr)) return nullptr;
  int flags = OpenFlags(mode | FILE_MODE_CREATE | FILE_MODE_EXCLUSIVE);
  std::string head;
  if (directory && *directory && strcmp(directory, ".") != 0) {
    head = directory;
    if (head.back() != '/') head += '/';
  }
  size_t prefix_length = strlen(prefix);
  size_t head_length = head.size();
  char* buffer = new char[head_length + prefix_length + 12];
  memcpy(buffer, head.data(), head_length);
  memcpy(buffer + head_length, prefix, prefix_length);
  char* file_part = buffer + head_length;
  int fd = -1;
  for (int n = 0;; n++) {
    if (n == 0x7fffffff) {
      Error(String("Unable to generate unique temporary filename", -1));
      break;
    }
    snprintf(file_part + prefix_length, 12, ".%x", static_cast<unsigned>(n));
    fd = open(file_part, flags | O_NOFOLLOW | O_CLOEXEC, 0666);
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
  UNIXFile* file = new UNIXFile(this, fd, flags, type, buffer);
  if (mode & FILE_MODE_UNMANAGED) return file;
  return FileOpened(file);
}

File* UNIXFileManager::MakeTemporaryLike(Oxel_PathType type, char const* path, char** name,
                                         int mode) {
  UNIXFilePath parsed(path ? path : "");
  std::string directory = parsed.Collapsed_Directory();
  std::string prefix = parsed.Collapsed_Filename();
  return MakeTemporary(type, directory.c_str(), prefix.c_str(), name, mode);
}

char* UNIXFileManager::NormalizeContainedPath(Oxel_PathType type, char const* path, int* length,
                                              int* size) {
  _UNIXContainedPathSettings settings;
  if (!ContainedPathSettings(type, &settings)) return nullptr;
  if (!path) path = "";
  if (settings.absolute_names) {
    if (path[0] == '/') return UNIXFilePath(path).Collapsed_Path(length, size);
    std::string root = PathText(*settings.root_path);
    return UNIXFilePath(root.c_str(), path).Collapsed_Path(length, size);
  }
  while (*path == '/') path++;
  return UNIXFilePath(path).Collapsed_Path(length, size);
}
