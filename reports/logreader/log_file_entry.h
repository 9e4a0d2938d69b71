#pragma once
// One line of the run-time log, parsed into its seven TAB-separated columns:
// time, process id, entry kind, compiled file, source file, source line and
// detail.
#include <sys/time.h>

#include "core/strings/string.h"

// A column of a log line: its text, NUL-terminated, inside the line, and its
// length (a NUL byte within the column counts).
struct LogColumn {
  char const* text = "";
  int length = 0;
};

class LogFileEntry {
 public:
  // An entry of no line: zero fields.
  LogFileEntry() = default;
  // Parses a copy of line; a line of other than 6 or 7 columns gives zero
  // fields.
  LogFileEntry(int line_number, String& line);
  LogFileEntry(LogFileEntry const&) = delete;
  LogFileEntry& operator=(LogFileEntry const&) = delete;
  virtual ~LogFileEntry() = default;

  // Parses text[0..length), with a NUL at text[length], in place: the
  // columns become NUL-terminated texts inside it, so text must stay as it
  // is while the entry is used.
  void Parse(int line_number, char* text, long length);

  // The time of a column such as "Jan 5 2024 10:20:30.000123"; {0, 0}
  // when it is not of that form.
  static void ParseTime(String const& column, timeval* time);
  static void ParseTime(char const* text, int length, timeval* time);
  // The log category bit of an entry kind text, or 0.
  static unsigned int ParseType(String const& column);
  static unsigned int ParseType(char const* text, int length);

  int linenumber() const { return line_number_; }
  // The numbers are read from their columns when first asked for.
  timeval const& time() const;
  double processid() const;
  int sourceline() const;
  LogColumn processidtext() const { return columns_[1]; }
  unsigned int type() const { return type_; }
  LogColumn compiledfile() const { return columns_[3]; }
  LogColumn sourcefile() const { return columns_[4]; }
  LogColumn detail() const { return columns_[6]; }

 private:
  enum : unsigned { kTime = 1, kProcessId = 2, kSourceLine = 4 };

  int line_number_ = 0;
  LogColumn columns_[7];
  unsigned int type_ = 0;
  // Which numbers have been read, and their values.
  mutable unsigned read_ = kTime | kProcessId | kSourceLine;
  mutable timeval time_{0, 0};
  mutable double process_id_ = 0;
  mutable int source_line_ = 0;
  // The copy of a line given as a String.
  String copy_;
};
