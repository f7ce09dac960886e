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
std::string Mismatches(const std::vector<Cell>& video, const e2e::Screen& s, int cols, int rows) {
  std::string out;
  int count = 0;
  for (int y = 1; y <= rows; ++y) {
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

// The interface on a scripted machine of its own, for the duration of a
// block: the test queues keys and snapshots (Snap), then runs a scene; Shots
// holds video memory as it stood at each snapshot.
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

  // Waits for the next result on the result line.
  bool Result(const std::string& text, int timeoutMs = 10000) {
    std::string want = "#" + std::to_string(++Results) + " " + text;
    return S.WaitUntil(
        [&](const e2e::Screen& s) { return s.Row(ResultRow, 3, int(want.size()) + 1) == want + " "; },
        timeoutMs);
  }

  // Waits until the terminal shows every cell of video, glyph and colours.
  ::testing::AssertionResult Shows(const std::vector<Cell>& video) {
    if (S.WaitUntil([&](const e2e::Screen& s) { return Mismatches(video, s, Cols, Rows).empty(); },
                    10000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Mismatches(video, S.Capture(), Cols, Rows)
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

// ---- Menus ----------------------------------------------------------------------

// The demo menu: window from column 40, row 3, 32 wide, item rows 4-13.
const int MenuLeft = 40, MenuRight = 71, MenuTop = 4, MenuBottom = 13;

// The text of the item under the bar, empty when no row has it.
std::string BarText(const e2e::Screen& s) {
  for (int y = MenuTop; y <= MenuBottom; ++y)
    if (s.At(MenuLeft + 1, y).Bg == 7) {
      std::string t = s.Row(y, MenuLeft + 2, MenuRight - MenuLeft - 2);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    }
  return std::string();
}

class MenuE2E : public TuiE2E {
 protected:
  bool Bar(const std::string& text) {
    return S.WaitUntil([&](const e2e::Screen& s) { return BarText(s) == text; }, 10000);
  }
  // Sends keys one by one and waits for the bar on text.
  bool KeysTo(std::initializer_list<std::string> keys, const std::string& text) {
    for (const std::string& k : keys)
      if (!S.Keys({k})) return false;
    return Bar(text);
  }
  int RowOf(const std::string& text) {
    int x, y;
    return S.Capture().Find(text, x, y) ? y : 0;
  }
};

TEST_F(MenuE2E, KeysMoveTheBarPastSeparatorsWithoutWrappingAndScrollTheList) {
  ASSERT_TRUE(Start("menu")) << S.Describe();
  ASSERT_TRUE(Bar("Edit message")) << S.Describe();
  e2e::Screen s = S.Capture();
  // The bar with its hotkey letter, a normal item with its own, the frame
  // and the down arrow of a list longer than the window.
  EXPECT_TRUE(ShowsAttr(s.At(41, 4), 0x70) && ShowsAttr(s.At(43, 4), 0x70));
  EXPECT_TRUE(ShowsAttr(s.At(42, 4), 0x71)) << Describe(s.At(42, 4));
  EXPECT_TRUE(ShowsAttr(s.At(43, 5), 0x1B) && ShowsAttr(s.At(42, 5), 0x1F));
  EXPECT_EQ(s.At(40, 5).Text, "│");
  EXPECT_TRUE(ShowsAttr(s.At(40, 5), 0x19));
  EXPECT_EQ(s.At(71, 13).Text, "↓");
  EXPECT_TRUE(ShowsAttr(s.At(71, 13), 0x1E));
  EXPECT_EQ(s.At(71, 4).Text, "│");
  EXPECT_EQ(s.Row(10, 40, 3), "├──") << "a separator joins the frame";
  EXPECT_TRUE(ShowsAttr(s.At(43, 11), 0x17)) << "a greyed item";

  // Up on the first item stays there: Down then reaches the second.
  ASSERT_TRUE(KeysTo({"Up", "Down"}, "Swap on editor")) << S.Describe();
  ASSERT_TRUE(KeysTo({"Down", "Down", "Down", "Down"}, "Show clock")) << S.Describe();
  // The separator is passed; a greyed item holds the bar in its own colours
  // and cannot be chosen; a disabled one is passed.
  ASSERT_TRUE(KeysTo({"Down"}, "Greyed item")) << S.Describe();
  int greyed = RowOf("Greyed item");
  EXPECT_TRUE(ShowsAttr(S.Capture().At(43, greyed), 0x78)) << Describe(S.Capture().At(43, greyed));
  ASSERT_TRUE(S.Keys({"Enter"}));
  ASSERT_TRUE(KeysTo({"Down"}, "Key utilities")) << S.Describe();
  ASSERT_TRUE(KeysTo({"Up"}, "Greyed item")) << S.Describe();
  // End scrolls: the up arrow in the first row, no down arrow.
  ASSERT_TRUE(KeysTo({"End"}, "Quit menu")) << S.Describe();
  s = S.Capture();
  EXPECT_EQ(s.At(71, 4).Text, "↑");
  EXPECT_TRUE(ShowsAttr(s.At(71, 4), 0x1E));
  EXPECT_EQ(s.At(71, 13).Text, "│");
  EXPECT_EQ(s.Row(4, 42, 13), "Disabled item");
  // Down on the last item stays there: Up then reaches the one before.
  ASSERT_TRUE(KeysTo({"Down", "Up"}, "Last but one")) << S.Describe();
  ASSERT_TRUE(KeysTo({"Home"}, "Edit message")) << S.Describe();
  EXPECT_EQ(S.Capture().At(71, 13).Text, "↓");
  // Nothing was chosen so far; Esc backs out onto the last item.
  EXPECT_TRUE(S.Capture().Contains("Ready"));
  ASSERT_TRUE(S.Keys({"Escape"}) && Result("Menu: 18 Quit menu, Chosen 0 Cancelled 1")) << S.Describe();
  ASSERT_TRUE(Bar("Quit menu"));
}

TEST_F(MenuE2E, LettersCycleSharedHotkeysChooseUniqueOnesAndTheExitItemCloses) {
  ASSERT_TRUE(Start("menu")) << S.Describe();
  ASSERT_TRUE(Bar("Edit message")) << S.Describe();
  e2e::Screen before = S.Capture();
  for (const char* item : {"Swap on editor", "Swap on PGP", "Swap on dos shell",
                           "Swap on spell checker", "Show clock", "Swap on editor"})
    ASSERT_TRUE(KeysTo({"s"}, item)) << item << "\n" << S.Describe();
  ASSERT_TRUE(S.Keys({"k"}) && Result("Menu: 10 Key utilities, Chosen 1 Cancelled 0")) << S.Describe();
  ASSERT_TRUE(S.Keys({"7"}) && Result("Menu: 16 7 Seventh item, Chosen 1 Cancelled 0")) << S.Describe();
  // The hotkeys of a greyed and a disabled item choose nothing and leave
  // the bar; the exit item's letter chooses it, and it counts as backing out.
  ASSERT_TRUE(S.Keys({"g"}) && S.Keys({"d"}));
  // The menu closes right after it shows the exit item's result, which may
  // be gone before a capture sees it; only the exit item both chooses and
  // cancels, and only that result is followed by "Menu closed".
  ASSERT_TRUE(S.Keys({"q"}));
  const std::string exitResult =
      "#" + std::to_string(Results + 1) + " Menu: 18 Quit menu, Chosen 1 Cancelled 1 ";
  const std::string closedResult = "#" + std::to_string(Results + 2) + " Menu closed ";
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen& s) {
    return s.Row(ResultRow, 3, int(exitResult.size())) == exitResult ||
           s.Row(ResultRow, 3, int(closedResult.size())) == closedResult;
  })) << S.Describe();
  ++Results;
  ASSERT_TRUE(Result("Menu closed")) << S.Describe();
  // The menu and its shadow are gone: the background shows again.
  ASSERT_TRUE(S.WaitForGone("Demo Menu"));
  e2e::Screen closed = S.Capture();
  for (int y = 2; y <= 21; ++y)
    for (int x = 2; x <= 79; ++x)
      ASSERT_TRUE(closed.At(x, y).Text == "░" && ShowsAttr(closed.At(x, y), demo::BackFill))
          << x << "," << y << " " << Describe(closed.At(x, y));
  // A key opens it again as it first was.
  ASSERT_TRUE(S.Keys({"x"}) && Bar("Edit message")) << S.Describe();
  EXPECT_TRUE(Same(before, {ResultRow})) << S.Describe();
}

TEST_F(MenuE2E, TheBarFollowsThePointerAndAClickChoosesTheItemUnderIt) {
  ASSERT_TRUE(Start("menu")) << S.Describe();
  ASSERT_TRUE(Bar("Edit message")) << S.Describe();
  // The first report is where the pointer is: the bar goes to its row,
  // and on row by row; beside the menu it stays.
  ASSERT_TRUE(S.MouseMove(50, 6) && Bar("Swap on PGP")) << S.Describe();
  ASSERT_TRUE(S.MouseMove(60, 8) && Bar("Swap on spell checker")) << S.Describe();
  ASSERT_TRUE(S.MouseMove(20, 15) && S.MouseMove(50, 10) && S.WaitStable());
  EXPECT_EQ(BarText(S.Capture()), "Swap on spell checker");
  // A click chooses the item it is on.
  ASSERT_TRUE(S.MousePress(45, 5) && S.MouseRelease(45, 5));
  ASSERT_TRUE(Result("Menu: 2 Swap on editor, Chosen 1 Cancelled 0")) << S.Describe();
  // Held and dragged, the choice is the item under the pointer at release.
  ASSERT_TRUE(S.MousePress(45, 5) && S.MouseMove(45, 7, 0));
  ASSERT_TRUE(Bar("Swap on dos shell")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("#1 Menu: 2 Swap")) << "nothing chosen while held";
  ASSERT_TRUE(S.MouseRelease(45, 7));
  ASSERT_TRUE(Result("Menu: 4 Swap on dos shell, Chosen 1 Cancelled 0")) << S.Describe();
  // Released off the menu: nothing chosen.  The down arrow scrolls by one.
  ASSERT_TRUE(S.MousePress(45, 7) && S.MouseMove(20, 15, 0) && S.MouseRelease(20, 15));
  ASSERT_TRUE(S.MousePress(71, 13) && S.MouseRelease(71, 13) && Bar("Tagline")) << S.Describe();
  EXPECT_EQ(S.Capture().At(71, 4).Text, "↑");
  EXPECT_TRUE(S.Capture().Contains("#2 Menu: 4 Swap")) << S.Describe();
  // The right button backs out and leaves the bar where it is.
  ASSERT_TRUE(S.MousePress(20, 17, 2) && S.MouseRelease(20, 17, 2));
  ASSERT_TRUE(Result("Menu: 11 Tagline, Chosen 0 Cancelled 1")) << S.Describe();
  ASSERT_TRUE(KeysTo({"Up"}, "Key utilities")) << S.Describe();
}

TEST_F(MenuE2E, OddInputNeitherCrashesNorChangesTheScreen) {
  ASSERT_TRUE(Start("menu")) << S.Describe();
  ASSERT_TRUE(Bar("Edit message")) << S.Describe();
  e2e::Screen before = S.Capture();
  // Keys the menu has no use for, broken and unknown sequences, control
  // bytes, characters the code page lacks, mouse reports outside the screen
  // and without buttons.
  ASSERT_TRUE(S.Keys({"F11", "F12", "IC", "DC", "Tab", "BTab", "C-Up", "M-F3", "C-b", "C-@"}));
  for (const std::string& raw :
       {std::string("\033[99~\033[12;34;56;78;90;1;2;3x\033[?6c\033[>0;95;0c\033O"),
        "\033[" + std::string(300, ';') + "q", std::string("\033[<0;1"),
        std::string("\033[<35;0;0M\033[<35;-3;-7M\033[<35;99999999999;99999999999M"),
        std::string("\033[<64;5;5M\033[<65;5;5M\033[<0;900;900m\033[M#!!"),
        std::string("\x01\x02\x1f\x7f\xff\xfe\xc3", 7), std::string("\u20ac\u4e2d")})
    ASSERT_TRUE(S.Bytes(raw));
  ASSERT_TRUE(S.WaitStable());
  EXPECT_TRUE(S.Running());
  // The pointer went to the edges and took the bar along; Home brings it
  // back, and the screen is as it was.
  ASSERT_TRUE(S.Keys({"Home"}) && Bar("Edit message")) << S.Describe();
  EXPECT_TRUE(Same(before)) << S.Describe();

  // A thousand Down keys at once and two Up keys: none lost, no wrap.
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += "\033[B";
  flood += "\033[A\033[A";
  ASSERT_TRUE(S.Bytes(flood));
  ASSERT_TRUE(Bar("7 Seventh item")) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  EXPECT_TRUE(S.Capture().Contains("Ready"));
  ASSERT_TRUE(S.Keys({"Home"}) && Bar("Edit message")) << S.Describe();
  EXPECT_TRUE(Same(before)) << S.Describe();

  // Alt-X ends the demo and gives the terminal back.
  ASSERT_TRUE(S.Keys({"M-x"}));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status)) << S.Describe();
  EXPECT_EQ(status.Code, 0);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
}

