#pragma once
// The device and inode a path names (the name itself: links are not
// followed), so a program removes a name only while it still names the file
// it made.
#include <sys/types.h>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;

  // The identity of path; unknown when it cannot be read.
  static FileIdentity Of(char const* path);
  bool operator==(FileIdentity const& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

// Deletes path only while it names identity; true when it was deleted.
bool DeleteIfIdentical(char const* path, FileIdentity const& identity);
