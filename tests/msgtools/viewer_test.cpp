// The message viewer on the scripted machine: its keys over files of every
// shape, the colours of lines, search, the help window, the mouse, and
// taking a tagline into the tagline file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "../tui/tui_fixture.h"
#include "config/config.h"
#include "msgtools/viewer.h"
#include "msgtools/viewlines.h"
#include "run/runstate.h"
#include "tui/clock.h"

namespace {

// Drives the viewer without a person at the keyboard: each test queues keys, mouse events and
// callbacks on the scripted machine, then calls the viewer, which works through that queue until
// something in it closes the view. Callbacks run while the viewer is still open, so they copy
// rows, colours or counters into locals or into the fixture, and the checks follow once the call
// has returned. Queueing therefore has to come before the call. The tests also compare the screen
// and the files with what they were before.
constexpr uint8_t F1 = 0x3B, F4 = 0x3E, F5 = 0x3F, AltA = 0x1E;

// n lines "line 1" ... "line n", CR LF.
std::string Numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// Holds what the tests share: the path of the file shown and the list of top rows seen. Key, Note
// and Then only put work in the queue; nothing happens until View or ViewMessage runs it, so Seen
// stays empty up to that point and fills in queue order.
class ViewerTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    // The tagline file lies among the test's own files; neither it nor File is created here, so a
    // test that needs one writes it first.
    Config.SetTaglineFile(Path("TAGS.TAG"));
    File = Path("REPLY.TMP");
  }

  // The first text row, blanks at its end removed.
  std::string TopRow() const {
    // Text starts at column 2 of row 2, inside the frame. On 80 columns that leaves 78 characters,
    // which is why a 300-character line is expected back as 78.
    std::string row = Mach.RowText(2, 2, Mach.ScreenCols() - 2);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    // Only blanks are cut, so NUL and high bytes at the end of a row stay and can be compared.
    return row;
  }
  // Lets the windows opened meanwhile finish, then runs fn.
  void Then(std::function<void()> fn) {
    // The callback is called after the pause, inside the running viewer. Lambdas given here may
    // capture locals by reference, as long as those live until the viewer returns.
    Mach.QueuePause(500);
    Mach.QueueCall(std::move(fn));
  }
  void Note() {
    Then([this] { Seen.push_back(TopRow()); });
  }
  void Key(uint8_t scan) {
    Mach.QueueExtKey(scan);
    Note();
  }
  // Shows the file through the queued script, closed with Esc at its end.
  void View() {
    // Esc goes in last, behind all that the test has queued. Tests that close the viewer another
    // way call ViewMessage themselves.
    Mach.QueueKey(27);
    ViewMessage(File);
  }

  std::string File;
  std::vector<std::string> Seen;
};

