#include "core/files/temporaries_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The record the caller named, or null.
char const* NamedRecord() {
  char const* record = getenv(kTemporariesRecordVariable);
  return record != nullptr && *record != 0 ? record : nullptr;
}

}  // namespace

void TemporariesRecord::Append(std::string const& entry) {
  char const* record = NamedRecord();
  if (record == nullptr) return;
  // Only a record the caller made is written to.
  int descriptor = open(record, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return;
  // One write: the entry is appended whole.
  if (write(descriptor, entry.c_str(), entry.size() + 1) < 0) {
    // Unnoted, the file is still removed by the program on any other end.
  }
  close(descriptor);
}

// Entries end with a NUL: "+ device inode path" notes, "- path" forgets.
void TemporariesRecord::Note(char const* path, FileIdentity const& identity) {
  if (identity.known)
    Append("+ " + std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " + path);
}

void TemporariesRecord::Forget(char const* path) { Append(std::string("- ") + path); }

char* TemporariesRecord::MakeNoted(char const* prefix) {
  if (NamedRecord() == nullptr) return nullptr;
  // Made without a name in the directory of prefix, and linked to its name
  // once noted.
  char const* slash = strrchr(prefix, '/');
  std::string directory = slash == nullptr ? "." : slash == prefix ? "/" : std::string(prefix, slash);
  int descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  FileIdentity identity = FileIdentity::OfDescriptor(descriptor);
  std::string unnamed = "/proc/self/fd/" + std::to_string(descriptor);
  size_t length = strlen(prefix);
  char* name = new char[length + 12];
  memcpy(name, prefix, length);
  bool made = false;
  for (unsigned n = 0; identity.known && n < 0x7fffffff; n++) {
    snprintf(name + length, 12, ".%x", n);
    Note(name, identity);
    if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) {
      made = true;
      break;
    }
    if (errno != EEXIST) break;
  }
  close(descriptor);
  if (made) return name;
  delete[] name;
  return nullptr;
}

bool TemporariesRecord::Make(char const* directory) {
  std::string path = std::string(directory) + "/temporaries";
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  close(descriptor);
  path_ = path;
  return true;
}

void TemporariesRecord::NameToChild() const {
  if (!path_.empty()) setenv(kTemporariesRecordVariable, path_.c_str(), 1);
}

void TemporariesRecord::ChildEnded(bool killed_outright) {
  if (path_.empty()) return;
  if (killed_outright) RemoveLeft();
  if (truncate(path_.c_str(), 0) != 0) {
    // What stays noted is checked again after the next child.
  }
}

void TemporariesRecord::RemoveLeft() {
  int descriptor = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return;
  std::string entries;
  char buffer[4096];
  ssize_t got;
  while ((got = read(descriptor, buffer, sizeof buffer)) > 0) entries.append(buffer, static_cast<size_t>(got));
  close(descriptor);
  std::vector<std::pair<std::string, FileIdentity>> noted;
  // A cut-off last entry is passed over.
  for (size_t at = 0, end; (end = entries.find('\0', at)) != std::string::npos; at = end + 1) {
    char const* entry = entries.c_str() + at;
    if (entry[0] == '-' && entry[1] == ' ') {
      std::string path(entry + 2);
      std::erase_if(noted, [&path](auto const& file) { return file.first == path; });
      continue;
    }
    if (entry[0] != '+' || entry[1] != ' ') continue;
    char* rest;
    FileIdentity identity;
    identity.device = static_cast<dev_t>(strtoull(entry + 2, &rest, 10));
    if (*rest != ' ') continue;
    identity.inode = static_cast<ino_t>(strtoull(rest + 1, &rest, 10));
    if (*rest != ' ' || rest[1] == 0) continue;
    identity.known = true;
    noted.emplace_back(rest + 1, identity);
  }
  for (auto const& [path, identity] : noted) DeleteIfIdentical(path.c_str(), identity);
}
