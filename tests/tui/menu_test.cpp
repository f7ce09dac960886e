/*
 * Drives menus through scripted input and compares the screen, the bar and the result flags with
 * fixed expectations. A test queues keys, mouse events and calls on Mach first and starts MenuRun
 * afterwards, which works through them in order. A queued call therefore sees the menu in the
 * middle of its run, just after the input queued before it. Some tests also hang CheckInvariant on
 * the idle and activity hooks. It reports through the file-level variables, which SetUp clears for
 * each test.
 */
#include <climits>
#include <random>
#include <set>

#include "tui_fixture.h"
#include "util/text.h"

namespace {

// The menu a hook checks, and what it found.
Menu* Watched = nullptr;
// Counts the passes that really looked at a menu. Tests demand a minimum, because an empty Broken
// proves nothing if the hooks did not run.
int Checks = 0;
std::string Broken;
int SelectCalls = 0;

// Runs as a hook without arguments, so it finds its menu through Watched and leaves its verdict in
// Broken for the test to report after the run. Once Broken is set, later passes return early and
// the first bad state is not overwritten.
void CheckInvariant() {
  if (!Watched || !Broken.empty()) return;
  const Menu& m = *Watched;
  ++Checks;
  auto fail = [](const std::string& why) { Broken = why; };
  if (m.Selected < 1 || m.Selected > m.Count) fail("Selected out of the list");
  if (m.TopItem < 1) fail("TopItem below 1");
  // The rows hold items TopItem to TopItem + Visible - 1: with TopItem 3 and 8 rows, items 3 to
  // 10.
  if (m.Selected < m.TopItem || m.Selected > m.TopItem + m.Visible - 1) fail("bar off the rows");
  // The last page is a full one: 18 items on 8 rows allow a TopItem of 11 at most.
  if (m.TopItem > m.Count - m.Visible + 1) fail("TopItem past the last page");
  const MenuItem* item = m.First;
  // First is item 1, so Selected - 1 steps lead to the item under the bar. A list that ends early
  // leaves null, which the next test skips.
  for (int n = 1; item && n < m.Selected; ++n) item = item->Next;
  // ItemGreyed is left out on purpose: the bar may rest on a greyed item, though a click there
  // does not choose it.
  if (item && (item->Flag == ItemSeparator || item->Flag == ItemDisabled))
    fail("bar on an item it cannot rest on");
}

class MenuTest : public TuiTest {
 protected:
  // The watch variables outlive a test, so each test starts by clearing them.
  void SetUp() override {
    TuiTest::SetUp();
    Watched = nullptr;
    Checks = 0;
    Broken.clear();
    SelectCalls = 0;
  }
  void TearDown() override {
    // The watched menu is a local of the test body and is already destroyed here, so the pointer
    // goes before the base class does its own cleanup.
    Watched = nullptr;
    TuiTest::TearDown();
  }

  // Items "Item 1" ... with hotkeys '1'... shown at (10, 3).
  void Numbered(Menu& m, int count, uint8_t height) {
    m.MenuCreate(10, 3, 30, height, " Numbers ");
    // Every item gets the same hotkey 'I', so no letter picks a single item out of a list longer
    // than one.
    for (int i = 1; i <= count; ++i) m.MenuAddItem('I', "Item " + NumberText(i), ItemNormal);
  }

  // Call this once the items are in: with Count 0 no value of Selected could pass the check. The
  // menu must outlive all polling done while it is watched.
  void Watch(Menu& m) {
    Watched = &m;
    IdleHook = CheckInvariant;
    ActivityHook = CheckInvariant;
  }

