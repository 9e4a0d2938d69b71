#pragma once
// A POSIX file descriptor with memory mapping and record locks; re-opened
// through its manager when the open-file budget closed it.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "core/files/file.h"

class UNIXFileManager;

class UNIXFile : public File {
 public:
  UNIXFile(UNIXFileManager* manager, int descriptor, int open_flags, char const* path);
  // A file confined to the directory of type: re-opened through the manager.
  UNIXFile(UNIXFileManager* manager, int descriptor, int open_flags, Oxel_PathType type,
           char const* path);
  ~UNIXFile() override;

  int OwnerID(int* id) override;
  int GroupID(int* id) override;
  long Read(char* data, unsigned long length) override;
  long Write(char const* data, unsigned long length) override;
  using File::Read;
  using File::Write;
  long Seek(long offset) override;
  long Tell() override;
  long Length() override;
  int IsDirectory(bool* directory) override;
  int Lock(FileLockType type, long offset, unsigned long length) override;
  int Release(long offset, unsigned long length) override;
  void* Map(long offset, long length) override;
  void Release() override;
  bool Activate(String& error) override;
  // Nothing while the file holds a record lock or a mapping.
  void Deactivate() override;

  int descriptor() const { return descriptor_; }
  long mappinglength() const { return mapping_length_; }

 private:
  // Activates a deactivated file; false with the manager's error.
  bool Ready();
  // Sets the error to the text of the current errno.
  int SystemError();
  int Record(short type, long offset, unsigned long length);
  // Keeps held() true while a mapping or a locked byte is left.
  void Held() { held_ = mapping_ != nullptr || !locked_.empty(); }

  int descriptor_;
  void* mapping_ = nullptr;
  long mapping_length_ = 0;
  int guard_slot_ = -1;
  // The byte ranges [first, last) this descriptor holds record locks on.
  std::vector<std::pair<off_t, off_t>> locked_;
  int reopen_flags_;
  long saved_offset_ = 0;
  // A plain file opened by a relative name re-opens by the absolute name it
  // had then, since contained calls move the current directory; when that
  // name could not be learnt, the errno that says why.
  std::string reopen_path_;
  int reopen_errno_ = 0;
};
