#pragma once
// A buffered line reader over a File of a FileManager.
#include "core/strings/string.h"

class File;
class FileManager;

class TextFile {
 public:
  // A reader whose buffer holds capacity bytes; no file yet.
  TextFile(FileManager* files, int capacity);
  TextFile(TextFile const&) = delete;
  TextFile& operator=(TextFile const&) = delete;
  virtual ~TextFile();

  // Closes any open file and opens path for reading; true when it opened.
  virtual bool Open(char const* path);
  // Closes any open file and adopts file, already open, from its offset.
  virtual void Attach(File* file);
  // Deletes the open file, if any.
  virtual void Close();

  // The next line without its LF, every CR dropped; true if a line was read.
  // A last line without LF counts. A line longer than maxline() is a read
  // failure: nothing of it is returned and the file ends there.
  bool ReadLine(String& line);
  // The same line as text inside the reader, NUL-terminated, which the
  // caller may change in place; valid until the next read.
  bool ReadLine(char** text, long* length);
  // The open file's error text, else the file manager's.
  String const& error();

  bool isopen() const { return file_ != nullptr; }
  // Whether a read failed: the file ended early and error() tells why.
  bool failed() const { return valid_ < 0; }

  // Lines are read whole up to this length, which a String can still hold.
  static constexpr long kMaxLine = 2000000000L;
  long maxline() const { return max_line_; }
  // A smaller limit, for tests.
  void set_maxline(long length) { max_line_ = length; }

 protected:
  // Refills the buffer from the start; false when nothing more can come.
  bool Fill();

  FileManager* files_;
  File* file_ = nullptr;
  char* buffer_ = nullptr;  // allocated at the first read
  int capacity_;
  int position_ = 0;
  long valid_ = 0;  // negative after a read error
  bool eof_ = false;
  // Ends the file at a line that cannot be read: longer than max_line_
  // (reason null), or for the reason given; false.
  bool Refuse(char const* reason);

  long max_line_ = kMaxLine;
  // Set once a line was too long; error() then tells so.
  String refused_;
  // A line that runs across refills is collected here (malloc'd); it grows
  // by doubling, String's own growth being a fixed step.
  char* scratch_ = nullptr;
  long scratch_size_ = 0;
};
