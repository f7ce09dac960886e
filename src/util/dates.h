// Calendar and clock helpers.
#pragma once

#include <cstdint>
#include <string>

struct DateTime {
  // A fresh DateTime is Unix second 0; months and days count from 1.
  uint16_t Year = 1970, Month = 1, Day = 1;
  uint16_t Hour = 0, Minute = 0, Second = 0;
};

std::string DayName(int dayOfWeek);
std::string MonthName(int month);
std::string DateText(const DateTime& t);  // 1996-07-04
std::string TimeText(const DateTime& t);  // 9:05:03
int32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day);
void DayNumberToDate(int32_t dayNumber, uint16_t& year, uint16_t& month, uint16_t& day);
// 0 for Sunday to 6 for Saturday, as DayName expects.
int DayOfWeek(uint16_t year, uint16_t month, uint16_t day);
// Seconds since 1970-01-01 00:00:00 (before it when negative).
DateTime UnixToDateTime(int64_t seconds);
int32_t DateTimeToUnix(const DateTime& t);
// Compares the time as given, without any time zone; 2:00 on the October day is already outside.
bool IsDst(const DateTime& t);
