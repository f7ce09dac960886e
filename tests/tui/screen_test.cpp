/*
 * Checks the basic screen services against a scripted machine: attribute translation, cell writes,
 * geometry, saving and restoring, and the cursor. The tests change the machine directly and then
 * call ScreenInit, which brings globals such as VideoSegment and ScreenRows in line with it.
 * Results are read back from the machine's cells and registers, mostly against the pattern drawn
 * by the fixture.
 */
#include "run/runstate.h"
#include "tui_fixture.h"

namespace {

using ScreenTest = TuiTest;

struct MonoCase {
  uint8_t In, Out;
};

// The second value of each pair must also translate to itself, since the test passes every result
// through MonoAttr again: 0x78 gives 0x7F, which stays 0x7F.
const MonoCase MonoCases[] = {
    {0x1F, 0x0F}, {0x4E, 0x07}, {0x70, 0x70}, {0x7F, 0x7F}, {0x11, 0x00},
    {0x77, 0x77}, {0xF0, 0x07}, {0x00, 0x00}, {0x78, 0x7F}, {0x07, 0x07},
};

TEST_F(ScreenTest, MonochromeTranslationOnAMonochromeScreenAndWhenForced) {
  for (bool forced : {false, true}) {
    // Either the machine has no colour or the setting forces monochrome on a colour machine; in
    // the second case the video segment stays 0xB800. Inside a test a plain Run would name the
    // member of testing::Test, hence the leading colons.
    Mach.Color = forced;
    ::Run.ForceMonochrome = forced;
    ScreenInit();
    EXPECT_EQ(VideoSegment, forced ? 0xB800 : 0xB000);
    for (const MonoCase& c : MonoCases) {
      EXPECT_EQ(MonoAttr(c.In), c.Out) << std::hex << int(c.In) << " forced " << forced;
      EXPECT_EQ(MonoAttr(MonoAttr(c.In)), c.Out) << "not idempotent for " << int(c.In);
    }
  }
  ::Run.ForceMonochrome = false;
}

TEST_F(ScreenTest, ColourScreenPassesEveryAttributeUnchanged) {
  for (int a = 0; a < 256; ++a) ASSERT_EQ(MonoAttr(uint8_t(a)), a);
}

TEST_F(ScreenTest, WritesWrapIntoTheNextRowAndEmptyWritesChangeNothing) {
  auto before = Screen();
  FillCells(5, 5, 'x', 0, 0x1F);
  FillAttr(5, 5, 0, 0x1F);
  WriteAt(5, 5, "", 0x1F);
  EXPECT_EQ(Screen(), before);

  // Three characters fit into columns 78 to 80, and the other two go on at the start of row 4.
  WriteAt(78, 3, "abcde", 0x1E);
  EXPECT_EQ(Mach.RowText(3, 78, 3), "abc");
  EXPECT_EQ(Mach.RowText(4, 1, 2), "de");
  EXPECT_EQ(Mach.AttrAt(2, 4), 0x1E);

  uint8_t ch = Mach.CharAt(10, 7);
  FillAttr(10, 7, 2, 0x4F);
  EXPECT_EQ(Mach.CharAt(10, 7), ch);
  EXPECT_EQ(Mach.AttrAt(11, 7), 0x4F);

  // Past the last cell everything is dropped.
  before = Screen();
  FillCells(80, 25, '#', 500, 0x07);
  auto diff = Differences(before, Screen());
  // Of the 500 cells asked for only the last one of the screen exists. Nothing may wrap round to
  // the top.
  ASSERT_EQ(diff.size(), 1u);
  EXPECT_EQ(Mach.CharAt(80, 25), '#');
}

TEST_F(ScreenTest, GeometryOfA50LineScreen) {
  ScriptedMachine tall(80, 50);
  InstallMachine(&tall);
  ScreenInit();
  EXPECT_EQ(ScreenRows, 50);
  EXPECT_EQ(ScreenCols, 80);
  EXPECT_EQ(ScreenBytes, 8000u);
  // The row is in the high byte and the column in the low byte, both counted from 0.
  EXPECT_EQ(tall.WindowMaxWord(), (49 << 8) | 79);
  SavedScreen s;
  ScreenSave(s);
  EXPECT_EQ(s.Buffer.size() * 2, 8000u);
  ScreenRestore(s);
  // tall is a local, so the fixture's machine must be back in place before it goes out of scope.
  InstallMachine(&Mach);
  ScreenInit();
}

TEST_F(ScreenTest, SaveAndRestoreBringBackScreenCursorAttributeWindowShapeAndBorder) {
  Mach.ConsoleWindow(5, 5, 60, 20);
  Mach.GotoXY(7, 3);
  Mach.TextAttr = 0x1E;
  SetCursorShape(CursorBlock);
  SetBorder(3);
  auto before = Screen();

  SavedScreen outer;
  ScreenSave(outer);
  FillCells(1, 1, ' ', 2000, 0x00);
  Mach.ConsoleWindow(1, 1, 80, 25);
  Mach.GotoXY(40, 20);
  Mach.TextAttr = 0x70;
  HideCursor();
  SetBorder(9);

  // Saved last and restored first: the inner record has to bring back the blank screen, not the
  // pattern.
  SavedScreen inner;
  ScreenSave(inner);
  WriteAt(1, 1, "inner", 0x4F);
  Mach.TextAttr = 0x07;
  ScreenRestore(inner);
  EXPECT_EQ(Mach.RowText(1, 1, 5), std::string(5, ' '));
  EXPECT_EQ(Mach.TextAttr, 0x70);
  EXPECT_EQ(Mach.CursorShape(), CursorHidden);

  ScreenRestore(outer);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Mach.WindowMinWord(), (4 << 8) | 4);
  EXPECT_EQ(Mach.WindowMaxWord(), (19 << 8) | 59);
  EXPECT_EQ(Mach.WhereX(), 7);
  EXPECT_EQ(Mach.WhereY(), 3);
  EXPECT_EQ(Mach.TextAttr, 0x1E);
  EXPECT_EQ(Mach.CursorShape(), CursorBlock);
  EXPECT_EQ(Mach.Border(), 3);
  // Restoring empties the buffer, and the second restore below finds nothing to write.
  EXPECT_TRUE(outer.Buffer.empty());

