#pragma once
// Conversions between the system clock, calendar fields and time_t.
#include <stdint.h>
#include <time.h>

// The current time broken down as local time.
struct ZTTIME {
  int64_t seconds;           // since the epoch
  int64_t microseconds;      // of the same instant
  int second;
  int minute;
  int hour;
  int day;                   // of the month
  int month;                 // 1 to 12
  const char* month_name;    // "Jan" .. "Dec"
  int year;                  // in full
  int weekday;               // 1 to 7, Sunday 1
  const char* weekday_name;  // "Sun" .. "Sat"
  int day_of_year;           // 1 to 366
  int daylight_saving;       // the C library's DST flag
  const char* zone_name;     // DST name when the flag is non-zero, else standard
};

// Fills t from the current time of day as local time.
void zt_gettimevalues(ZTTIME* t);

// The instant whose UTC calendar fields are the arguments (month 1 to 12,
// out-of-range fields carried over as mktime does).
time_t zt_to_time_t(int year, int month, int day, int hour, int minute, int second);

// The instant whose local calendar fields are the arguments, as mktime gives
// it with the DST state left to the library; -1 on failure.
time_t zt_mktime_t(int year, int month, int day, int hour, int minute, int second);
