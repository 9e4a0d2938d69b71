#pragma once
// One line of the run-time log, parsed into its seven TAB-separated columns:
// time, process id, entry kind, compiled file, source file, source line and
// detail.
#include <sys/time.h>

#include "core/strings/string.h"

class LogFileEntry {
 public:
  // Parses line; a line of other than 6 or 7 columns gives zero fields.
  LogFileEntry(int line_number, String& line);
  LogFileEntry(LogFileEntry const&) = delete;
  LogFileEntry& operator=(LogFileEntry const&) = delete;
  virtual ~LogFileEntry() = default;

  // The time of a column such as "Jan 5 2024 10:20:30.000123"; {0, 0}
  // when it is not of that form.
  static void ParseTime(String const& column, timeval* time);
  // The log category bit of an entry kind text, or 0.
  static unsigned int ParseType(String const& column);

  int linenumber() const { return line_number_; }
  timeval const& time() const { return time_; }
  double processid() const { return process_id_; }
  String const& processidtext() const { return process_id_text_; }
  unsigned int type() const { return type_; }
  String const& compiledfile() const { return compiled_file_; }
  String const& sourcefile() const { return source_file_; }
  int sourceline() const { return source_line_; }
  String const& detail() const { return detail_; }

 private:
  int line_number_;
  timeval time_{0, 0};
  double process_id_ = 0;
  String process_id_text_;
  unsigned int type_ = 0;
  String compiled_file_;
  String source_file_;
  int source_line_ = 0;
  String detail_;
};