TEST_F(MenuE2E, AHotkeyHandlerOpensAndClosesItsBoxOverTheMenu) {
  ASSERT_TRUE(Start("menu")) << S.Describe();
  ASSERT_TRUE(KeysTo({"Down"}, "Swap on editor")) << S.Describe();
  e2e::Screen before = S.Capture();
  ASSERT_TRUE(S.Keys({"M-i"}) && S.WaitFor("A hotkey handler inside the key wait")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains(" Press any key "));
  ASSERT_TRUE(S.Keys({"Down"}) && S.WaitForGone("A hotkey handler")) << S.Describe();
  // The key that closed the box went no further.
  EXPECT_TRUE(Same(before)) << S.Describe();
  ASSERT_TRUE(KeysTo({"Down"}, "Swap on PGP")) << S.Describe();
}

// ---- Dialogs ----------------------------------------------------------------------

class DialogE2E : public TuiE2E {
 protected:
  bool Open(const std::string& key, const std::string& text) {
    return S.Keys({key}) && S.WaitFor(text) && S.WaitStable();
  }
  bool Bell() {
    return S.WaitUntil([&](const e2e::Screen&) { return S.PaneValue("#{window_bell_flag}") == "1"; }, 5000);
  }
};

TEST_F(DialogE2E, AnInputLineEditsItsOldValue) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("1", "Plain text: hello")) << S.Describe();
  // 56 wide from column 13 at row 10; the 40-cell field from column 27.
  e2e::Screen s = S.Capture();
  EXPECT_EQ(s.Row(10, 13, 2), "╒═");
  EXPECT_EQ(s.Row(11, 15, 17), "Plain text: hello");
  EXPECT_TRUE(ShowsAttr(s.At(15, 11), 0x1B));
  EXPECT_TRUE(ShowsAttr(s.At(27, 11), 0x70) && ShowsAttr(s.At(66, 11), 0x70));
  EXPECT_TRUE(ShowsAttr(s.At(67, 11), 0x1B));
  EXPECT_EQ(S.PaneValue("#{cursor_x} #{cursor_y} #{cursor_flag}"), "31 10 1");
  // Past the field's end every key beeps.
  EXPECT_EQ(S.PaneValue("#{window_bell_flag}"), "0");
  ASSERT_TRUE(S.Keys({"End"}) && S.Type(std::string(40, 'x')) && S.Keys({"Enter"}));
  ASSERT_TRUE(Result("InputLine " + demo::Quoted("hello" + std::string(35, 'x')))) << S.Describe();
  EXPECT_TRUE(Bell());

  const struct {
    std::vector<std::string> Keys;
    const char* Value;
  } edits[] = {
      {{"End", " world", "Home", "DC"}, "ello world"},
      {{"Home", "IC", "J"}, "Jello"},  // overwrite from here on
      {{"End", "Left", "Left", "BSpace", "IC", "L"}, "heLlo"},
      {{"C-y"}, ""},
      {{"Left", "Left", "Right", "BSpace", "BSpace", "Home", "DC"}, "eo"},
  };
  for (auto& e : edits) {
    SCOPED_TRACE(e.Value);
    ASSERT_TRUE(Open("1", "Plain text: hello")) << S.Describe();
    for (const std::string& k : e.Keys) {
      if (k.size() > 1 && k[0] == ' ')
        ASSERT_TRUE(S.Type(k));
      else
        ASSERT_TRUE(S.Keys({k}));
    }
    ASSERT_TRUE(S.Keys({"Enter"}));
    ASSERT_TRUE(Result("InputLine " + demo::Quoted(e.Value))) << S.Describe();
  }
  // Esc empties the value.
  ASSERT_TRUE(Open("1", "Plain text: hello")) << S.Describe();
  ASSERT_TRUE(S.Type("abc") && S.WaitFor("helloabc") && S.Keys({"Escape"}));
  ASSERT_TRUE(Result("InputLine \"\"")) << S.Describe();
  ASSERT_TRUE(S.WaitForGone("Plain text:"));
}

