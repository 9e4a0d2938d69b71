#include "reports/logreader/log_file.h"

#include <limits.h>

LogFile::LogFile(FileManager* files, int capacity) : TextFile(files, capacity) {}

LogFile::~LogFile() { delete entry_; }

LogFileEntry* LogFile::Next() {
  delete entry_;
  entry_ = nullptr;
  if (!ReadLine(line_)) return nullptr;
  // The count stops at the largest int rather than wrap.
  if (lines_ < INT_MAX) lines_++;
  entry_ = new LogFileEntry(lines_, line_);
  return entry_;
}
