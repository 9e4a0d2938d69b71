#pragma once
// A temporary file this run made, removed at the end or when a signal ends
// the run, and only while its name still holds that file: never a file of
// another run. A file handed to a child program may have the child's own
// file renamed over it; once accepted, that one is removed too. The file is
// noted for the program that runs this one, if that one asks (see
// TemporariesRecord).
#include "core/files/file_identity.h"

class FileManager;

class OwnedTemporaryFile {
 public:
  OwnedTemporaryFile(FileManager* files, bool handed_to_children);
  // Remove().
  ~OwnedTemporaryFile();

  // Creates prefix + "." + the first free hexadecimal counter; false with
  // the file manager's error.
  bool Make(char const* prefix);
  char const* name() const { return name_; }
  // The child succeeded: what stands at the name now is its output.
  void Accept();
  // Removes the file (see above) and forgets the name.
  void Remove();
  // Forgets the name without removing anything: the file was moved away.
  void Release();

 private:
  // Forgets the name, here only.
  void ForgetName();

  FileManager* files_;
  bool handed_to_children_;
  char* name_ = nullptr;
  FileIdentity made_;
  FileIdentity accepted_;
  int cleanup_slot_ = -1;
};
