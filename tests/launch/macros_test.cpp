/*
 * Checks how ExpandMacros replaces @ codes in a text with values from the run state, and how local
 * time becomes UTC. The fixture fills in a fixed time, zone and message path, and the tests change
 * these before expanding again. Expected texts depend on that shared state, so a new default in
 * SetUp changes what the code table must say.
 */
#include <gtest/gtest.h>

#include "run/runstate.h"
#include "fixture.h"
#include "launch/macros.h"
#include "util/dates.h"

class MacrosTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    At(1995, 3, 7, 9, 5, 7);
    Zone(5, true, "EST");
    ::Run.MessageFile = "/home/Jo/Mail/Reply.TMP";
  }
  void At(int y, int mo, int d, int h, int mi, int s) {
    auto& t = ::Run.CurrentDateTime;
    t.Year = uint16_t(y);
    t.Month = uint16_t(mo);
    t.Day = uint16_t(d);
    t.Hour = uint16_t(h);
    t.Minute = uint16_t(mi);
    t.Second = uint16_t(s);
  }
  // The offset counts hours behind UTC: 5 means UTC is local time plus 5, and a negative one lies
  // ahead of UTC.
  void Zone(int offset, bool daylight, const std::string& name) {
    ::Run.TzOffsetHours = int8_t(offset);
    ::Run.TzHasDaylight = daylight;
    ::Run.TzName = name;
  }
};

// Upper-case @D and @T give local time, lower-case ones UTC: 9:05:07 plus 5 hours is 14:05:07, as
// 7 March is still winter time. Unknown codes and a lone @ stay as they are.
TEST_F(MacrosTest, Codes) {
  struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"ed @F", "ed /home/Jo/Mail/Reply.TMP"},
      {"ed @f", "ed /home/Jo/Mail/Reply.TMP"},  // paths keep their case
      {"@@F", "@F"},
      {"@D @T", "1995-03-07 9:05:07"},
      {"@d @t", "1995-03-07 14:05:07"},
      {"@Z/@z", "EST/est"},
      {"@P @p @V @v @R @r", "Orvenix Orvenix 1.22a 1.22a Gamma Gamma"},
      {"@A", "by the Orvenix developers"},
      {"@X @q mail@home", "@X @q mail@home"},
      {"50@", "50@"},
      {"@", "@"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(ExpandMacros(c.text), c.expanded) << c.text;
  // An "@" an expansion brings in is not read again.
  ::Run.MessageFile = "/m/@V.TMP";
  EXPECT_EQ(ExpandMacros("@F"), "/m/@V.TMP");
}

TEST_F(MacrosTest, TextIsCutAt255ButCommandLinesAreNot) {
  ::Run.MessageFile = "/" + std::string(300, 'm');
  std::string text = ExpandMacros("x @F");
  // The limit covers the whole result: "x " and the first 253 characters of the path.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 3), "x /");
  EXPECT_EQ(ExpandMacros("x @F", MacroMode::CommandLine), "x " + ::Run.MessageFile);
  EXPECT_EQ(ExpandMacros(std::string(300, 'a')).size(), 255u);

  ::Run.MessageFile = "/my mail/say \"hi\".TMP";
  // On a command line a path with blanks is quoted and its own quotes get a backslash; plain text
  // takes it unchanged.
  EXPECT_EQ(ExpandMacros("ed @F -n", MacroMode::CommandLine),
            "ed \"/my mail/say \\\"hi\\\".TMP\" -n");
  EXPECT_EQ(ExpandMacros("ed @F"), "ed /my mail/say \"hi\".TMP");
}

TEST_F(MacrosTest, UtcByTheZone) {
  struct {
    int offset;
    bool daylight;
    int month, day, hour, minute;
    const char* utc;  // "@d @t"
  } cases[] = {
      {5, true, 1, 15, 14, 0, "1996-01-15 19:00:00"},   // EST5EDT in winter
      {5, true, 7, 15, 14, 0, "1996-07-15 18:00:00"},   // and in summer
      {7, false, 7, 15, 20, 30, "1996-07-16 3:30:00"},  // MST7: no daylight time
      {7, false, 12, 31, 20, 30, "1997-01-01 3:30:00"},
      {-10, false, 3, 1, 5, 0, "1996-02-29 19:00:00"},  // XYZ-10
      {0, false, 7, 4, 0, 0, "1996-07-04 0:00:00"},
  };
  // In summer the daylight hour comes off: 14:00 + 5 - 1 = 18:00. With -10, 5:00 on 1 March goes
  // back to 19:00 on 29 February, 1996 being a leap year.
  for (auto& c : cases) {
    Zone(c.offset, c.daylight, "ZZZ");
    At(1996, c.month, c.day, c.hour, c.minute, 0);
    EXPECT_EQ(ExpandMacros("@d @t"), c.utc) << c.offset << " " << c.month;
    // A second expansion must not shift the time again, so the conversion may not alter the stored
    // time or offset.
    EXPECT_EQ(ExpandMacros("@d @t"), c.utc);  // however often
    EXPECT_EQ(::Run.TzOffsetHours, c.offset);
  }
  DateTime local;
  local.Year = 1996;
  local.Month = 10;
  local.Day = 27;
  local.Hour = 1;
  Zone(5, true, "EDT");
  // 1:00 occurs twice on the night US daylight time ends; the result, four hours on, takes it as
  // daylight time.
  DateTime utc = LocalToUtc(local);
  EXPECT_EQ(DateText(utc) + " " + TimeText(utc), "1996-10-27 5:00:00");
}
