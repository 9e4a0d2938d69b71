#pragma once
// The POSIX file manager: plain path operations and files over open(2).
#include <ctime>
#include <string>

#include "core/files/file_manager.h"
#include "core/files/unix_file.h"

struct stat;
class UNIXFilePath;

// How a path type's directory is confined (filled by ContainedPathSettings).
struct _UNIXContainedPathSettings {
  int root_descriptor;
  UNIXFilePath* root_path;
  unsigned char allow_links;     // links may be passed
  unsigned char trust_links;     // ... without an owner check
  unsigned char absolute_names;  // a leading '/' names an absolute path
};

class UNIXFileManager : public FileManager {
 public:
  explicit UNIXFileManager(OxelApplication* application);
  // Copies the configured directories, duplicating their descriptors.
  UNIXFileManager(OxelApplication* application, UNIXFileManager& other);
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

  File* Open(Oxel_PathType type, char const* path, int mode) override;
  int Lock(Oxel_PathType type, char const* path) override;
  int Lock_Valid(Oxel_PathType type, char const* path) override;
  int Lock_Delete(Oxel_PathType type, char const* path) override;
  int Delete(Oxel_PathType type, char const* path) override;
  int Copy(Oxel_PathType type, char const* from, Oxel_PathType to_type, char const* to) override;
  int Rename(Oxel_PathType type, char const* from, Oxel_PathType to_type, char const* to) override;
  int TouchFile(Oxel_PathType type, char const* path) override;
  int Exists(Oxel_PathType type, char const* path, bool* exists) override;
  int Length(Oxel_PathType type, char const* path, unsigned long* length) override;
  int IsDirectory(Oxel_PathType type, char const* path, bool* directory) override;
  int SetModifiedTime(Oxel_PathType type, char const* path, long time) override;
  int ModifiedTime(Oxel_PathType type, char const* path, long* time) override;
  int MakeDirectory(Oxel_PathType type, char const* path) override;
  int RemoveDirectory(Oxel_PathType type, char const* path) override;
  int MakeSymbolicLink(Oxel_PathType type, char const* target, Oxel_PathType link_type,
                       char const* link) override;
  int Mode(Oxel_PathType type, char const* path, int* mode) override;
  int ChangeMode(Oxel_PathType type, char const* path, int mode) override;
  File* MakeTemporary(Oxel_PathType type, char const* directory, char const* prefix, char** name,
                      int mode) override;
  File* MakeTemporaryLike(Oxel_PathType type, char const* path, char** name, int mode) override;
  int DirectoryListing(Oxel_PathType type, char const* directory, List<String>* list) override;
  char* NormalizeContainedPath(Oxel_PathType type, char const* path, int* length, int* size) override;

  // Configure the contained directories (absolute paths); 1, or 0 with the error.
  virtual int InitializeScriptDirectory(char const* path, char const* name);
  virtual int InitializeDataDirectory(char const* path);
  virtual int InitializeTempDirectory(char const* path);
  // Opens a file confined to the directory of type; a descriptor or -1.
  virtual int OpenContained(Oxel_PathType type, char const* path, int open_flags);
  // A descriptor of the current directory / back to it (closing it).
  virtual int SaveCurrentDirectory();
  virtual int RestoreCurrentDirectory(int descriptor);
  // Makes path current and checks it against what it should be: 0 realized,
  // 1 missing or failed, 2 passes a link not allowed, 3 a link's owner differs.
  virtual int RealizePath(char const* path, UNIXFilePath** out, bool allow, bool trust);
  virtual int RealizePath(UNIXFilePath* expected, char const* path, UNIXFilePath** out, bool allow,
                          bool trust);
  // The root and the link rules of a path type; 1, or 0 with the error.
  virtual int ContainedPathSettings(Oxel_PathType type, _UNIXContainedPathSettings* settings);
  // Makes a directory inside the root of type current; *out (when given)
  // receives its realized path.
  virtual bool RealizeContainedPath(Oxel_PathType type, char const* directory, UNIXFilePath** out);
  virtual bool RealizeContainedPath(Oxel_PathType type, _UNIXContainedPathSettings* settings,
                                    char const* directory, UNIXFilePath** out);
  // stat of a contained path (links followed as the settings allow); 1 or 0.
  virtual int Stat(Oxel_PathType type, char const* path, struct stat* out);

  // The open(2) flags of FILE_MODE_ bits.
  static int OpenFlags(int mode);

