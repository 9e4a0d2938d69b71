#pragma once
// A directory of one run's own under /tmp (or another parent), for the
// temporary files of the run and of the programs it starts: whatever they
// leave there, even after one of them is killed, goes with the directory,
// also when a signal or exhausted memory ends the run.
#include <string>

#include "core/strings/string.h"

class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  // Remove().
  ~PrivateDirectory();
  PrivateDirectory(PrivateDirectory const&) = delete;
  PrivateDirectory& operator=(PrivateDirectory const&) = delete;

  // Makes parent + "/" + prefix + six random characters, readable by this
  // user only; false with error(), which names the directory and the reason.
  bool Make(char const* parent, char const* prefix);
  // The directory, empty before Make.
  char const* path() const { return path_.c_str(); }
  // Removes the directory with every file in it.
  void Remove();
  String const& error() const { return error_; }

 private:
  std::string path_;
  int cleanup_slot_ = -1;
  String error_;
};
