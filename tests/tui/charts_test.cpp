/*
 * Plays queued keys and mouse steps against the character chart and the colour chart and checks
 * the value each returns. Calls queued between the steps read the screen while the chart waits for
 * input, and the locals they fill are compared after ChooseChar or ChooseColor has returned. Both
 * charts hold 256 values in 8 rows of 32. The queue's order matters: a snapshot shows what the
 * steps before it have done.
 */
#include <climits>

#include "tui_fixture.h"
#include "util/text.h"

namespace {

// The charts open at column 20, row 5, as the colour configuration opens
// them: grid cell (col, row) lies at screen (21 + col, 7 + row).
class ChartTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    NoAnimation();
  }
  // The markers' cell, read from the screen.
  std::pair<int, int> Markers() const {
    // Zero stands for no marker and -1 for several, so a marker left behind by a move fails the
    // comparison.
    int col = 0, row = 0;
    for (int c = 1; c <= 32; ++c)
      if (Mach.CharAt(21 + c, 7) == 0x19) col = col ? -1 : c;
    for (int r = 1; r <= 8; ++r)
      if (Mach.CharAt(21, 7 + r) == 0x1A) row = row ? -1 : r;
    return {col, row};
  }
  std::string InfoLine(int length) const { return Mach.RowText(17, 22, length); }
};

// 'A' is 65 = 2 * 32 + 1, which puts it in column 2, row 3, at screen (23, 10); 0x00 and 0xFF lie
// in opposite corners.
TEST_F(ChartTest, CharacterChartStartsOnTheInitialCharacter) {
  auto before = Screen();
  SetCursorShape(CursorBlock);
  std::pair<int, int> markers;
  std::string info, title, footer;
  Mach.QueueCall([&] {
    markers = Markers();
    info = InfoLine(27);
    title = Mach.RowText(6, 22, 27);
    footer = Mach.RowText(18, 36, 17);
    EXPECT_EQ(Mach.CharAt(23, 10), 'A');
    EXPECT_EQ(Mach.AttrAt(23, 10), 0x71);
    EXPECT_EQ(Mach.AttrAt(24, 10), 0x0B);
    EXPECT_EQ(Mach.CharAt(22, 8), 0x00);
    EXPECT_EQ(Mach.CharAt(53, 15), 0xFF);
    EXPECT_EQ(Mach.CursorShape(), CursorHidden);
  });
  Mach.QueueKeys("\x1b");
  EXPECT_EQ(ChooseChar(20, 5, 0x41), 0x41);
  EXPECT_EQ(markers, std::make_pair(2, 3));
  EXPECT_EQ(info, "Char: A ASCII: 65  Hex: 41h");
  EXPECT_EQ(title, "Choose character from chart");
  EXPECT_EQ(footer, " Space to Select ");
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Mach.CursorShape(), CursorBlock);
}

TEST_F(ChartTest, CharacterChartKeys) {
  struct Case {
    uint8_t Initial;
    std::vector<int> Keys;  // above 255: an extended key
    uint8_t Result;
  };
  const int Ext = 0x100;
  // Arrows wrap within their row or column: Right from 0x1F gives 0x00, Up from 0x00 gives 0xE0.
  // From 0x55, End goes to 0x5F and PgDn on to 0xFF. A typed character moves to its own cell, but
  // Space accepts as Enter does. In the last case 'b' moves the cell, yet Esc returns the initial
  // 0x41.
  const Case cases[] = {
      {0x41, {'z', 13}, 'z'},
      {0x41, {1, ' '}, 0x01},
      {0x1F, {Ext + ScanRight, 13}, 0x00},
      {0x00, {Ext + ScanUp, 13}, 0xE0},
      {0xE0, {Ext + ScanDown, Ext + ScanLeft, 13}, 0x1F},
      {0x55, {Ext + ScanEnd, Ext + ScanPgDn, 13}, 0xFF},
      {0xAA, {Ext + ScanHome, Ext + ScanPgUp, 13}, 0x00},
      {0x41, {Ext + 0x3B, 'b', 27}, 0x41},
  };
  for (const Case& c : cases) {
    for (int k : c.Keys) {
      if (k > 255)
        Mach.QueueExtKey(uint8_t(k - Ext));
      else
        Mach.QueueKey(uint8_t(k));
    }
    EXPECT_EQ(ChooseChar(20, 5, c.Initial), c.Result) << int(c.Initial);
  }
  EXPECT_EQ(Mach.Beeps, 1);
}

