// The terminal machine in a real terminal, through the demo program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "platform/cp437.h"
#include "platform/term_look.h"

namespace {

// The demo shows this text while in line mode. Waiting for it before the first key makes sure that
// the program is up and reading.
const char Prompt[] = "Press a key (e runs a child):";

// Drives one demo in one tmux session. gtest builds a new fixture for each test, so the session
// and the key count start fresh together. StartDemo stops at the line-mode prompt, FullScreen goes
// on to the drawn screen, and EchoOf then sends keys and checks how the demo reports them. Ctrl-A
// followed by a letter is a command to the demo, and both keys are echoed and counted like others.
class TerminalE2E : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running at all. The plain TEST at the end does not use
  // this fixture and so does not pass through this check.
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }

  // The demo at its line-mode prompt.
  bool StartDemo(const e2e::StartOptions& options = e2e::StartOptions()) {
    return S.Start({e2e::Program("e2e_screen_demo")}, options) && S.WaitFor(Prompt);
  }

  // The demo in its full screen, drawn.
  bool FullScreen(const e2e::StartOptions& options = e2e::StartOptions()) {
    // WaitStable comes last because "Key: none" may reach the terminal before the rest of the
    // screen does, and many tests compare later screens with a capture taken right after this.
    return StartDemo(options) && S.Keys({"Enter"}) && S.WaitFor("Key: none") && S.WaitStable();
  }

  // Sends keys and waits for the echo of the last of the keys they give.
  bool EchoOf(const std::vector<std::string>& keys, const std::string& codes, int count = 1) {
    // Advanced before the wait, since the demo numbers its keys from 1. With count 2, as for two
    // Escapes, only the echo of the second key ends the wait.
    Echoes += count;
    // The number keeps an older echo of the same code from matching, and the space after the codes
    // keeps "3" from matching "30". Keys sent without EchoOf must be added to Echoes by hand, or
    // later waits look for the wrong number.
    return S.Keys(keys) && S.WaitFor("Key #" + std::to_string(Echoes) + ": " + codes + " ", 5000);
  }

  // The string is built with a length of one, so character 0 is converted too instead of ending an
  // empty string.
  static std::string Glyph(int ch) { return Cp437ToUtf8(std::string(1, char(ch))); }

  e2e::Session S;
  // How many keys the demo should have reported so far. The Enter that opens the full screen is
  // not among them.
  int Echoes = 0;
};

// The rows of two screens that must agree, colours included.
void ExpectRowsEqual(const e2e::Screen& a, const e2e::Screen& b, int cols, int rows,
                     const std::vector<int>& skip = {}) {
  // Compares the captured values as they are, so a default colour (-1) and the same colour set
  // explicitly count as different. Blink and underline are not compared. The ASSERT leaves only
  // this helper, at the first differing cell; the calling test is marked failed but goes on.
  for (int y = 1; y <= rows; ++y) {
    bool skipped = false;
    for (int s : skip) skipped |= s == y;
    if (skipped) continue;
    for (int x = 1; x <= cols; ++x) {
      const e2e::ScreenCell &p = a.At(x, y), &q = b.At(x, y);
      ASSERT_TRUE(p.Text == q.Text && p.Fg == q.Fg && p.Bg == q.Bg && p.Reverse == q.Reverse &&
                  p.Bold == q.Bold)
          << "cell " << x << "," << y << ": '" << p.Text << "' " << p.Fg << "/" << p.Bg
          << " against '" << q.Text << "' " << q.Fg << "/" << q.Bg;
    }
  }
}

}  // namespace

