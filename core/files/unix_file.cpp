/*
 * Wraps a POSIX descriptor that may be closed and re-opened between calls, keeping the file
 * position across the gap. Reads, seeks, locks and mappings first go through Ready(), which gets
 * the descriptor back by way of the manager or Activate(). Deactivate() saves the offset and
 * closes, but not while held_ is set; Record(), Map() and Release() refresh that flag through
 * Held() when the locks or the mapping change.
 */
#include "core/files/unix_file.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/mapping_guard.h"
#include "core/files/unix_file_manager.h"

namespace {

// Takes the range [first, last) out of ranges, splitting those it cuts.
void Subtract(std::vector<std::pair<off_t, off_t>>& ranges, std::pair<off_t, off_t> range) {
  std::vector<std::pair<off_t, off_t>> kept;
  for (auto const& r : ranges) {
    if (r.second <= range.first || r.first >= range.second) {
      kept.push_back(r);
      continue;
    }
    // Taking [40, 60) out of [0, 100) keeps [0, 40) here and [60, 100) below; a range wholly
    // inside the one taken out leaves nothing.
    if (r.first < range.first) kept.emplace_back(r.first, range.first);
    if (r.second > range.second) kept.emplace_back(range.second, r.second);
  }
  ranges.swap(kept);
}

}  // namespace

// The creation flags are dropped for re-opening: O_EXCL with O_CREAT would fail on the file that
// now exists, and O_TRUNC would empty it.
UNIXFile::UNIXFile(UNIXFileManager* manager, int descriptor, int open_flags, char const* path)
    : File(manager, path), descriptor_(descriptor), reopen_flags_(open_flags & ~(O_CREAT | O_EXCL | O_TRUNC)) {
  if (path_[0] == '/' || path_[0] == '\0') return;
  char* here = getcwd(nullptr, 0);
  if (!here) {
    // No failure yet, since the descriptor is open and usable; Activate() reports this cause if
    // the file has to be re-opened.
    reopen_errno_ = errno ? errno : ENOENT;
    return;
  }
  reopen_path_ = here;
  free(here);
  // In the root directory getcwd gives "/", which already ends in the separator.
  if (reopen_path_.back() != '/') reopen_path_ += '/';
  reopen_path_ += path_;
}

UNIXFile::UNIXFile(UNIXFileManager* manager, int descriptor, int open_flags, Oxel_PathType type,
                   char const* path)
    : File(manager, type, path), descriptor_(descriptor), reopen_flags_(open_flags & ~(O_CREAT | O_EXCL | O_TRUNC)) {}

// The mapping goes first because its guard entry was given the descriptor, whose number the system
// may reuse once closed.
UNIXFile::~UNIXFile() {
  Release();
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
}

bool UNIXFile::Ready() {
  if (descriptor_ >= 0) return true;
  if (!manager_) {
    Error(String("Activation request for invalid or non-active file", -1));
    return false;
  }
  // An unmanaged file is outside the budget: it re-opens itself.
  bool listed = manager_->activefiles().Seek(this) || manager_->inactivefiles().Seek(this);
  if (listed && !manager_->ActivateFile(this)) {
    Error(manager_->error());
    return false;
  }
  // A file closed by its own Deactivate() is still listed as active, so the
  // manager had nothing to re-open.
  if (descriptor_ < 0) {
    String text;
    if (!Activate(text)) {
      manager_->Error(text);
      Error(text);
      return false;
    }
  }
  return true;
}

// Call it before anything else can change errno. The 0 lets int methods return it directly; those
// returning long give -1 themselves.
int UNIXFile::SystemError() {
  Error(String(manager_ ? manager_->lasterror() : "Unknown error", -1));
  return 0;
}

int UNIXFile::OwnerID(int* id) {
  struct stat st;
  if (!Ready()) return 0;
  if (fstat(descriptor_, &st) != 0) return SystemError();
  *id = static_cast<int>(st.st_uid);
  return 1;
}

int UNIXFile::GroupID(int* id) {
  struct stat st;
  if (!Ready()) return 0;
  if (fstat(descriptor_, &st) != 0) return SystemError();
  *id = static_cast<int>(st.st_gid);
  return 1;
}

long UNIXFile::Read(char* data, unsigned long length) {
  if (!Ready()) return -1;
  ssize_t n = read(descriptor_, data, length);
  if (n < 0) SystemError();
  return n;
}

long UNIXFile::Write(char const* data, unsigned long length) {
  if (!Ready()) return -1;
  ssize_t n = write(descriptor_, data, length);
  if (n < 0) SystemError();
  return n;
}

long UNIXFile::Seek(long offset) {
  if (!Ready()) return -1;
  off_t result = lseek(descriptor_, offset, SEEK_SET);
  if (result < 0) SystemError();
  return result;
}

long UNIXFile::Tell() {
  if (!Ready()) return -1;
  off_t result = lseek(descriptor_, 0, SEEK_CUR);
  if (result < 0) SystemError();
  return result;
}

