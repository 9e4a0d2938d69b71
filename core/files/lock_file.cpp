// Lock files of UNIXFileManager. Holding a lock means that the lock path is a
// hard link to a file of one's own that names host, process and thread;
// link(2) is atomic, so exactly one contender wins.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app/oxel_application.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/md5.h"

namespace {

// Integer configuration key: milliseconds between looks at a held lock.
constexpr unsigned int kLockWaitKey = 0x100000b;
// Without a configuration object.
constexpr int kDefaultLockWait = 100;

const char kNotALock[] = "The lock path holds a file that is not a lock";

// Longest single sleep: the application's time limit is looked at between
// sleeps, so that a long interval never outlasts it.
constexpr long kWaitSlice = 20;

// Waits the interval, or less when the application's time limit comes first.
// A missing or nonsensical interval would turn the wait into a busy loop.
void WaitMilliseconds(OxelApplication* app, int milliseconds) {
  long left = milliseconds <= 0 ? kDefaultLockWait : milliseconds;
  if (app) {
    // In the limit's last second (0 left) one slice is waited, not none:
    // the limit is marked passed only later, and a wait of nothing spins.
    int seconds = app->TimeRemaining();
    long limit = seconds > 0 ? seconds * 1000L : kWaitSlice;
    if (seconds >= 0 && left > limit) left = limit;
  }
  while (left > 0) {
    if (app && app->cancelled()) return;
    long slice = left < kWaitSlice ? left : kWaitSlice;
    timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = slice * 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
    left -= slice;
  }
}

// One number of a lock's text as Lock prints an unsigned int: digits
// without a leading zero, at most 4294967295. Moves p past it.
bool LockNumber(char const*& p, char const* end) {
  char const* start = p;
  unsigned long long value = 0;
  while (p < end && *p >= '0' && *p <= '9' && p - start <= 10) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  long digits = p - start;
  return digits > 0 && digits <= 10 && (digits == 1 || *start != '0') && value <= 0xffffffffULL;
}

// Whether a lock file's text is exactly what Lock writes: a process id, an
// optional '!' and thread id, ':' and the host name (visible characters
// other than ':'), and nothing after it.
bool LockShaped(char const* text, size_t length) {
  char const* p = text;
  char const* end = text + length;
  if (!LockNumber(p, end)) return false;
  if (p < end && *p == '!' && !LockNumber(++p, end)) return false;
  if (p == end || *p++ != ':') return false;
  for (; p < end; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x21 || c > 0x7e || c == ':') return false;
  }
  return true;
}

// Removes a file, keeping errno for the error text that follows.
void RemoveKeepingErrno(char const* path) {
  int saved = errno;
  unlink(path);
  errno = saved;
}

// The same entry: device, inode and change time (an inode number may be
// reused by a new file).
bool SameEntry(struct stat const& a, struct stat const& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the entry at path is gone or another since it was looked at.
bool Changed(char const* path, struct stat const& looked) {
  int saved = errno;
  struct stat now;
  bool changed = lstat(path, &now) != 0 ? errno == ENOENT : !SameEntry(now, looked);
  errno = saved;
  return changed;
}

// Whether a lock file that open(2) just refused exists all the same, and may
// only not be read by us; errno is kept.
bool Unreadable(char const* path) {
  int saved = errno;
  struct stat st;
  bool exists = saved == EACCES && stat(path, &st) == 0;
  errno = saved;
  return exists;
}

}  // namespace

int UNIXFileManager::Lock(char const* path) { return LockFile(path, nullptr); }

int UNIXFileManager::Lock_Valid(char const* path) { return JudgeLock(path, nullptr); }

