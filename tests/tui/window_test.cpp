/*
 * Opens, writes to, moves and closes windows on a patterned screen and compares the cells with
 * what must be there. Closing has to bring back exactly what the window covered, so most tests
 * take a copy of the screen first and compare it at the end. Animations are observed by queuing
 * calls that look for the frame between pauses, before the window is opened or closed. A delay of
 * -1 skips the animation.
 */
#include "run/runstate.h"
#include "tui_fixture.h"

namespace {

// A frame as seen on the screen, in 1-based cells. X stays 0 when no frame was found.
struct Frame {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const Frame&) const = default;
};

class WindowTest : public TuiTest {
 protected:
  // The single-line frame on the screen, found by its corners.
  Frame FindFrame() const {
    Frame f;
    // The fixture's pattern uses only characters 33 to 122, so a corner character can come only
    // from a window. The outer loop ends as soon as X is set.
    for (int y = 1; y <= 25 && !f.X; ++y)
      for (int x = 1; x <= 80; ++x)
        if (Mach.CharAt(x, y) == 0xDA) {
          f.X = x;
          f.Y = y;
          break;
        }
    if (!f.X) return f;
    // There is no break, so the rightmost matching corner on the row counts; the column below
    // works the same way. A missing corner leaves the size 0.
    for (int x = f.X; x <= 80; ++x)
      if (Mach.CharAt(x, f.Y) == 0xBF) f.W = x - f.X + 1;
    for (int y = f.Y; y <= 25; ++y)
      if (Mach.CharAt(f.X, y) == 0xC0) f.H = y - f.Y + 1;
    return f;
  }

  // Records the frame on the screen at each of the next n animation steps.
  void RecordFrames(int n, int delay, std::vector<Frame>& frames) {
    // Each round is one look and one pause. The vector is captured by reference and has to live
    // until the script has played.
    for (int i = 0; i < n; ++i) {
      Mach.QueueCall([this, &frames] { frames.push_back(FindFrame()); });
      Mach.QueuePause(delay);
    }
  }
};

TEST_F(WindowTest, CentredWindowLiesInTheMiddle) {
  Window w;
  w.WindowOpen(0, 0, 10, 5, 1, ' ', 0x1F, 0x1F, -1, 0);
  // Position 0, 0 asks for centring: (80 - 10) / 2 = 35 and (25 - 5) / 2 = 10.
  EXPECT_EQ(w.X, 35);
  EXPECT_EQ(w.Y, 10);
  EXPECT_EQ((Frame{35, 10, 10, 5}), FindFrame());
  w.WindowClose(-1);
}

TEST_F(WindowTest, ClosingRestoresWhatWasCoveredWithAndWithoutShadow) {
  for (uint8_t shadow : {uint8_t(0), uint8_t(0x08)}) {
    Pattern();
    Mach.GotoXY(3, 4);
    auto before = Screen();
    Window w;
    w.WindowOpen(10, 5, 20, 6, 2, 0xB0, 0x1F, 0x1E, -1, shadow);
    // The size is in bytes, two per cell. A shadow adds one column and one row: 21 * 7 * 2 = 294
    // instead of 240.
    EXPECT_EQ(w.SavedSize, shadow ? 21u * 7 * 2 : 20u * 6 * 2);
    EXPECT_EQ(Mach.WhereX(), 10);
    EXPECT_EQ(Mach.WhereY(), 5);
    auto diff = Differences(before, Screen());
    if (shadow) {
      // The shadow keeps the characters and takes its attribute.
      EXPECT_EQ(Mach.CharAt(30, 6), CellChar(before[5 * 80 + 29]));
      // The shadow is shifted by one cell: it fills column 30 from row 6 and row 11 from column
      // 11. The cells (30, 5) and (10, 11) therefore stay outside it.
      EXPECT_EQ(Mach.AttrAt(30, 6), 0x08);
      EXPECT_EQ(Mach.AttrAt(11, 11), 0x08);
      EXPECT_EQ(Mach.AttrAt(30, 11), 0x08);
      EXPECT_NE(Mach.AttrAt(10, 11), 0x08);
      EXPECT_NE(Mach.AttrAt(30, 5), 0x08);
    }
    for (auto [x, y] : diff) {
      EXPECT_GE(x, 10);
      EXPECT_LE(x, shadow ? 30 : 29);
      EXPECT_GE(y, 5);
      EXPECT_LE(y, shadow ? 11 : 10);
    }
    w.WindowClose(-1);
    EXPECT_EQ(Screen(), before) << "shadow " << int(shadow);
    EXPECT_EQ(Mach.WhereX(), 3);
    EXPECT_EQ(Mach.WhereY(), 4);
  }
}

