/*
 * Checks how one log line is split and converted, and how a whole file is read line by line.
 * Parse() flattens an entry into a plain Parsed, so a row of the column table is compared in one
 * step. The tables of times and entry kinds call the static parsers directly, with no line around
 * the column. The last test writes a real file and reads it through LogFile, looking at each entry
 * before it asks for the next.
 */
#include "reports/logreader/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/app/oxel_application.h"
#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/time_helpers.h"

namespace {

// Owns its texts, because the columns of an entry point into the entry's own copy of the line and
// end with it. The members stand in the order in which the table rows list their values.
struct Parsed {
  long seconds, micros;
  double pid;
  std::string pid_text;
  unsigned int type;
  std::string compiled, source;
  int line;
  std::string detail;
  bool operator==(Parsed const&) const = default;
};

// The length is passed on, so a NUL inside the column does not cut the text.
std::string S(LogColumn c) { return std::string(c.text, c.length); }

// The line number 7 has no meaning of its own; it must come back unchanged even from a line that
// does not parse.
Parsed Parse(std::string const& text) {
  String line(text.data(), static_cast<int>(text.size()));
  LogFileEntry e(7, line);
  EXPECT_EQ(e.linenumber(), 7);
  return {e.time().tv_sec, e.time().tv_usec, e.processid(), S(e.processidtext()), e.type(), S(e.compiledfile()),
          S(e.sourcefile()), e.sourceline(), S(e.detail())};
}

long Jan5 = zt_to_time_t(2024, 1, 5, 10, 20, 30);

// Each row gives a line and all it must turn into, so a column that slips by one place shows up in
// several members at once.
TEST(LogFileEntryTest, Columns) {
  struct Case {
    std::string line;
    Parsed parsed;
  } cases[] = {
      {"Jan 5 2024 10:20:30.000123\t42\tFunction Call\tp.ztc\tp.zt\t12\tfoo",
       {Jan5, 123, 42, "42", 0x10, "p.ztc", "p.zt", 12, "foo"}},
      // No detail column, or an empty one.
      {"Jan 5 2024 10:20:30.000123\t42\tTrace\tp.ztc\tp.zt\t12", {Jan5, 123, 42, "42", 0x40000000, "p.ztc", "p.zt", 12, ""}},
      {"Jan 5 2024 10:20:30.000123\t42\tTrace\tp.ztc\tp.zt\t12\t", {Jan5, 123, 42, "42", 0x40000000, "p.ztc", "p.zt", 12, ""}},
      // The detail keeps its TABs, and everything after a seventh one.
      {"x\t1\tTrace\ta\tb\t3\td\te\tf\tg", {0, 0, 1, "1", 0x40000000, "a", "b", 3, "d\te\tf\tg"}},
      // Empty columns in the middle count.
      {"\t\t\t\t\t\tname", {0, 0, 0, "", 0, "", "", 0, "name"}},
      // Five columns, a sixth that is empty, or no TAB: nothing.
      {"Jan 5 2024 10:20:30.000123\t42\tTrace\tp.ztc\tp.zt", {0, 0, 0, "", 0, "", "", 0, ""}},
      {"Jan 5 2024 10:20:30.000123\t42\tTrace\tp.ztc\tp.zt\t", {0, 0, 0, "", 0, "", "", 0, ""}},
      {"garbage", {0, 0, 0, "", 0, "", "", 0, ""}},
      {"", {0, 0, 0, "", 0, "", "", 0, ""}},
      // Numbers as strtod and strtol read them; out-of-range lines are clamped.
      {"x\t 12.5abc\tTrace\ta\tb\t99999999999999\t", {0, 0, 12.5, " 12.5abc", 0x40000000, "a", "b", 2147483647, ""}},
      {"x\tpid\tTrace\ta\tb\t-7x\t", {0, 0, 0, "pid", 0x40000000, "a", "b", -7, ""}},
  };
  for (Case const& c : cases) EXPECT_EQ(Parse(c.line), c.parsed) << c.line;
}

// The fraction is read as a whole number, not as a decimal: ".5" gives 5 microseconds, not 500000.
// Of a longer one the first six digits count, and a sign is not one of them: "-0000129" is cut to
// -000012, which is -12.
TEST(LogFileEntryTest, Time) {
  struct Case {
    char const* text;
    long seconds, micros;
  } cases[] = {
      {"Jan 5 2024 10:20:30.000123", Jan5, 123},
      {"Jan  5 2024 10:20:30.000123", Jan5, 123},  // blank-padded day
      {"Xyz 5 2024 10:20:30.000123", Jan5, 123},   // unknown month reads as January
      {"Dec 31 1999 23:59:59.999999", zt_to_time_t(1999, 12, 31, 23, 59, 59), 999999},
      {"Feb 29 2024 00:00:00.5", zt_to_time_t(2024, 2, 29, 0, 0, 0), 5},  // the digits as they stand
      // A finer clock: its first six digits are the microseconds.
      {"Jan 5 2024 10:20:30.0001239", Jan5, 123},
      {"Jan 5 2024 10:20:30.999999999999999999", Jan5, 999999},
      {"Jan  5 2024 10:20:30.1234567890123456789012", Jan5, 123456},  // read by pieces
      {"Jan  5 2024 10:20:30.-0000129", Jan5, -12},
      {"Jan 5 2024 10:20:30", 0, 0},                                     // no fraction
      {"Jan 5 2024 10:20", 0, 0},
      {"Jan 5 2024", 0, 0},
      {"Jan 5 2024 10:20:30.1 extra", 0, 0},
      {"Jan   5 2024 10:20:30.1", 0, 0},
      {"", 0, 0},
  };
  for (Case const& c : cases) {
    // Starts at -1, so an expected {0, 0} must have been written by ParseTime and cannot be left
    // over.
    timeval t{-1, -1};
    LogFileEntry::ParseTime(String(c.text, -1), &t);
    EXPECT_EQ(t.tv_sec, c.seconds) << c.text;
    EXPECT_EQ(t.tv_usec, c.micros) << c.text;
  }
}

TEST(LogFileEntryTest, EntryKindsAgainstTheirTable) {
  // The bits are written out as numbers, so the expectations do not move along with a constant.
  struct Kind {
    char const* text;
    unsigned int bit;
  } const kinds[] = {
      {"Function Call", 0x10},
      {"Function Parameter", 0x20},
      {"Function Return Value", 0x40},
      {"Function Return", 0x80},
      {"External Function Call", 0x100},
      {"External Function Parameter", 0x200},
      {"External Function Return Value", 0x400},
      {"External Function Return", 0x800},
      {"ZtDO Enter", 0x1000},
      {"ZtDO Exit", 0x2000},
      {"ZtCALL", 0x100000},
      {"Application Timed Out", 0x8000000},
      {"Runtime Error", 0x10000000},
      {"Fatal Error", 0x20000000},
      {"Trace", 0x40000000},
  };
  // Some kinds begin with another one, as "Function Return Value" does with "Function Return", so
  // only a match of the whole text gives the right bit.
  for (Kind const& k : kinds) EXPECT_EQ(LogFileEntry::ParseType(String(k.text, -1)), k.bit) << k.text;
  // Near misses: other case, a trailing blank or TAB, and a mere beginning of a kind.
  for (char const* other : {"", "function call", "Function Call ", "Function", "ZtSMTP", "Trace\t"})
    EXPECT_EQ(LogFileEntry::ParseType(String(other, -1)), 0u) << other;
  EXPECT_EQ(LogFileEntry::ParseType(String()), 0u);
}

TEST(LogFileTest, NumbersEveryLineAndKeepsTheLastEntryOnly) {
  ScratchDirectory dir;
  std::string path = dir / "log";
  // The stream is a temporary, closed at the end of this statement, so the content is in the file
  // before LogFile opens it.
  std::ofstream(path, std::ios::binary) << "Jan 5 2024 10:20:30.000123\t42\tFunction Call\tp.ztc\tp.zt\t12\tfoo\r\n"
                                           "junk\n"
                                           "\n"
                                           "x\t1\tTrace\ta\tb\t3";
  UNIXFileManager files(nullptr);
  LogFile log(&files, 8192);
  ASSERT_TRUE(log.Open(path.c_str()));
  LogFileEntry* e = log.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->linenumber(), 1);
  EXPECT_EQ(S(e->detail()), "foo");
  e = log.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->linenumber(), 2);
  // A line that does not parse is still handed out and numbered, with zero fields.
  EXPECT_EQ(e->type(), 0u);
  e = log.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->linenumber(), 3);
  e = log.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->linenumber(), 4);
  // The source line comes from the sixth column and is independent of the line's number in the
  // log, here 4.
  EXPECT_EQ(e->sourceline(), 3);
  EXPECT_EQ(log.Next(), nullptr);
  // The call that found the end did not count as a line.
  EXPECT_EQ(log.lines(), 4);
}

}  // namespace
