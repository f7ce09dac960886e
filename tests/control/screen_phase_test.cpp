// The screen start-up: entry modes, the background window and the title
// box, the global shortcuts, and the close.
#include <gtest/gtest.h>

#include "launch/runner.h"
#include "tui/clock.h"
#include "screen_fixture.h"

namespace {

// One row of the table below: the entry mode and message text to start with, and whether the
// editor is expected to run before the menu. Name becomes the test's suffix.
struct EntryCase {
  const char* Name;
  uint8_t Mode;
  const char* Message;
  bool Editor;
};

class EntryModeTest : public ScreenTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryModeTest, EditorRunsFirstOnTheConsoleWhenAsked) {
  const EntryCase& c = GetParam();
  Config.SetEntryMode(c.Mode);
  WriteFile(::Run.MessageFile, c.Message);
  // Starts as true so that the check below can pass only if the editor callback ran and found the
  // console outside full screen.
  bool fullScreen = true;
  PlayEditor = [&](const ProgramCall& call) {
    fullScreen = Rec.InFullScreen();
    // The @F in the configured command has been replaced by the full path of the working copy,
    // REPLY.TMP, not of REPLY.ASC.
    EXPECT_EQ(call.Args, (std::vector<std::string>{Path("REPLY.TMP")}));
    WriteFile(Path("REPLY.TMP~"), "backup");
    WriteFile(Path(".REPLY.TMP.swp"), "swap");
    WriteFile(Path("REPLY.BAK"), "backup");
  };
  std::string title;
  // These calls only queue steps; they are played once RunScreen starts. Grab keeps a reference to
  // title, which therefore has to outlive the run.
  Start();
  Grab(title, 4);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(Calls.size(), c.Editor ? 1u : 0u);
  if (c.Editor) {
    EXPECT_FALSE(fullScreen);
  }
  EXPECT_TRUE(Has(title, "Orvenix v1.22a (Gamma)")) << title;
  for (const char* left : {"REPLY.TMP~", ".REPLY.TMP.swp", "REPLY.BAK"})
    EXPECT_FALSE(Exists(Path(left))) << left;
}