TEST_F(WindowTest, NestedWindowsCloseInReverseOrderToTheScreenTheyFound) {
  auto s0 = Screen();
  Window a, b, c;
  // The delays differ on purpose, with animated and immediate steps mixed, as the restored screens
  // must not depend on them.
  a.WindowOpen(5, 3, 40, 15, 1, ' ', 0x1F, 0x1F, 2, 0x08);
  auto s1 = Screen();
  b.WindowOpen(20, 8, 30, 10, 2, ' ', 0x4F, 0x4E, 3, 0x08);
  auto s2 = Screen();
  c.WindowOpen(0, 0, 12, 4, 3, '.', 0x5F, 0x5F, -1, 0x08);
  c.WindowWrite(1, 1, "hello");
  c.WindowClose(1);
  EXPECT_EQ(Screen(), s2);
  b.WindowClose(1);
  EXPECT_EQ(Screen(), s1);
  a.WindowClose(0);
  EXPECT_EQ(Screen(), s0);
}

TEST_F(WindowTest, ExplodingAnimationGrowsFromTheCentre) {
  std::vector<Frame> frames;
  RecordFrames(5, 2, frames);
  Window w;
  w.WindowOpen(20, 8, 10, 5, 1, ' ', 0x1F, 0x1F, 2, 0x08);
  // Width and height grow by two per step until each reaches its final size: widths 3, 5, 7, 9, 10
  // and heights 3, 5, 5, 5, 5.
  std::vector<Frame> expected = {
      {24, 9, 3, 3}, {23, 8, 5, 5}, {22, 8, 7, 5}, {21, 8, 9, 5}, {20, 8, 10, 5}};
  EXPECT_EQ(frames, expected);
  // Five looks and five pauses were queued. All the looks have run, so the one entry left is the
  // last pause.
  EXPECT_EQ(Mach.ScriptLeft(), 1u) << "more steps than expected";
  Window plain;
  auto opened = Screen();
  w.WindowClose(-1);
  plain.WindowOpen(20, 8, 10, 5, 1, ' ', 0x1F, 0x1F, -1, 0x08);
  EXPECT_EQ(Screen(), opened) << "the last step is the final window";
  plain.WindowClose(-1);
}

TEST_F(WindowTest, ShrinkingAnimationOfA7By4Window) {
  auto before = Screen();
  Window w;
  w.WindowOpen(30, 10, 7, 4, 1, ' ', 0x1F, 0x1F, -1, 0x08);
  std::vector<Frame> frames;
  // One look more than needed is queued, so that a fourth step would be noticed.
  RecordFrames(4, 1, frames);
  w.WindowClose(1);
  ASSERT_GE(frames.size(), 3u);
  // Each step takes two off both sizes but stops at 2: 7 by 4 becomes 5 by 2, then 3 by 2, then 2
  // by 2.
  EXPECT_EQ(frames[0], (Frame{31, 11, 5, 2}));
  EXPECT_EQ(frames[1], (Frame{32, 12, 3, 2}));
  EXPECT_EQ(frames[2], (Frame{33, 12, 2, 2}));
  EXPECT_EQ(frames.size(), 3u) << "three steps, not four";
  EXPECT_EQ(Screen(), before);
}

