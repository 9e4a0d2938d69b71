#pragma once
// Where a program writes an output path, so that a failed run never leaves a
// half-written file and never removes what it did not create. A regular
// file, a missing one, or a link to either is written to a temporary file
// beside the file itself and renamed over it on success, with the old
// file's owner and permissions where they can be kept; a link keeps naming
// it. Where no file can be made beside it (a read-only directory, a name at
// the length limit) it is built in /tmp, and where the rename is refused
// (another user's file in a sticky directory, a mount point) it is built
// beside it; either way the finished file is copied into place, its length
// reserved first and the cleanup signals held, and cut to length at the
// end. Any other failure to make the file (a full disk) fails. Only when no
// file can be made anywhere is the file rewritten in place. Anything else
// (a device, a pipe, /dev/stdout) is written in place and never removed.
#include <string>
#include <sys/types.h>

#include "core/files/owned_temporary_file.h"
#include "core/strings/string.h"

class File;
class FileManager;

class OutputPlacement {
 public:
  explicit OutputPlacement(FileManager* files);

  // Decides where the output of path goes and makes the temporary file.
  void Prepare(char const* path);
  // The name written: the temporary file, or the file itself.
  char const* name() const;
  // Whether the output is written in place (false when it cannot be
  // written at all).
  bool in_place() const { return temporary_.name() == nullptr && !refused_; }
  // Whether the file written can seek back: false for a pipe or a device.
  bool seekable() const { return seekable_; }
  // Opens name() for writing with the open-mode bits of mode, less those
  // that do not fit it (an existing file is not created, a file rewritten in
  // place not truncated, a pipe not read); null with error().
  File* Open(int mode);
  // Puts the written file in place: renames it, copies it in, or cuts a
  // file rewritten in place to length, the bytes written; false with error().
  bool Commit(long length);
  // Deletes the temporary file while it is still the one made here; the
  // output path is never touched.
  void Abandon() { temporary_.Remove(); }
  // The text of a failure on the file written, naming that file when it is
  // not the output path itself.
  String Failure(String const& text) const;
  String const& error() const { return error_; }

 private:
  // Writes the temporary file's length bytes over the file in place and
  // cuts it.
  bool CopyIntoPlace(long length);
  // Makes room for length bytes in the file in place before any is written;
  // false with error() on a full disk or past the file-size limit.
  bool Reserve(long length);
  // Cuts the file in place to length.
  bool Cut(long length);
  // text, after the name when that is not the output path itself.
  String Named(std::string const& name, String const& text) const;

  FileManager* files_;
  std::string path_;
  std::string target_;   // the path with its links followed
  std::string written_;  // the name written, kept past Abandon
  // Removed with the placement unless committed.
  OwnedTemporaryFile temporary_;
  bool exists_ = false;     // something stands at the target
  bool replaces_ = false;   // a regular file stands at the target
  bool rewrites_ = false;   // a regular file is written in place
  bool copies_ = false;     // built in /tmp, copied over the file at the end
  bool refused_ = false;    // no file could be made: Open fails with error()
  bool seekable_ = false;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  String error_;
};