// Modes 0 and 1 ignore the message, and the rows pair them with text that would decide the other
// way in mode 2. In mode 2 the editor is skipped only for a PGP block, and the last row shows that
// a quote mark and underscores before BEGIN still count as one.
INSTANTIATE_TEST_SUITE_P(
    Modes, EntryModeTest,
    ::testing::Values(EntryCase{"MenuAlways", 0, "plain\r\n", false},
                      EntryCase{"EditorAlways", 1, "-----BEGIN PGP MESSAGE-----\r\n", true},
                      EntryCase{"EditorForEmpty", 2, "", true},
                      EntryCase{"EditorForPlainText", 2, "plain\r\n", true},
                      EntryCase{"MenuForAPgpBlock", 2, " > ___--BEGIN PGP MESSAGE-----\r\n", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Cut short while the spell checker or the editor is at work: once it has
// ended, what it left beside the message goes, as after a normal run.
TEST_F(ScreenTest, TerminationWhileTheSpellerRunsWipesItsLeftovers) {
  const std::vector<std::string> leftovers = {".REPLY.TMP.swp", "#REPLY.TMP#", "REPLY.BAK",
                                              "REPLY.TMP.bak"};
  // Replaces the fixture's handler, so Calls has to be filled here. The termination request comes
  // while the program is still at work, after its files exist.
  Rec.OnProgram = [&](const ProgramCall& call) {
    Calls.push_back(call);
    for (const std::string& name : leftovers) WriteFile(Path(name), "Dear Jo, the plan");
    Rec.RequestTerminate();
    return 0;
  };
  Start();
  // Item 8 is reached by Home and seven Downs, then Enter.
  Choose(8);
  EXPECT_EQ(RunScreen(), 1);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Path, Path("bin/speller"));
  for (const std::string& name : leftovers) EXPECT_FALSE(Exists(Path(name))) << name;
  EXPECT_EQ(ReadFile(Asc()), Original);
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
}

TEST_F(ScreenTest, TerminationWhileTheEditorRunsWipesItsSwapFile) {
  // The fixture's own handler stays in place here and passes only the editor's run to this
  // callback.
  PlayEditor = [&](const ProgramCall&) {
    WriteFile(Path(".REPLY.TMP.swp"), "Dear Jo, the plan");
    Rec.RequestTerminate();
  };
  Start();
  Choose(1);
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_FALSE(Exists(Path(".REPLY.TMP.swp")));
  EXPECT_EQ(ReadFile(Asc()), Original);
}

// With no such program at work, the terminate path leaves files of those
// names alone.
TEST_F(ScreenTest, TerminationWithNoEditorAtWorkLeavesFilesOfThoseNames) {
  // The name is one that the entry mode test expects to be wiped after an editor run; here no
  // program runs, so the file has to survive.
  WriteFile(Path("REPLY.TMP~"), "the user's own");
  Start();
  Settle();
  Rec.QueueCall([&] { Rec.RequestTerminate(); });
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_EQ(ReadFile(Path("REPLY.TMP~")), "the user's own");
}

TEST_F(ScreenTest, TheTitleBoxOpensMidScreenAndSlidesToTheCorner) {
  Colors.Slots[1] = 0x4F;
  uint8_t opened = 0, notYetAtCorner = 0;
  std::string top, bottom, title, menuTitle;
  // Queued before Start, so the box is looked at 200 ms into the pause, before it has reached its
  // final place.
  Rec.QueuePause(200);  // within the title's pause
  Rec.QueueCall([&] {
    opened = Rec.CharAt(26, 9);
    notYetAtCorner = Rec.CharAt(4, 3);
  });
  Start();
  Grab(title, 4);
  Grab(bottom, 25);
  Grab(top, 1);
  Rec.QueueCall([&] { menuTitle = Rec.RowText(3, 35, 42); });
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(opened, 0xDA);
  EXPECT_NE(notYetAtCorner, 0xDA);
  // Columns count from 1 and string positions from 0: position 3 is column 4, the same column as
  // the corner checked above. The 28 characters are two borders, four spaces and 22 of text.
  EXPECT_EQ(title.substr(3, 28), "\xB3  Orvenix v1.22a (Gamma)  \xB3");
  EXPECT_TRUE(Has(menuTitle, " Main Menu ")) << menuTitle;
  EXPECT_TRUE(Has(bottom, " Orvenix v1.22a Gamma, by the Orvenix developers ")) << bottom;
  EXPECT_EQ(bottom.substr(0, 1), "\xC8");
  // The clock on the top border: the date at its left, the time at its right.
  EXPECT_TRUE(Has(top, " Thursday July 4, 1996 ")) << top;
  EXPECT_TRUE(Has(top, "pm \xCD\xBB")) << top;
}

TEST_F(ScreenTest, AKeyDuringTheTitlePauseIsDiscarded) {
  std::string row;
  Rec.QueuePause(150);
  // If the key were kept until the menu opened, its save question would show up in the row grabbed
  // below.
  Rec.QueueKey('Q');  // would choose "Quit and save"
  Start();
  Grab(row, 11);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_FALSE(Has(row, "Do you wish")) << row;
}

TEST_F(ScreenTest, GlobalShortcutsWorkFromTheMenu) {
  Config.SetShowClock(false);  // the screen stays still while compared
  std::string debug, config;
  int beeps = 0;
  std::vector<Cell> withBox, afterBeep;
  Start();
  Rec.QueueAltKey('I');
  Grab(debug, 4);
  // Taken while the box is open, as the reference for the refused second shortcut: one more beep
  // and not a single changed cell.
  Rec.QueueCall([&] {
    beeps = Rec.Beeps;
    withBox = Rec.Video();
  });
  Rec.QueueAltKey('I');  // refused while the box is open
  Settle();
  Rec.QueueCall([&] { afterBeep = Rec.Video(); });
  // The box has to be closed first, since shortcuts are refused while it is open.
  AnyKey();
  Rec.QueueAltKey('C');
  Grab(config, 3);
  Rec.QueueKey(27);  // leaves it, saving
  Rec.QueueAltKey('S');
  Settle();
  Rec.QueueKey(27);
  Rec.QueueAltKey('J');  // the shell
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(debug, "Detailed debug information")) << debug;
  // Rec.Beeps is read after the run has ended, so this also shows that none of the later shortcuts
  // beeped.
  EXPECT_EQ(Rec.Beeps, beeps + 1);
  EXPECT_EQ(afterBeep, withBox);
  EXPECT_TRUE(Has(config, " Configuration ")) << config;
  // Of all the shortcuts used, only the shell starts a program.
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Path, Rec.MakeAbsolute(ShellProgram()));
}

TEST_F(ScreenTest, ClosingTheScreenEndsTheFullScreenAndHandsTheMessageBack) {
  bool during = false;
  Start();
  Settle();
  // Full screen has to be sampled from inside the script, because it is over by the time RunScreen
  // returns.
  Rec.QueueCall([&] { during = Rec.InFullScreen(); });
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(during);
  EXPECT_FALSE(Rec.InFullScreen());
  EXPECT_EQ(ClockWindow, nullptr);
  EXPECT_EQ(ReadFile(Asc()), Original);
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
}

TEST_F(ScreenTest, TheMessageEditorItemRunsTheEditorAndWipesItsLeftovers) {
  PlayEditor = [&](const ProgramCall&) {
    // The callback stands in for a user saving in the editor: it changes the working copy, and the
    // text has to arrive in REPLY.ASC at the close.
    WriteFile(::Run.MessageFile, "edited\r\n");
    WriteFile(Path("#REPLY.TMP#"), "autosave");
  };
  Start();
  Choose(1);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_TRUE(Calls[0].Swapped);
  EXPECT_FALSE(Exists(Path("#REPLY.TMP#")));
  EXPECT_EQ(ReadFile(Asc()), "edited\r\n");
}

}  // namespace