TEST_F(WindowTest, TitleFooterAndDividers) {
  Window w;
  w.WindowOpen(10, 5, 40, 10, 1, ' ', 0x1F, 0x1E, -1, 0);
  w.WindowTitle("0123456789", 0x1A);
  // The title sits near the right end: 40 - 10 - 3 = 27 columns in. A tee on either side joins it
  // to the border, and one line character is left before the corner.
  EXPECT_EQ(Mach.CharAt(10 + 26, 5), 0xB4);
  EXPECT_EQ(Mach.RowText(5, 10 + 27, 10), "0123456789");
  EXPECT_EQ(Mach.AttrAt(10 + 27, 5), 0x1A);
  EXPECT_EQ(Mach.AttrAt(10 + 26, 5), 0x1F);
  EXPECT_EQ(Mach.CharAt(10 + 37, 5), 0xC3);
  EXPECT_EQ(Mach.CharAt(10 + 38, 5), 0xC4);
  EXPECT_EQ(Mach.CharAt(10 + 39, 5), 0xBF);
  EXPECT_EQ(w.WindowGetColor(), 0x1E) << "writing colour restored";
  w.WindowFooter(" Press any key ", 0x1A);
  EXPECT_EQ(Mach.RowText(14, 10 + 40 - 15 - 3, 15), " Press any key ");

  // Row 3 of the window is screen row 8. The joints depend on both line styles: here a double line
  // meets a single frame, further down a single line meets a double one.
  w.WindowDivider(3, 2);
  EXPECT_EQ(Mach.CharAt(10, 8), 0xC6);
  EXPECT_EQ(Mach.RowText(8, 11, 38), std::string(38, char(0xCD)));
  EXPECT_EQ(Mach.CharAt(49, 8), 0xB5);
  w.WindowClose(-1);

  Window d;
  d.WindowOpen(10, 5, 20, 6, 2, ' ', 0x1F, 0x1E, -1, 0);
  d.WindowDivider(2, 1);
  EXPECT_EQ(Mach.CharAt(10, 7), 0xC7);
  EXPECT_EQ(Mach.CharAt(11, 7), 0xC4);
  EXPECT_EQ(Mach.CharAt(29, 7), 0xB6);
  d.WindowClose(-1);
}

TEST_F(WindowTest, BorderTextTooLongForTheWindowStaysOnItsBorder) {
  auto before = Screen();
  Window w;
  w.WindowOpen(10, 5, 12, 5, 1, ' ', 0x1F, 0x1E, -1, 0);
  w.WindowFooter(" Press any key ", 0x1A);
  w.WindowTitle("a title far longer than the window", 0x1A);
  // The window has no shadow and covers columns 10 to 21, so a change beyond them would be text
  // running over. The footer has 15 characters and the title 34, both more than the width of 12.
  for (auto [x, y] : Differences(before, Screen())) {
    EXPECT_GE(x, 10);
    EXPECT_LE(x, 21);
  }
  w.WindowClose(-1);
  EXPECT_EQ(Screen(), before);
}

TEST_F(WindowTest, WriteFillAndCursor) {
  Window w;
  w.WindowOpen(10, 5, 30, 6, 1, ' ', 0x1F, 0x1E, -1, 0);
  w.WindowSetColor(0x4F);
  // Window positions count from the frame: (2, 1) is screen cell (12, 6), and three characters
  // later the cursor is at column 15.
  w.WindowWrite(2, 1, "abc");
  EXPECT_EQ(Mach.RowText(6, 12, 3), "abc");
  EXPECT_EQ(Mach.AttrAt(12, 6), 0x4F);
  EXPECT_EQ(Mach.WhereX(), 15);
  EXPECT_EQ(Mach.WhereY(), 6);
  // With this off, text is still written but the cursor stays at (15, 6). The painting further
  // down starts from there.
  w.CursorFollows = false;
  w.WindowWrite(2, 2, "defg");
  EXPECT_EQ(Mach.WhereX(), 15);
  EXPECT_EQ(Mach.WhereY(), 6);

  w.WindowFill(1, 3, '*', 4, 0x2F);
  EXPECT_EQ(Mach.RowText(8, 11, 4), "****");
  EXPECT_EQ(Mach.AttrAt(14, 8), 0x2F);

  w.WindowSetColor(0x70);
  // Blanks columns 15 to 19 in the current colour; column 20 must keep the colour the window was
  // opened with.
  w.WindowPaintAtCursor(5);
  EXPECT_EQ(Mach.RowText(6, 15, 5), std::string(5, ' '));
  EXPECT_EQ(Mach.AttrAt(15, 6), 0x70);
  EXPECT_EQ(Mach.AttrAt(19, 6), 0x70);
  EXPECT_EQ(Mach.AttrAt(20, 6), 0x1E);
  w.WindowClose(-1);

  SetTextColor(0x1F);
  EXPECT_EQ(Mach.TextAttr, 0x1F);
}