TEST_F(DialogE2E, FastTypingIntoAnInputLineLosesNothing) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("1", "Plain text: hello")) << S.Describe();
  e2e::Screen before = S.Capture();
  // Three thousand bytes at once: characters, Backspaces, cursor keys.
  std::string burst;
  for (int i = 0; i < 400; ++i) burst += "abc\x7f\x7f\x7f";
  for (int i = 0; i < 100; ++i) burst += "\033[D\033[C";
  burst += " fast";
  ASSERT_TRUE(S.Bytes(burst));
  ASSERT_TRUE(S.WaitFor("Plain text: hello fast ")) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  // Nothing outside the field changed.
  e2e::Screen after = S.Capture();
  for (int y = 1; y <= Rows; ++y)
    for (int x = 1; x <= Cols; ++x)
      if (!(y == 11 && x >= 27 && x <= 66)) {
        ASSERT_TRUE(SameLook(before.At(x, y), after.At(x, y))) << x << "," << y;
      }
  ASSERT_TRUE(S.Keys({"Enter"}) && Result("InputLine \"hello fast\"")) << S.Describe();
  EXPECT_EQ(S.PaneValue("#{window_bell_flag}"), "0");
}

TEST_F(DialogE2E, TheEditingKindsOfTheInputLineWithAHint) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("2", "A hint below the line, for the kind Upper")) << S.Describe();
  int x, y;
  e2e::Screen s = S.Capture();
  ASSERT_TRUE(s.Find("Upper: ", x, y));
  EXPECT_TRUE(ShowsAttr(s.At(x, y), 0x5E)) << "the prompt in the highlight";
  EXPECT_TRUE(ShowsAttr(s.At(x, y + 1), 0x5F)) << "the hint in the text colour";
  EXPECT_EQ(s.At(x - 2, y - 1).Text, "╒");
  ASSERT_TRUE(S.Type("abc def") && S.Keys({"Enter"}));
  ASSERT_TRUE(Result("Upper \"ABC DEF\"")) << S.Describe();
  ASSERT_TRUE(Open("3", "Words: ") && S.Type("three little words") && S.Keys({"Enter"}));
  ASSERT_TRUE(Result("Words \"Three Little Words\"")) << S.Describe();
  // Hidden: a full stop for every character typed.
  ASSERT_TRUE(Open("4", "Hidden: ") && S.Type("secret"));
  ASSERT_TRUE(S.WaitFor("Hidden: ...... ")) << S.Describe();
  EXPECT_FALSE(S.Capture().Contains("secret"));
  ASSERT_TRUE(S.Keys({"BSpace"}) && S.WaitFor("Hidden: ..... ") && S.Type("T") && S.Keys({"Enter"}));
  ASSERT_TRUE(Result("Hidden \"secreT\"")) << S.Describe();
  // Numeric: letters dropped without a beep.
  ASSERT_TRUE(Open("5", "Numeric: ") && S.Type("12a,3-4b:5/6+7.8x") && S.Keys({"Enter"}));
  ASSERT_TRUE(Result("Numeric \"12,3-4:5/6+7.8\"")) << S.Describe();
  EXPECT_EQ(S.PaneValue("#{window_bell_flag}"), "0");
}