 private:
  // Sets the error to lasterror(); returns 0.
  int SystemError();
  // Writes everything read from source to target; 1, or 0 with the error.
  int CopyContent(int source, int target);
  // Copies an opened source (from: its fstat) into an opened target, which
  // is truncated only when it is another regular file, and closes the target.
  int CopyInto(int source, struct stat const& from, int target);
  // Puts a copy of an opened regular source (from: its fstat) in the place
  // of target, a path or a name in the current directory: the copy is made
  // beside it under a new name with the source's mode and renamed into place
  // once whole, so that a failure leaves the old target as it was and no new
  // file behind; what killed copies to the same target left is removed.
  // 1, or 0 with the error.
  int ReplaceWithCopy(int source, struct stat const& from, char const* target);
  // Locks a copy being made against being taken for a leftover; false when
  // another judges it dead at that moment.
  static bool HoldCopy(int fd);
  // Removes the copy at name in folder when no maker holds it: 1 removed,
  // 0 kept, -1 there is none. errno is kept.
  static int RemoveDeadCopy(int folder, char const* name);
  // Whether an entry may be a copy's source / target (only a regular file);
  // 1, or 0 with the error.
  int CopySource(struct stat const& entry);
  int CopyTarget(struct stat const& entry);
  // Whether two stat results are one file (device and inode).
  static bool SameFile(struct stat const& a, struct stat const& b);
  static const char kSameFile[];
  // Realizes the directory of a contained path and looks at its entry,
  // following links as the settings allow when follow is set; name is the
  // entry reached, in the directory left current: 1 found, 0 missing, -1
  // error (set).
  int RealizeEntry(Oxel_PathType type, char const* path, bool follow, std::string& name,
                   _UNIXContainedPathSettings* settings);
  // The stat of a contained path's entry (links followed when follow is set):
  // 1 found, 0 missing, -1 error (set).
  int Identify(Oxel_PathType type, char const* path, bool follow, struct stat* out);
  // Sets up one of the directories; kind names it in the messages.
  int InitializeDirectory(int root, char const* path, char const* kind, char const* name, bool allow,
                          bool trust);
  // Realizes the directory of a contained path; its file name through *name.
  bool RealizeParent(Oxel_PathType type, UNIXFilePath& path, char const** name);
  // Follows the link chain of name in the current directory until an entry
  // that is no link: 1 found, 0 missing, -1 error (set).
  int FollowLinks(_UNIXContainedPathSettings& settings, std::string& name);
  // Lock and Lock_Valid; links (null for a plain path) says how links to
  // the lock file are followed.
  int LockFile(char const* path, _UNIXContainedPathSettings* links);
  int JudgeLock(char const* path, _UNIXContainedPathSettings* links);
  // Reads a lock's text from fd and says what it tells of the holder: 3 this
  // process and thread, 0 a live process of this host, 1 one that is gone,
  // -1 only the lock's age can tell; 2 no lock's text (error set).
  int JudgeHolder(int fd);
  // Whether a lock last modified then has expired: 1 stale, 0 held.
  int Expired(time_t modified);
  // Removes the stale lock at path, still the entry stale describes, while
  // holding its breaking lock, a directory made for the contender's unique
  // file (*made: its descriptor, kept between calls while it is not in
  // place): 1 go on, 0 wait first (another contender is breaking it), -1
  // error (set).
  int BreakLock(char const* path, char const* unique, struct stat const& stale,
                _UNIXContainedPathSettings* links, int* made);
  // Takes apart the breaking lock directory at name, found through the
  // descriptor directory (-1: opened here, and closed in either case); errno
  // is kept.
  void RemoveBreakingLock(char const* name, int directory);
  // Judges the breaking lock held by another and removes it when its breaker
  // is gone: 1 go on, 0 wait, -1 error (set). The directory form is judged
  // through its opened descriptor; the file form is a build before's.
  int JudgeBreaker(char const* breaker, _UNIXContainedPathSettings* links);
  int JudgeBreakingDirectory(char const* breaker, int directory);
  int JudgeBreakingFile(char const* breaker, _UNIXContainedPathSettings* links);
  // Opens a lock file for reading without blocking; anything but a regular
  // file fails. A descriptor, or -1 with the error; *unreadable tells a lock
  // file that exists but may not be read.
  int OpenLockFile(char const* path, _UNIXContainedPathSettings* links, bool* unreadable);

  // Script, data and temporary roots: the realized path and a descriptor.
  UNIXFilePath* root_path_[3] = {nullptr, nullptr, nullptr};
  int root_descriptor_[3] = {-1, -1, -1};
};