TEST_F(WindowTest, MonochromeScreenStoresTranslatedAttributes) {
  Mach.Color = false;
  ScreenInit();
  Window w;
  w.WindowOpen(5, 5, 10, 5, 1, ' ', 0x1B, 0x1F, -1, 0x08);
  // The window keeps the translated values, not those passed in: 0x1B becomes 0x07, 0x1F becomes
  // 0x0F and the shadow's 0x08 becomes 0x07.
  EXPECT_EQ(w.FrameAttr, 0x07);
  EXPECT_EQ(w.TextAttr, 0x0F);
  EXPECT_EQ(w.ShadowAttr, 0x07);
  EXPECT_EQ(Mach.AttrAt(5, 5), 0x07);
  EXPECT_EQ(Mach.AttrAt(6, 6), 0x0F);
  w.WindowClose(-1);
}

TEST_F(WindowTest, MovingCarriesContentsAndShadowAndLeavesNothingBehind) {
  auto before = Screen();
  Window jump;
  jump.WindowOpen(20, 10, 12, 5, 1, ' ', 0x1F, 0x1E, -1, 0x08);
  jump.WindowWrite(1, 1, "moved text");
  std::vector<Cell> inside;
  SaveArea(20, 10, 12, 5, inside);
  // The immediate move supplies the reference picture that the stepwise move below has to match.
  jump.WindowMove(4, 3, -1);
  auto jumped = Screen();
  jump.WindowClose(-1);
  ASSERT_EQ(Screen(), before);

  Window w;
  // Step by step: columns first, then rows, one cell per step.
  w.WindowOpen(20, 10, 12, 5, 1, ' ', 0x1F, 0x1E, -1, 0x08);
  w.WindowWrite(1, 1, "moved text");
  uint64_t t = Mach.VirtualMs();
  w.WindowMove(4, 3, 0);
  // From column 20 to 4 is 16 steps and from row 10 to 3 is 7, so 23 steps of 16 ms take 368 ms of
  // virtual time.
  EXPECT_EQ(Mach.VirtualMs() - t, (16u + 7u) * 16u) << "one retrace per step";
  EXPECT_EQ(Screen(), jumped);
  std::vector<Cell> now;
  SaveArea(4, 3, 12, 5, now);
  EXPECT_EQ(now, inside);
  // The shadow has moved along: the window now ends at column 15 and row 7, so its shadow lies in
  // column 16 and row 8.
  EXPECT_EQ(Mach.AttrAt(16, 4), 0x08);
  EXPECT_EQ(Mach.AttrAt(5, 8), 0x08);
  w.WindowClose(-1);
  EXPECT_EQ(Screen(), before);
}

TEST_F(WindowTest, DegenerateSizesAndStylesDoNotHangOrSpill) {
  auto before = Screen();
  for (uint8_t style : {uint8_t(0), uint8_t(5), uint8_t(255)}) {
    // Widths 0 and 1 have no room for two borders, and width 2 has none for contents. Each is
    // opened and closed with animation, where a size that never reaches its goal would hang the
    // test.
    for (uint8_t width : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
      Window w;
      w.WindowOpen(40, 10, width, 2, style, ' ', 0x1F, 0x1F, 1, 0x08);
      w.WindowDivider(1, style);
      w.WindowClose(1);
      ASSERT_EQ(Screen(), before) << int(style) << " " << int(width);
    }
  }
}

}  // namespace
