/*
 * Checks the helpers that turn numbers, dates and paths into text and back, mostly as pairs of
 * input and exact result. Much of it pins down edges: what is padded and what is cut, which blanks
 * count, and what comes back for input out of range. The date checks tie day numbers, Unix seconds
 * and weekdays to the same known days, so an error in one conversion shows against the others.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "util/dates.h"
#include "util/paths.h"
#include "util/text.h"

class TextTest : public ScriptedTest {};

TEST_F(TextTest, NumbersToText) {
  EXPECT_EQ(NumberText(-42), "-42");
  EXPECT_EQ(ZeroPad(7, 2), "07");
  // The width is a minimum: a longer number keeps all its digits.
  EXPECT_EQ(ZeroPad(123, 2), "123");
  EXPECT_EQ(ZeroPad(5, 0), "5");
  EXPECT_EQ(HexText(255, 8), "000000FF");
  EXPECT_EQ(HexText(255, 2), "FF");
  EXPECT_EQ(HexText(255, 4), "00FF");
  EXPECT_EQ(HexText(65, 4), "0041");
  EXPECT_EQ(HexText(0xDEADBEEF, 8), "DEADBEEF");
  EXPECT_EQ(BoolText(true), "True");
  EXPECT_EQ(BoolText(false), "False");
}

// Text that is not wholly a number, or does not fit 32 bits, gives 0, so a caller can't tell it
// from a real "0". Blanks are accepted in front but not behind, and `$` introduces hexadecimal:
// "$1A" is 1 * 16 + 10 = 26.
TEST_F(TextTest, TextToNumber) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"5", 5},       {" -3", -3},     {"5 ", 0},         {"", 0},
      {"+12", 12},    {"$ff", 255},    {"$1A", 26},       {"12a", 0},
      {"-", 0},       {"2147483647", 2147483647},         {"2147483648", 0},
      {"-2147483648", INT32_MIN},      {"99999999999999999999", 0},
  };
  for (auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(TextTest, PaddingTrimmingWords) {
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  // Unlike `ZeroPad`, this gives exactly the width asked for and cuts what is longer.
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(RepeatChar('x', 0), "");
  EXPECT_EQ(RepeatChar('-', 3), "---");
  // Only spaces are trimmed; a tab stays.
  EXPECT_EQ(TrimRight("\tab  "), "\tab");
  EXPECT_EQ(TrimLeft("  ab\t"), "ab\t");
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(NthWord("QEDIT.EXE  REPLY.TMP", 1), "QEDIT.EXE");
  EXPECT_EQ(NthWord("QEDIT.EXE  REPLY.TMP", 2), "REPLY.TMP");
  // A leading blank makes the first word empty, although a run of blanks between two words counts
  // as one separator.
  EXPECT_EQ(NthWord(" lead", 1), "");
  EXPECT_EQ(NthWord("one", 3), "");
}

TEST_F(TextTest, CaseWithCountryTable) {
  EXPECT_TRUE(IsLetter('a'));
  EXPECT_TRUE(IsLetter('Z'));
  EXPECT_FALSE(IsLetter('1'));
  EXPECT_FALSE(IsLetter(' '));
  EXPECT_EQ(UpCaseChar(0x84), 0x8E);  // a umlaut
  EXPECT_EQ(UpCaseChar(0x82), 0x90);  // e acute
  EXPECT_EQ(LoCaseChar(0x8E), 0x84);
  EXPECT_EQ(LoCaseChar(0x90), 0x82);
  EXPECT_EQ(UpperStr("jane doe"), "JANE DOE");
  EXPECT_EQ(LowerStr("C:\\MAIL"), "c:\\mail");
  ResetCaseTables();
  // Once the tables are reset, a character above ASCII maps to itself.
  EXPECT_EQ(UpCaseChar(0x84), 0x84);
}

TEST_F(TextTest, DayNumbersAndUnixTime) {
  // Day numbers are Julian day numbers, here that of the Unix epoch.
  EXPECT_EQ(DateToDayNumber(1970, 1, 1), 2440588);
  EXPECT_EQ(DateToDayNumber(2000, 1, 1), 2451545);
  uint16_t y, m, d;
  DayNumberToDate(2451545, y, m, d);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  // Steps of 37 days from 1968 to 2050 land on changing days and months, leap years included, and
  // each must survive the round trip.
  for (int32_t j = 2440000; j < 2470000; j += 37) {
    DayNumberToDate(j, y, m, d);
    EXPECT_EQ(DateToDayNumber(y, m, d), j);
  }
  DateTime t = UnixToDateTime(0);
  EXPECT_EQ(DateText(t) + " " + TimeText(t), "1970-01-01 0:00:00");
  DateTime y2k;
  y2k.Year = 2000;
  // 2451545 - 2440588 = 10957 days, times 86400 seconds. Only the year was set, so a fresh
  // `DateTime` has to stand at midnight on 1 January.
  EXPECT_EQ(DateTimeToUnix(y2k), 946684800);
  // Division must round down here: one second before the epoch is second 86399 of the day before,
  // not a negative time on 1 January.
  t = UnixToDateTime(-1);
  EXPECT_EQ(DateText(t) + " " + TimeText(t), "1969-12-31 23:59:59");
}

TEST_F(TextTest, WeekdaysAndDaylightSaving) {
  EXPECT_EQ(DayOfWeek(1996, 4, 1), 1);
  EXPECT_EQ(DayOfWeek(1997, 10, 25), 6);
  EXPECT_EQ(DayOfWeek(1970, 1, 1), 4);
  // Weekdays count from Sunday as 0. 2400 is divisible by 400 and so a leap year.
  EXPECT_EQ(DayOfWeek(2400, 1, 1), 6);
  auto at = [](int mo, int d, int h, int mi, int s) {
    DateTime t;
    t.Year = 1996;
    t.Month = uint16_t(mo);
    t.Day = uint16_t(d);
    t.Hour = uint16_t(h);
    t.Minute = uint16_t(mi);
    t.Second = uint16_t(s);
    return t;
  };
  // In 1996 summer time ran from the first Sunday in April to the last in October, by the United
  // States rule. 2:00 itself is already inside at the start and already outside at the end.
  EXPECT_FALSE(IsDst(at(4, 7, 1, 59, 59)));
  EXPECT_TRUE(IsDst(at(4, 7, 2, 0, 0)));
  EXPECT_TRUE(IsDst(at(10, 27, 1, 59, 58)));
  EXPECT_FALSE(IsDst(at(10, 27, 2, 0, 0)));
  EXPECT_EQ(DayName(0), "Sunday");
  EXPECT_EQ(DayName(7), "");
  EXPECT_EQ(MonthName(12), "December");
  EXPECT_EQ(MonthName(0), "");
  DateTime july4;
  july4.Year = 1996;
  july4.Month = 7;
  july4.Day = 4;
  july4.Hour = 9;
  july4.Minute = 5;
  july4.Second = 3;
  EXPECT_EQ(DateText(july4), "1996-07-04");
  EXPECT_EQ(TimeText(july4), "9:05:03");
}

TEST_F(TextTest, Paths) {
  EXPECT_EQ(AddBackslash("/pgp"), "/pgp/");
  EXPECT_EQ(AddBackslash("/pgp/"), "/pgp/");
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(DirWithoutBackslash("/pgp/"), "/pgp");
  // All slashes at the end go, but the root keeps its one.
  EXPECT_EQ(DirWithoutBackslash("/pgp//"), "/pgp");
  EXPECT_EQ(DirWithoutBackslash("/"), "/");
  EXPECT_EQ(DirWithoutBackslash("name/"), "name");
  std::string dir, name, ext;
  SplitPath("/mail/reply.asc", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "/mail/|reply|.asc");
  SplitPath("/mail/REPLY.", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "/mail/|REPLY|.");
  // A dot at the very start belongs to the name and starts no extension; otherwise the last dot
  // divides the two.
  SplitPath("/mail/.profile", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "/mail/|.profile|");
  SplitPath("x.tar.gz", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "|x.tar|.gz");
  EXPECT_TRUE(ExtIs(".asc", ".ASC"));
}