  // Poisons every cell, so that whatever is written afterwards shows.
  void Poison() {
    for (int i = 0; i < 80 * 25; ++i) Mach.SetCell(i, MakeCell(0xFF, 0xEE));
  }
  // Collects the cells that no longer hold the poison pair. A difference in either the character
  // or the attribute is enough.
  std::set<std::pair<int, int>> Rewritten() const {
    std::set<std::pair<int, int>> out;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        if (Mach.CharAt(x, y) != 0xFF || Mach.AttrAt(x, y) != 0xEE) out.insert({x, y});
    return out;
  }
  // Every cell of the window's item rows from..to (screen rows).
  static std::set<std::pair<int, int>> Rows(const Menu& m, int from, int to) {
    // Takes the full window width, frame columns included: a window at column 10 with width 30
    // gives columns 10 to 39.
    std::set<std::pair<int, int>> out;
    for (int y = from; y <= to; ++y)
      for (int x = m.Win.X; x < m.Win.X + m.Win.Width; ++x) out.insert({x, y});
    return out;
  }
};

TEST_F(MenuTest, ShortListShowsEverythingLongListScrollsWithArrows) {
  NoAnimation();
  Menu tall;
  Numbered(tall, 18, 20);
  // The key that ends the run has to be queued before MenuRun is called, since the call returns
  // only when the menu is left.
  Mach.QueueKeys("\x1b");
  tall.MenuRun();
  EXPECT_EQ(tall.Visible, 18);
  for (int i = 1; i <= 18; ++i)
    EXPECT_EQ(TrimRight(Mach.RowText(3 + i, 11, 28)), " Item " + NumberText(i));
  // Column 39 is the right border (10 + 30 - 1). A plain line on all 18 rows means that no scroll
  // arrow was drawn.
  for (int y = 4; y <= 21; ++y) EXPECT_EQ(Mach.CharAt(39, y), 0xB3) << y;
  tall.MenuClose();

  Menu low;
  Numbered(low, 18, 10);
  std::string lastRowFirst, firstRowAfter;
  // Read during the run, before End changes the page: row 11 is the last of the eight item rows, 4
  // to 11, and has to show the down arrow.
  Mach.QueueCall([&] { lastRowFirst = std::string(1, char(Mach.CharAt(39, 11))); });
  Mach.QueueExtKey(ScanEnd);
  Mach.QueueCall([&] {
    firstRowAfter = std::string(1, char(Mach.CharAt(39, 4)));
    EXPECT_EQ(Mach.CharAt(39, 11), 0xB3) << "no down arrow on the last page";
    EXPECT_EQ(TrimRight(Mach.RowText(11, 11, 28)), " Item 18");
  });
  Mach.QueueKeys("\x1b");
  low.MenuRun();
  EXPECT_EQ(low.Visible, 8);
  EXPECT_EQ(lastRowFirst, "\x19");
  EXPECT_EQ(firstRowAfter, "\x18");
  low.MenuClose();
}

TEST_F(MenuTest, TheBarDoesNotWrapAround) {
  Menu m;
  Numbered(m, 5, 0);
  // The bar starts on item 1, so neither key has anywhere to go and Enter chooses item 1.
  Mach.QueueExtKey(ScanUp);
  Mach.QueueExtKey(ScanLeft);
  Mach.QueueKeys("\r");
  EXPECT_EQ(m.MenuRun(), 1);
  EXPECT_TRUE(m.Chosen);
  // The same at the other end: after End the next three keys must leave the bar on item 5. The
  // space bar then chooses just as Enter did.
  Mach.QueueExtKey(ScanEnd);
  Mach.QueueExtKey(ScanDown);
  Mach.QueueExtKey(ScanRight);
  Mach.QueueExtKey(ScanPgDn);
  Mach.QueueKeys(" ");
  EXPECT_EQ(m.MenuRun(), 5);
  EXPECT_EQ(m.Height, 7) << "height 0 makes the window as high as the list";
  m.MenuClose();
}

TEST_F(MenuTest, SeparatorsAreNeverUnderTheBar) {
  Menu m;
  m.MenuCreate(10, 3, 30, 6, "");
  // The bar can rest on items 1, 2, 5, 8, 9 and 10. Down from 2 must therefore pass 3 and 4 and
  // reach 5, and Down from 5 must reach 8.
  const uint8_t kinds[] = {ItemNormal,    ItemNormal,    ItemSeparator, ItemDisabled, ItemNormal,
                           ItemSeparator, ItemSeparator, ItemGreyed,    ItemNormal,   ItemExit};
  for (uint8_t k : kinds) m.MenuAddItem('A', "Entry", k);
  Watch(m);
  struct Step {
    uint8_t Scan;
    int Expected;
  };
  // Four rows are visible.
  const Step steps[] = {
      {ScanDown, 2}, {ScanDown, 5}, {ScanUp, 2},   {ScanDown, 5}, {ScanDown, 8},
      {ScanPgUp, 5}, {ScanHome, 1}, {ScanPgDn, 5}, {ScanPgDn, 9}, {ScanEnd, 10},
      {ScanUp, 9},   {ScanUp, 8},   {ScanUp, 5},   {ScanPgUp, 1},
  };
  // PgDn goes four items on, from 1 to 5 and from 5 to 9. Four up from 8 would be the disabled
  // item 4, and 5 is expected instead.
  std::vector<int> seen;
  for (const Step& s : steps) {
    Mach.QueueExtKey(s.Scan);
    Mach.QueueCall([&] { seen.push_back(m.Selected); });
  }
  Mach.QueueKeys("\x1b");
  m.MenuRun();
  // Stops here if a queued call was not run, as the comparison below pairs seen and steps by
  // index.
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], steps[i].Expected) << "step " << i;
  EXPECT_TRUE(Broken.empty()) << Broken;
  EXPECT_GT(Checks, 10);

  // A separator is drawn as a line joined to the frame.
  EXPECT_EQ(m.Visible, 4);
  m.MenuClose();
}

