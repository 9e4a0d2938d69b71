#pragma once
// Where a program writes an output path, so that a failed run never leaves a
// half-written file and never removes what it did not create. A regular
// file, a missing one, or a link to either is written to a temporary file
// beside the file itself and renamed over it on success, keeping its
// permissions; a link keeps naming it. Anything else (a device, a pipe,
// /dev/stdout) is written in place and never removed.
#include <string>

#include "core/files/owned_temporary_file.h"
#include "core/strings/string.h"

class FileManager;

class OutputPlacement {
 public:
  explicit OutputPlacement(FileManager* files);

  // Decides where the output of path goes and creates the temporary file;
  // false with error() when it cannot be created.
  bool Prepare(char const* path);
  // The name to write: the temporary file, or the path itself.
  char const* name() const;
  // Whether the output is written in place.
  bool in_place() const { return temporary_.name() == nullptr; }
  // Moves the written file into place; false with error().
  bool Commit();
  // Deletes the temporary file while it is still the one made here; the
  // output path is never touched.
  void Abandon() { temporary_.Remove(); }
  String const& error() const { return error_; }

 private:
  FileManager* files_;
  char const* path_ = "";
  std::string target_;  // the path with its links followed
  // Removed with the placement unless committed.
  OwnedTemporaryFile temporary_;
  bool replaces_ = false;  // a file stands at the target
  int mode_ = 0;
  String error_;
};
