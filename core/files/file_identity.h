#pragma once
// The device and inode a path names (the name itself: links are not
// followed), so a program removes a name only while it still names the file
// it made; and the files a run reads, so that it never writes over one.
#include <set>
#include <sys/types.h>
#include <utility>

#include "core/strings/string.h"

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;

  // The identity of path; unknown when it cannot be read.
  static FileIdentity Of(char const* path);
  // The identity of the open descriptor's file; unknown when it cannot be read.
  static FileIdentity OfDescriptor(int descriptor);
  bool operator==(FileIdentity const& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

// Deletes path only while it names identity; true when it was deleted.
bool DeleteIfIdentical(char const* path, FileIdentity const& identity);

// The files a run reads, known by device and inode with links followed, so
// that an output naming one of them, by any name, is refused before
// anything is opened for writing. Terminals and other character devices,
// pipes and sockets are not counted: writing to them overwrites nothing.
class InputFiles {
 public:
  // Counts the file path names now; a path that names nothing is passed over.
  void Add(char const* path);
  // Whether path names one of the files counted.
  bool Contains(char const* path) const;
  // Whether the open descriptor is one of the files counted.
  bool ContainsDescriptor(int descriptor) const;
  // Whether writing output would overwrite one of the inputs; then message
  // is the refusal, "Output file '" + output + "' is also an input file".
  bool Refuses(char const* output, String& message) const;
  // The refusal's text for output.
  static String Refusal(char const* output);

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};
