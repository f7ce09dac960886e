/*
 * Shows a loaded text file in a full-screen window through a polling loop. Keys and mouse movement
 * only change which line is on top or ask for closing; the loop then redraws the page when the top
 * line differs from the one last drawn. Searching is the exception and draws the page itself,
 * because it colours the match on top of the finished page. Lines are addressed by their position
 * in the ViewLines store, which must outlive the viewer. While the window is open the global clock
 * pointer refers to it, so opening and closing must stay paired.
 */
#include "msgtools/viewer.h"

#include <algorithm>
#include <cstdlib>

#include "config/config.h"
#include "msgtools/viewlines.h"
#include "run/version.h"
#include "tui/clock.h"
#include "tui/interface.h"
#include "tui/refuse.h"
#include "util/files.h"
#include "util/text.h"
#include "util/textfile.h"

namespace {

// Extended keys of the viewer.
enum : uint8_t { ScanAltA = 0x1E, ScanF1 = 0x3B, ScanF4 = 0x3E, ScanF5 = 0x3F };

// Where the mouse pointer is parked; its movement from here scrolls.
constexpr int ParkX = 80, ParkY = 80;

constexpr uint8_t MarkAttr = 0x2E;

// A text shorter than what is sought compares unequal, since substr stops at its end.
bool StartsWith(std::string_view text, std::string_view what) {
  return text.substr(0, what.size()) == what;
}

void ShowError(const std::string& text) {
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, text);
}

// Top is the line in the first text row, and scrolling is nothing but moving it. Forward and Back
// stop at the ends of the store, so callers may pass a step of any size without checking it.
class Viewer {
 public:
  Viewer(const std::string& file, ViewLines& lines) : File(file), Lines(lines), Top(lines.First()) {}

  void Run();

 private:
  int Rows() const { return ScreenRows - 4; }  // text rows
  int Cols() const { return ScreenCols - 2; }  // text columns
  void Open();
  void Close();
  void DrawPage();
  void OnKey(uint8_t key);
  void OnExtendedKey(uint8_t scan);
  void OnMouse();
  void Down(size_t n) { Lines.Forward(Top, n); }
  void Up(size_t n) { Lines.Back(Top, n); }
  void Search(bool again);
  void Help();
  void TakeTagline();

  const std::string File;
  ViewLines& Lines;
  ViewLine Top;
  ViewLine LastDrawn = 0;
  // Needed for the first page: LastDrawn starts at 0, which is itself a line position, so
  // comparing it with Top could not tell that nothing has been drawn.
  bool Drawn = false;
  bool CloseWanted = false;
  std::string SearchText;
  Window Win;
  Window* KeptClockWindow = nullptr;
};

void Viewer::Open() {
  const int w = ScreenCols, h = ScreenRows;
  Win.WindowOpen(1, 1, uint8_t(w), uint8_t(h), 4, ' ', 0x09, 0x03, 3, 0);
  Win.CursorFollows = false;
  // The clock goes on ticking in the viewer's top row.
  KeptClockWindow = ClockWindow;
  ClockWindow = &Win;
  DrawClock();
  // With 25 screen rows the text takes window rows 1 to 21, the divider row 22 and the hint row
  // 23. Rows() has to agree with this layout.
  Win.WindowDivider(h - 3, 1);
  Win.WindowSetColor(0x0B);
  Win.WindowWrite(2, h - 2, "Use arrow keys to scroll this message. Press F1 for more extensive help.");
}

void Viewer::Close() {
  Win.WindowClose(1);
  // Win is a member of the viewer, so the clock must not keep pointing at it once the viewer is
  // gone.
  ClockWindow = KeptClockWindow;
}

void Viewer::DrawPage() {
  const int cols = Cols();
  ViewLine line = Top;
  bool more = true;
  for (int r = 1; r <= Rows(); ++r) {
    std::string row;
    if (more) {
      std::string_view text = Lines.Text(line);
      // The colour comes from the whole line, before it is cut to the window's width.
      Win.WindowSetColor(ViewLineColor(text));
      row.assign(text.substr(0, size_t(cols)));
      more = Lines.Next(line);
    }
    // Rows below the last line are blank in the colour last set.
    row.resize(size_t(cols), ' ');
    Win.WindowWrite(1, r, row);
  }
  LastDrawn = Top;
  Drawn = true;
}

