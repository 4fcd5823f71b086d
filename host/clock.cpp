// Calendar clock readings and the civil-date conversion of file times.
#include "host/clock.h"

#include "platform/platform.h"

namespace {

constexpr int64_t kFileTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochToUnixDays = 134774;

// Floor division, so times before an epoch still land on the right day.
int64_t floorDivide(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Proleptic Gregorian date of a day count from 1970-01-01, counted in 400-year eras of
// years that begin on 1 March so the leap day falls at the end of each year.
void civilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;  // shift the origin to 0000-03-01
  const int64_t era = floorDivide(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 is March
  *day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  *year = int(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

int64_t getCurrentTime(uint32_t* lowBits) {
  const int64_t now = calendarTimeSeconds();
  if (lowBits) *lowBits = uint32_t(now);
  return now;
}

uint32_t currentTimeSeconds() { return uint32_t(calendarTimeSeconds()); }

UtcDateTime utcDateFromFileTime(int64_t fileTime) {
  const int64_t seconds = floorDivide(fileTime, kFileTicksPerSecond);
  const int64_t days = floorDivide(seconds, kSecondsPerDay);
  const int64_t secondOfDay = seconds - days * kSecondsPerDay;
  UtcDateTime date{};
  civilFromDays(days - kFileTimeEpochToUnixDays, &date.year, &date.month, &date.day);
  date.hour = int(secondOfDay / 3600);
  date.minute = int(secondOfDay / 60 % 60);
  date.second = int(secondOfDay % 60);
  return date;
}

UtcDateTime currentUtcDateTime() { return utcDateFromFileTime(systemFileTime()); }

UtcDateTime utcDateAfterSeconds(int64_t seconds) {
  return utcDateFromFileTime(systemFileTime() + seconds * kFileTicksPerSecond);
}
