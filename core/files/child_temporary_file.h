#pragma once
// A temporary file made for a child program to write, which may rename its
// own file over the name. It is removed at the end, or when a signal ends
// the run, and only while the name still holds the file made here or the one
// the child put there: never a file of another run.
#include "core/files/file_identity.h"

class FileManager;

class ChildTemporaryFile {
 public:
  explicit ChildTemporaryFile(FileManager* files);
  // Remove().
  ~ChildTemporaryFile();

  // Creates prefix + "." + the first free hexadecimal counter; false with
  // the file manager's error.
  bool Make(char const* prefix);
  char const* name() const { return name_; }
  // The child succeeded: what stands at the name now is its output.
  void Accept();
  // Removes the file (see above) and forgets the name.
  void Remove();

 private:
  FileManager* files_;
  char* name_ = nullptr;
  FileIdentity made_;
  FileIdentity accepted_;
  int cleanup_slot_ = -1;
};