TEST_F(MenuTest, LettersSearchTheTextsAndAUniqueHotkeyChooses) {
  Menu m;
  m.MenuCreate(10, 3, 30, 0, " Configuration ");
  m.MenuAddItem('E', "Editor command", ItemNormal);
  for (const char* t : {"Swap on editor", "Swap on PGP", "Swap on dos shell",
                        "Swap on spell checker", "Show clock"})
    m.MenuAddItem('S', t, ItemNormal);
  m.MenuAddItem('Q', "Quit", ItemExit);
  std::vector<int> seen;
  // Five items share the letter S, so each press moves to the next one and chooses nothing. From
  // item 1 the bar visits 2 to 6, and the sixth press wraps back to 2. Upper and lower case count
  // alike.
  for (int i = 0; i < 6; ++i) {
    Mach.QueueKeys(i % 2 ? "S" : "s");
    Mach.QueueCall([&] { seen.push_back(m.Selected); });
  }
  // Only one item has the hotkey E, so this single key moves the bar there and ends the run.
  Mach.QueueKeys("e");
  EXPECT_EQ(m.MenuRun(), 1);
  EXPECT_TRUE(m.Chosen);
  EXPECT_FALSE(m.Cancelled);
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 6, 2}));

  // No item answers to x, so it is passed over and the run goes on to q. An exit item that is
  // chosen sets both Chosen and Cancelled.
  Mach.QueueKeys("xq");
  EXPECT_EQ(m.MenuRun(), 7);
  EXPECT_TRUE(m.Chosen);
  EXPECT_TRUE(m.Cancelled);
  m.MenuClose();
}

TEST_F(MenuTest, WaysOfBackingOut) {
  Menu m;
  Numbered(m, 6, 0);
  m.MenuAddItem('X', "Exit", ItemExit);
  Mach.QueueExtKey(ScanDown);
  Mach.QueueKeys("\x1b");
  // Escape reports the exit item, number 7, although the bar stood on item 2. Chosen stays false,
  // which tells this apart from Enter on that item.
  EXPECT_EQ(m.MenuRun(), 7);
  EXPECT_TRUE(m.Cancelled);
  EXPECT_FALSE(m.Chosen);

  Mach.MouseAttached = true;
  MouseInit();
  // The last run ended on item 7 and a menu keeps its bar between runs. Without this the Down
  // below would not lead to item 2.
  m.MenuHome();
  Mach.QueueExtKey(ScanDown);
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  // Unlike Escape, the right button leaves the bar where it is, so the result is 2 and not the
  // exit item.
  EXPECT_EQ(m.MenuRun(), 2);
  EXPECT_TRUE(m.Cancelled);
  EXPECT_FALSE(m.Chosen);

  Mach.QueueExtKey(ScanEnd);
  Mach.QueueKeys("\r");
  EXPECT_EQ(m.MenuRun(), 7);
  EXPECT_TRUE(m.Chosen);
  EXPECT_TRUE(m.Cancelled);
  m.MenuClose();
}

