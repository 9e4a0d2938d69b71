/*
 * Turns the system clock into local calendar fields, and calendar fields into time_t. The UTC
 * direction is pure integer day counting through FloorDiv and DaysFromCivil, while the local
 * functions depend on the C library's current time zone.
 */
#include "core/strings/time_helpers.h"

#include <limits.h>
#include <sys/time.h>

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Division truncates toward zero, so one is taken off for an inexact negative quotient:
// FloorDiv(-1, 12) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1 to 12);
// day may lie outside its month and is carried linearly.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years run from March here, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  // Day within the March-based year: 1 April gives (153 * 1 + 2) / 5 = 31.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

void zt_gettimevalues(ZTTIME* t) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // localtime_r need not set tzname, which is read below.
  tzset();
  time_t seconds = now.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  t->seconds = now.tv_sec;
  t->microseconds = now.tv_usec;
  t->second = local.tm_sec;
  t->minute = local.tm_min;
  t->hour = local.tm_hour;
  t->day = local.tm_mday;
  t->month = local.tm_mon + 1;
  t->month_name = kMonths[local.tm_mon];
  t->year = local.tm_year + 1900;
  t->weekday = local.tm_wday + 1;
  t->weekday_name = kWeekdays[local.tm_wday];
  t->day_of_year = local.tm_yday + 1;
  t->daylight_saving = local.tm_isdst;
  t->zone_name = tzname[local.tm_isdst != 0 ? 1 : 0];
}

time_t zt_to_time_t(int year, int month, int day, int hour, int minute, int second) {
  // Plain civil arithmetic: the local zone's rules play no part in a UTC time.
  int64_t m0 = static_cast<int64_t>(month) - 1;
  // Month 0 gives m0 = -1, hence December of the year before.
  int64_t y = year + FloorDiv(m0, 12);
  int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
  int64_t days = DaysFromCivil(y, m, day);
  return static_cast<time_t>(days * 86400 + static_cast<int64_t>(hour) * 3600 +
                             static_cast<int64_t>(minute) * 60 + second);
}

time_t zt_mktime_t(int year, int month, int day, int hour, int minute, int second) {
  // Also keeps the two subtractions below from overflowing.
  if (year < INT_MIN + 1900 || month == INT_MIN) return -1;  // no struct tm holds these
  time_t now = time(nullptr);
  struct tm fields;
  localtime_r(&now, &fields);
  fields.tm_sec = second;
  fields.tm_min = minute;
  fields.tm_hour = hour;
  fields.tm_mday = day;
  fields.tm_mon = month - 1;
  fields.tm_year = year - 1900;
  // Replaces the flag copied from the current time, which may be wrong for the requested date.
  fields.tm_isdst = -1;
  return mktime(&fields);
}
