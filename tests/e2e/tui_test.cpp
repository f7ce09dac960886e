// The text-mode interface in a real terminal, through the interface demo:
// windows, menus, dialogs and charts as the user sees and drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apps/tui_scenes.h"
#include "harness.h"
#include "platform/cp437.h"
#include "platform/scripted_machine.h"

namespace {

// The terminal colour of a PC colour: the ANSI order differs.
int Ansi(int pc) {
  static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[pc & 7] + ((pc & 8) ? 8 : 0);
}

// How tmux shows a cell drawn in a PC attribute on xterm-256color with
// bright backgrounds on; the terminal's default colours are grey on black.
// A blank shows no foreground, so the terminal may erase it instead.
bool ShowsAttr(const e2e::ScreenCell& c, uint8_t attr) {
  int fg = c.Fg < 0 ? 7 : c.Fg, bg = c.Bg < 0 ? 0 : c.Bg;
  return (c.Text == " " || fg == Ansi(attr & 0x0F)) &&
         bg == Ansi((attr >> 4) & 0x07) + ((attr & 0x80) ? 8 : 0) && !c.Bold && !c.Blink &&
         !c.Reverse && !c.Underline;
}

// Two cells look the same; a blank's foreground does not show.
bool SameLook(const e2e::ScreenCell& a, const e2e::ScreenCell& b) {
  return a.Text == b.Text && (a.Text == " " || a.Fg == b.Fg) && a.Bg == b.Bg && a.Bold == b.Bold &&
         a.Blink == b.Blink && a.Reverse == b.Reverse && a.Underline == b.Underline;
}

std::string Glyph(uint8_t ch) { return Cp437ToUtf8(std::string(1, char(ch))); }

std::string Describe(const e2e::ScreenCell& c) {
  return "'" + c.Text + "' " + std::to_string(c.Fg) + "/" + std::to_string(c.Bg) +
         (c.Bold ? " bold" : "") + (c.Blink ? " blink" : "") + (c.Reverse ? " reverse" : "");
}

// Cells of video memory that the terminal does not show as they are:
// "x,y: expected / shown" for the first few, empty when all agree.
std::string Mismatches(const std::vector<Cell>& video, const e2e::Screen& s, int cols, int rows,
                       const std::vector<int>& skipRows = {}) {
  std::string out;
  int count = 0;
  for (int y = 1; y <= rows; ++y) {
    bool skip = false;
    for (int r : skipRows) skip |= r == y;
    if (skip) continue;
    for (int x = 1; x <= cols; ++x) {
      Cell cell = video[size_t((y - 1) * cols + (x - 1))];
      const e2e::ScreenCell& shown = s.At(x, y);
      if (shown.Text == Glyph(CellChar(cell)) && ShowsAttr(shown, CellAttr(cell))) continue;
      if (++count <= 5) {
        char attr[8];
        snprintf(attr, sizeof attr, "%02X", CellAttr(cell));
        out += std::to_string(x) + "," + std::to_string(y) + ": '" + Glyph(CellChar(cell)) +
               "' " + attr + " / " + Describe(shown) + "\n";
      }
    }
  }
  if (count > 5) out += "... " + std::to_string(count) + " cells in all\n";
  return out;
}

// Draws in a scripted machine of its own: scene runs with the script that
// queue sets up; gives video memory as it stood at each snapshot queued
// with Snap.
class ScriptedScreens {
 public:
  ScriptedScreens() {
    InstallMachine(&Mach);
    ResetInterfaceState();
    demo::StartInterface();
  }
  ~ScriptedScreens() {
    ResetInterfaceState();
    InstallMachine(nullptr);
  }
  // After a pause longer than any animation, so that it is taken in the
  // key wait that follows.
  void Snap() {
    Mach.QueuePause(5000);
    Mach.QueueCall([this] { Shots.push_back(Mach.Video()); });
  }
  ScriptedMachine Mach;
  std::vector<std::vector<Cell>> Shots;
};

const int Cols = 80, Rows = 25;
const int ResultRow = Rows - 2;

class TuiE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }

  bool Start(const std::string& scene) {
    return S.Start({e2e::Program("e2e_tui_demo"), scene}) && S.WaitFor("Ready") && S.WaitStable();
  }

  // Waits for result n on the result line.
  bool Result(const std::string& text, int timeoutMs = 10000) {
    std::string want = "#" + std::to_string(++Results) + " " + text;
    return S.WaitUntil(
        [&](const e2e::Screen& s) { return s.Row(ResultRow, 3, int(want.size()) + 1) == want + " "; },
        timeoutMs);
  }

  // Waits until the terminal shows video exactly (rows in skip aside).
  ::testing::AssertionResult Shows(const std::vector<Cell>& video,
                                   const std::vector<int>& skip = {}) {
    std::string bad;
    if (S.WaitUntil([&](const e2e::Screen& s) { return Mismatches(video, s, Cols, Rows, skip).empty(); },
                    5000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Mismatches(video, S.Capture(), Cols, Rows, skip)
                                         << S.Describe();
  }

  // Waits until one screen agrees with another (rows in skip aside).
  bool Same(const e2e::Screen& before, const std::vector<int>& skip = {}) {
    return S.WaitUntil([&](const e2e::Screen& now) {
      for (int y = 1; y <= Rows; ++y) {
        bool skipped = false;
        for (int r : skip) skipped |= r == y;
        if (skipped) continue;
        for (int x = 1; x <= Cols; ++x) {
          if (!SameLook(before.At(x, y), now.At(x, y))) return false;
        }
      }
      return true;
    });
  }

  e2e::Session S;
  int Results = 0;
};

// ---- Windows ------------------------------------------------------------------

struct StyleGlyphs {
  const char *H, *V, *TopLeft, *TopRight, *BottomLeft, *BottomRight, *LeftTee, *RightTee;
  // The dividers: single line, double line.
  const char *Single[3], *Double[3];
};

const StyleGlyphs Styles[4] = {
    {"─", "│", "┌", "┐", "└", "┘", "├", "┤", {"├", "─", "┤"}, {"╞", "═", "╡"}},
    {"═", "║", "╔", "╗", "╚", "╝", "╠", "╣", {"╟", "─", "╢"}, {"╠", "═", "╣"}},
    {"─", "║", "╓", "╖", "╙", "╜", "╟", "╢", {"╟", "─", "╢"}, {"╠", "═", "╣"}},
    {"═", "│", "╒", "╕", "╘", "╛", "╞", "╡", {"├", "─", "┤"}, {"╞", "═", "╡"}},
};

std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(TuiE2E, WindowsShowTheFourFrameStylesWithTitlesFootersDividersAndShadows) {
  ASSERT_TRUE(Start("windows")) << S.Describe();
  ASSERT_TRUE(S.WaitFor(" Style 4 ")) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  e2e::Screen s = S.Capture();
  for (int i = 0; i < 4; ++i) {
    const demo::StyleWindow& w = demo::StyleWindows[i];
    const StyleGlyphs& g = Styles[i];
    SCOPED_TRACE(w.Name);
    const int x = w.X, y = w.Y, width = 34, height = 8;
    const std::string title = " Style " + std::to_string(w.Style) + " ";
    const std::string footer = " " + std::string(w.Name) + " ";
    const int n = int(title.size()), f = int(footer.size());
    // The border text ends four columns before the right edge, between the
    // style's right and left tees.
    EXPECT_EQ(s.Row(y, x, width), g.TopLeft + Repeat(g.H, width - n - 5) + g.RightTee + title +
                                      g.LeftTee + g.H + g.TopRight);
    EXPECT_EQ(s.Row(y + height - 1, x, width), g.BottomLeft + Repeat(g.H, width - f - 5) +
                                                   g.RightTee + footer + g.LeftTee + g.H +
                                                   g.BottomRight);
    EXPECT_EQ(s.Row(y + 1, x, 1), g.V);
    EXPECT_EQ(s.Row(y + 1, x + width - 1, 1), g.V);
    EXPECT_EQ(s.Row(y + 2, x, width), g.Single[0] + Repeat(g.Single[1], width - 2) + g.Single[2]);
    EXPECT_EQ(s.Row(y + 4, x, width), g.Double[0] + Repeat(g.Double[1], width - 2) + g.Double[2]);
    EXPECT_TRUE(ShowsAttr(s.At(x, y), w.Frame)) << Describe(s.At(x, y));
    EXPECT_TRUE(ShowsAttr(s.At(x + width - 1, y + 3), w.Frame));
    EXPECT_TRUE(ShowsAttr(s.At(x + width - n - 3, y), w.Text)) << "the title";
    EXPECT_TRUE(ShowsAttr(s.At(x + 1, y + 1), w.Text)) << "the interior";
    EXPECT_EQ(s.Row(y + 1, x + 2, int(strlen(w.Name)) + 6), std::string(w.Name) + " frame");
    // The shadow: the row below from X + 1 and the column right from Y + 1,
    // the background's characters in 0x08.
    for (int c = x + 1; c <= x + width; ++c) {
      EXPECT_EQ(s.At(c, y + height).Text, "░") << c;
      EXPECT_TRUE(ShowsAttr(s.At(c, y + height), 0x08)) << c << " " << Describe(s.At(c, y + height));
    }
    for (int r = y + 1; r <= y + height; ++r)
      EXPECT_TRUE(ShowsAttr(s.At(x + width, r), 0x08)) << r;
    EXPECT_TRUE(ShowsAttr(s.At(x, y + height), demo::BackFill)) << "left of the shadow";
    EXPECT_TRUE(ShowsAttr(s.At(x + width, y), demo::BackFill)) << "above the shadow";
  }
}

TEST_F(TuiE2E, AClosedWindowPutsBackExactlyWhatItCovered) {
  ASSERT_TRUE(Start("windows")) << S.Describe();
  ASSERT_TRUE(S.WaitFor(" Style 4 ") && S.WaitStable());
  e2e::Screen before = S.Capture();
  ASSERT_TRUE(S.Keys({"o"}) && Result("Popup opened")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("A window over four others")) << S.Describe();
  // Centred: 44 x 11 from column 18, row 7, over all four and their shadows.
  e2e::Screen open = S.Capture();
  EXPECT_EQ(open.Row(7, 18, 2), "╔═");
  EXPECT_EQ(open.Row(17, 61, 1), "╝");
  EXPECT_TRUE(ShowsAttr(open.At(62, 18), 0x08) && ShowsAttr(open.At(19, 18), 0x08));
  ASSERT_TRUE(S.Keys({"c"}) && Result("Popup closed")) << S.Describe();
  EXPECT_TRUE(Same(before, {ResultRow})) << S.Describe();
  // Moved with its shadow and contents, then closed.
  ASSERT_TRUE(S.Keys({"o"}) && Result("Popup opened")) << S.Describe();
  ASSERT_TRUE(S.Keys({"m"}) && Result("Popup moved to 5,4")) << S.Describe();
  e2e::Screen moved = S.Capture();
  EXPECT_EQ(moved.Row(4, 5, 2), "╔═");
  EXPECT_TRUE(moved.Contains("A window over four others"));
  EXPECT_TRUE(ShowsAttr(moved.At(49, 5), 0x08) && ShowsAttr(moved.At(6, 15), 0x08));
  ASSERT_TRUE(S.Keys({"c"}) && Result("Popup closed")) << S.Describe();
  EXPECT_TRUE(Same(before, {ResultRow})) << S.Describe();
}

// ---- The same cells through the scripted console and the terminal ------------

TEST_F(TuiE2E, WindowsShowTheCellsTheScriptedConsoleHolds) {
  std::vector<Cell> plain, popup;
  {
    ScriptedScreens draw;
    Window back, styles[4], pop;
    demo::OpenBackground(back, " Windows ");
    demo::OpenStyleWindows(styles);
    plain = draw.Mach.Video();
    demo::OpenPopup(pop, 3);
    demo::ShowResult("Popup opened");
    popup = draw.Mach.Video();
  }
  ASSERT_TRUE(Start("windows")) << S.Describe();
  EXPECT_TRUE(Shows(plain));
  ASSERT_TRUE(S.Keys({"o"}) && Result("Popup opened"));
  EXPECT_TRUE(Shows(popup));
}

TEST_F(TuiE2E, AMenuShowsTheCellsTheScriptedConsoleHolds) {
  // At the start, and moved and scrolled by the same keys.
  ScriptedScreens draw;
  {
    Window back;
    demo::OpenBackground(back, " Menu ");
    Menu m;
    demo::BuildDemoMenu(m);
    draw.Snap();
    for (int i = 0; i < 11; ++i) draw.Mach.QueueExtKey(0x50);
    draw.Snap();
    draw.Mach.QueueKey('Q');
    demo::RunDemoMenu(m);
  }
  ASSERT_EQ(draw.Shots.size(), 2u);
  ASSERT_TRUE(Start("menu")) << S.Describe();
  EXPECT_TRUE(Shows(draw.Shots[0]));
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(S.Keys({"Down"}));
  EXPECT_TRUE(Shows(draw.Shots[1]));
}

// An input line with its hint while it edits, a question, and both charts:
// every glyph, and every attribute with bright backgrounds.
TEST_F(TuiE2E, DialogsAndChartsShowTheCellsTheScriptedConsoleHolds) {
  ScriptedScreens draw;
  {
    Window back;
    demo::OpenBackground(back, " Dialogs ");
    Menu m;
    demo::BuildDialogMenu(m);
    ScriptedMachine& d = draw.Mach;
    d.QueueKeys("2abc");
    draw.Snap();
    d.QueueKeys("\r7");
    draw.Snap();
    d.QueueKeys("\r9");
    d.QueueExtKey(0x4D);
    draw.Snap();
    d.QueueKeys("\r0");
    d.QueueExtKey(0x50);
    draw.Snap();
    d.QueueKeys("\rQ");
    demo::RunDialogMenu(m);
  }
  ASSERT_EQ(draw.Shots.size(), 4u);
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  const struct {
    std::vector<std::string> Keys;
    const char* Result;  // of the step before
  } steps[] = {
      {{"2", "a", "b", "c"}, nullptr},
      {{"Enter", "7"}, "Upper \"ABC\""},
      {{"Enter", "9", "Right"}, "AskYesNo false"},
      {{"Enter", "0", "Down"}, "ChooseChar 66"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(S.Keys({steps[i].Keys[0]}));
    if (steps[i].Result) {
      ASSERT_TRUE(Result(steps[i].Result)) << S.Describe();
    }
    for (size_t k = 1; k < steps[i].Keys.size(); ++k) ASSERT_TRUE(S.Keys({steps[i].Keys[k]}));
    EXPECT_TRUE(Shows(draw.Shots[i]));
  }
}

}  // namespace