TEST_F(TerminalE2E, ConsoleLinesThenTheFullScreenInGlyphsAndColours) {
  ASSERT_TRUE(StartDemo()) << S.Describe();
  e2e::Screen lines = S.Capture();
  int x, y;
  ASSERT_TRUE(lines.Find("Warning: a light red console line", x, y));
  // Light red is 9 in the terminal's order. A captured colour of -1, as expected for the plain
  // line, is the terminal's default.
  EXPECT_EQ(lines.At(x, y).Fg, 9);
  ASSERT_TRUE(lines.Find("A plain console line", x, y));
  EXPECT_EQ(lines.At(x, y).Fg, -1);
  EXPECT_EQ(lines.At(x, y).Bg, -1);
  ASSERT_TRUE(lines.Find(" A red box line ", x, y));
  EXPECT_EQ(lines.At(x, y).Fg, 15);
  EXPECT_EQ(lines.At(x, y).Bg, 1);
  // The text with its two outer blanks is 16 characters long, so x + 16 is the first cell after
  // it.
  EXPECT_EQ(lines.At(x + 16, y).Bg, -1) << "the colour ends with the text";
  EXPECT_EQ(S.PaneValue("#{alternate_on}"), "0");

  ASSERT_TRUE(S.Keys({"Enter"}) && S.WaitFor("Key: none")) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  EXPECT_EQ(S.PaneValue("#{alternate_on}"), "1");
  EXPECT_EQ(S.PaneValue("#{mouse_any_flag} #{mouse_sgr_flag}"), "1 1");
  e2e::Screen s = S.Capture();
  EXPECT_EQ(s.Row(1, 1, 39), " Orvenix screen demo 80x25 colour mouse");
  std::string top = "\u2554";
  for (int i = 0; i < 38; ++i) top += "\u2550";
  top += "\u2557";
  EXPECT_EQ(s.Row(3, 3, 40), top);
  EXPECT_EQ(s.Row(4, 3, 1), "\u2551");
  EXPECT_EQ(s.Row(3, 45, 2), "\u250C\u2500");
  EXPECT_EQ(s.At(3, 3).Fg, 15);  // 0x1F: bright white on blue
  EXPECT_EQ(s.At(3, 3).Bg, 4);
  EXPECT_EQ(s.At(45, 3).Fg, 11);  // 0x4E: yellow on red
  EXPECT_EQ(s.At(45, 3).Bg, 1);
  EXPECT_EQ(s.At(1, 2).Text, "\u2591");  // the shade in 0x17
  EXPECT_EQ(s.At(1, 2).Fg, 7);
  EXPECT_EQ(s.At(1, 2).Bg, 4);
  EXPECT_TRUE(s.At(1, 1).Fg == 0 && s.At(1, 1).Bg == 7);  // 0x70
  // Every byte as its code page 437 glyph.
  for (int ch = 0; ch < 256; ++ch) {
    // The chart has 32 characters a row from column 3, row 10: character 65 is at column 3 + 1,
    // row 10 + 2.
    const e2e::ScreenCell& cell = s.At(3 + ch % 32, 10 + ch / 32);
    EXPECT_EQ(cell.Text, Glyph(ch)) << "character " << ch;
    // Grey on black may be captured as explicit colours or as the terminal's defaults, so -1 is
    // read as 7 here and as 0 for the background.
    EXPECT_EQ(cell.Fg == -1 ? 7 : cell.Fg, 7) << "character " << ch;
    EXPECT_EQ(cell.Bg == -1 ? 0 : cell.Bg, 0) << "character " << ch;
  }
  // 16 foregrounds, and 16 backgrounds with bright backgrounds on.
  for (int c = 0; c < 16; ++c) {
    // The cells run in PC colour order, which differs from the terminal's: PC colour 1 is blue,
    // the terminal's 4.
    EXPECT_EQ(s.At(3 + c, 19).Fg, AnsiColour(c)) << "foreground " << c;
    EXPECT_EQ(s.At(21 + c, 19).Bg, AnsiColour(c)) << "background " << c;
    EXPECT_FALSE(s.At(21 + c, 19).Blink);
  }
  // The bottom-right cell too.
  EXPECT_EQ(s.At(80, 25).Text, "*");
  // The attribute is 0x30; PC background 3 is cyan, 6 in the terminal's order.
  EXPECT_EQ(s.At(80, 25).Bg, 6);
  // Bit 7 blinks without bright backgrounds.
  ASSERT_TRUE(EchoOf({"C-a"}, "1") && EchoOf({"m"}, "109")) << S.Describe();
  // Column 29 is background 8, black with bit 7 set, so it turns to blinking on black. Column 28
  // is background 7, without the bit, and must not blink. The wait is needed because the echo of
  // "m" may show before the row is redrawn.
  ASSERT_TRUE(S.WaitUntil([](const e2e::Screen& now) { return now.At(29, 19).Blink; }));
  s = S.Capture();
  EXPECT_EQ(s.At(29, 19).Bg, 0);
  EXPECT_FALSE(s.At(28, 19).Blink);
}