// Rows 2 to 22 hold text, 21 lines. End puts the last line at the bottom: with 30 lines the top
// becomes 30 - 21 + 1 = 10. Down and PgDn may go on until the last line is itself at the top. A
// page is 24 lines: from 1 to 25, then held at 30, back to 6, then held at 1.
TEST_F(ViewerTest, KeysMoveTheTopLineOverFilesOfEveryShape) {
  const std::string a300(300, 'a'), b300(300, 'b');
  const struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::pair<uint8_t, std::string>> Steps;  // key, top row after it
  } cases[] = {
      {"empty", "", {{ScanDown, ""}, {ScanEnd, ""}, {ScanPgDn, ""}, {ScanUp, ""}}},
      {"one line", "only\r\n", {{ScanDown, "only"}, {ScanEnd, "only"}, {ScanUp, "only"}}},
      {"exactly a screen", Numbered(21),
       {{ScanEnd, "line 1"}, {ScanDown, "line 2"}, {ScanPgDn, "line 21"}, {ScanDown, "line 21"}}},
      {"a screen and one", Numbered(22),
       {{ScanEnd, "line 2"}, {ScanHome, "line 1"}, {ScanRight, "line 2"}, {ScanLeft, "line 1"}}},
      {"thirty lines", Numbered(30),
       {{ScanEnd, "line 10"}, {ScanHome, "line 1"}, {ScanPgDn, "line 25"}, {ScanPgDn, "line 30"},
        {ScanPgUp, "line 6"}, {ScanPgUp, "line 1"}}},
      {"CR only", "a\rb\rc\r", {{ScanDown, "b"}, {ScanDown, "c"}, {ScanDown, "c"}, {ScanEnd, "a"}}},
      {"LF only, no last line end", "a\nb\nc", {{ScanEnd, "a"}, {ScanDown, "b"}, {ScanDown, "c"}}},
      {"mixed line ends", "a\r\n\r\nb\rc\n", {{ScanDown, ""}, {ScanDown, "b"}, {ScanDown, "c"}}},
      {"NUL bytes", std::string("x\0y\r\n\0\r\nz", 9),
       {{ScanHome, std::string("x\0y", 3)}, {ScanDown, std::string(1, '\0')}, {ScanDown, "z"}}},
      {"high bytes", "\xB3\xFF\x80\xE9t\xC3\xA9\r\nnext\r\n", {{ScanEnd, "\xB3\xFF\x80\xE9t\xC3\xA9"}}},
      {"300-character lines", a300 + "\r\n" + b300,
       {{ScanHome, std::string(78, 'a')}, {ScanDown, std::string(78, 'b')}}},
      {"end-of-file byte last", "a\r\n\x1A", {{ScanDown, "a"}, {ScanEnd, "a"}}},
  };
  // All shapes run in one test, so Seen is cleared for each, and the trace names the shape that
  // failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(File, c.Bytes);
    struct stat before {}, after {};
    // The time is taken after the write and compared after the view, seconds and nanoseconds, so
    // that even rewriting the same bytes would show.
    ASSERT_EQ(stat(File.c_str(), &before), 0);
    Pattern();
    const std::vector<Cell> screen = Screen();
    Seen.clear();
    std::vector<std::string> wanted;
    for (const auto& [key, top] : c.Steps) {
      Key(key);
      wanted.push_back(top);
    }
    View();
    EXPECT_EQ(Seen, wanted);
    EXPECT_TRUE(Differences(screen, Screen()).empty()) << "the screen came back";
    EXPECT_EQ(ReadFile(File), c.Bytes);
    ASSERT_EQ(stat(File.c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  }
  EXPECT_FALSE(Exists(Path("TAGS.TAG")));
}

// A line over 255 characters is cut, not wrapped: 45 of the 300 x's and the z after 255 y's are
// dropped. CR LF, an empty line, a lone CR and a last line without an end give four lines.
TEST_F(ViewerTest, TheLineListCutsLongLinesAndWalksBothWays) {
  WriteFile(File, std::string(300, 'x') + "\r\n\r\n" + std::string(255, 'y') + "z\rlast");
  ViewLines lines;
  ASSERT_TRUE(lines.Load(File));
  std::vector<std::string> forward, backward;
  ViewLine line = lines.First();
  // First already stands on a line, so its text is taken before the first step. Next and Prev
  // return false at the ends and leave the position where it is.
  do forward.emplace_back(lines.Text(line));
  while (lines.Next(line));
  EXPECT_EQ(line, lines.Last());
  do backward.insert(backward.begin(), std::string(lines.Text(line)));
  while (lines.Prev(line));
  EXPECT_EQ(line, lines.First());
  EXPECT_EQ(forward, (std::vector<std::string>{std::string(255, 'x'), "", std::string(255, 'y'),
                                               "last"}));
  EXPECT_EQ(backward, forward);
  ViewLine moved = lines.First();
  // The result is the number of lines really moved: 10 asked from the first of four gives 3. Going
  // back 2 then lands on the second line, the empty one.
  EXPECT_EQ(lines.Forward(moved, 10), 3u);
  EXPECT_EQ(lines.Back(moved, 2), 2u);
  EXPECT_EQ(lines.Text(moved), "");

  // A failed load also drops the lines held before, leaving one empty position that can still be
  // read.
  EXPECT_FALSE(lines.Load(Path("none")));
  EXPECT_EQ(lines.First(), lines.Last());
  EXPECT_EQ(lines.Text(lines.First()), "");
}