TEST_F(DialogE2E, AskYesNoAnswersByKeysAndButtons) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("6", "Do you want an answer? Yes")) << S.Describe();
  int x, y;
  ASSERT_TRUE(S.Capture().Find("Yes", x, y));
  EXPECT_TRUE(ShowsAttr(S.Capture().At(x, y), 0x70));
  EXPECT_TRUE(ShowsAttr(S.Capture().At(x - 2, y), 0x2F));
  ASSERT_TRUE(S.Keys({"Down"}) && S.WaitFor("answer? No ")) << S.Describe();
  ASSERT_TRUE(S.Keys({"Enter"}) && Result("AskYesNo false")) << S.Describe();
  // Esc gives the default, whatever is shown.
  ASSERT_TRUE(Open("6", "answer? Yes") && S.Keys({"Left"}) && S.WaitFor("answer? No "));
  ASSERT_TRUE(S.Keys({"Escape"}) && Result("AskYesNo true")) << S.Describe();
  ASSERT_TRUE(Open("7", "answer? No ") && S.Keys({"y"}) && Result("AskYesNo true")) << S.Describe();
  ASSERT_TRUE(Open("7", "answer? No ") && S.Keys({"N"}) && Result("AskYesNo false")) << S.Describe();
  // The right button toggles, the left one answers.
  ASSERT_TRUE(Open("6", "answer? Yes") && S.MousePress(30, 12, 2) && S.MouseRelease(30, 12, 2));
  ASSERT_TRUE(S.WaitFor("answer? No ")) << S.Describe();
  ASSERT_TRUE(S.MousePress(1, 1) && S.MouseRelease(1, 1) && Result("AskYesNo false")) << S.Describe();
}