TEST_F(TerminalE2E, KeysArriveAsDosCodes) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  // Codes are decimal, as the demo prints them. A leading 0 marks an extended key, followed by its
  // scan code: Up is "0 72". Count is the number of keys the program should see, which matters for
  // the double Escape: it must arrive as two keys.
  const struct {
    std::vector<std::string> Keys;
    const char* Codes;
    int Count = 1;
  } cases[] = {
      {{"Up"}, "0 72"},      {{"Down"}, "0 80"},   {{"Left"}, "0 75"},   {{"Right"}, "0 77"},
      {{"Home"}, "0 71"},    {{"End"}, "0 79"},    {{"PPage"}, "0 73"},  {{"NPage"}, "0 81"},
      {{"IC"}, "0 82"},      {{"DC"}, "0 83"},     {{"F1"}, "0 59"},     {{"F2"}, "0 60"},
      {{"F5"}, "0 63"},      {{"F10"}, "0 68"},    {{"M-a"}, "0 30"},    {{"M-z"}, "0 44"},
      {{"M-X"}, "0 45"},     {{"Escape"}, "27"},   {{"C-c"}, "3"},       {{"C-\\"}, "28"},
      {{"C-z"}, "26"},       {{"C-y"}, "25"},      {{"C-s"}, "19"},      {{"BSpace"}, "8"},
      {{"Enter"}, "13"},     {{"Tab"}, "9"},       {{"BTab"}, "0 15"},   {{"C-Left"}, "0 115"},
      {{"a"}, "97"},         {{"Escape", "Escape"}, "27", 2},
  };
  for (auto& c : cases)
    ASSERT_TRUE(EchoOf(c.Keys, c.Codes, c.Count)) << c.Keys[0] << "\n" << S.Describe();
  // The character is converted to its code page 437 byte, 129, and Echoes is advanced here because
  // EchoOf is not used.
  ASSERT_TRUE(S.Type("\u00fc") && S.WaitFor("Key #" + std::to_string(++Echoes) + ": 129 "));
  // A lone byte above 127 is taken as Alt with its low seven bits: 0xF8 becomes 0x78, "x", so this
  // gives the code of Alt-X.
  ASSERT_TRUE(S.Bytes("\xF8") && S.WaitFor("Key #" + std::to_string(++Echoes) + ": 0 45 "));
  // Odd and broken sequences, unknown keys and characters the code page
  // lacks give no key and leave the screen as it was.
  e2e::Screen before = S.Capture();
  ASSERT_TRUE(S.Bytes("\033[12;34;56;78;90;12;34;56;78;90;123456789x"));
  ASSERT_TRUE(S.Bytes("\033[99~\033[?6c\033[<0;1"));
  ASSERT_TRUE(S.Bytes("\033[" + std::string(300, ';') + "q"));
  ASSERT_TRUE(S.Type("\u20ac\u4e2d"));
  // Up serves as a marker behind the odd input. 33 keys came before, so it must be key 34; had any
  // of the odd bytes given a key, the numbers would no longer agree.
  ASSERT_TRUE(EchoOf({"Up"}, "0 72")) << S.Describe();
  e2e::Screen after = S.Capture();
  EXPECT_TRUE(after.Contains("Count: " + std::to_string(Echoes) + " ")) << S.Describe();
  // Rows 21 and 23 are left out because they may change with an accepted key; the rest must be
  // untouched.
  ExpectRowsEqual(before, after, 80, 25, {21, 23});
  // A cut UTF-8 character is Meta with its low seven bits: Alt-C, then "(".
  Echoes += 2;
  // 0xC3 without its high bit is 0x43, "C", and 0x28 is 40. That makes two keys, and the wait is
  // for the second.
  ASSERT_TRUE(S.Bytes("\xC3\x28") && S.WaitFor("Key #" + std::to_string(Echoes) + ": 40 "));
}