  // A second restore of the same record leaves the screen alone.
  WriteAt(1, 1, "later", 0x07);
  ScreenRestore(outer);
  EXPECT_EQ(Mach.RowText(1, 1, 5), "later");
}

TEST_F(ScreenTest, CursorShapesAndStartShape) {
  // Set on the machine itself before ScreenInit, which records it as the shape that RestoreCursor
  // returns to.
  Mach.SetCursorShape(CursorBlock);
  ScreenInit();
  EXPECT_EQ(StartCursorShape, CursorBlock);
  HideCursor();
  EXPECT_EQ(Mach.CursorShape(), CursorHidden);
  RestoreCursor();
  EXPECT_EQ(Mach.CursorShape(), CursorBlock);
}

TEST_F(ScreenTest, SmallServices) {
  uint32_t l = 0x11223344;
  SwapLong(l);
  EXPECT_EQ(l, 0x44332211u);
  uint16_t w = 0xA1B2;
  SwapWord(w);
  EXPECT_EQ(w, 0xB2A1);

  // Static, so that the lambda can reach it without a capture; it is reset for repeated runs in
  // one process.
  static int calls = 0;
  calls = 0;
  CallHook(nullptr);
  CallHook([] { ++calls; });
  EXPECT_EQ(calls, 1);

  BrightBackgrounds();
  EXPECT_TRUE(Mach.BrightBackgrounds());

  // Without VGA the retrace wait returns at once.
  uint64_t t = Mach.VirtualMs();
  Mach.Color = false;
  ScreenInit();
  WaitRetrace();
  EXPECT_EQ(Mach.VirtualMs(), t);
}

}  // namespace
