/*
 * Checks the time conversions under several time zones, each set by a TimeZone object for the
 * length of its scope. UTC results are compared with fixed second counts, local results with the
 * UTC function after shifting the hour by the zone's offset, and the current time with
 * localtime_r. TZ belongs to the whole process, so a zone stays in force until its object is
 * destroyed.
 */
#include "core/strings/time_helpers.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Sets TZ (a POSIX rule, so no zone files are needed) for one test.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // Copied, because the setenv below may invalidate the pointer from getenv.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    // An unset TZ is not the same as an empty one, so had_ decides which state to restore.
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  std::string old_;
};

TEST(TimeHelpers, UtcFieldsUseCivilArithmetic) {
  struct Case {
    int y, mo, d, h, mi, s;
    long long expected;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {1969, 12, 31, 23, 59, 59, -1},
      {2000, 2, 29, 23, 59, 59, 951868799},
      {2024, 1, 1, 0, 0, 0, 1704067200},
      {2023, 13, 1, 0, 0, 0, 1704067200},   // month 13: January of the next year
      {2024, 0, 1, 0, 0, 0, 1701388800},    // month 0: December before
      {2024, 1, 0, 24, 0, 0, 1704067200},   // day 0 + 24 hours
      {2025, 3, 6, 1, 21, 50, 1741224110},
      {2025, 3, 9, 2, 30, 0, 1741487400},   // inside the spring-forward gap below
      {1600, 3, 1, 0, 0, 0, -11670912000LL},
  };
  // The result must not depend on the local zone, its DST rules or their shift.
  for (const char* tz : {"UTC0", "XYZ-1", "EST5EDT,M3.2.0,M11.1.0", "LHST-10:30LHDT-11,M10.1.0,M4.1.0"}) {
    TimeZone zone(tz);
    for (const Case& c : cases)
      EXPECT_EQ(static_cast<long long>(zt_to_time_t(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.expected)
          << tz << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
  }
}

TEST(TimeHelpers, LocalFieldsGoThroughMktime) {
  {
    TimeZone zone("UTC0");
    // Months 13 and 14 check that both functions carry into the next year alike.
    for (int month = 1; month <= 14; ++month)
      EXPECT_EQ(zt_mktime_t(2025, month, 6, 1, 21, 50), zt_to_time_t(2025, month, 6, 1, 21, 50));
  }
  {
    // A POSIX offset is what is added to local time to reach UTC, so -1 lies east: 02:21 local is
    // 01:21 UTC.
    TimeZone zone("XYZ-1");  // one hour east, no DST
    EXPECT_EQ(zt_to_time_t(2025, 3, 6, 1, 21, 50), zt_mktime_t(2025, 3, 6, 2, 21, 50));
  }
  {
    TimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    // Standard time is five hours behind UTC (7 + 5 = 12) and daylight time four (8 + 4 = 12), so
    // the library must work out DST from the date.
    EXPECT_EQ(zt_mktime_t(2025, 1, 15, 7, 0, 0), zt_to_time_t(2025, 1, 15, 12, 0, 0));
    EXPECT_EQ(zt_mktime_t(2025, 7, 15, 8, 0, 0), zt_to_time_t(2025, 7, 15, 12, 0, 0));
  }
  // Refused before mktime, since INT_MIN - 1900 would overflow.
  EXPECT_EQ(zt_mktime_t(INT_MIN, 1, 1, 0, 0, 0), -1);
}

TEST(TimeHelpers, CurrentTimeValues) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (const char* tz : {"UTC0", "XYZ-1", "EST5EDT,M3.2.0,M11.1.0"}) {
    TimeZone zone(tz);
    time_t before = time(nullptr);
    ZTTIME t;
    zt_gettimevalues(&t);
    EXPECT_GE(t.seconds, before);
    // Allows for the clock moving on between the two readings.
    EXPECT_LE(t.seconds, before + 2);
    EXPECT_GE(t.microseconds, 0);
    EXPECT_LT(t.microseconds, 1000000);

    // Uses the stored seconds, not a new clock reading, so both breakdowns describe the same
    // instant.
    time_t at = t.seconds;
    struct tm local;
    localtime_r(&at, &local);
    EXPECT_EQ(t.second, local.tm_sec);
    EXPECT_EQ(t.minute, local.tm_min);
    EXPECT_EQ(t.hour, local.tm_hour);
    EXPECT_EQ(t.day, local.tm_mday);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_STREQ(t.month_name, months[local.tm_mon]);
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.weekday, local.tm_wday + 1);  // Sunday is 1
    EXPECT_STREQ(t.weekday_name, days[local.tm_wday]);
    EXPECT_EQ(t.day_of_year, local.tm_yday + 1);
    EXPECT_EQ(t.daylight_saving, local.tm_isdst);
    EXPECT_STREQ(t.zone_name, local.tm_isdst ? tzname[1] : tzname[0]);
    // Local fields turned back through mktime give the same instant.
    EXPECT_EQ(zt_mktime_t(t.year, t.month, t.day, t.hour, t.minute, t.second), at);
  }
  // A zone without DST must report its standard name.
  TimeZone zone("XYZ-1");
  ZTTIME t;
  zt_gettimevalues(&t);
  EXPECT_STREQ(t.zone_name, "XYZ");
}

}  // namespace
