// The clock in the background window's top border and the screen saver,
// driven by the input hooks on the scripted machine's virtual clock.
#include <gtest/gtest.h>

#include "config/config.h"
#include "run/runstate.h"
#include "tui/clock.h"
#include "tui_fixture.h"

namespace {

MachineTime At(int hour, int minute, int second) {
  MachineTime t;
  t.Year = 1997;
  t.Month = 1;
  t.Day = 5;  // a Sunday
  t.Hour = uint16_t(hour);
  t.Minute = uint16_t(minute);
  t.Second = uint16_t(second);
  return t;
}

class ClockTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    NoAnimation();
    Colors.Slots[0] = 0x4E;
    Config.SetShowClock(true);
    Config.SetScreenSaverDelay(60);
    Background.WindowOpen(1, 1, 80, 25, 2, 0xB0, 0x09, 0x3B, -1, 0);
    Background.CursorFollows = false;
    ClockWindow = &Background;
    InstallClock();
  }

  Window Background;

  // Waits for a key as every screen does; the hooks run meanwhile.
  uint8_t Key() { return GetKey(); }

  bool Blank() const {
    for (Cell c : Mach.Video())
      if (c != MakeCell(' ', 0)) return false;
    return true;
  }
};

TEST(ClockTexts, TwelveHourClockAndLongDate) {
  const struct {
    int H, M, S;
    const char* Text;
  } cases[] = {
      {0, 0, 5, " 12:00:05am "},  {9, 5, 7, " 9:05:07am "},   {11, 59, 59, " 11:59:59am "},
      {12, 30, 0, " 12:30:00pm "}, {13, 7, 9, " 1:07:09pm "}, {23, 0, 0, " 11:00:00pm "},
  };
  for (auto& c : cases)
    EXPECT_EQ(ClockTimeText(uint16_t(c.H), uint16_t(c.M), uint16_t(c.S)), c.Text) << c.H;
  EXPECT_EQ(ClockDateText(0, 1, 5, 1997), " Sunday January 5, 1997 ");
  EXPECT_EQ(ClockDateText(3, 12, 31, 2025), " Wednesday December 31, 2025 ");
}

TEST_F(ClockTest, TickKeepsTheDateAndDrawsIntoTheTopBorder) {
  Mach.SetClock(At(13, 7, 9));
  Mach.QueuePause(50);
  Mach.QueueKey('x');
  EXPECT_EQ(Key(), 'x');
  EXPECT_EQ(::Run.CurrentDateTime.Hour, 13);
  EXPECT_EQ(::Run.CurrentDateTime.DayOfWeek, 0);
  const std::string time = " 1:07:09pm ", date = " Sunday January 5, 1997 ";
  // The time ends three columns before the right edge; the date starts at
  // window column 2.
  EXPECT_EQ(Mach.RowText(1, 79 - int(time.size()), int(time.size()) + 2), time + "\xCD\xBB");
  EXPECT_EQ(Mach.RowText(1, 1, 2 + int(date.size())), "\xC9\xCD" + date);
  EXPECT_EQ(Mach.AttrAt(4, 1), 0x4E);
  EXPECT_EQ(Mach.AttrAt(70, 1), 0x4E);

  // A new second redraws it.
  Mach.QueuePause(1000);
  Mach.QueueKey('y');
  Key();
  EXPECT_EQ(Mach.RowText(1, 79 - int(time.size()), int(time.size())), " 1:07:10pm ");
}

TEST_F(ClockTest, WithoutShowClockNothingIsDrawnButTheSaverRuns) {
  Config.SetShowClock(false);
  const std::vector<Cell> before = Screen();
  bool blank = false;
  // Idle for 61 seconds: blank; the mouse brings everything back as it was.
  Mach.MouseAttached = true;
  MouseInit();
  Mach.QueuePause(61000);
  Mach.QueueCall([&] { blank = Blank(); });
  Mach.QueueMouseMove(16, 0);
  Mach.QueuePause(100);
  std::vector<Cell> after;
  uint16_t shape = 0;
  Mach.QueueCall([&] {
    after = Screen();
    shape = Mach.CursorShape();
  });
  // The countdown starts from the full delay again.
  bool blankAgainTooSoon = true, blankAgain = false;
  Mach.QueuePause(55000);
  Mach.QueueCall([&] { blankAgainTooSoon = Blank(); });
  Mach.QueuePause(7000);
  Mach.QueueCall([&] { blankAgain = Blank(); });
  Mach.QueueMouseMove(-16, 0);
  Mach.QueuePause(100);
  Mach.QueueKey('k');
  SetCursorShape(CursorBlock);
  EXPECT_EQ(Key(), 'k');
  EXPECT_TRUE(blank);
  EXPECT_EQ(after, before);
  EXPECT_EQ(shape, CursorBlock);
  EXPECT_FALSE(blankAgainTooSoon);
  EXPECT_TRUE(blankAgain);
  EXPECT_EQ(Screen(), before);
}

TEST_F(ClockTest, TheKeyThatEndsTheSaverIsSwallowed) {
  Mach.QueuePause(61000);
  Mach.QueueKey(13);
  Mach.QueuePause(100);
  Mach.QueueKey('z');
  EXPECT_EQ(Key(), 'z');
  EXPECT_FALSE(SaverActive);
}

// Activity late in a second: the whole delay runs from there, not from the
// next change of the clock's second.
TEST_F(ClockTest, TheDelayRunsFromTheReset) {
  bool early = true, late = false;
  Mach.QueuePause(900);
  Mach.QueueKey('a');
  Mach.QueuePause(59500);
  Mach.QueueCall([&] { early = Blank(); });
  Mach.QueuePause(700);
  Mach.QueueCall([&] { late = Blank(); });
  Mach.QueueKey('w');
  Mach.QueuePause(100);
  Mach.QueueKey('b');
  EXPECT_EQ(Key(), 'a');
  EXPECT_EQ(Key(), 'b');
  EXPECT_FALSE(early);
  EXPECT_TRUE(late);
}

TEST_F(ClockTest, DelayZeroNeverBlanks) {
  Config.SetScreenSaverDelay(0);
  ResetSaverTimer();
  Mach.StallMs = 1000000;
  bool blank = true;
  Mach.QueuePause(300000);
  Mach.QueueCall([&] { blank = Blank(); });
  Mach.QueueKey('q');
  EXPECT_EQ(Key(), 'q');
  EXPECT_FALSE(blank);
}

TEST_F(ClockTest, InstallingTwiceKeepsOneClock) {
  InstallClock();
  int calls = 0;
  static int* counter;
  counter = &calls;
  // A hook installed before the clock is still called, once per poll.
  ResetClock();
  IdleHook = [] { ++*counter; };
  InstallClock();
  InstallClock();
  Mach.QueuePause(100);
  Mach.QueueKey('a');
  Key();
  EXPECT_GT(calls, 5);
  EXPECT_LT(calls, 20);
}

}  // namespace
