/*
 * Identifies files by device and inode instead of by name. FileIdentity uses lstat, so a symbolic
 * link is itself the thing identified, while InputFiles uses stat and sees the file behind the
 * link. A failed call gives an unknown identity or no match.
 */
#include "core/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The identity in st, when the call that filled it succeeded.
FileIdentity Identity(bool read, struct stat const& st) {
  FileIdentity identity;
  if (read) {
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.known = true;
  }
  return identity;
}

}  // namespace

FileIdentity FileIdentity::Of(char const* path) {
  struct stat st;
  return Identity(path != nullptr && lstat(path, &st) == 0, st);
}

FileIdentity FileIdentity::OfDescriptor(int descriptor) {
  struct stat st;
  return Identity(fstat(descriptor, &st) == 0, st);
}

bool DeleteIfIdentical(char const* path, FileIdentity const& identity) {
  // An unknown identity equals nothing, not even another unknown one, so a path that cannot be
  // read is never unlinked.
  return FileIdentity::Of(path) == identity && unlink(path) == 0;
}

void InputFiles::Add(char const* path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return;
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return;
  // Being a set, it keeps one entry when a file is added twice or through two hard links.
  files_.emplace(st.st_dev, st.st_ino);
}

bool InputFiles::Contains(char const* path) const {
  struct stat st;
  if (path == nullptr || files_.empty() || stat(path, &st) != 0) return false;
  return files_.count({st.st_dev, st.st_ino}) > 0;
}

bool InputFiles::ContainsDescriptor(int descriptor) const {
  struct stat st;
  if (files_.empty() || fstat(descriptor, &st) != 0) return false;
  return files_.count({st.st_dev, st.st_ino}) > 0;
}

bool InputFiles::Refuses(char const* output, String& message) const {
  if (!Contains(output)) return false;
  message = Refusal(output);
  return true;
}

String InputFiles::Refusal(char const* output) {
  String message("Output file '", -1);
  message += output;
  message += "' is also an input file";
  return message;
}