// A quote mark counts up to the sixth character, so "12345>" is coloured and "123456>" is not. The
// PGP marker lines count only from the first character, and the text between them keeps the plain
// colour.
TEST_F(ViewerTest, LinesAreColouredByTheirKind) {
  const std::vector<std::pair<std::string, uint8_t>> lines = {
      {" JD> quoted", 0x0B},
      {">", 0x0B},
      {"12345> at six", 0x0B},
      {"123456> at seven", 0x03},
      {"... A tagline", 0x0C},
      {"-----BEGIN PGP MESSAGE-----", 0x09},
      {"hQEMA armoured text", 0x03},
      {"-----END PGP MESSAGE-----", 0x09},
      {" -----BEGIN PGP MESSAGE-----", 0x03},
      {"plain", 0x03},
  };
  std::string bytes;
  for (auto& l : lines) bytes += l.first + "\r\n";
  WriteFile(File, bytes);
  std::vector<uint8_t> attrs, below;
  Then([&] {
    // AttrAt and CharAt take the column first, RowText the row first. The ten lines fill rows 2 to
    // 11, so row 12 is the first one below the text.
    for (size_t i = 0; i < lines.size(); ++i) attrs.push_back(Mach.AttrAt(2, int(i) + 2));
    // The rows under the last line are blank in the last line's colour.
    below = {Mach.AttrAt(2, 12), Mach.AttrAt(79, 22), uint8_t(Mach.CharAt(40, 22))};
  });
  View();
  // With at(), a callback that did not run gives a test failure instead of a read past the end.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(attrs.at(i), lines[i].second) << lines[i].first;
  EXPECT_EQ(below, (std::vector<uint8_t>{0x03, 0x03, ' '}));
}

TEST_F(ViewerTest, SearchIsCaseBlindSkipsTheTopLineAndMarksWhatItFound) {
  WriteFile(File,
            "smith on the first line\r\nnothing\r\nMr SMITH here\r\nmore\r\n" +
                std::string(76, 'x') + "needle\r\nJohn Smith again\r\nlast\r\n");
  std::vector<uint8_t> mark;
  std::vector<int> beeps;
  // Beeps is a running total, so each sample holds the earlier beeps too: 0, 1, 2.
  auto beepsSoFar = [&] { Then([&] { beeps.push_back(Mach.Beeps); }); };
  Mach.QueueExtKey(F4);
  Mach.QueueKeys("smith\r");
  Note();
  Then([&] {
    // "Mr SMITH here" starts at column 2, so SMITH covers columns 5 to 9; columns 4 and 10 show
    // that the mark does not spill over.
    for (int x = 4; x <= 10; ++x) mark.push_back(Mach.AttrAt(x, 2));
  });
  Key(F5);  // the next one
  beepsSoFar();
  Key(F5);  // no further one: a beep, the view stays
  beepsSoFar();
  // The needle line stands above the present top line, so a new F4 search reaches back, while F5
  // before it did not return to the earlier matches.
  Mach.QueueExtKey(F4);
  Mach.QueueKeys("\x19NEEDLE\r");  // found beyond the row's width: marked as far as it shows
  Note();
  Then([&] {
    // 76 x's end at column 77, "ne" takes 78 and 79, and column 80 is the frame, which keeps its
    // colour.
    for (int x = 77; x <= 80; ++x) mark.push_back(Mach.AttrAt(x, 2));
  });
  Mach.QueueExtKey(F4);
  Mach.QueueKeys("\x19nowhere\r");  // Ctrl-Y empties the old text
  Note();
  beepsSoFar();
  View();
  EXPECT_EQ(Seen, (std::vector<std::string>{"Mr SMITH here", "John Smith again", "John Smith again",
                                            std::string(76, 'x') + "ne", std::string(76, 'x') + "ne"}));
  EXPECT_EQ(mark, (std::vector<uint8_t>{0x03, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x03,  //
                                        0x03, 0x2E, 0x2E, 0x09}));
  ASSERT_EQ(beeps.size(), 3u);
  EXPECT_EQ(beeps[0], 0);
  EXPECT_EQ(beeps[1], 1);
  EXPECT_EQ(beeps[2], 2);
}