long UNIXFile::Length() {
  struct stat st;
  if (!Ready()) return -1;
  if (fstat(descriptor_, &st) != 0) {
    SystemError();
    return -1;
  }
  return S_ISFIFO(st.st_mode) ? 0 : static_cast<long>(st.st_size);
}

int UNIXFile::IsDirectory(bool* directory) {
  struct stat st;
  if (!Ready()) return 0;
  if (fstat(descriptor_, &st) != 0) return SystemError();
  *directory = S_ISDIR(st.st_mode);
  return 1;
}

int UNIXFile::Record(short type, long offset, unsigned long length) {
  if (!Ready()) return 0;
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = static_cast<off_t>(length);
  // Locks of the F_OFD_ kind require l_pid to be 0.
  lock.l_pid = 0;
  // Waits until no conflicting lock is left. The lock belongs to the open file description, so
  // closing another descriptor of the same file does not drop it.
  if (fcntl(descriptor_, F_OFD_SETLKW, &lock) != 0) return SystemError();
  // The bytes the system took the lock over: a length of 0 runs to the end,
  // a negative one ends before the offset.
  std::pair<off_t, off_t> range(lock.l_start, lock.l_start + lock.l_len);
  if (lock.l_len == 0) range.second = std::numeric_limits<off_t>::max();
  // The unsigned length was cast to a signed one: -10 passed at offset 100 covers [90, 100).
  if (lock.l_len < 0) range = {lock.l_start + lock.l_len, lock.l_start};
  // A new lock replaces what was held on its bytes, so they are cut out before being added back.
  // Locking [0, 10) and then [5, 15) leaves [0, 5) and [5, 15), never an overlap.
  Subtract(locked_, range);
  if (type != F_UNLCK) locked_.push_back(range);
  Held();
  return 1;
}

int UNIXFile::Lock(FileLockType type, long offset, unsigned long length) {
  return Record(type == FILE_LOCK_WRITE ? F_WRLCK : F_RDLCK, offset, length);
}

int UNIXFile::Release(long offset, unsigned long length) { return Record(F_UNLCK, offset, length); }

void* UNIXFile::Map(long offset, long length) {
  if (!Ready()) return nullptr;
  // A file has one mapping at a time; the earlier one is gone even when this call then fails.
  Release();
  if (length == -1) {
    struct stat st;
    if (fstat(descriptor_, &st) != 0) {
      SystemError();
      return nullptr;
    }
    length = static_cast<long>(st.st_size);
  }
  // This also refuses an empty file whose length was looked up above.
  if (length <= 0) {
    Error(String("Invalid argument", -1));
    return nullptr;
  }
  void* address = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, descriptor_, offset);
  if (address == MAP_FAILED) {
    SystemError();
    return nullptr;
  }
  mapping_ = address;
  mapping_length_ = length;
  guard_slot_ = MappingGuard::Add(address, static_cast<size_t>(length), path_, descriptor_, offset);
  Held();
  return address;
}

// The guard entry is removed before munmap, so that it does not outlive the addresses it
// describes. Without a mapping this does nothing, so it may be called repeatedly.
void UNIXFile::Release() {
  if (!mapping_) return;
  MappingGuard::Remove(guard_slot_);
  guard_slot_ = -1;
  munmap(mapping_, static_cast<size_t>(mapping_length_));
  mapping_ = nullptr;
  mapping_length_ = 0;
  Held();
}

bool UNIXFile::Activate(String& error) {
  if (descriptor_ >= 0) return true;
  int descriptor;
  if (contained_ && manager_) {
    descriptor = static_cast<UNIXFileManager*>(manager_)->OpenContained(type_, path_, reopen_flags_);
    if (descriptor < 0) {
      error = manager_->error();
      return false;
    }
  } else {
    descriptor = -1;
    // With errno put back and the descriptor left at -1, the check below turns the remembered
    // cause into the error text.
    if (reopen_errno_)
      errno = reopen_errno_;
    else
      descriptor = open(reopen_path_.empty() ? path_ : reopen_path_.c_str(), reopen_flags_ | O_CLOEXEC);
    if (descriptor < 0) {
      error.assign(manager_ ? manager_->lasterror() : "Unknown error", -1);
      return false;
    }
  }
  // An offset of 0 needs no seek, so a FIFO, for which Deactivate() saved 0, can be re-opened too.
  if (saved_offset_ != 0 && lseek(descriptor, saved_offset_, SEEK_SET) != saved_offset_) {
    error.assign("Unable to restore file position during activation", -1);
    close(descriptor);
    return false;
  }
  // Stored only once the position is restored: after a failure the file still counts as closed and
  // activation can be tried again.
  descriptor_ = descriptor;
  return true;
}

void UNIXFile::Deactivate() {
  // Closing would drop the record locks; a mapping keeps the file open anyway.
  if (descriptor_ < 0 || held_) return;
  off_t offset = lseek(descriptor_, 0, SEEK_CUR);
  saved_offset_ = offset < 0 ? 0 : offset;
  close(descriptor_);
  descriptor_ = -1;
}
