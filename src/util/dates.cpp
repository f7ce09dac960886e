/*
 * Converts between calendar dates, day numbers and seconds since 1970, and makes text of them. The
 * day number is the common ground: both Unix conversions count from that of 1970-01-01, and
 * DayOfWeek uses it outside 1901 to 2099.
 */
#include "util/dates.h"

#include "util/text.h"

namespace {

// Division rounding towards minus infinity, so that moments before 1970
// still give real dates and times.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Lays the fields out as a DOS packed time, the year highest, so that comparing two numbers
// compares two moments, to two seconds. Multiplying keeps the order for years before 1980, which
// give negative numbers.
int64_t Packed(const DateTime& t) {
  return (int64_t(t.Year) - 1980) * (int64_t(1) << 25) + (int64_t(t.Month) << 21) +
         (int64_t(t.Day) << 16) + (int64_t(t.Hour) << 11) + (int64_t(t.Minute) << 5) +
         int64_t(t.Second / 2);
}

}  // namespace

std::string DayName(int dayOfWeek) {
  static const char* Names[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
  return dayOfWeek >= 0 && dayOfWeek <= 6 ? Names[dayOfWeek] : "";
}

std::string MonthName(int month) {
  static const char* Names[] = {"January", "February", "March",     "April",
                                "May",     "June",     "July",      "August",
                                "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? Names[month - 1] : "";
}

std::string DateText(const DateTime& t) {
  return NumberText(t.Year) + "-" + ZeroPad(t.Month, 2) + "-" + ZeroPad(t.Day, 2);
}

std::string TimeText(const DateTime& t) {
  return NumberText(t.Hour) + ":" + ZeroPad(t.Minute, 2) + ":" + ZeroPad(t.Second, 2);
}

int32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day) {
  int64_t y = year, m = month;
  // Years are counted from March, which puts the leap day last. January and February become months
  // 10 and 11 of the year before.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  // (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31 for April, 61 for May.
  // 1970-01-01 gives 2440588.
  int64_t r = (146097 * FloorDiv(y, 100)) / 4 + (1461 * (y - 100 * FloorDiv(y, 100))) / 4 +
              (153 * m + 2) / 5 + day + 1721119;
  return int32_t(r);
}

void DayNumberToDate(int32_t dayNumber, uint16_t& year, uint16_t& month, uint16_t& day) {
  // Undoes DateToDayNumber in quarter days, taking off centuries, then years, then months. 2440588
  // gives century 19, year 69, month 10, day 1, which the last step turns into 1970-01-01.
  int64_t t = 4 * (int64_t(dayNumber) - 1721119) - 1;
  int64_t c = FloorDiv(t, 146097);
  int64_t r = (t - c * 146097) | 3;
  int64_t y = r / 1461;
  int64_t u = 5 * (((r % 1461) + 4) / 4) - 3;
  int64_t m = u / 153;
  int64_t d = ((u % 153) + 5) / 5;
  if (m >= 10) {
    y += 1;
    m -= 9;
  } else {
    m += 3;
  }
  year = uint16_t(100 * c + y);
  month = uint16_t(m);
  day = uint16_t(d);
}

int DayOfWeek(uint16_t year, uint16_t month, uint16_t day) {
  if (year >= 1901 && year <= 2099) {
    int64_t y = year, m = month, d = day;
    int64_t f = m < 3 ? 1 : 0;
    int64_t r = (3 * y - (7 * (y + (m + 9) / 12)) / 4 + (23 * m) / 9 + d + 2 +
                 ((((y - f) / 100) + 1) * 3) / 4 - 15) % 7;
    return int(r < 0 ? r + 7 : r);
  }
  int64_t jd = DateToDayNumber(year, month, day);
  // Day number 2440588 gives 4, a Thursday.
  int64_t r = (jd + 1) % 7;
  return int(r < 0 ? r + 7 : r);
}

DateTime UnixToDateTime(int64_t seconds) {
  int64_t s = seconds;
  // Rounding down keeps the rest within 0 to 86399: -1 is day -1 and 23:59:59.
  int64_t days = FloorDiv(s, 86400);
  int64_t rest = s - days * 86400;
  DateTime t;
  DayNumberToDate(int32_t(DateToDayNumber(1970, 1, 1) + days), t.Year, t.Month, t.Day);
  t.Hour = uint16_t(rest / 3600);
  t.Minute = uint16_t((rest % 3600) / 60);
  t.Second = uint16_t(rest % 60);
  return t;
}

int32_t DateTimeToUnix(const DateTime& t) {
  int64_t days = int64_t(DateToDayNumber(t.Year, t.Month, t.Day)) - DateToDayNumber(1970, 1, 1);
  int64_t s = days * 86400 + int64_t(t.Minute) * 60 + int64_t(t.Hour) * 3600 + t.Second;
  // Only the low 32 bits are kept, so moments after 2038-01-19 03:14:07 wrap to negative values.
  return int32_t(uint32_t(uint64_t(s)));
}

bool IsDst(const DateTime& t) {
  int w = DayOfWeek(t.Year, 4, 1);
  DateTime start;
  start.Year = t.Year;
  start.Month = 4;
  // First Sunday of April: in 1996 the 1st was a Monday, so 8 - 1 = 7.
  start.Day = uint16_t(w == 0 ? 1 : 8 - w);
  start.Hour = 2;
  w = DayOfWeek(t.Year, 10, 25);
  DateTime end;
  end.Year = t.Year;
  end.Month = 10;
  // Last Sunday of October, from the 25th to the 31st.
  end.Day = uint16_t(w == 0 ? 25 : 32 - w);
  end.Hour = 2;
  int64_t now = Packed(t);
  return Packed(start) <= now && now < Packed(end);
}