TEST_F(DialogE2E, AMessageBoxWaitsForAKeyOrAClickAndSwallowsTheKey) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("8", "A message box that waits for a key or a click")) << S.Describe();
  e2e::Screen s = S.Capture();
  EXPECT_EQ(s.Row(10, 10, 2), "╒═");
  EXPECT_EQ(s.Row(12, 12, 13), "A message box");
  EXPECT_TRUE(ShowsAttr(s.At(12, 12), 0x4F));
  int x, y;
  ASSERT_TRUE(s.Find(" Press any key ", x, y));
  EXPECT_EQ(y, 14);
  EXPECT_TRUE(ShowsAttr(s.At(x + 1, y), 0x4E));
  EXPECT_EQ(s.At(x - 1, y).Text, "╡");
  // "1" would open the input line, had it not been swallowed.
  ASSERT_TRUE(S.Keys({"1"}) && Result("MessageBox returned")) << S.Describe();
  ASSERT_TRUE(S.WaitStable());
  EXPECT_FALSE(S.Capture().Contains("Plain text:"));
  ASSERT_TRUE(Open("8", "A message box") && S.MousePress(5, 5) && S.MouseRelease(5, 5));
  ASSERT_TRUE(Result("MessageBox returned")) << S.Describe();
  ASSERT_TRUE(S.WaitForGone("A message box"));
  // A hotkey's box over an input line, closed again: the edit goes on.
  ASSERT_TRUE(Open("1", "Plain text: hello") && S.Keys({"End"}) && S.Type("ab") &&
              S.WaitFor("helloab"));
  e2e::Screen editing = S.Capture();
  ASSERT_TRUE(S.Keys({"M-i"}) && S.WaitFor("A hotkey handler inside the key wait")) << S.Describe();
  ASSERT_TRUE(S.Keys({"x"}) && S.WaitForGone("A hotkey handler")) << S.Describe();
  EXPECT_TRUE(Same(editing)) << S.Describe();
  ASSERT_TRUE(S.Type("c") && S.Keys({"Enter"}) && Result("InputLine \"helloabc\"")) << S.Describe();
}