TEST_F(TerminalE2E, FastTypingLosesNothing) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  std::string text;
  for (int i = 0; i < 3000; ++i) text += char('a' + i % 26);
  e2e::Screen before = S.Capture();
  ASSERT_TRUE(S.Type(text));
  ASSERT_TRUE(S.WaitFor("Count: 3000 ")) << S.Describe();
  e2e::Screen after = S.Capture();
  // 2999 % 26 is 9, so the last letter is "j" and the expected code 106. Both the total and the
  // last key are checked, so neither a lost nor a misplaced character at the end passes.
  EXPECT_TRUE(after.Contains("Key #3000: " + std::to_string(int('a' + 2999 % 26)) + " "));
  ExpectRowsEqual(before, after, 80, 25, {21, 23});
}

TEST_F(TerminalE2E, MouseReportsPlaceAPointerOfEightUnitsACell) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  // Terminal cells count from 1 and pointer units from 0, eight a cell: column 10 gives (10 - 1) *
  // 8 = 72 and row 5 gives 32. The figure after them is the button state. On 80x25 the largest
  // position is therefore 632, 192.
  ASSERT_TRUE(S.MousePress(10, 5) && S.WaitFor("Mouse: 72 32 1 clicks 1 ")) << S.Describe();
  // The third argument makes this a move with button 0 held, a drag; the moves further down have
  // no button down.
  ASSERT_TRUE(S.MouseMove(12, 5, 0) && S.WaitFor("Mouse: 88 32 1 clicks 1 ")) << S.Describe();
  ASSERT_TRUE(S.MouseRelease(12, 5) && S.WaitFor("Mouse: 88 32 0 clicks 1 ")) << S.Describe();
  // Parked, the pointer jumps back to the real place at the next report.
  ASSERT_TRUE(EchoOf({"C-a"}, "1") && EchoOf({"p"}, "112"));
  ASSERT_TRUE(S.WaitFor("Mouse: 80 80 0 ")) << S.Describe();
  ASSERT_TRUE(S.MouseMove(13, 7) && S.WaitFor("Mouse: 96 48 0 ")) << S.Describe();
  // Reports outside the screen stop the pointer at its edge.
  ASSERT_TRUE(S.MouseMove(500, 500) && S.WaitFor("Mouse: 632 192 0 ")) << S.Describe();
  ASSERT_TRUE(S.MouseMove(1, 1) && S.WaitFor("Mouse: 0 0 0 ")) << S.Describe();
  // A click that arrives in one piece is still seen.
  ASSERT_TRUE(S.Bytes("\033[<2;1;1M\033[<2;1;1m") && S.WaitFor("clicks 2 ")) << S.Describe();
  // With press and release in one write the button may be up again before a screen is drawn, so
  // the click count is what shows that the press was seen.
  ASSERT_TRUE(S.WaitFor("Mouse: 0 0 0 clicks 2 ")) << S.Describe();
}

TEST_F(TerminalE2E, ChildModeHandsTheTerminalOverAndRepaintsWhole) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  e2e::Screen before = S.Capture();
  ASSERT_TRUE(EchoOf({"C-a"}, "1")) << S.Describe();
  ASSERT_TRUE(S.Keys({"c"}) && S.WaitFor("Press any key..")) << S.Describe();
  e2e::Screen child = S.Capture();
  EXPECT_TRUE(child.Contains("child: normal mode")) << S.Describe();
  EXPECT_TRUE(child.Contains("Executing: "));
  // While the child has the terminal, the alternate screen and mouse reports must both be off, or
  // the child would draw on the program's screen and receive mouse sequences as input.
  EXPECT_EQ(S.PaneValue("#{alternate_on} #{mouse_any_flag}"), "0 0");
  ASSERT_TRUE(S.Keys({"x"}) && S.WaitFor("Child: 3 ")) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  EXPECT_EQ(S.PaneValue("#{alternate_on} #{mouse_any_flag}"), "1 1");
  // The earlier capture predates the command keys and the child's result, so row 24 is left out as
  // well.
  ExpectRowsEqual(before, S.Capture(), 80, 25, {21, 23, 24});
}

// SIGTERM while a child runs reaches the child, and the run ends as soon as
// the child has gone.
TEST_F(TerminalE2E, TerminationWhileAChildRuns) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  ASSERT_TRUE(EchoOf({"C-a"}, "1")) << S.Describe();
  ASSERT_TRUE(S.Keys({"w"}) && S.WaitFor("child: sleeping")) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGTERM));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status, 10000)) << S.Describe();
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
  struct stat st;
  // The file is the trace that the terminate hook ran; the table of endings below checks for it in
  // the same way.
  EXPECT_EQ(stat((S.Temp() + "/demo-terminated").c_str(), &st), 0);
}

