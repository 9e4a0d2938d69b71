#pragma once
// One open file of a FileManager. Deleting it closes it and reports the
// closing to the manager, so files are deleted before their manager.
#include "core/files/path_type.h"
#include "core/strings/string.h"

class FileManager;

// Open-mode bits of FileManager::Open and MakeTemporary.
enum {
  FILE_MODE_READ = 0x1,
  FILE_MODE_WRITE = 0x2,
  FILE_MODE_CREATE = 0x4,
  FILE_MODE_TRUNCATE = 0x8,
  FILE_MODE_APPEND = 0x10,
  FILE_MODE_EXCLUSIVE = 0x20,
  FILE_MODE_UNMANAGED = 0x40,  // not counted against the open-file budget
};

// Record lock kinds of File::Lock; any value but 1 locks for reading.
enum FileLockType : int {
  FILE_LOCK_READ = 0,
  FILE_LOCK_WRITE = 1,
};

class File {
 public:
  File(FileManager* manager, char const* path);
  File(FileManager* manager, Oxel_PathType type, char const* path);
  File(File const&) = delete;
  File& operator=(File const&) = delete;
  virtual ~File();

  // Owner's user / group id through *id; 1, or 0 with the error.
  virtual int OwnerID(int* id) = 0;
  virtual int GroupID(int* id) = 0;
  // One read; the count (0 at the end), or -1 with the error.
  virtual long Read(char* data, unsigned long length) = 0;
  // One write; the count, or -1 with the error.
  virtual long Write(char const* data, unsigned long length) = 0;
  // Moves to an offset from the start; the new offset, or -1.
  virtual long Seek(long offset) = 0;
  // The current offset, or -1.
  virtual long Tell() = 0;
  // The size (0 for a FIFO), or -1.
  virtual long Length() = 0;
  // Whether the file is a directory; 1, or 0 with the error.
  virtual int IsDirectory(bool* directory) = 0;
  // Waits for a record lock over length bytes from offset (0 = to the end); 1 or 0.
  virtual int Lock(FileLockType type, long offset, unsigned long length) = 0;
  // Unlocks the range; 1 or 0.
  virtual int Release(long offset, unsigned long length) = 0;
  // Maps length bytes (-1: the whole file) read-only; the address, or null.
  virtual void* Map(long offset, long length) = 0;
  // Unmaps the current mapping, if any.
  virtual void Release() = 0;
  // Re-opens a deactivated file at its saved offset; false with error set.
  virtual bool Activate(String& error) = 0;
  // Saves the offset and closes the descriptor.
  virtual void Deactivate() = 0;
  // Keeps the text as the file's error; returns 0.
  virtual int Error(String const& text);
  // The last error text.
  virtual String const& error();

  long Read(unsigned char* data, unsigned long length) { return Read(reinterpret_cast<char*>(data), length); }
  long Write(unsigned char const* data, unsigned long length) {
    return Write(reinterpret_cast<char const*>(data), length);
  }
  // Writes the String's bytes.
  long Write(String const& text) { return Write(text.buffer ? text.buffer : "", static_cast<unsigned long>(text.length)); }

  char const* path() const { return path_; }
  bool contained() const { return contained_; }
  Oxel_PathType pathtype() const { return type_; }
  FileManager* manager() const { return manager_; }
  // Whether the file holds what closing its descriptor would lose (a record
  // lock) or leave open behind the budget's back (a mapping): such a file is
  // never deactivated.
  bool held() const { return held_; }

 protected:
  // A manager that goes first detaches the files it still lists.
  friend class FileManager;

  FileManager* manager_;
  bool contained_;
  Oxel_PathType type_;
  char* path_;
  String error_;
  bool held_ = false;
};