// The menu at (10, 3): item n on screen row 3 + n, columns 11-38 inside.
TEST_F(MenuTest, TheBarFollowsThePointerAndAClickChoosesWhatIsUnderIt) {
  Mach.MouseAttached = true;
  MouseInit();
  Menu m;
  Numbered(m, 8, 0);
  m.MenuAddItem('G', "Greyed", ItemGreyed);
  m.MenuAddItem('E', "Exit", ItemExit);
  Watch(m);
  // Resting on item 5 when the menu opens moves nothing; a click there
  // chooses item 5, not the item under the bar.
  Mach.MouseSetPosition(19 * 8, 7 * 8);
  // The pointer was set in pixels, eight to a cell and counted from 0: 152 and 56 are column 20,
  // row 8, which is item 5. The pause lets the menu poll with the pointer at rest.
  Mach.QueuePause(100);
  Mach.QueueCall([&] { EXPECT_EQ(m.Selected, 1); });
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(m.MenuRun(), 5);
  EXPECT_TRUE(m.Chosen);

  // Row by row: the bar stands on the item of the pointer's row, wherever
  // it was; press on one, drag, release on another: the last one.
  m.MenuHome();
  Mach.QueueMouseCell(30, 5);
  Mach.QueueCall([&] { EXPECT_EQ(m.Selected, 2); });
  Mach.QueueMouseCell(12, 8);
  Mach.QueueCall([&] { EXPECT_EQ(m.Selected, 5); });
  // The button goes down on row 8 and is dragged over row 9 to row 10. Only the release decides,
  // and row 10 is item 7.
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseCell(12, 9);
  Mach.QueueCall([&] { EXPECT_FALSE(m.Chosen) << "a held button decides nothing yet"; });
  Mach.QueueMouseCell(12, 10);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(m.MenuRun(), 7);
  EXPECT_TRUE(m.Chosen);

  // Off the list (the frame, beside it, far away) the bar stays and a
  // release chooses nothing; nor does one on the greyed item.
  Mach.QueueMouseCell(10, 6);
  // Columns 10 and 39 are the side borders and row 3 is the title line, so none of these cells
  // belongs to an item.
  Mach.QueueMouseCell(39, 6);
  Mach.QueueMouseCell(11, 3);
  Mach.QueueMouseTo(INT_MIN, INT_MAX);
  Mach.QueueMouseTo(INT_MAX, INT_MIN);
  Mach.QueueMouseCell(60, 5);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  // Item 7 is where the previous run ended. No MenuHome came in between, so the bar must not have
  // moved since.
  Mach.QueueCall([&] { EXPECT_EQ(m.Selected, 7); });
  // Row 12 is item 9, the greyed one: the bar goes there, but the click leaves the menu running.
  Mach.QueueMouseCell(20, 12);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  Mach.QueueCall([&] {
    EXPECT_EQ(m.Selected, 9);
    EXPECT_FALSE(m.Chosen);
  });
  // Two buttons at once beep; the right button backs out where the bar is.
  Mach.QueueMouseCell(20, 5);
  Mach.QueueMouseButtons(MouseLeft | MouseRight);
  Mach.QueueMouseButtons(0);
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(m.MenuRun(), 2);
  EXPECT_TRUE(m.Cancelled);
  EXPECT_FALSE(m.Chosen);
  EXPECT_EQ(Mach.Beeps, 1);

  // The exit item under the pointer: chosen and backed out.
  Mach.QueueMouseCell(20, 13);
  // Row 13 is item 10, the exit item.
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(m.MenuRun(), 10);
  EXPECT_TRUE(m.Chosen && m.Cancelled);
  EXPECT_TRUE(Broken.empty()) << Broken;
  m.MenuClose();
}

