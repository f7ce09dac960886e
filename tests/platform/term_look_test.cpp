/*
 * Checks how a DOS attribute byte becomes a terminal look, a colour pair number or an escape
 * sequence, depending on how many colours the terminal has. These conversions are called directly
 * with tables of expected results. The last test follows a ShownScreen through several updates,
 * where each result depends on what earlier updates have already sent.
 */
#include "platform/term_look.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

const TermCaps Colour16{16, 16};
const TermCaps Colour8{8, 8};
// With no colours the looks are made of bold, reverse, underline, blank and blink instead.
const TermCaps Mono{0, 0};

CellLook Colours(int fg, int bg, bool bold = false, bool blink = false) {
  CellLook l;
  l.Fg = fg;
  l.Bg = bg;
  l.Bold = bold;
  l.Blink = blink;
  return l;
}

}  // namespace

// DOS and the terminal number colours with red and blue swapped. In 0x4E the foreground 14 is 6
// plus 8 for bright and becomes 3 plus 8, or 11; the background 4 becomes 1.
TEST(TermLook, ColourAttributes) {
  struct {
    uint8_t Attr;
    TermCaps Caps;
    // Decides what bit 7 means. For 0x9F the background is blue, 4 in terminal order: set, it
    // becomes 4 plus 8, or 12; clear, it stays 4 and the cell blinks.
    bool Bright;
    CellLook Look;
  } cases[] = {
      {0x07, Colour16, true, Colours(7, 0)},
      {0x1F, Colour16, true, Colours(15, 4)},   // white on blue
      {0x4E, Colour16, true, Colours(11, 1)},   // yellow on red
      {0x30, Colour16, true, Colours(0, 6)},    // black on cyan
      {0x68, Colour16, true, Colours(8, 3)},    // dark grey on brown
      {0x9F, Colour16, true, Colours(15, 12)},  // bit 7: bright blue background
      {0x9F, Colour16, false, Colours(15, 4, false, true)},  // bit 7: blink
      {0x9F, Colour8, true, Colours(7, 4, true)},  // no bright backgrounds to be had
      {0x0E, Colour8, true, Colours(3, 0, true)},  // bright by bold
      {0x06, Colour8, true, Colours(3, 0)},
  };
  for (auto& c : cases)
    EXPECT_EQ(LookOf(c.Attr, c.Caps, c.Bright), c.Look) << std::hex << int(c.Attr);
}

TEST(TermLook, MonochromeAttributes) {
  auto look = [](bool bold, bool reverse, bool underline, bool blank, bool blink = false) {
    CellLook l;
    l.Bold = bold;
    l.Reverse = reverse;
    l.Underline = underline;
    l.Blank = blank;
    l.Blink = blink;
    return l;
  };
  // Equal foreground and background make a cell blank, so 0x11 is blank although foreground 1
  // otherwise means underline. Only background 7 reverses: 0x1F is merely bold.
  struct {
    uint8_t Attr;
    CellLook Look;
  } cases[] = {
      {0x07, look(false, false, false, false)}, {0x0F, look(true, false, false, false)},
      {0x70, look(false, true, false, false)},  {0x7F, look(true, true, false, false)},
      {0x00, look(false, false, false, true)},  {0x77, look(false, true, false, true)},
      {0x11, look(false, false, false, true)},  {0x01, look(false, false, true, false)},
      {0x1F, look(true, false, false, false)},  {0xF0, look(false, true, false, false, true)},
  };
  for (auto& c : cases) EXPECT_EQ(LookOf(c.Attr, Mono, false), c.Look) << std::hex << int(c.Attr);
}

TEST(TermLook, PairNumbersAreDistinctAndGreyOnBlackIsPairZero) {
  for (const TermCaps& caps : {Colour16, Colour8, TermCaps{16, 8}}) {
    int nfg = caps.Foregrounds, nbg = caps.Backgrounds;
    std::set<int> seen;
    for (int bg = 0; bg < nbg; ++bg)
      for (int fg = 0; fg < nfg; ++fg) {
        int pair = PairNumber(fg, bg, caps);
        EXPECT_GE(pair, 0);
        // Together with the check for duplicates this means every number below the product is used
        // exactly once, for example 0 to 127 with 16 foregrounds and 8 backgrounds.
        EXPECT_LT(pair, nfg * nbg);
        EXPECT_TRUE(seen.insert(pair).second) << fg << " on " << bg;
      }
    // Plain counting by rows would give grey on black the number 7, so the numbering has to depart
    // from it.
    EXPECT_EQ(PairNumber(7, 0, caps), 0);
  }
}