TEST_F(ViewerTest, HelpWindowDelAndTheMissingFile) {
  WriteFile(File, Numbered(3));
  const std::vector<Cell> screen = Screen();
  std::string title, note, hint;
  Then([&] { hint = Mach.RowText(24, 3, 72); });
  Mach.QueueExtKey(F1);
  Then([&] {
    title = Mach.RowText(6, 7, 56);
    note = Mach.RowText(17, 7, 51);
  });
  // This key closes the help window only; the Down after it still scrolls the message by one line.
  Mach.QueueKey(' ');
  Key(ScanDown);
  // Del ends the viewer here, so no Esc is queued.
  Mach.QueueExtKey(ScanDel);
  ViewMessage(File);
  EXPECT_EQ(hint, "Use arrow keys to scroll this message. Press F1 for more extensive help.");
  EXPECT_EQ(title, "Help commands for this subsection of Orvenix 1.22a Gamma");
  EXPECT_EQ(note, "Note: There is also mouse support for scrolling etc");
  EXPECT_EQ(Seen, (std::vector<std::string>{"line 2"}));
  EXPECT_TRUE(Differences(screen, Screen()).empty());

  std::string box;
  Then([&] { box = Mach.RowText(12, 12, 19); });
  Mach.QueueKey(' ');
  ViewMessage(Path("none"));
  EXPECT_EQ(box, "File does not exist");
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(ViewerTest, TheClockShowsInTheViewersTopRowWhileItIsOpen) {
  Config.SetShowClock(true);
  ReadCurrentDateTime();
  Window background;
  // The viewer must point the clock at its own window and put this pointer back on closing. The
  // pointer saved meanwhile is only compared, not followed, as that window may be gone by then.
  ClockWindow = &background;
  WriteFile(File, Numbered(3));
  std::string top;
  Window* during = nullptr;
  Then([&] {
    top = Mach.RowText(1);
    during = ClockWindow;
  });
  View();
  EXPECT_NE(top.find(" Thursday July 4, 1996 "), std::string::npos) << top;
  EXPECT_NE(top.find(" 12:00:"), std::string::npos) << top;
  EXPECT_NE(during, &background);
  EXPECT_EQ(ClockWindow, &background);
}

TEST_F(ViewerTest, MouseMovementScrollsAndTheRightButtonClosesOnRelease) {
  Mach.MouseAttached = true;
  MouseInit();
  WriteFile(File, Numbered(30));
  const std::vector<Cell> screen = Screen();
  bool open = false;
  Mach.QueueMouseMove(0, 24);  // three rows down
  Note();
  Mach.QueueMouseMove(5, -15);  // one row up; the rest and sideways are lost
  Note();
  Mach.QueueMouseMove(0, 7);
  Note();
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  Mach.QueueMouseButtons(MouseRight);
  Then([&] { open = Mach.RowText(2, 2, 6) == "line 3"; });
  // The release ends the view; the finished script shows that it was waited for.
  Mach.QueueMouseButtons(0);
  ViewMessage(File);
  EXPECT_EQ(Seen, (std::vector<std::string>{"line 4", "line 3", "line 3"}));
  EXPECT_TRUE(open) << "held, the right button has not closed the viewer yet";
  EXPECT_TRUE(Mach.ScriptDone());
  EXPECT_TRUE(Differences(screen, Screen()).empty());
}

// The dots may follow a few other characters, here a blank and a control byte, and blanks around
// the tagline are trimmed. Typing continues at the end of the offered text. As "two" has no line
// end, one is added before the new line.
TEST_F(ViewerTest, AltATakesTheFirstTaglineAfterTheFirstLineIntoTheTaglineFile) {
  const std::string message =
      "... not this one, on the first line\r\ntext\r\n \x01...  Be seeing you  \r\n...second\r\n";
  WriteFile(File, message);
  WriteFile(Path("TAGS.TAG"), "one\r\ntwo");
  std::string offered;
  Mach.QueueExtKey(AltA);
  Then([&] { offered = Mach.RowText(11, 13, 20); });
  Mach.QueueKeys(" too\r");
  Mach.QueueExtKey(AltA);
  // This Esc is for the prompt; the one View adds closes the viewer.
  Mach.QueueKey(27);  // Esc adds nothing
  View();
  EXPECT_EQ(offered, "Be seeing you       ");
  EXPECT_EQ(ReadFile(Path("TAGS.TAG")), "one\r\ntwo\r\nBe seeing you too\r\n");
  EXPECT_EQ(ReadFile(File), message);

  // A missing tagline file is made, private; a LF file stays LF.
  std::remove(Path("TAGS.TAG").c_str());
  Mach.QueueExtKey(AltA);
  Mach.QueueKey(13);
  View();
  EXPECT_EQ(ReadFile(Path("TAGS.TAG")), "Be seeing you\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Path("TAGS.TAG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  WriteFile(Path("TAGS.TAG"), "lf\n");
  Mach.QueueExtKey(AltA);
  Mach.QueueKey(13);
  View();
  EXPECT_EQ(ReadFile(Path("TAGS.TAG")), "lf\nBe seeing you\n");

  // A tagline file that is the file shown is refused.
  Config.SetTaglineFile(File);
  std::string refused;
  Mach.QueueExtKey(AltA);
  Mach.QueueKey(13);
  Then([&] { refused = Mach.RowText(12, 12, 13); });
  // Closes the message box, so that View's Esc reaches the viewer.
  Mach.QueueKey(' ');
  View();
  EXPECT_EQ(refused, "Can not use: ");
  EXPECT_EQ(ReadFile(File), message);
  Config.SetTaglineFile(Path("TAGS.TAG"));

  // Only on the first line, or too far in: there is none.
  WriteFile(File, "... first\r\n1234567... too far\r\n");
  std::string box;
  Mach.QueueExtKey(AltA);
  Then([&] { box = Mach.RowText(12, 12, 35); });
  Mach.QueueKey(' ');
  View();
  EXPECT_EQ(box, "There is no tagline in the message!");
  EXPECT_EQ(ReadFile(Path("TAGS.TAG")), "lf\nBe seeing you\n");
}

TEST_F(ViewerTest, AHugeFileOpensAndEndShowsItsLastLine) {
  // 50 MiB: lines of every length up to 400, high bytes and NULs among them.
  std::string bytes;
  bytes.reserve(50u << 20);
  // The fill characters run from 33 to 232, so CR, LF and NUL come only from what is appended.
  // Line lengths go from 0 to 400, past the 255 at which lines are cut.
  for (uint32_t i = 0; bytes.size() < (50u << 20); ++i) {
    std::string line(i % 401, char('!' + i % 200));
    if (i % 7 == 0) line += std::string(1, '\0') + "\xFF\xB3";
    bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  bytes += "THE END";
  WriteFile(File, bytes);
  std::string last;
  Mach.QueueExtKey(ScanEnd);
  // After End the last line is on row 22, the lowest text row, though it has no line end.
  Then([&] { last = Mach.RowText(22, 2, 7); });
  View();
  EXPECT_EQ(last, "THE END");
}

}  // namespace