// The row comes from the background without its top bit, the column from the foreground plus 16
// when that bit is set. For 0x9E that is row 1 + 1 = 2 and column 14 + 16 + 1 = 31.
TEST_F(ChartTest, ColourChartShowsEveryAttributeAndBacksOutToTheInitialValue) {
  auto before = Screen();
  std::pair<int, int> start, moved;
  std::string sample;
  uint8_t sampleAttr = 0;
  Mach.QueueCall([&] {
    start = Markers();
    EXPECT_EQ(Mach.CharAt(22, 8), 0xFE);
    EXPECT_EQ(Mach.AttrAt(22, 8), 0x00);
    EXPECT_EQ(Mach.AttrAt(37, 8), 0x0F);
    EXPECT_EQ(Mach.AttrAt(38, 8), 0x80);
    EXPECT_EQ(Mach.AttrAt(53, 15), 0xFF);
    EXPECT_EQ(Mach.AttrAt(22, 15), 0x70);
    sample = InfoLine(32);
    sampleAttr = Mach.AttrAt(22, 17);
  });
  // Column 31 goes to 32 and then wraps to 1, still in row 2.
  Mach.QueueExtKey(ScanRight);
  Mach.QueueExtKey(ScanRight);
  Mach.QueueKeys("a");
  Mach.QueueCall([&] { moved = Markers(); });
  Mach.QueueKeys("\x1b");
  EXPECT_EQ(ChooseColor(20, 5, 0x9E), 0x9E);
  EXPECT_EQ(start, std::make_pair(31, 2));
  EXPECT_EQ(moved, std::make_pair(1, 2));
  EXPECT_EQ(sample, PadRight("Sample text", 32));
  EXPECT_EQ(sampleAttr, 0x9E);
  EXPECT_EQ(Mach.Beeps, 1) << "letters mean nothing in the colour chart";
  EXPECT_EQ(Screen(), before);

  // From (31, 2) to (30, 3): background 2 with the top bit and foreground 13 make 0xAD.
  Mach.QueueExtKey(ScanDown);
  Mach.QueueExtKey(ScanLeft);
  Mach.QueueKeys("\r");
  EXPECT_EQ(ChooseColor(20, 5, 0x9E), 0xAD);
}

TEST_F(ChartTest, TheCellFollowsThePointerAndAClickTakesTheCellUnderIt) {
  Mach.MouseAttached = true;
  MouseInit();
  // Resting on the grid when the chart opens moves nothing; the right
  // button backs out wherever the cell went.
  std::pair<int, int> start, moved;
  Mach.MouseSetPosition((21 + 10 - 1) * 8, (7 + 6 - 1) * 8);
  Mach.QueuePause(50);
  Mach.QueueCall([&] { start = Markers(); });
  Mach.QueueMouseCell(21 + 7, 7 + 4);
  Mach.QueueCall([&] { moved = Markers(); });
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(ChooseChar(20, 5, 0x41), 0x41);
  EXPECT_EQ(start, std::make_pair(2, 3));
  EXPECT_EQ(moved, std::make_pair(7, 4));

  // A click on a cell takes that cell, markers or not; held while moving,
  // the cell under the pointer at release.
  Mach.MouseSetPosition((21 + 32 - 1) * 8, (7 + 8 - 1) * 8);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(ChooseChar(20, 5, 0x41), 0xFF);
  std::pair<int, int> atRelease;
  Mach.QueueMouseCell(21 + 2, 7 + 3);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseCell(21 + 4, 7 + 3);
  Mach.QueueMouseCell(21 + 5, 7 + 4);
  Mach.QueueCall([&] { atRelease = Markers(); });
  Mach.QueueMouseButtons(0);
  // Released on (5, 4): 3 * 32 + 4 = 100, the same as 0x41 + 3 + 32.
  EXPECT_EQ(ChooseChar(20, 5, 0x00), 0x41 + 3 + 32);
  EXPECT_EQ(atRelease, std::make_pair(5, 4));

  // Off the grid (its markers, the frame, far away) nothing moves and a
  // click chooses nothing; two buttons beep.
  std::pair<int, int> off;
  Mach.QueueMouseCell(21 + 3, 7);
  Mach.QueueMouseCell(21, 7 + 3);
  Mach.QueueMouseTo(INT_MIN, INT_MAX);
  Mach.QueueMouseTo(INT_MAX, INT_MIN);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  Mach.QueueMouseButtons(MouseLeft | MouseMiddle);
  Mach.QueueMouseButtons(0);
  Mach.QueueCall([&] { off = Markers(); });
  Mach.QueueMouseCell(21 + 17, 7 + 2);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  // 0x23 starts at (4, 3) and the steps off the grid leave it there. The click on (17, 2) then
  // takes background 1 with the top bit and foreground 0, which is 0x90.
  EXPECT_EQ(ChooseColor(20, 5, 0x23), 0x90);
  EXPECT_EQ(off, std::make_pair(4, 3));
  EXPECT_EQ(Mach.Beeps, 1);
}

}  // namespace
