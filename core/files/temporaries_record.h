#pragma once
// The temporary files a child program makes, noted where the program that
// ran it finds them: a child killed outright (SIGKILL) cannot remove its
// own, so its caller does. The caller names a record file of its private
// directory in the environment; every temporary file a program makes is
// noted there with its identity before it has its name, and forgotten
// before the program removes it or once it has moved it away. After a
// child killed outright, the caller removes each name still noted while it
// holds the file noted: the child's file, which nothing else removed, so
// its inode was never given to a file of another run.
#include <string>

#include "core/files/file_identity.h"

// The environment variable that names the record to a child.
constexpr char kTemporariesRecordVariable[] = "ZTC_TEMPORARIES";

class TemporariesRecord {
 public:
  // Where the caller named a record: makes an empty file named prefix, a dot
  // and the first free counter in hexadecimal, noted before it has its name;
  // the name (new[]), or null when no record was named or the file cannot
  // be made so (the caller then makes it as usual and notes it).
  static char* MakeNoted(char const* prefix);
  // Notes path, which holds the file of identity, in the record the
  // program's caller named, if it named one.
  static void Note(char const* path, FileIdentity const& identity);
  // Forgets path (noted before): the program removes it or moved it away.
  static void Forget(char const* path);

  // Makes the empty record in directory; false when it cannot be made.
  bool Make(char const* directory);
  // In a child about to run another program: names the record to it
  // (nothing when none was made).
  void NameToChild() const;
  // After a child ended: when it was killed outright, removes what it noted
  // and left; then empties the record for the next child.
  void ChildEnded(bool killed_outright);

 private:
  // Appends entry, one write, to the record the caller named.
  static void Append(std::string const& entry);
  // Removes every name still noted that holds the file noted.
  void RemoveLeft();

  std::string path_;
};