TEST_F(MenuTest, AClickOnAScrollArrowScrollsByOneItem) {
  NoAnimation();
  Mach.MouseAttached = true;
  MouseInit();
  Menu m;
  Numbered(m, 18, 10);  // 8 rows: screen rows 4-11, arrows in column 39
  Watch(m);
  // Only queues the events; the clicks happen when MenuRun gets to them.
  auto click = [&](int x, int y) {
    Mach.QueueMouseCell(x, y);
    Mach.QueueMouseButtons(MouseLeft);
    Mach.QueueMouseButtons(0);
  };
  click(39, 11);
  // One step down shows items 2 to 9. The bar is expected on the last visible row, 2 + 8 - 1 = 9,
  // and the up arrow appears because item 1 is now hidden.
  Mach.QueueCall([&] {
    EXPECT_EQ(m.TopItem, 2);
    EXPECT_EQ(m.Selected, 9);
    EXPECT_EQ(Mach.CharAt(39, 4), 0x18);
  });
  // Two more clicks bring TopItem to 4, and the one on the up arrow takes it back to 3. The bar is
  // then on the top row, item 3.
  click(39, 11);
  click(39, 11);
  click(39, 4);
  Mach.QueueCall([&] {
    EXPECT_EQ(m.TopItem, 3);
    EXPECT_EQ(m.Selected, 3);
  });
  // The pointer on the list again: the bar follows, a click chooses.
  click(20, 6);
  // Row 6 is the third item row, so with TopItem 3 the click falls on item 5.
  EXPECT_EQ(m.MenuRun(), 5);
  EXPECT_TRUE(m.Chosen);
  EXPECT_TRUE(Broken.empty()) << Broken;
  m.MenuClose();
}

TEST_F(MenuTest, DrawingOfItemsHotkeysBarGreyedAndSeparators) {
  NoAnimation();
  Menu m;
  m.MenuCreate(10, 3, 30, 0, " Main Menu ");
  m.MenuAddItem('E', "Edit message", ItemNormal);
  m.MenuAddItem('V', "View message", ItemNormal);
  m.MenuAddItem(0, "", ItemSeparator);
  m.MenuAddItem('G', "Greyed item", ItemGreyed);
  m.MenuAddItem('Q', "Quit", ItemExit);
  Mach.QueueCall([&] {
    // The title has 11 characters: half the width, 15, less 11 / 2 = 5 makes it start at column
    // 20.
    EXPECT_EQ(Mach.RowText(3, 10 + 15 - 5, 11), " Main Menu ");
    EXPECT_EQ(Mach.AttrAt(20, 3), 0x1F);
    EXPECT_EQ(Mach.RowText(4, 11, 28), PadRight(" Edit message", 28));
    // Column 11 is the blank before the text and shows the plain bar colour. The hotkey letter
    // follows in column 12.
    EXPECT_EQ(Mach.AttrAt(11, 4), 0x70);
    EXPECT_EQ(Mach.AttrAt(12, 4), 0x71) << "hotkey letter on the bar";
    EXPECT_EQ(Mach.AttrAt(12, 5), 0x1F) << "hotkey letter off the bar";
    EXPECT_EQ(Mach.AttrAt(13, 5), 0x1B);
    // Row 6 holds the third item, the separator. Its ends replace the border characters by tees,
    // while row 7 below keeps the plain border.
    EXPECT_EQ(Mach.CharAt(10, 6), 0xC3);
    EXPECT_EQ(Mach.RowText(6, 11, 28), std::string(28, char(0xC4)));
    EXPECT_EQ(Mach.CharAt(39, 6), 0xB4);
    EXPECT_EQ(Mach.AttrAt(12, 7), 0x17) << "greyed";
    EXPECT_EQ(Mach.CharAt(10, 7), 0xB3);
  });
  // End goes to Quit and Up to the greyed item 4, so the first row has lost the bar by the next
  // check.
  Mach.QueueExtKey(ScanEnd);
  Mach.QueueExtKey(ScanUp);
  Mach.QueueCall([&] {
    EXPECT_EQ(Mach.AttrAt(12, 7), 0x78) << "greyed under the bar";
    EXPECT_EQ(Mach.AttrAt(12, 4), 0x1F);
  });
  Mach.QueueKeys("\x1b");
  m.MenuRun();
  m.MenuClose();
}

