// Clock readings: the calendar seconds that pace progress, and UTC dates for file metadata
// and exported pages.
#pragma once
#include <cstdint>

struct UtcDateTime {
  int year;
  int month;  // 1..12
  int day;    // 1..31
  int hour;
  int minute;
  int second;
};

// The calendar time in seconds; its low 32 bits also through lowBits when given.
int64_t getCurrentTime(uint32_t* lowBits);
// The low 32 bits of the calendar time in seconds.
uint32_t currentTimeSeconds();

// The UTC date and time of a file time (100-nanosecond units since 1601-01-01 UTC).
UtcDateTime utcDateFromFileTime(int64_t fileTime);
UtcDateTime currentUtcDateTime();
// Now plus the given seconds.
UtcDateTime utcDateAfterSeconds(int64_t seconds);
