#pragma once
// All file access of a process: opening files, path operations, temporary
// files and the open-file budget. With a maximum set, the least recently
// opened files are closed behind their owners' backs and re-opened at their
// saved offset on their next use.
#include "core/containers/list.h"
#include "core/files/file.h"
#include "core/strings/string.h"

class OxelApplication;

class FileManager {
 public:
  explicit FileManager(OxelApplication* application);
  FileManager(FileManager const&) = delete;
  FileManager& operator=(FileManager const&) = delete;
  virtual ~FileManager();

  // Text of the last system error ("Unknown error" when there is none).
  virtual char const* lasterror() = 0;

  // Path operations: 1 on success, 0 with the error set (files: null).
  // Opens a file with the FILE_MODE_ bits; the caller owns (and deletes) it.
  virtual File* Open(char const* path, int mode) = 0;
  // Lock files: 0 locked, 1 timed out, 2 error, 3 already held by this
  // process and thread.
  virtual int Lock(char const* path) = 0;
  // 0 held by someone else, 1 stale, 2 error, 3 held by this process and thread.
  virtual int Lock_Valid(char const* path) = 0;
  // Releases a lock; a missing lock counts as released.
  virtual int Lock_Delete(char const* path) = 0;
  virtual int Delete(char const* path) = 0;
  virtual int Copy(char const* from, char const* to) = 0;
  // Renames; across file systems copies and deletes the source.
  virtual int Rename(char const* from, char const* to) = 0;
  // Sets the times to now, creating the file when it is missing.
  virtual int TouchFile(char const* path) = 0;
  // Whether the path exists (links followed); a missing path succeeds with false.
  virtual int Exists(char const* path, bool* exists) = 0;
  virtual int Length(char const* path, unsigned long* length) = 0;
  virtual int IsDirectory(char const* path, bool* directory) = 0;
  virtual int SetModifiedTime(char const* path, long time) = 0;
  // Modification time of the path itself (links not followed).
  virtual int ModifiedTime(char const* path, long* time) = 0;
  virtual int MakeDirectory(char const* path) = 0;
  virtual int RemoveDirectory(char const* path) = 0;
  virtual int MakeSymbolicLink(char const* target, char const* link) = 0;
  virtual int Mode(char const* path, int* mode) = 0;
  virtual int ChangeMode(char const* path, int mode) = 0;
  // Creates prefix + "." + the first free hexadecimal counter from 0,
  // exclusively; *name receives the array-new name that the caller frees.
  virtual File* MakeTemporary(char const* prefix, char** name, int mode) = 0;

  // The same operations confined to the configured directory of a path type.
  virtual File* Open(Oxel_PathType type, char const* path, int mode) = 0;
  virtual int Lock(Oxel_PathType type, char const* path) = 0;
  virtual int Lock_Valid(Oxel_PathType type, char const* path) = 0;
  virtual int Lock_Delete(Oxel_PathType type, char const* path) = 0;
  virtual int Delete(Oxel_PathType type, char const* path) = 0;
  virtual int Copy(Oxel_PathType type, char const* from, Oxel_PathType to_type, char const* to) = 0;
  virtual int Rename(Oxel_PathType type, char const* from, Oxel_PathType to_type, char const* to) = 0;
  virtual int TouchFile(Oxel_PathType type, char const* path) = 0;
  virtual int Exists(Oxel_PathType type, char const* path, bool* exists) = 0;
  virtual int Length(Oxel_PathType type, char const* path, unsigned long* length) = 0;
  virtual int IsDirectory(Oxel_PathType type, char const* path, bool* directory) = 0;
  virtual int SetModifiedTime(Oxel_PathType type, char const* path, long time) = 0;
  virtual int ModifiedTime(Oxel_PathType type, char const* path, long* time) = 0;
  virtual int MakeDirectory(Oxel_PathType type, char const* path) = 0;
  virtual int RemoveDirectory(Oxel_PathType type, char const* path) = 0;
  // A link to target (in its directory) made at link (in its own).
  virtual int MakeSymbolicLink(Oxel_PathType type, char const* target, Oxel_PathType link_type,
                               char const* link) = 0;
  virtual int Mode(Oxel_PathType type, char const* path, int* mode) = 0;
  virtual int ChangeMode(Oxel_PathType type, char const* path, int mode) = 0;
  // A temporary file named prefix + "." + counter inside directory.
  virtual File* MakeTemporary(Oxel_PathType type, char const* directory, char const* prefix,
                              char** name, int mode) = 0;
  // A temporary file beside path, named after it.
  virtual File* MakeTemporaryLike(Oxel_PathType type, char const* path, char** name, int mode) = 0;
  // Appends a new String for every entry of the directory ("." and ".." too).
  virtual int DirectoryListing(Oxel_PathType type, char const* directory, List<String>* list) = 0;

  // The last error text.
  virtual String const& error();
  // Keeps the text as the manager's error; returns 0.
  virtual int Error(String const& text);
  virtual char pathseparator() = 0;
  // A new array-new text of path as it lies in the directory of type; null on failure.
  virtual char* NormalizeContainedPath(Oxel_PathType type, char const* path, int* length,
                                       int* size) = 0;

  // Makes room for n more open files by deactivating the least recently
  // opened ones that hold no record lock or mapping; 0 with the error when n
  // exceeds the maximum or too few files may be closed.
  virtual int FreeFileSpace(int n);
  // Registers a newly opened file as the most recent; returns it.
  virtual File* FileOpened(File* file);
  // Forgets a file that is being deleted.
  virtual void FileClosed(File* file);
  // Closes an active file's descriptor until its next use (not while it
  // holds a record lock or a mapping).
  virtual void DeactivateFile(File* file);
  // Re-opens a deactivated file (making room first); 1, or 0 with the error.
  virtual int ActivateFile(File* file);
  // Sets the most files open at once (0 = no limit).
  virtual void MaxFiles(int maximum);
  virtual void SecurityOptions(int options);

  OxelApplication* application() const { return application_; }
  int maxfiles() const { return maximum_; }
  int securityoptions() const { return security_; }
  // Files with an open descriptor, most recently opened or activated first.
  List<File>& activefiles() { return active_; }
  // Files whose descriptor the budget closed.
  List<File>& inactivefiles() { return inactive_; }

 protected:
  OxelApplication* application_;
  String error_;
  int maximum_ = 0;
  int security_ = 0;
  List<File> active_;
  List<File> inactive_;
};