void Viewer::OnExtendedKey(uint8_t scan) {
  const size_t page = size_t(std::max(ScreenRows - 1, 0));
  switch (scan) {
    case ScanDel:
      CloseWanted = true;
      break;
    case ScanUp:
    case ScanLeft:
      Up(1);
      break;
    case ScanDown:
    case ScanRight:
      Down(1);
      break;
    case ScanPgUp:
      Up(page);
      break;
    case ScanPgDn:
      Down(page);
      break;
    case ScanHome:
      Top = Lines.First();
      break;
    case ScanEnd:
      // The last line in the last text row.
      Top = Lines.Last();
      // With 25 screen rows there are 21 text rows, so going back 20 lines puts the last line in
      // row 21. Below 5 rows the difference would be negative and turn into a huge step as size_t.
      if (ScreenRows >= 6) Up(size_t(ScreenRows - 5));
      break;
    case ScanF1:
      Help();
      break;
    case ScanF4:
      Search(false);
      break;
    case ScanF5:
      Search(true);
      break;
    case ScanAltA:
      TakeTagline();
      break;
    default:
      break;
  }
}

void Viewer::OnKey(uint8_t key) {
  if (key == 27) CloseWanted = true;
  // A zero byte announces an extended key, and the next read fetches its scan code.
  if (key == 0) OnExtendedKey(GetKey());
}

void Viewer::OnMouse() {
  int x, y, buttons;
  MouseState(x, y, buttons);
  if (y != ParkY) {
    // Eight units of movement make one line: a pointer found at 104 has moved 24 from its parked
    // row, which scrolls down 3 lines.
    const size_t n = size_t(std::abs(y - ParkY) / 8);
    if (y < ParkY)
      Up(n);
    else
      Down(n);
    MouseSetPosition(ParkX, ParkY);
  }
  if (buttons & MouseRight) CloseWanted = true;
}

void Viewer::Search(bool again) {
  DialogColors = DialogColorsMagenta;
  const ViewLine kept = Top;
  if (!again || SearchText.empty()) {
    InputLine(10, "Search string: ", SearchText, 255, EditPlain);
    Top = Lines.First();
    if (SearchText.empty()) return;
  }
  const std::string wanted = UpperStr(SearchText);
  size_t found = std::string::npos;
  ViewLine line = Top;
  std::string upper;
  // Next moves on before the text is read, so a repeated search starts below the line it found
  // last instead of finding it again. Both sides are in upper case, which makes the search ignore
  // case.
  while (Lines.Next(line)) {
    upper = UpperStr(std::string(Lines.Text(line)));
    found = upper.find(wanted);
    if (found != std::string::npos) {
      Top = line;
      break;
    }
  }
  if (found == std::string::npos) {
    Top = kept;
    ErrorBeep();
  }
  // Drawing here sets LastDrawn to Top, so the main loop leaves the page alone and the mark stays
  // until the user scrolls. After a failed search it wipes the mark of an earlier one.
  DrawPage();
  if (found == std::string::npos) return;
  // The found text in the first text row, as far as the row shows it.
  const int p = int(found) + 1;
  // The mark stops at the window's edge: with 78 text columns and a match at offset 75, p is 76
  // and at most 3 cells are marked. A match beyond the edge gives zero or less and no mark.
  const int count = std::min(int(wanted.size()), Cols() - p + 1);
  if (count > 0) FillAttr(p + 1, 2, count, MonoAttr(MarkAttr));
}