int UNIXFileManager::LockFile(char const* path, _UNIXContainedPathSettings* links) {
  if (!path) {
    errno = EINVAL;
    SystemError();
    return 2;
  }
  if (!FreeFileSpace(1)) return 2;
  OxelApplication* app = application_;
  char const* host = app ? app->lockhostname() : "";
  if (!host) host = "";
  unsigned int pid = app ? static_cast<unsigned int>(app->processid()) : 0;
  unsigned int tid = app ? static_cast<unsigned int>(app->threadid()) : 0;

  // The digest keeps unique names of different hosts apart on a shared disk.
  String identity(host, -1);
  identity.cat(reinterpret_cast<char const*>(&pid), sizeof pid);
  identity.cat(reinterpret_cast<char const*>(&tid), sizeof tid);
  unsigned char digest[16];
  char hex[32];
  MD5Encoder().Encode(reinterpret_cast<unsigned char const*>(identity.buffer), identity.length, digest);
  MD5Encoder::Make_Printable(digest, hex);

  int size = static_cast<int>(strlen(path) + strlen(host)) + 96;
  char* unique = new char[size];
  snprintf(unique, size, "%s.%.*s.%u.%u", path, 32, hex, pid, tid);
  char* content = new char[size];
  int content_length = snprintf(content, size, "%u!%u:%s", pid, tid, host);

  int result = 2;
  int fd = open(unique, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0664);
  struct stat own;
  if (fd < 0) {
    SystemError();
  } else if (write(fd, content, content_length) != content_length || fstat(fd, &own) != 0) {
    if (errno == 0) errno = EIO;
    SystemError();
    close(fd);
    unlink(unique);
  } else if (close(fd) != 0) {
    SystemError();
    unlink(unique);
  } else {
    Configuration* config = app ? app->config() : nullptr;
    int wait = config ? config->Integer(kLockWaitKey) : 0;
    // The directory that becomes the breaking lock when this contender
    // breaks a lock: made on first need, kept while it waits its turn.
    int breaking = -1;
    // The entry that could not be judged at the last look.
    bool unjudged = false;
    bool first = true;
    struct stat broken = {};
    for (;;) {
      if (app && app->cancelled()) {
        unlink(unique);
        Error(String("Timed out waiting for lock", -1));
        result = 1;
        break;
      }
      // A lock is as old as its file: one taken after a long wait must not
      // look expired to other hosts.
      if (!first) utimensat(AT_FDCWD, unique, nullptr, 0);
      first = false;
      bool linked = link(unique, path) == 0;
      if (!linked && errno != EEXIST) {
        SystemError();
        RemoveKeepingErrno(unique);
        break;
      }
      struct stat held;
      if (lstat(path, &held) != 0) {
        if (errno == ENOENT) continue;  // the lock vanished meanwhile
        SystemError();
        RemoveKeepingErrno(unique);
        break;
      }
      if (linked && held.st_dev == own.st_dev && held.st_ino == own.st_ino) {
        unlink(unique);
        result = 0;
        break;
      }
      int valid = JudgeLock(path, links);
      if (valid == 2) {
        if (Changed(path, held)) continue;
        // A lock may vanish between the looks; the same entry failing twice
        // (a link to nothing, a FIFO, an unreadable file) stays broken.
        if (unjudged && SameEntry(held, broken)) {
          RemoveKeepingErrno(unique);
          break;
        }
        unjudged = true;
        broken = held;
        WaitMilliseconds(app, wait);
        continue;
      }
      unjudged = false;
      if (valid == 3) {
        unlink(unique);
        Error(String("Possible deadlock detected", -1));
        result = 3;
        break;
      }
      if (valid == 1) {
        int broken_lock = BreakLock(path, unique, held, links, &breaking);
        if (broken_lock < 0) {
          RemoveKeepingErrno(unique);
          break;
        }
        if (broken_lock == 0) WaitMilliseconds(app, wait);
        continue;
      }
      WaitMilliseconds(app, wait);
    }
    if (breaking >= 0) RemoveBreakingLock((std::string(unique) + ".break").c_str(), breaking);
  }
  delete[] unique;
  delete[] content;
  return result;
}