TEST_F(MenuTest, MovingTheBarRewritesOnlyTheRowsThatChanged) {
  NoAnimation();
  Menu m;
  Numbered(m, 12, 7);  // five rows at screen rows 4-8
  std::set<std::pair<int, int>> afterIdle, afterDown, afterUseless, afterScroll;
  // Poisoned from within the run, after the menu has drawn itself, so that only later writes show.
  Mach.QueueCall([&] { Poison(); });
  Mach.QueuePause(500);
  Mach.QueueCall([&] { afterIdle = Rewritten(); });
  Mach.QueueExtKey(ScanDown);
  Mach.QueueCall([&] {
    afterDown = Rewritten();
    Poison();
  });
  // Home brings the bar back to item 1 and the screen is poisoned again. Up then has nowhere to
  // go, and the other two keys match nothing in the list.
  Mach.QueueExtKey(ScanHome);
  Mach.QueueCall([&] { Poison(); });
  Mach.QueueExtKey(ScanUp);
  Mach.QueueExtKey(0x3B);
  Mach.QueueKeys("z");
  Mach.QueueCall([&] { afterUseless = Rewritten(); });
  // No new poison is needed here: afterUseless has to be empty, so the screen is still fully
  // poisoned.
  Mach.QueueExtKey(ScanEnd);
  Mach.QueueCall([&] { afterScroll = Rewritten(); });
  Mach.QueueKeys("\x1b");
  m.MenuRun();
  EXPECT_TRUE(afterIdle.empty()) << "a poll that finds nothing redraws nothing";
  // Only the row the bar left and the row it reached are written, each over the full window width.
  EXPECT_EQ(afterDown, Rows(m, 4, 5));
  EXPECT_TRUE(afterUseless.empty()) << "keys that move nothing redraw nothing";
  EXPECT_EQ(afterScroll, Rows(m, 4, 8)) << "a scroll redraws the item rows only";
  m.MenuClose();
}

TEST_F(MenuTest, SecondRunNeitherRedrawsTheFrameNorAnimatesAndKeepsTheBar) {
  auto before = Screen();
  Menu m;
  Numbered(m, 6, 0);
  Mach.QueueExtKey(ScanDown);
  Mach.QueueExtKey(ScanDown);
  Mach.QueueKeys("\r");
  EXPECT_EQ(m.MenuRun(), 3);
  // Mark the frame: a second run must leave the marks.
  FillCells(10, 3, 'T', 30, 0x42);
  // Six items make the window 8 rows high, so row 10 is its bottom border (3 + 8 - 1).
  FillCells(10, 10, 'B', 30, 0x42);
  // NoAnimation is not called in this test, so an opening animation in the second run could show
  // up in this count.
  int presents = Mach.Presents;
  Mach.QueueKeys("\r");
  EXPECT_EQ(m.MenuRun(), 3);
  EXPECT_EQ(Mach.Presents, presents) << "no animation steps";
  EXPECT_EQ(Mach.RowText(3, 10, 30), std::string(30, 'T'));
  EXPECT_EQ(Mach.RowText(10, 10, 30), std::string(30, 'B'));
  m.MenuClose();
  // The marks lay on the window itself, so closing has to remove them together with it.
  EXPECT_EQ(Screen(), before);
}

TEST_F(MenuTest, SelectHookRunsAtTheStartAndOnEveryChange) {
  Menu m;
  Numbered(m, 6, 0);
  // The lambda captures nothing and therefore counts in a file-level variable.
  m.SelectHook = [] { ++SelectCalls; };
  Mach.QueueExtKey(ScanDown);
  Mach.QueueExtKey(ScanUp);
  Mach.QueueExtKey(ScanUp);
  Mach.QueueKeys("\r");
  m.MenuRun();
  // One call for the start on item 1, one for the move to 2 and one for the move back. The second
  // Up changes nothing and adds no call.
  EXPECT_EQ(SelectCalls, 3);
  m.MenuClose();
}