// ---- Charts ----------------------------------------------------------------------

TEST_F(DialogE2E, TheCharacterChartPicksByKeysLettersAndTheMouse) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("9", "Char: A ASCII: 65  Hex: 41h")) << S.Describe();
  // At column 20, row 5: the markers over column 2 and beside row 3 of the
  // grid, the current cell in the field colour.
  e2e::Screen s = S.Capture();
  EXPECT_EQ(s.Row(6, 22, 27), "Choose character from chart");
  EXPECT_EQ(s.At(23, 7).Text, "↓");
  EXPECT_EQ(s.At(21, 10).Text, "→");
  EXPECT_TRUE(ShowsAttr(s.At(21, 10), 0x0B));
  EXPECT_EQ(s.At(23, 10).Text, "A");
  EXPECT_TRUE(ShowsAttr(s.At(23, 10), 0x71));
  EXPECT_TRUE(ShowsAttr(s.At(24, 10), 0x0B));
  // Every code shows its glyph, the control codes' too.
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(s.At(22 + ch % 32, 8 + ch / 32).Text, Glyph(uint8_t(ch))) << ch;
  EXPECT_TRUE(s.Contains(" Space to Select "));

  const struct {
    std::vector<std::string> Keys;
    const char* Info;
    int Value;
  } picks[] = {
      {{"z"}, "Char: z ASCII: 122 Hex: 7Ah", 122},
      {{"End", "Right"}, "Char: @ ASCII: 64  Hex: 40h", 64},   // past the right edge
      {{"PPage", "Up"}, "Char: ß ASCII: 225 Hex: E1h", 225},  // past the top
      {{"NPage", "Down", "Home", "Left"}, "Char: ▼ ASCII: 31  Hex: 1Fh", 31},
  };
  for (auto& p : picks) {
    SCOPED_TRACE(p.Info);
    if (p.Value != 122) {
      ASSERT_TRUE(Open("9", "Char: A ASCII: 65"));
    }
    for (const std::string& k : p.Keys) ASSERT_TRUE(S.Keys({k}));
    ASSERT_TRUE(S.WaitFor(p.Info)) << S.Describe();
    ASSERT_TRUE(S.Keys({"Enter"}) && Result("ChooseChar " + std::to_string(p.Value))) << S.Describe();
  }
  // The mouse: the cell under the pointer; the left button picks the cell
  // it is released on, off the grid nothing; the right one gives the first
  // value back.
  ASSERT_TRUE(Open("9", "Char: A ASCII: 65"));
  ASSERT_TRUE(S.MouseMove(25, 10) && S.WaitFor("Char: C ASCII: 67")) << S.Describe();
  ASSERT_TRUE(S.MouseMove(25, 11) && S.WaitFor("Char: c ASCII: 99")) << S.Describe();
  ASSERT_TRUE(S.MouseMove(60, 20) && S.WaitStable());
  ASSERT_TRUE(S.MousePress(25, 11) && S.MouseRelease(25, 11) && Result("ChooseChar 99")) << S.Describe();
  ASSERT_TRUE(Open("9", "Char: A ASCII: 65") && S.Keys({"q"}) && S.WaitFor("Char: q"));
  ASSERT_TRUE(S.MousePress(60, 20) && S.MouseRelease(60, 20) && S.WaitStable());
  EXPECT_TRUE(S.Capture().Contains("Char: q")) << "a click off the grid chooses nothing";
  ASSERT_TRUE(S.MousePress(15, 13, 2) && S.MouseRelease(15, 13, 2) && Result("ChooseChar 65")) << S.Describe();
}

