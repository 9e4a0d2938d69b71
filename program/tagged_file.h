#pragma once
// TaggedFile: the container of a compiled program. A 32-byte header, sections
// named by four-letter tags written back to back, and a directory of the
// sections at the end. Writing: Create, per section Section_Start /
// Section_Write / Section_End, then Section_Flush. Reading: Open, then
// sequential reads of one section at a time or random reads.
#include <unordered_map>
#include <vector>

#include "core/strings/string.h"
#include "program/file_write_buffer.h"

class File;
class FileManager;

// A tag is four ASCII letters read as a little-endian integer.
constexpr int TaggedFile_Tag(const char (&letters)[5]) {
  return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned char>(letters[0])) |
                          static_cast<unsigned int>(static_cast<unsigned char>(letters[1])) << 8 |
                          static_cast<unsigned int>(static_cast<unsigned char>(letters[2])) << 16 |
                          static_cast<unsigned int>(static_cast<unsigned char>(letters[3])) << 24);
}

// Versions are major << 16 | minor; readers take 1.1 to 1.13.
constexpr int TAGGED_FILE_VERSION_MIN = 0x10001;
constexpr int TAGGED_FILE_VERSION_MAX = 0x1000D;
constexpr int TAGGED_FILE_HEADER_SIZE = 32;
constexpr int TAGGED_FILE_DIRECTORY_RECORD_SIZE = 12;

struct TaggedFileDirectoryEntry {
  int tag;
  int section_offset;  // absolute
  int section_size;
};

class TaggedFile {
 public:
  explicit TaggedFile(FileManager* manager);
  TaggedFile(TaggedFile const&) = delete;
  TaggedFile& operator=(TaggedFile const&) = delete;
  virtual ~TaggedFile();
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // Creates or truncates path and writes the header; reserved addresses 16
  // bytes or is null (zeros); version 0 means the newest.
  bool Create(const char* path, const char* reserved, int version);
  // As Create, in a file the caller opened for writing at its start (taken
  // over in every case). One that cannot seek back (a pipe, a device) gets
  // every byte at Section_Flush, in order; path is only recorded.
  bool Create(const char* path, File* file, const char* reserved, int version, bool seekable);
  // Opens path with the open-mode bits and reads header and directory.
  bool Open(const char* path, int mode);
  // Adopts a file the caller opened; on failure the caller keeps it.
  bool Open(const char* path, File* file);
  // Writes what is still buffered and closes the file.
  void Close();
  // Lets the file manager release the descriptor until the next use.
  void Deactivate();

  // Begins a section at the current position (ending an open one).
  bool Section_Start(int tag);
  // Appends bytes to the open section; the count the file wrote, or -1.
  int Section_Write(const char* data, int length);
  // Records the open section in the directory.
  bool Section_End();
  // Writes the directory and rewrites the header.
  bool Section_Flush();

  // Makes a section current at its start; its size through size when not null.
  bool Section_Read_Start(int tag, int* size);
  // Reads on in the current section; the count (0 at its end), or -1.
  int Section_Read(char* buffer, int length);
  // Forgets the current section.
  void Section_Read_End();
  // Reads at an offset inside a section; the count, or -1.
  int Section_Read(int tag, int offset, char* buffer, int length);

  bool Header_Write();
  bool Header_Read();
  bool Directory_Write();
  bool Directory_Read();

  String const& path() const { return path_; }
  int version() const { return version_; }
  const char* reserved() const { return reserved_; }
  int directory_offset() const { return directory_offset_; }
  int directory_entries() const { return directory_entries_; }
  // Directory records actually held.
  TaggedFileDirectoryEntry const* directory() const { return directory_; }

 private:
  // The section of tag: the current one when it matches, else the first record.
  TaggedFileDirectoryEntry* Section_Lookup(int tag);
  // Reads up to length bytes at the file's position, looping over short reads.
  long ReadFully(char* buffer, long length);
  // Puts bytes at an offset of the file being written; false with the
  // file's error.
  bool Put(long offset, const char* data, long length);
  // Header and directory of the attached file, committed only when both are sound.
  bool ReadHeaderAndDirectory();
  // The file's error text, or text when the file has none.
  void FileError(const char* text);

  FileManager* manager_;
  File* file_ = nullptr;
  String path_;
  String error_;
  int magic_ = 0;
  int version_ = 0;
  char reserved_[16] = {};
  int directory_offset_ = 0;
  int directory_entries_ = 0;
  TaggedFileDirectoryEntry* directory_ = nullptr;
  int directory_capacity_ = 0;
  int directory_count_ = 0;  // records held; the bound of every lookup
  // The first record of each tag, so that finding a section does not walk a
  // directory of many thousands of records.
  std::unordered_map<int, int> first_of_tag_;
  TaggedFileDirectoryEntry* current_ = nullptr;
  int open_tag_ = 0;
  int section_start_ = TAGGED_FILE_HEADER_SIZE;
  int position_ = TAGGED_FILE_HEADER_SIZE;
  int section_bytes_ = 0;
  bool seekable_ = true;
  // Bytes on their way to the file, so that it is written in large pieces.
  FileWriteBuffer output_{1 << 20};
};

// Reads exactly n bytes of the current section into out, growing it only as
// bytes arrive, so that a count taken from a file never allocates more than
// the file holds; false (with the container's error) on a short read.
bool TaggedFile_ReadExact(TaggedFile* file, std::vector<char>& out, long n);