TEST_F(TerminalE2E, AProgramBeforeTheFullScreenLeavesTheLineMode) {
  ASSERT_TRUE(StartDemo()) << S.Describe();
  ASSERT_TRUE(S.Keys({"e"}) && S.WaitFor("Back in line mode, child gave 3")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("child: normal mode"));
  EXPECT_EQ(S.PaneValue("#{alternate_on}"), "0");
  // Keys are raw again: Ctrl-C is the key that opens the full screen, not
  // an interrupt.
  ASSERT_TRUE(S.Keys({"C-c"}) && S.WaitFor("Key: none")) << S.Describe();
  EXPECT_TRUE(S.Running());
}

TEST_F(TerminalE2E, ResizeRepaintsAndTheScreenSizeStaysFixed) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  e2e::Screen before = S.Capture();
  // Makes a check for WaitUntil: the terminal has the new size, and the part of the 80x25 screen
  // that fits shows the same text as before. The size is captured by value because the returned
  // lambda outlives this call's parameters. Colours are left to the full comparison at the end.
  auto topLeftAgrees = [&](int cols, int rows) {
    return [&before, cols, rows](const e2e::Screen& now) {
      if (now.Cols != cols || now.Rows != rows) return false;
      for (int y = 1; y <= rows && y <= 25; ++y)
        if (now.Row(y, 1, cols < 80 ? cols : 80) != before.Row(y, 1, cols < 80 ? cols : 80))
          return false;
      return true;
    };
  };
  ASSERT_TRUE(S.Resize(100, 30));
  ASSERT_TRUE(S.WaitUntil(topLeftAgrees(100, 30))) << S.Describe();
  EXPECT_TRUE(S.Capture().Row(1).find("80x25") != std::string::npos);
  ASSERT_TRUE(S.Resize(60, 20));
  ASSERT_TRUE(S.WaitUntil(topLeftAgrees(60, 20))) << S.Describe();
  ASSERT_TRUE(S.Resize(80, 25));
  ASSERT_TRUE(S.WaitUntil(topLeftAgrees(80, 25))) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  // No key was sent, so no row is left out.
  ExpectRowsEqual(before, S.Capture(), 80, 25);
}

TEST_F(TerminalE2E, TheScreenSizeIsTheTerminalsAtStartWithinBounds) {
  const struct {
    int Cols, Rows;
    const char* Title;
  } cases[] = {{100, 30, "100x30"}, {60, 20, "80x25"}, {300, 60, "255x60"}};
  // The size is taken at start, so each case needs a session of its own. 100x30 is used as it is,
  // 60x20 is raised to 80x25, and 300x60 is cut to 255 columns.
  for (auto& c : cases) {
    SCOPED_TRACE(c.Title);
    e2e::Session s;
    e2e::StartOptions options;
    options.Cols = c.Cols;
    options.Rows = c.Rows;
    ASSERT_TRUE(s.Start({e2e::Program("e2e_screen_demo")}, options) && s.WaitFor(Prompt))
        << s.Describe();
    ASSERT_TRUE(s.Keys({"Enter"}) && s.WaitFor(std::string("screen demo ") + c.Title + " colour"))
        << s.Describe();
    // The bottom-right corner of the program's screen, where it can be seen.
    int cols = c.Cols < 255 ? (c.Cols < 80 ? 80 : c.Cols) : 255;
    int rows = c.Rows < 25 ? 25 : c.Rows;
    // At 60x20 the program's corner, 80,25, lies outside the terminal and cannot be checked. At
    // 300x60 it is visible at 255,60.
    if (cols <= c.Cols && rows <= c.Rows) {
      ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen& now) { return now.At(cols, rows).Text == "*"; }))
          << s.Describe();
    }
  }
}