void Viewer::Help() {
  Window w;
  w.WindowOpen(5, 5, 70, 14, 4, ' ', 0x09, 0x0F, 3, 0x08);
  w.WindowWrite(2, 1, std::string("Help commands for this subsection of ") + ProgramName + " " +
                          ProgramVersion + " " + ReleaseStage);
  w.WindowSetColor(0x0B);
  static const struct {
    int Row;
    const char* Text;
  } Text[] = {
      {3, "Arrow keys   - Scrolls you through the message"},
      {4, "Page Up&Down - Moves you through the message one page at a time"},
      {5, "Home         - Home will shuttle you to the beginning"},
      {6, "End          - End will take you to the end"},
      {7, "Escape       - Exits the viewer"},
      {8, "Alt-A        - Steals a tagline, allows for editing"},
      {9, "F4           - Begin search for text"},
      {10, "F5           - Continue search for text"},
      {12, "Note: There is also mouse support for scrolling etc"},
  };
  for (const auto& line : Text) w.WindowWrite(2, line.Row, line.Text);
  w.WindowFooter(" Press any key ", 0x17);
  WaitKeyOrClick();
  w.WindowClose(1);
}

void Viewer::TakeTagline() {
  ViewLine line = Lines.First();
  bool found = false;
  while (!found && Lines.Next(line)) {
    size_t at = Lines.Text(line).find("...");
    // The dots may start at offsets 0 to 5, so a quoted tagline such as "> ...text" counts too.
    // The loop ends with line still on the match.
    found = at != std::string_view::npos && at < 6;
  }
  if (!found) {
    ShowError("There is no tagline in the message!");
    return;
  }
  DialogColors = DialogColorsMagenta;
  std::string tagline = TaglineFromLine(Lines.Text(line));
  InputLineWithHint(10, "Tagline: ",
                    "Hit enter when you're finished customizing, or escape to abort", tagline, 80,
                    EditPlain);
  if (tagline.empty()) return;
  const std::string file = Config.TaglineFile();
  // The file shown is never written, whatever the setting names.
  const FileStamp shown = M().FileIdentity(File), tags = M().FileIdentity(file);
  // Comparing device and inode recognises the shown file under another path or through a link,
  // which comparing names would miss.
  if (tags.Kind != PathKind::None && tags.Device == shown.Device && tags.Inode == shown.Inode) {
    ShowCanNotUse(file);
    return;
  }
  TextWriter out;
  bool ok = !file.empty() && out.Append(file);
  ok = ok && out.WriteLine(tagline);
  // Close stands first so that it runs even when opening or writing failed, and its own failure
  // counts as well.
  ok = out.Close() && ok;
  if (!ok) ShowError("Unable to add the tagline to: " + file);
}

void Viewer::Run() {
  Open();
  // Parked before the first poll; otherwise the pointer's old position would be taken for movement
  // and scroll the text.
  if (MousePresent) MouseSetPosition(ParkX, ParkY);
  for (;;) {
    // Closing waits for the mouse button to be released, so that the click that ends the viewer is
    // not still held down for whatever reads the mouse next.
    if (CloseWanted && !(MousePresent && MouseButtonDown())) break;
    if (!Drawn || Top != LastDrawn) DrawPage();
    if (KeyPending()) OnKey(GetKey());
    if (MousePresent) OnMouse();
  }
  Close();
}

}  // namespace

// The quote test comes first and wins: "...a> b" has its ">" at offset 4 and gets 0x0B, not the
// tagline colour.
uint8_t ViewLineColor(std::string_view text) {
  size_t quote = text.find('>');
  if (quote != std::string_view::npos && quote < 6) return 0x0B;
  if (StartsWith(text, "...")) return 0x0C;
  if (StartsWith(text, "-----BEGIN PGP ") || StartsWith(text, "-----END PGP ")) return 0x09;
  return 0x03;
}

std::string TaglineFromLine(std::string_view line) {
  size_t at = line.find("...");
  std::string text;
  if (at != std::string_view::npos) {
    // Typed back into the input line, a control character would edit it.
    for (char c : line.substr(at + 3))
      if (uint8_t(c) >= 32) text += c;
  }
  return TrimLeft(TrimRight(text));
}

void ViewMessage(const std::string& fileName) {
  if (!FileExists(fileName)) {
    ShowError("File does not exist");
    return;
  }
  ViewLines lines;
  if (!lines.Load(fileName)) {
    ShowError("Unable to read: " + fileName);
    return;
  }
  // Load also succeeds when memory runs out partway, keeping the lines added so far.
  if (!lines.Whole()) ShowError("Not enough memory for the whole file: its start is shown");
  Viewer viewer(fileName, lines);
  viewer.Run();
}