int UNIXFileManager::OpenLockFile(char const* path, _UNIXContainedPathSettings* links, bool* unreadable) {
  int fd = -1;
  *unreadable = false;
  if (!links) {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *unreadable = Unreadable(path);
      SystemError();
    }
  } else {
    // The links are followed from the lock's directory, which stays current
    // for the caller.
    int here = SaveCurrentDirectory();
    if (here < 0) return -1;
    std::string name = path;
    int found = FollowLinks(*links, name);
    if (found == 1) {
      fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        *unreadable = Unreadable(name.c_str());
        SystemError();
      }
    } else if (found == 0) {
      errno = ENOENT;
      SystemError();
    }
    if (RestoreCurrentDirectory(here) != 0) {
      if (fd >= 0) close(fd);
      return -1;
    }
  }
  if (fd < 0) return -1;
  // Only a regular file can be a lock; reading anything else may block or
  // never end.
  struct stat st;
  bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    if (!stated)
      SystemError();
    else
      Error(String("The lock path is not a regular file", -1));
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int UNIXFileManager::JudgeLock(char const* path, _UNIXContainedPathSettings* links) {
  if (!path) {
    errno = EINVAL;
    SystemError();
    return 2;
  }
  if (!FreeFileSpace(1)) return 2;
  // A lock that exists but that its holder left unreadable to us (another
  // user, another umask) names no holder to judge: it is held.
  bool unreadable = false;
  int fd = OpenLockFile(path, links, &unreadable);
  if (fd < 0) return unreadable ? 0 : 2;
  int holder = JudgeHolder(fd);
  // The age of the file judged, not of whatever the name leads to by now.
  struct stat st;
  bool aged = holder == -1 && fstat(fd, &st) == 0;
  close(fd);
  if (holder != -1) return holder;
  return aged ? Expired(st.st_mtime) : 0;
}

int UNIXFileManager::JudgeHolder(int fd) {
  // One byte more than a lock may hold tells a longer file from a lock.
  char text[513];
  ssize_t n = read(fd, text, sizeof text - 1);
  if (n < 0) {
    SystemError();
    return 2;
  }
  // Anything but a lock's text is somebody's file, never to be broken.
  if (n > 511 || !LockShaped(text, static_cast<size_t>(n))) {
    Error(String(kNotALock, -1));
    return 2;
  }
  text[n] = 0;

  OxelApplication* app = application_;
  char* host = strchr(text, ':');
  *host++ = 0;
  char* bang = strchr(text, '!');
  if (bang) *bang++ = 0;
  long pid = strtol(text, nullptr, 10);
  long tid = bang ? strtol(bang, nullptr, 10) : 0;

  char const* own_host = app ? app->lockhostname() : nullptr;
  if (pid == 0 || !own_host || strcmp(host, own_host) != 0) return -1;
  // Compared as Lock prints them.
  long own_pid = static_cast<unsigned int>(app->processid());
  long own_tid = static_cast<unsigned int>(app->threadid());
  if (pid == own_pid && (tid == 0 || tid == own_tid)) return 3;
  // No process has an id that a pid_t cannot hold.
  if (pid > INT_MAX) return 1;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return 1;
  return 0;
}

int UNIXFileManager::Expired(time_t modified) {
  int expiration = application_ ? application_->lockexpiration() : 0;
  if (expiration == 0) return 0;
  return time(nullptr) - modified >= expiration ? 1 : 0;
}

// The breaking lock of a lock path P is the directory P.break holding one
// file, "owner": a link to its breaker's unique file. A breaker makes such a
// directory under a name of its own and renames it over P.break, which
// succeeds only while P.break is missing or empty; so a breaking lock is
// never empty while it is held. A dead breaker's lock is judged by its owner
// file, which is then removed from the very directory judged, and only an
// empty directory is ever removed by name.
int UNIXFileManager::BreakLock(char const* path, char const* unique, struct stat const& stale,
                               _UNIXContainedPathSettings* links, int* made) {
  auto Failed = [this] {
    SystemError();
    return -1;
  };
  std::string breaker = std::string(path) + ".break";
  // Cheap looks first: the lock broken meanwhile by another, and a breaking
  // lock to judge in place rather than find the place taken.
  struct stat there;
  if (lstat(path, &there) != 0 || !SameEntry(there, stale)) return 1;
  if (lstat(breaker.c_str(), &there) == 0) return JudgeBreaker(breaker.c_str(), links);
  std::string own = std::string(unique) + ".break";
  if (*made < 0) {
    // The name is this process and thread's: what is there was left by a
    // killed predecessor.
    RemoveBreakingLock(own.c_str(), -1);
    if (mkdir(own.c_str(), 0775) != 0) return Failed();
    *made = open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (*made < 0 || linkat(AT_FDCWD, unique, *made, "owner", 0) != 0) {
      SystemError();
      RemoveBreakingLock(own.c_str(), *made);
      *made = -1;
      return -1;
    }
  }
  utimensat(AT_FDCWD, unique, nullptr, 0);
  if (rename(own.c_str(), breaker.c_str()) != 0) {
    if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR) return Failed();
    return JudgeBreaker(breaker.c_str(), links);
  }
  int held = *made;
  *made = -1;
  int result = 1;
  // Only breakers remove a stale lock, one at a time: the entry still there
  // is the one judged, or a fresh lock to leave alone.
  if (lstat(path, &there) == 0 && SameEntry(there, stale) && unlink(path) != 0 && errno != ENOENT)
    result = Failed();
  RemoveBreakingLock(breaker.c_str(), held);
  return result;
}