TEST(TermLook, ConsoleLineColours) {
  EXPECT_EQ(LineSgr(0x07, Colour16, false), "");
  // The leading 0 clears whatever was set before. Light red 12 is 9 in terminal order, hence 91,
  // and the black background needs no code.
  EXPECT_EQ(LineSgr(0x0C, Colour16, false), "\033[0;91m");
  EXPECT_EQ(LineSgr(0x4F, Colour16, false), "\033[0;97;41m");
  EXPECT_EQ(LineSgr(0x0E, Colour16, false), "\033[0;93m");
  EXPECT_EQ(LineSgr(0x0C, Colour8, false), "\033[0;1;31m");
  EXPECT_EQ(LineSgr(0x8C, Colour16, false), "\033[0;5;91m");
  EXPECT_EQ(LineSgr(0x0C, Mono, false), "\033[0;1m");
  EXPECT_EQ(LineSgr(0x70, Mono, false), "\033[0;7m");
  EXPECT_EQ(LineSgr(0x07, Mono, false), "");
}

TEST(TermLook, CursorShapes) {
  EXPECT_EQ(CursorKindOf(CursorUnderline), CursorKind::Underline);
  EXPECT_EQ(CursorKindOf(CursorBlock), CursorKind::Block);
  EXPECT_EQ(CursorKindOf(CursorHidden), CursorKind::Hidden);
  // Bit 5 of the high byte, the cursor's start line, hides it whatever the end line says.
  EXPECT_EQ(CursorKindOf(0x2607), CursorKind::Hidden);
  EXPECT_EQ(CursorKindOf(0x0D0E), CursorKind::Underline);
}

TEST(ShownScreen, SendsOnlyChangedCellsOfTheVisiblePart) {
  const int cols = 80, rows = 25;
  std::vector<Cell> video(size_t(cols * rows), MakeCell(' ', 0x07));
  ShownScreen shown;
  shown.Reset(cols, rows);
  std::vector<std::pair<int, int>> sent;
  // Records positions only, in the order in which Update sends them.
  auto put = [&](int x, int y, Cell) { sent.push_back({x, y}); };
  // The video is all blanks, yet after Reset no cell counts as shown, so all 2000 are sent.
  EXPECT_EQ(shown.Update(video, cols, rows, put), cols * rows);  // nothing shown yet
  sent.clear();
  EXPECT_EQ(shown.Update(video, cols, rows, put), 0);
  // Two cells of one row change their attributes, one changes and back.
  video[5 * cols + 10] = MakeCell(' ', 0x70);
  video[5 * cols + 11] = MakeCell(' ', 0x70);
  // Cells are compared when Update runs, so a change undone before that sends nothing.
  video[7 * cols + 3] = MakeCell('x', 0x07);
  video[7 * cols + 3] = MakeCell(' ', 0x07);
  EXPECT_EQ(shown.Update(video, cols, rows, put), 2);
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{10, 5}, {11, 5}}));
  // A smaller terminal shows the top-left part; the rest waits until it
  // can be shown.
  sent.clear();
  video[2 * cols + 70] = MakeCell('a', 0x07);
  video[22 * cols + 5] = MakeCell('b', 0x07);
  video[1 * cols + 1] = MakeCell('c', 0x07);
  // Cell (70,2) lies right of the 60 columns and (5,22) below the 20 rows. Neither may be noted as
  // shown, or the next full update would skip it. The index into video still goes by 80 columns.
  EXPECT_EQ(shown.Update(video, 60, 20, put), 1);
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1, 1}}));
  sent.clear();
  EXPECT_EQ(shown.Update(video, cols, rows, put), 2);
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{70, 2}, {5, 22}}));
  shown.Invalidate();  // after a resize everything goes again
  EXPECT_EQ(shown.Update(video, cols, rows, put), cols * rows);
}
