// The configuration screen's items, prompts, saving and leaving.
#include <gtest/gtest.h>

#include "config_screen_fixture.h"
#include "tui/clock.h"
#include "util/text.h"

namespace {

// Goes through the ways out in turn on one file: Esc saves, item 25 keeps the change in memory
// only, item 26 saves, and the right button saves.
TEST_F(ConfigScreenTest, EscAndTheSaveItemWriteTheSettingsAbortKeepsTheFile) {
  std::string title, bar;
  uint8_t escDuring = 0;
  Grab(title, 3);
  Choose(1);
  Type("/bin/ed @F");
  // Read while the screen is up, where EscMode is 3; after leaving it must be back at 2.
  Mach.QueueCall([&] { escDuring = EscMode; });
  Leave();
  DialogColors = DialogColorsBlue;
  RunScreen();
  EXPECT_TRUE(Has(title, "\xCD Configuration \xCD")) << title;
  EXPECT_EQ(escDuring, 3);
  EXPECT_EQ(EscMode, 2);
  EXPECT_EQ(DialogColors.TextAttr, DialogColorsBlue.TextAttr);
  EXPECT_EQ(Config.EditorCommand(), "/bin/ed @F");
  EXPECT_EQ(Config.StoredSize(), 745);
  const std::string saved = File();
  EXPECT_EQ(saved, Settings());

  // A change, then "Abort - do not save": it holds in memory only.
  Choose(11);
  Key('N');
  Choose(25);
  RunScreen();
  EXPECT_FALSE(Config.ShowClock());
  EXPECT_EQ(File(), saved);

  // The save item writes it.
  Choose(26);
  RunScreen();
  EXPECT_EQ(File(), Settings());
  // Offset 575 is the clock flag, answered No before the abort; only this save puts that answer in
  // the file.
  EXPECT_EQ(Config.Bytes[575], 0);

  // The right mouse button leaves as Esc does.
  Mach.MouseAttached = true;
  MouseInit();
  Choose(10);
  Key('Y');
  Settle();
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  RunScreen();
  EXPECT_EQ(Config.Bytes[574], 1);
  EXPECT_EQ(File(), Settings());
}

// Answers each question with the opposite of its current value and compares the whole record, so
// that a flag stored at another one's offset is caught.
TEST_F(ConfigScreenTest, YesNoItemsEachSetTheirOwnFlag) {
  struct Case {
    int Item;
    int Offset;
    const char* Question;
  } cases[] = {
      {5, 741, "Specify alternate keyfile? "},
      {10, 574, "Confirm private key: "},
      {11, 575, "Show updating clock: "},
      {13, 576, "Always append signature file to your message: "},
      {14, 658, "Append signature & tagline to message before PGP sign: "},
      {15, 577, "Always append a tagline to your message: "},
      {16, 659, "Always check spelling: "},
      {17, 742, "Use KeyId instead of UserId: "},
      {18, 743, "Write last enter in signature appending: "},
      {20, 570, "Swap on editor: "},
      {21, 571, "Swap on PGP: "},
      {22, 572, "Swap on shell: "},
      {23, 573, "Swap on spell checker: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Question);
    // The abort keeps changes in memory, so flags turned by earlier cases stay turned and each
    // case needs its own snapshot.
    ConfigRecord before = Config;
    const bool was = before.Bytes[c.Offset] != 0;
    std::string shown;
    Choose(c.Item);
    Grab(shown, 11);
    Key(was ? 'N' : 'Y');
    Choose(25);
    RunScreen();
    // The question at its column, the current value offered.
    const int column = c.Item == 14 ? 5 : 10;
    // The text begins at index 11 of the row, or at 6 for item 14, whose question is the longest
    // and starts further left.
    EXPECT_EQ(shown.find(c.Question), size_t(column + 1)) << shown;
    EXPECT_TRUE(Has(shown, std::string(c.Question) + (was ? "Yes" : "No "))) << shown;
    for (int i = 0; i < ConfigRecordSize; ++i)
      ASSERT_EQ(Config.Bytes[i], i == c.Offset ? (was ? 0 : 1) : before.Bytes[i]) << "offset " << i;
  }
  EXPECT_FALSE(Exists(::Run.ConfigFileName));
}

TEST_F(ConfigScreenTest, TextPromptsEditWholeValuesWithTheDefaultAsHint) {
  // A secret ring default too long for its field is left empty.
  ::Run.PgpPath = "/" + std::string(70, 'p') + "/";
  // 79 characters fill the setting to its limit, so the x typed later is refused with a beep.
  const std::string full(79, 'e');
  Config.SetEditorCommand(full);
  Config.SetPublicRing("/keys/pub.pgp");
  std::string prompt, hint, tail, secretHint;
  int beeps = 0;

  // The old value comes back whole, though the field shows 61 characters,
  // and one character more is refused.
  Choose(1);
  Grab(prompt, 11);
  Grab(hint, 12);
  Mach.QueueCall([&] { tail = Mach.RowText(11, 1, 80); });
  Key('x');
  Mach.QueueCall([&] { beeps = Mach.Beeps; });
  Key(13);
  // Esc leaves the setting as it was, whatever was typed.
  Choose(4);
  Mach.QueueKeys("/changed");
  Key(27);
  Choose(3);
  Grab(secretHint, 12);
  Key(27);
  Leave();
  RunScreen();
  EXPECT_TRUE(Has(prompt, "Text editor: ")) << prompt;
  EXPECT_TRUE(Has(hint, "Ie: /usr/bin/vi @F")) << hint;
  EXPECT_TRUE(Has(secretHint, "Ie: (none found)")) << secretHint;
  // Only 60 of the 79 letters are in view, followed by a blank; the value check below shows that
  // the hidden ones survive.
  EXPECT_TRUE(Has(tail, "Text editor: " + std::string(60, 'e') + " ")) << tail;
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Config.EditorCommand(), full);
  EXPECT_EQ(Config.PublicRing(), "/keys/pub.pgp");

  // Typed as it is (no upper-casing), all 79 characters kept; the 80th
  // beeps; editing inside the scrolled field.
  const std::string typed = "/opt/My Editor/bin/edit --line=1 --title=Reply -- " + std::string(29, 'z');
  ASSERT_EQ(typed.size(), 79u);
  Choose(1);
  Type(typed + "!");
  Choose(7);
  Settle();
  // Ctrl-Y empties the field. Home, Del and "~" turn "/tags/b.tag" into "~tags/b.tag", and End
  // with Backspace takes off the last "g".
  Mach.QueueKey(25);
  Mach.QueueKeys("/tags/b.tag");
  Mach.QueueExtKey(ScanHome);
  Mach.QueueExtKey(ScanDel);
  Mach.QueueKeys("~");
  Mach.QueueExtKey(ScanEnd);
  Mach.QueueKey(8);
  Mach.QueueKey(13);
  Leave();
  // Beeps add up over the runs. Nothing queued has run yet, so this is the count before the
  // refused "!".
  beeps = Mach.Beeps;
  RunScreen();
  EXPECT_EQ(Config.EditorCommand(), typed);
  EXPECT_EQ(Mach.Beeps, beeps + 1);
  EXPECT_EQ(Config.TaglineFile(), "~tags/b.ta");
  EXPECT_EQ(File(), Settings());
}

// An entry that is no whole number brings the prompt back with 0, which Esc then keeps, while a
// whole number closes it. Typing 9999 ends as 999.
TEST_F(ConfigScreenTest, TheDelayPromptAsksAgainUntilItHasAWholeNumber) {
  struct Case {
    const char* Typed;
    bool Whole;
    int Stored;
  } cases[] = {
      {"", false, 0}, {"abc", false, 0}, {"1:5", false, 0}, {"-", false, 0},
      {"-99", true, -99}, {"999", true, 999}, {"3", true, 3}, {"9999", true, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Set anew for each case, so that a stored 0 comes from this entry and not from the case
    // before.
    Config.SetScreenSaverDelay(120);
    std::string first, again;
    Choose(9);
    Grab(first, 11);
    Type(c.Typed);
    Grab(again, 11);
    // Only a prompt that is still open may get this Esc. At the menu it would leave the screen
    // with a save, and the keys for item 25 would be left over.
    if (!c.Whole) Key(27);  // keeps the 0 shown
    Choose(25);
    RunScreen();
    EXPECT_TRUE(Has(first, "Screen saver delay: 120")) << first;
    EXPECT_EQ(Config.ScreenSaverDelay(), c.Stored);
    if (c.Whole)
      EXPECT_FALSE(Has(again, "Screen saver delay")) << again;
    else
      EXPECT_TRUE(Has(again, "Screen saver delay: 0  ")) << again;
  }
}

// Modes 0, 1 and 2 are shown as M, E and P, and the out-of-range 7 as M. Letter case and the rest
// of the word do not matter: "edit" over mode 0 stores 1, "MENU" over mode 1 stores 0.
TEST_F(ConfigScreenTest, TheEntryModePromptTakesTheFirstLetterOfEMOrP) {
  struct Case {
    uint8_t Mode;
    const char* Shown;
    const char* Typed;
    bool Again;
    uint8_t Stored;
  } cases[] = {
      {0, "M", "edit", false, 1},   {1, "E", "MENU", false, 0}, {1, "E", "p", false, 2},
      {2, "P", "x", true, 2},       {2, "P", "", true, 2},      {7, "M", "e", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    Config.SetEntryMode(c.Mode);
    std::string first, hint, again;
    Choose(19);
    Grab(first, 11);
    Grab(hint, 12);
    Type(c.Typed);
    Grab(again, 11);
    // After "x" or an empty entry the prompt offers P again, and Enter keeps mode 2.
    if (c.Again) Key(13);  // takes the letter offered again
    Choose(25);
    RunScreen();
    EXPECT_TRUE(Has(first, std::string("How would you like to enter Orvenix: ") + c.Shown + " "))
        << first;
    EXPECT_TRUE(Has(hint, "<E>ditor, <M>enu, if <P>GP msg then menu else editor")) << hint;
    EXPECT_EQ(Has(again, "How would you like to enter Orvenix: "), c.Again) << again;
    EXPECT_EQ(Config.EntryMode(), c.Stored);
  }
}

TEST_F(ConfigScreenTest, ItsOwnHotkeysInsideItOnlyBeep) {
  // A running clock would change cells between two captures that must be equal.
  Config.SetShowClock(false);
  HotkeyRegister(0x2E, HotkeyExtended, ConfigScreen);
  HotkeyRegister(0x1F, HotkeyExtended, ConfigScreen);
  std::vector<Cell> menu, afterAltC, colours, afterAltS;
  int beeps = 0;
  Settle();
  Mach.QueueCall([&] {
    menu = Screen();
    beeps = Mach.Beeps;
  });
  Mach.QueueAltKey('C');
  Settle();
  Mach.QueueCall([&] { afterAltC = Screen(); });
  Choose(24);
  Settle();
  Mach.QueueCall([&] { colours = Screen(); });
  Mach.QueueAltKey('S');
  Settle();
  Mach.QueueCall([&] { afterAltS = Screen(); });
  Leave();  // the colour menu
  Leave();  // the screen, saving
  RunScreen();
  EXPECT_EQ(Mach.Beeps, beeps + 2);
  EXPECT_EQ(afterAltC, menu);
  EXPECT_EQ(afterAltS, colours);
  // Without this the second comparison could pass although the colour menu never opened.
  EXPECT_NE(colours, menu);
  EXPECT_EQ(File(), Settings());
}

// A hotkey opens the screen from inside InputLine and then from inside AskYesNo. Cells, cursor
// shape, colours and typed text must all come back, because the dialog underneath goes on with
// them.
TEST_F(ConfigScreenTest, OpenedInsideAnotherDialogItLeavesThatDialogAsItWas) {
  Config.SetShowClock(false);
  HotkeyRegister(0x2E, HotkeyExtended, ConfigScreen);
  DialogColors = DialogColorsBlue;

  // An input line: Alt-C in the middle of typing.
  std::vector<Cell> before, after;
  uint16_t shapeBefore = 0, shapeAfter = 0;
  Mach.QueueKeys("ab");
  Settle();
  Mach.QueueCall([&] {
    before = Screen();
    shapeBefore = Mach.CursorShape();
  });
  Mach.QueueAltKey('C');
  Choose(1);
  Type("/bin/ed @F");
  Choose(24);  // the colour menu and a chart, which use other colours
  // Enter opens the first colour's chart; the Escs that follow close the chart, the colour menu
  // and, through Leave, the screen.
  Key(13);
  Key(27);
  Key(27);
  Leave();
  Settle();
  Mach.QueueCall([&] {
    after = Screen();
    shapeAfter = Mach.CursorShape();
  });
  std::string field;
  // Typing goes on where it stopped: the initial "x", "ab" from before and "c" from after give
  // "xabc".
  Mach.QueueKeys("c");
  Grab(field, 11);
  Mach.QueueKeys("\r");
  std::string value = "x";
  InputLine(10, "Value: ", value, 20, EditPlain);
  EXPECT_TRUE(Mach.ScriptDone());
  EXPECT_EQ(Differences(before, after), (std::vector<std::pair<int, int>>{}));
  EXPECT_EQ(shapeAfter, shapeBefore);
  EXPECT_EQ(value, "xabc");
  EXPECT_TRUE(Has(field, "Value: xabc ")) << field;
  EXPECT_EQ(Config.EditorCommand(), "/bin/ed @F");
  EXPECT_EQ(EscMode, 2);

  // A question: after the screen, an arrow key still toggles the answer in
  // the question's own colours.
  Settle();
  Mach.QueueCall([&] { before = Screen(); });
  Mach.QueueAltKey('C');
  Leave();
  Settle();
  Mach.QueueCall([&] { after = Screen(); });
  // The answer starts as Yes, so one toggle and Enter make AskYesNo return false.
  Mach.QueueExtKey(ScanRight);
  Settle();
  uint8_t answerAttr = 0;
  // The question starts at column 12 and is 9 characters long, which puts the answer at column 21.
  Mach.QueueCall([&] { answerAttr = Mach.AttrAt(21, 11); });
  Mach.QueueKey(13);
  DialogColors = DialogColorsBlack;
  EXPECT_FALSE(AskYesNo(10, 10, "Keep it? ", true));
  EXPECT_TRUE(Mach.ScriptDone());
  EXPECT_EQ(Differences(before, after), (std::vector<std::pair<int, int>>{}));
  EXPECT_EQ(answerAttr, DialogColorsBlack.FieldAttr);
}

TEST_F(ConfigScreenTest, TheClockSettingAndTheSaverDelayTakeEffectAtOnce) {
  Window background;
  background.WindowOpen(1, 1, 80, 25, 2, 0xB0, 0x09, 0x3B, -1, 0);
  background.CursorFollows = false;
  ClockWindow = &background;
  Config.SetShowClock(true);
  Config.SetScreenSaverDelay(120);
  InstallClock();
  Mach.SetClock(MachineTime{1997, 1, 5, 21, 5, 7, 0, 0});
  // The top row of the 80-column window without a clock: two corners and 78 line characters.
  // Turning the clock off must bring back exactly this.
  const std::string border = "\xC9" + std::string(78, '\xCD') + "\xBB";
  std::string shown, off, on;
  bool blank = false;
  Grab(shown, 1);
  Choose(11);
  Key('N');
  Grab(off, 1);
  Choose(11);
  Key('Y');
  Grab(on, 1);
  // A delay of 5: without a further key the saver starts 5 seconds later.
  Choose(9);
  Type("5");
  Mach.QueuePause(6000);
  Mach.QueueCall([&] {
    blank = true;
    for (int i = 0; i < 80 * 25; ++i) blank = blank && Mach.GetCell(i) == MakeCell(' ', 0);
  });
  Key(' ');  // wakes it, swallowed
  Leave();
  RunScreen();
  // 21:05 appears in twelve-hour form; the seconds are left open because a pause comes before the
  // row is read.
  EXPECT_TRUE(Has(shown, " 9:05:")) << shown;
  EXPECT_EQ(off, border);
  EXPECT_TRUE(Has(on, " Sunday January 5, 1997 ")) << on;
  EXPECT_TRUE(blank);
  EXPECT_EQ(Config.ScreenSaverDelay(), 5);
  // ClockWindow points to a local window, so it is cleared before that window closes and goes out
  // of scope.
  ClockWindow = nullptr;
  background.WindowClose(-1);
}

}  // namespace