void UNIXFileManager::RemoveBreakingLock(char const* name, int directory) {
  int saved = errno;
  if (directory < 0) {
    directory = open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
      errno = saved;
      return;
    }
  }
  unlinkat(directory, "owner", 0);
  close(directory);
  // Fails unless empty: a breaking lock put in its place meanwhile stays.
  rmdir(name);
  errno = saved;
}

int UNIXFileManager::JudgeBreaker(char const* breaker, _UNIXContainedPathSettings* links) {
  auto Failed = [this] {
    SystemError();
    return -1;
  };
  int directory = open(breaker, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) {
    if (errno == ENOENT) return 1;
    // One that another user's umask keeps us from reading is held.
    if (errno == EACCES) return 0;
    if (errno != ENOTDIR && errno != ELOOP) return Failed();
    return JudgeBreakingFile(breaker, links);
  }
  int result = JudgeBreakingDirectory(breaker, directory);
  int saved = errno;
  close(directory);
  errno = saved;
  return result;
}

int UNIXFileManager::JudgeBreakingDirectory(char const* breaker, int directory) {
  int owner = openat(directory, "owner", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (owner < 0) {
    if (errno == EACCES) return 0;
    if (errno != ENOENT) {
      SystemError();
      return -1;
    }
    // Empty: its breaker is done, or was judged dead. Anything else in it
    // makes it no breaking lock.
    if (rmdir(breaker) == 0 || errno == ENOENT) return 1;
    struct stat judged, there;
    if ((errno == ENOTEMPTY || errno == EEXIST) && fstat(directory, &judged) == 0 && lstat(breaker, &there) == 0 &&
        SameEntry(judged, there)) {
      Error(String(kNotALock, -1));
      return -1;
    }
    return 1;
  }
  struct stat st;
  int holder = 2;
  if (fstat(owner, &st) != 0)
    SystemError();
  else if (!S_ISREG(st.st_mode))
    Error(String(kNotALock, -1));
  else
    holder = JudgeHolder(owner);
  close(owner);
  if (holder == -1) holder = Expired(st.st_mtime);
  if (holder == 2) return -1;
  if (holder == 0) return 0;
  // Stale, or naming this very thread, which holds no breaking lock now: a
  // leftover either way. Its owner goes from the directory judged, whatever
  // has taken its name since.
  if (unlinkat(directory, "owner", 0) != 0 && errno != ENOENT) {
    SystemError();
    return -1;
  }
  rmdir(breaker);
  return 1;
}

int UNIXFileManager::JudgeBreakingFile(char const* breaker, _UNIXContainedPathSettings* links) {
  // A file there is no breaking lock of this kind but one that a build
  // before linked there, or somebody's file. Breakers make no file there, so
  // removing a dead one's takes nobody's breaking lock.
  struct stat judged;
  if (lstat(breaker, &judged) != 0) {
    if (errno == ENOENT) return 1;
    SystemError();
    return -1;
  }
  int valid = JudgeLock(breaker, links);
  if (valid == 2) return Changed(breaker, judged) ? 1 : -1;
  if (valid == 0) return 0;
  // A directory put there meanwhile is not removed by unlink.
  if (unlink(breaker) != 0 && errno != ENOENT && errno != EISDIR) {
    SystemError();
    return -1;
  }
  return 1;
}

int UNIXFileManager::Lock_Delete(char const* path) {
  if (!path) {
    errno = EINVAL;
    return SystemError();
  }
  if (unlink(path) == 0 || errno == ENOENT) return 1;
  return SystemError();
}
