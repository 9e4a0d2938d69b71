#pragma once
// The run-time log read line by line, each line parsed into an entry.
#include "reports/logreader/log_file_entry.h"
#include "reports/logreader/text_file.h"

class LogFile : public TextFile {
 public:
  LogFile(FileManager* files, int capacity);

  // The entry of the next line, valid until the next call; null at the end.
  LogFileEntry* Next();

  int lines() const { return lines_; }

 private:
  int lines_ = 0;
  // Parsed in place over the line the reader holds, so that no line costs
  // an allocation.
  LogFileEntry entry_;
};