TEST_F(TerminalE2E, CursorFollowsTheConsoleCursorAndItsShapeAndTheBellRings) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  // The demo's text window starts at column 3, row 21; its cursor at 10, 1.
  EXPECT_EQ(S.PaneValue("#{cursor_x} #{cursor_y} #{cursor_flag}"), "11 20 1");
  ASSERT_TRUE(EchoOf({"C-a"}, "1") && EchoOf({"h"}, "104"));
  // The screen argument is ignored; WaitUntil only serves to repeat the query, since tmux may
  // learn of the cursor change after the key's echo.
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return S.PaneValue("#{cursor_flag}") == "0"; }));
  ASSERT_TRUE(EchoOf({"C-a"}, "1") && EchoOf({"k"}, "107"));
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return S.PaneValue("#{cursor_flag}") == "1"; }));
  EXPECT_EQ(S.PaneValue("#{window_bell_flag}"), "0");
  ASSERT_TRUE(EchoOf({"C-a"}, "1") && EchoOf({"b"}, "98"));
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return S.PaneValue("#{window_bell_flag}") == "1"; }));
}

namespace {

// One way for the demo to end and what must be seen afterwards. A nonzero Sig is sent instead of
// Keys. Code also selects the check: 0 or more is compared with the exit code, -1 compares Signal
// instead, and -2 accepts either death by SIGSEGV or any exit code above 0.
struct Ending {
  const char* Name;
  std::vector<std::string> Keys;  // keys that end it, or
  int Sig;                        // a signal sent to it
  int Code;                       // the exit code, or -1
  int Signal;                     // the signal it dies of, or 0
  bool Hook;                      // the terminate hook ran
};

}  // namespace

TEST_F(TerminalE2E, EveryWayOutRestoresTheTerminal) {
  const Ending endings[] = {
      {"quit", {"C-a", "q"}, 0, 0, 0, false},
      {"exit 3", {"C-a", "x"}, 0, 3, 0, false},
      {"SIGTERM", {}, SIGTERM, 1, 0, true},
      {"SIGHUP", {}, SIGHUP, 1, 0, true},
      {"SIGINT", {}, SIGINT, 1, 0, true},
      {"abort", {"C-a", "a"}, 0, -1, SIGABRT, false},
      {"SIGSEGV", {"C-a", "s"}, 0, -2, 0, false},  // the sanitizer may end it with 1
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.Name);
    e2e::Session s;
    ASSERT_TRUE(s.Start({e2e::Program("e2e_screen_demo")}) && s.WaitFor(Prompt)) << s.Describe();
    ASSERT_TRUE(s.Keys({"Enter"}) && s.WaitFor("Key: none")) << s.Describe();
    if (e.Sig)
      ASSERT_TRUE(s.Signal(e.Sig));
    else
      ASSERT_TRUE(s.Keys(e.Keys));
    e2e::ExitStatus status;
    ASSERT_TRUE(s.WaitExit(status)) << s.Describe();
    if (e.Code == -2) {
      EXPECT_TRUE(status.Signal == SIGSEGV || status.Code > 0);
    } else if (e.Code >= 0) {
      EXPECT_EQ(status.Code, e.Code);
    } else {
      EXPECT_EQ(status.Signal, e.Signal);
    }
    EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    EXPECT_EQ(s.PaneValue("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}"), "0 0 0");
    struct stat st;
    // Compared both ways: the file must exist after the three signals sent from outside and must
    // be absent after the other endings.
    EXPECT_EQ(stat((s.Temp() + "/demo-terminated").c_str(), &st) == 0, e.Hook);
    if (std::string(e.Name) == "quit") {
      EXPECT_TRUE(s.Capture().Contains("Demo ended"));
    }
  }
}

TEST_F(TerminalE2E, StoppedFromOutsideItGivesTheTerminalBackAndResumes) {
  ASSERT_TRUE(FullScreen()) << S.Describe();
  e2e::Screen before = S.Capture();
  std::string tty = S.PaneValue("#{pane_tty}");
  ASSERT_TRUE(S.Signal(SIGTSTP));
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return S.PaneValue("#{alternate_on}") == "0"; }))
      << S.Describe();
  // O_NOCTTY keeps the pane's terminal from becoming the test's own controlling terminal.
  int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << tty;
  struct termios t;
  // Terminal settings belong to the terminal, not to a descriptor, so they can be read from here
  // while the demo is stopped.
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  close(fd);
  // Line input, echo and signal keys are all on again, which a shell needs after a program has
  // been suspended.
  EXPECT_TRUE((t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG));
  ASSERT_TRUE(S.Signal(SIGCONT));
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return S.PaneValue("#{alternate_on}") == "1"; }))
      << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  ExpectRowsEqual(before, S.Capture(), 80, 25);
  ASSERT_TRUE(EchoOf({"C-c"}, "3")) << S.Describe();  // raw mode again
}

