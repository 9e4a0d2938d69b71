#include "reports/logreader/log_file.h"

#include <limits.h>

LogFile::LogFile(FileManager* files, int capacity) : TextFile(files, capacity) {}

LogFileEntry* LogFile::Next() {
  char* text;
  long length;
  if (!ReadLine(&text, &length)) return nullptr;
  // The count stops at the largest int rather than wrap.
  if (lines_ < INT_MAX) lines_++;
  entry_.Parse(lines_, text, length);
  return &entry_;
}
