#include "core/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

FileIdentity FileIdentity::Of(char const* path) {
  FileIdentity identity;
  struct stat st;
  if (path != nullptr && lstat(path, &st) == 0) {
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.known = true;
  }
  return identity;
}

bool DeleteIfIdentical(char const* path, FileIdentity const& identity) {
  return FileIdentity::Of(path) == identity && unlink(path) == 0;
}