TEST_F(TerminalE2E, TerminalsWithFewerColoursAndAnotherCharacterType) {
  {
    SCOPED_TRACE("eight colours");
    e2e::StartOptions eight;
    eight.Term = "xterm";
    eight.Env = {"LC_ALL=C"};  // not UTF-8: the program takes a UTF-8 type itself
    ASSERT_TRUE(FullScreen(eight)) << S.Describe();
    e2e::Screen s = S.Capture();
    EXPECT_TRUE(s.Contains("80x25 colour"));
    EXPECT_EQ(s.At(3 + 9, 19).Fg, 4);  // light blue: blue and bold
    EXPECT_TRUE(s.At(3 + 9, 19).Bold);
    EXPECT_EQ(s.At(21 + 9, 19).Bg, 4);  // no bright backgrounds: the plain one
    // 0x1F asks for foreground 15. With eight colours that becomes 7 with bold, just as light blue
    // above becomes 4 with bold.
    EXPECT_EQ(s.At(3, 3).Fg, 7);
    EXPECT_TRUE(s.At(3, 3).Bold);
    EXPECT_EQ(s.At(3, 3).Text, "\u2554");
  }
  {
    SCOPED_TRACE("monochrome");
    // The fixture's session still runs the eight-colour demo, so this one needs its own.
    e2e::Session mono;
    e2e::StartOptions options;
    options.Term = "vt100";
    ASSERT_TRUE(mono.Start({e2e::Program("e2e_screen_demo")}, options) && mono.WaitFor(Prompt))
        << mono.Describe();
    ASSERT_TRUE(mono.Keys({"Enter"}) && mono.WaitFor("Key: none")) << mono.Describe();
    ASSERT_TRUE(mono.WaitStable());
    e2e::Screen s = mono.Capture();
    EXPECT_TRUE(s.Contains("80x25 mono"));
    EXPECT_TRUE(s.At(2, 1).Reverse);       // 0x70
    EXPECT_TRUE(s.At(3, 3).Bold);          // 0x1F
    EXPECT_FALSE(s.At(3, 3).Reverse);
    EXPECT_EQ(s.At(3, 3).Fg, -1);
    EXPECT_EQ(s.At(3, 3).Text, "\u2554");
    EXPECT_FALSE(s.At(80, 25).Reverse);    // 0x30 has no grey background: plain
  }
}

// Without a terminal: console lines go out plain, and the end of input is a
// hang-up (the terminate hook runs and the exit code is 1), at once.
TEST(TerminalMachine, EndOfInputWithoutATerminalIsAHangUp) {
  // Supplies only directories here; its Start is not called, and the demo is spawned directly so
  // that no terminal is attached.
  e2e::Session sandbox;
  ASSERT_TRUE(sandbox.Ok());
  std::string out = sandbox.Root() + "/out.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // /dev/null gives end of input at the first read. Standard output goes to a file, which is
  // checked at the end.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = e2e::Program("e2e_screen_demo");
  std::string temp = "TEMP=" + sandbox.Temp();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // The whole environment of the child. TERM names a capable terminal, so the plain output must
  // come from the output not being one. TEMP makes the hook's file land where it is looked for
  // below. The pointers borrow from the strings above, which must live until the spawn.
  char* envp[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>(temp.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, 0 on success.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child runs, so this polls every 10 ms and gives up
  // after about 10 seconds. The child is then killed and waited for, so that no process is left
  // behind.
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
    if (waited > 10000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "no end after 10 s";
    }
    struct timespec ts {0, 10000000};
    nanosleep(&ts, nullptr);
  }
  // Must hold before the exit code is read, which has a meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  struct stat st;
  EXPECT_EQ(stat((sandbox.Temp() + "/demo-terminated").c_str(), &st), 0);
  FILE* f = fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4096];
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  // Built with the length read, as fread adds no terminator. At most the first 4096 bytes of the
  // output are examined.
  std::string text(buf, n);
  EXPECT_NE(text.find("Warning: a light red console line\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\033'), std::string::npos) << "no terminal controls";
}