TEST_F(DialogE2E, TheColourChartPicksAttributes) {
  ASSERT_TRUE(Start("dialogs")) << S.Describe();
  ASSERT_TRUE(Open("0", "Choose color from chart")) << S.Describe();
  // 0x9E starts on column 31, row 2; the sample in the current attribute.
  e2e::Screen s = S.Capture();
  EXPECT_EQ(s.At(20 + 32, 7).Text, "↓");
  EXPECT_EQ(s.At(21, 9).Text, "→");
  int x, y;
  ASSERT_TRUE(s.Find("Sample text", x, y));
  EXPECT_TRUE(ShowsAttr(s.At(x, y), 0x9E)) << Describe(s.At(x, y));
  // Every cell a block in its own attribute.
  for (int row = 1; row <= 8; ++row)
    for (int col = 1; col <= 32; ++col) {
      const e2e::ScreenCell& c = s.At(20 + col + 1, 5 + row + 2);
      uint8_t attr = uint8_t((row - 1) * 16 + (col - 1) % 16 + (col > 16 ? 0x80 : 0));
      EXPECT_EQ(c.Text, "■");
      EXPECT_TRUE(ShowsAttr(c, attr)) << col << "," << row << " " << Describe(c);
    }
  ASSERT_TRUE(S.Keys({"Escape"}) && Result("ChooseColor 0x9E")) << S.Describe();
  ASSERT_TRUE(Open("0", "Choose color from chart") && S.Keys({"Right"}) && S.Keys({"Enter"}));
  ASSERT_TRUE(Result("ChooseColor 0x9F")) << S.Describe();
  // A letter means nothing here: a beep.
  EXPECT_EQ(S.PaneValue("#{window_bell_flag}"), "0");
  ASSERT_TRUE(Open("0", "Choose color from chart") && S.Keys({"a"}) && Bell());
  ASSERT_TRUE(S.Keys({"Down"}) && S.Keys({"Enter"}) && Result("ChooseColor 0xAE")) << S.Describe();
}

}  // namespace