TEST_F(MenuTest, MenusWithoutARestingPlaceEndAtOnce) {
  auto before = Screen();
  Menu empty;
  empty.MenuCreate(10, 3, 30, 5, "");
  // No input is queued, so the run has to end by itself.
  empty.MenuRun();
  EXPECT_TRUE(empty.Cancelled);
  empty.MenuClose();
  Menu lines;
  lines.MenuCreate(10, 3, 30, 0, "");
  lines.MenuAddItem(0, "", ItemSeparator);
  lines.MenuAddItem('D', "Disabled", ItemDisabled);
  lines.MenuRun();
  EXPECT_TRUE(lines.Cancelled);
  EXPECT_FALSE(lines.Chosen);
  lines.MenuClose();
  EXPECT_EQ(Screen(), before);
}

TEST_F(MenuTest, RandomKeysAndMouseNeitherBreakTheMenuNorTouchTheScreenAround) {
  Mach.MouseAttached = true;
  MouseInit();
  auto before = Screen();
  Menu m;
  m.MenuCreate(20, 4, 30, 10, " Random ");
  // The list starts with a separator and has three items in a row without a resting place, numbers
  // 9 and 10 being two of a mixed stretch that the bar must cross in either direction.
  const uint8_t kinds[] = {ItemSeparator, ItemNormal, ItemGreyed, ItemDisabled,  ItemNormal,
                           ItemSeparator, ItemNormal, ItemNormal, ItemSeparator, ItemDisabled,
                           ItemNormal,    ItemGreyed, ItemNormal, ItemNormal,    ItemNormal,
                           ItemSeparator, ItemNormal, ItemNormal, ItemDisabled,  ItemExit};
  const char* texts[] = {"alpha", "Beta", "gamma", "Delta", "epsilon",
                         "Zeta",  "eta",  "Theta", "iota",  "Kappa"};
  for (size_t i = 0; i < std::size(kinds); ++i)
    m.MenuAddItem(uint8_t(UpCaseChar(uint8_t(texts[i % 10][0]))),
                  std::string(texts[i % 10]) + " " + NumberText(int(i)), kinds[i]);
  Watch(m);

  // The fixed seed lets a failure be repeated with the same build.
  std::mt19937 rng(1234);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int i = 0; i < 4000; ++i) {
    switch (pick(6)) {
      case 0:
      case 1:
        Mach.QueueKey(uint8_t(1 + pick(255)));  // a 0 always comes with a scan code
        break;
      case 2:
        Mach.QueueExtKey(uint8_t(pick(256)));
        break;
      case 3:
        Mach.QueueMouseMove(pick(64) - 32, pick(200) - 100);
        break;
      case 4: {
        const int far[] = {INT_MIN, -100000, 100000, INT_MAX};
        // The row is far off the screen in every case; the column is either far off as well or one
        // of the pixels 0 to 639.
        Mach.QueueMouseTo(pick(2) ? far[pick(4)] : pick(640), far[pick(4)]);
        break;
      }
      default:
        // The value runs from 1 to 7, so at least one button is down. The drag and the release
        // follow at once, so no button stays held into the next round.
        Mach.QueueMouseButtons(1 + pick(7));
        Mach.QueueMouseMove(0, pick(100) - 50);
        Mach.QueueMouseButtons(0);
        break;
    }
  }
  // Ends the script with no button held and an Escape, so that the last run can finish.
  Mach.QueueMouseButtons(0);
  Mach.QueueKeys("\x1b");
  int runs = 0;
  // Random keys and clicks end a run again and again, so the menu is restarted until the script is
  // used up.
  while (!Mach.ScriptDone()) {
    m.MenuRun();
    ++runs;
    CheckInvariant();
    auto now = Screen();
    // The window covers columns 20 to 49 and rows 4 to 13. The limits of 50 and 14 leave room for
    // a shadow one cell to the right and below.
    for (auto [x, y] : Differences(before, now)) {
      ASSERT_TRUE(x >= 20 && x <= 50 && y >= 4 && y <= 14) << x << "," << y;
    }
  }
  EXPECT_TRUE(Broken.empty()) << Broken;
  EXPECT_GT(runs, 10);
  EXPECT_GT(Checks, 4000);
  // From here a hook that fires during the close has no menu to inspect.
  Watched = nullptr;
  m.MenuClose();
  EXPECT_EQ(Screen(), before);
}

}  // namespace
