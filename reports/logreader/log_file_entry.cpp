#include "reports/logreader/log_file_entry.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "core/app/oxel_application.h"
#include "core/strings/time_helpers.h"

namespace {

// The entry kinds a log line may carry: the log categories, less the one
// the run-time log never writes.
bool IsEntryKind(unsigned int bit) { return bit != LOG_ZTSMTP; }

// strtol clamped to int, as a column may hold any digits.
int ToInt(char const* text) {
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

char const* Text(String const& s) { return s.buffer ? s.buffer : ""; }

}  // namespace

LogFileEntry::LogFileEntry(int line_number, String& line) : line_number_(line_number) {
  // The first six columns end at a TAB each; the detail is the whole rest of
  // the line, TABs and all.
  char const* text = line.buffer ? line.buffer : "";
  char const* end = text + line.length;
  char const* starts[7];
  int columns = 0;
  char const* p = text;
  starts[0] = p;
  while (columns < 6) {
    char const* tab = static_cast<char const*>(memchr(p, '\t', static_cast<size_t>(end - p)));
    if (!tab) break;
    columns++;
    p = tab + 1;
    starts[columns] = p;
  }
  // Pieces as counted when splitting into at most seven: a final empty piece
  // does not count.
  int pieces = columns + (p < end ? 1 : 0);
  if (pieces != 6 && pieces != 7) return;
  String column[6];
  for (int i = 0; i < 6; i++) {
    char const* stop = i < columns ? starts[i + 1] - 1 : end;
    column[i].assign(starts[i], static_cast<int>(stop - starts[i]));
  }
  ParseTime(column[0], &time_);
  process_id_text_ = column[1];
  process_id_ = strtod(Text(column[1]), nullptr);
  type_ = ParseType(column[2]);
  compiled_file_ = column[3];
  source_file_ = column[4];
  source_line_ = ToInt(Text(column[5]));
  if (pieces == 7)
    detail_.assign(starts[6], static_cast<int>(end - starts[6]));
  else
    detail_.assign(nullptr, 0);
}

void LogFileEntry::ParseTime(String const& column, timeval* time) {
  time->tv_sec = 0;
  time->tv_usec = 0;
  String pieces[5];
  int count = split(column, pieces, 5, " ");
  String *month, *day, *year, *clock;
  if (count == 4) {
    month = &pieces[0], day = &pieces[1], year = &pieces[2], clock = &pieces[3];
  } else if (count == 5) {
    month = &pieces[0], day = &pieces[2], year = &pieces[3], clock = &pieces[4];
  } else {
    return;
  }
  String hms[3];
  if (split(*clock, hms, 3, ":") < 3) return;
  String seconds[2];
  if (split(hms[2], seconds, 2, ".") < 2) return;
  static char const* const kMonths[] = {"Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                        "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month_number = 1;
  for (int i = 0; i < 11; i++) {
    if (strcmp(Text(*month), kMonths[i]) == 0) month_number = i + 2;
  }
  time->tv_sec = zt_to_time_t(ToInt(Text(*year)), month_number, ToInt(Text(*day)), ToInt(Text(hms[0])),
                              ToInt(Text(hms[1])), ToInt(Text(seconds[0])));
  time->tv_usec = strtol(Text(seconds[1]), nullptr, 10);
}

unsigned int LogFileEntry::ParseType(String const& column) {
  if (column.length == 0 || !column.buffer) return 0;
  for (LogCategoryText const& category : kLogCategories) {
    if (IsEntryKind(category.bit) && strlen(category.text) == static_cast<size_t>(column.length) &&
        memcmp(category.text, column.buffer, static_cast<size_t>(column.length)) == 0)
      return category.bit;
  }
  return 0;
}
