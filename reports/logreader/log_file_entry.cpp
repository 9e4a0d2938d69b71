#include "reports/logreader/log_file_entry.h"

#include <ctype.h>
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of n digits.
long Digits(char const* text, int n) {
  long value = 0;
  for (int i = 0; i < n; i++) value = value * 10 + (text[i] - '0');
  return value;
}

bool AllDigits(char const* text, int n) {
  for (int i = 0; i < n; i++) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

// The microseconds of the fraction of a second, read as strtol reads a number
// but from its first six digits only: the engine writes six, and a finer
// clock's further digits are below what the reports count.
long Microseconds(char const* text, int length) {
  char const* end = text + length;
  while (text < end && isspace(static_cast<unsigned char>(*text))) text++;
  long sign = 1;
  if (text < end && (*text == '+' || *text == '-')) sign = *text++ == '-' ? -1 : 1;
  int n = 0;
  while (n < 6 && text + n < end && IsDigit(text[n])) n++;
  return sign * Digits(text, n);
}

char const* const kMonths[] = {"Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month number of a month piece: anything unknown is January.
int MonthNumber(char const* text, int length) {
  if (length != 3) return 1;
  for (int i = 0; i < 11; i++) {
    if (memcmp(text, kMonths[i], 3) == 0) return i + 2;
  }
  return 1;
}

// The time of the form the engine writes, "Mmm dd yyyy hh:mm:ss.ffffff" with
// a two-digit or blank-padded day, read without splitting; false for any
// other form, which the general reading then takes.
bool ReadPlainTime(char const* t, int n, timeval* time) {
  // From the blank before the year: " yyyy hh:mm:ss." and the fraction.
  if (n < 22 || t[0] == ' ' || t[1] == ' ' || t[2] == ' ' || t[3] != ' ') return false;
  long day;
  if (t[4] == ' ' && IsDigit(t[5]))
    day = t[5] - '0';
  else if (IsDigit(t[4]) && IsDigit(t[5]))
    day = Digits(t + 4, 2);
  else
    return false;
  char const* p = t + 6;
  if (p[0] != ' ' || !AllDigits(p + 1, 4) || p[5] != ' ' || !AllDigits(p + 6, 2) || p[8] != ':' ||
      !AllDigits(p + 9, 2) || p[11] != ':' || !AllDigits(p + 12, 2) || p[14] != '.')
    return false;
  int fraction = n - static_cast<int>(p + 15 - t);
  if (fraction < 1 || fraction > 18 || !AllDigits(p + 15, fraction)) return false;
  time->tv_sec = zt_to_time_t(static_cast<int>(Digits(p + 1, 4)), MonthNumber(t, 3), static_cast<int>(day),
                              static_cast<int>(Digits(p + 6, 2)), static_cast<int>(Digits(p + 9, 2)),
                              static_cast<int>(Digits(p + 12, 2)));
  time->tv_usec = Microseconds(p + 15, fraction);
  return true;
}

// The column split into its pieces, as the time's form is told.
void SplitTime(String const& column, timeval* time) {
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
  int month_number = 1;
  for (int i = 0; i < 11; i++) {
    if (strcmp(Text(*month), kMonths[i]) == 0) month_number = i + 2;
  }
  time->tv_sec = zt_to_time_t(ToInt(Text(*year)), month_number, ToInt(Text(*day)), ToInt(Text(hms[0])),
                              ToInt(Text(hms[1])), ToInt(Text(seconds[0])));
  time->tv_usec = Microseconds(Text(seconds[1]), seconds[1].length);
}

// The lengths of the entry kind texts, measured once.
struct KindLengths {
  int length[sizeof kLogCategories / sizeof kLogCategories[0]];
  KindLengths() {
    for (size_t i = 0; i < sizeof kLogCategories / sizeof kLogCategories[0]; i++)
      length[i] = static_cast<int>(strlen(kLogCategories[i].text));
  }
};

}  // namespace

LogFileEntry::LogFileEntry(int line_number, String& line) {
  copy_.assign(line.buffer, line.length);
  Parse(line_number, copy_.buffer, copy_.length);
}

void LogFileEntry::Parse(int line_number, char* text, long length) {
  line_number_ = line_number;
  type_ = 0;
  read_ = kTime | kProcessId | kSourceLine;
  time_ = {0, 0};
  process_id_ = 0;
  source_line_ = 0;
  for (LogColumn& column : columns_) column = LogColumn();
  // The first six columns end at a TAB each, which becomes their NUL; the
  // detail is the whole rest of the line, TABs and all.
  char* end = text + length;
  char* starts[7];
  int columns = 0;
  char* p = text;
  starts[0] = p;
  while (columns < 6) {
    char* tab = static_cast<char*>(memchr(p, '\t', static_cast<size_t>(end - p)));
    if (!tab) break;
    columns++;
    p = tab + 1;
    starts[columns] = p;
  }
  // Pieces as counted when splitting into at most seven: a final empty piece
  // does not count.
  int pieces = columns + (p < end ? 1 : 0);
  if (pieces != 6 && pieces != 7) return;
  for (int i = 0; i < 6; i++) {
    char* stop = i < columns ? starts[i + 1] - 1 : end;
    *stop = 0;
    columns_[i] = {starts[i], static_cast<int>(stop - starts[i])};
  }
  if (pieces == 7) columns_[6] = {starts[6], static_cast<int>(end - starts[6])};
  type_ = ParseType(columns_[2].text, columns_[2].length);
  read_ = 0;
}

timeval const& LogFileEntry::time() const {
  if (!(read_ & kTime)) {
    ParseTime(columns_[0].text, columns_[0].length, &time_);
    read_ |= kTime;
  }
  return time_;
}

double LogFileEntry::processid() const {
  if (!(read_ & kProcessId)) {
    LogColumn const& id = columns_[1];
    // Up to 15 digits are a whole number that a double holds exactly.
    if (id.length > 0 && id.length <= 15 && AllDigits(id.text, id.length))
      process_id_ = static_cast<double>(Digits(id.text, id.length));
    else
      process_id_ = strtod(id.text, nullptr);
    read_ |= kProcessId;
  }
  return process_id_;
}

int LogFileEntry::sourceline() const {
  if (!(read_ & kSourceLine)) {
    source_line_ = ToInt(columns_[5].text);
    read_ |= kSourceLine;
  }
  return source_line_;
}

void LogFileEntry::ParseTime(String const& column, timeval* time) {
  ParseTime(Text(column), column.buffer ? column.length : 0, time);
}

void LogFileEntry::ParseTime(char const* text, int length, timeval* time) {
  time->tv_sec = 0;
  time->tv_usec = 0;
  if (ReadPlainTime(text, length, time)) return;
  SplitTime(String(text, length), time);
}

unsigned int LogFileEntry::ParseType(String const& column) {
  return ParseType(column.buffer, column.buffer ? column.length : 0);
}

unsigned int LogFileEntry::ParseType(char const* text, int length) {
  static KindLengths const kLengths;
  if (length == 0 || !text) return 0;
  for (size_t i = 0; i < sizeof kLogCategories / sizeof kLogCategories[0]; i++) {
    LogCategoryText const& category = kLogCategories[i];
    if (kLengths.length[i] == length && IsEntryKind(category.bit) &&
        memcmp(category.text, text, static_cast<size_t>(length)) == 0)
      return category.bit;
  }
  return 0;
}
