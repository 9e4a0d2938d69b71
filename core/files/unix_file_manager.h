#pragma once
// The POSIX file manager: plain path operations and files over open(2).
#include "core/files/file_manager.h"
#include "core/files/unix_file.h"

class UNIXFileManager : public FileManager {
 public:
  explicit UNIXFileManager(OxelApplication* application);
  ~UNIXFileManager() override;

  char const* lasterror() override;
  File* Open(char const* path, int mode) override;
  int Lock(char const* path) override;
  int Lock_Valid(char const* path) override;
  int Lock_Delete(char const* path) override;
  int Delete(char const* path) override;
  int Copy(char const* from, char const* to) override;
  int Rename(char const* from, char const* to) override;
  int TouchFile(char const* path) override;
  int Exists(char const* path, bool* exists) override;
  int Length(char const* path, unsigned long* length) override;
  int IsDirectory(char const* path, bool* directory) override;
  int SetModifiedTime(char const* path, long time) override;
  int ModifiedTime(char const* path, long* time) override;
  int MakeDirectory(char const* path) override;
  int RemoveDirectory(char const* path) override;
  int MakeSymbolicLink(char const* target, char const* link) override;
  int Mode(char const* path, int* mode) override;
  int ChangeMode(char const* path, int mode) override;
  File* MakeTemporary(char const* prefix, char** name, int mode) override;
  char pathseparator() override;

  // The open(2) flags of FILE_MODE_ bits.
  static int OpenFlags(int mode);

 private:
  // Sets the error to lasterror(); returns 0.
  int SystemError();
};
