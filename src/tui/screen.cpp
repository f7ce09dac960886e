/*
 * Keeps the screen's size and adapter kind in globals and turns 1-based positions into cells of
 * the Machine's video memory. ScreenInit has to run before drawing on a screen that is not 80
 * columns wide, because CellIndex multiplies by ScreenCols. ScreenSave and ScreenRestore work as a
 * pair on one record.
 */
#include "tui/screen.h"

#include "run/runstate.h"

uint8_t ScreenCols = 80;
uint8_t ScreenRows = 25;
uint32_t ScreenBytes = 80 * 25 * 2;
uint16_t VideoSegment = 0xB800;
bool IsVga = true;
uint16_t StartCursorShape = CursorUnderline;

namespace {

// Counts cells from 0, row after row: on 80 columns, column 1 of row 2 is cell 80.
int CellIndex(int x, int y) { return (y - 1) * ScreenCols + (x - 1); }

}  // namespace

void ResetScreen() {
  ScreenCols = 80;
  ScreenRows = 25;
  ScreenBytes = 80 * 25 * 2;
  VideoSegment = 0xB800;
  IsVga = true;
  StartCursorShape = CursorUnderline;
}

void ScreenInit() {
  Machine& m = M();
  IsVga = m.IsColor();
  VideoSegment = m.IsMono() ? 0xB000 : 0xB800;
  ScreenCols = uint8_t(m.ScreenCols());
  ScreenRows = uint8_t(m.ScreenRows());
  // The high byte holds the last row and the low byte the last column, both from 0: 80 x 25 gives
  // 0x184F.
  m.SetWindowWords(m.WindowMinWord(), uint16_t(((ScreenRows - 1) << 8) | (ScreenCols - 1)));
  ScreenBytes = uint32_t(ScreenCols) * ScreenRows * 2;
  // The cursor the user had comes back with the terminal, which the machine
  // restores on every way out.
  GetCursorShape(StartCursorShape);
}

// ---- Drawing ----------------------------------------------------------------

void FillCells(int x, int y, uint8_t ch, int count, uint8_t attr) {
  Machine& m = M();
  int at = CellIndex(x, y);
  Cell c = MakeCell(ch, attr);
  for (int i = 0; i < count; ++i) m.SetCell(at + i, c);
}

void FillAttr(int x, int y, int count, uint8_t attr) {
  Machine& m = M();
  int at = CellIndex(x, y);
  for (int i = 0; i < count; ++i) m.SetCellAttr(at + i, attr);
}

void WriteAt(int x, int y, const std::string& s, uint8_t attr) {
  Machine& m = M();
  int at = CellIndex(x, y);
  for (unsigned char ch : s) m.SetCell(at++, MakeCell(ch, attr));
}

// Reduces a colour to normal, bright or reverse on a monochrome screen: 0x1F becomes 0x0F and 0x4E
// becomes 0x07. Its results map to themselves, so translating twice does no harm.
uint8_t MonoAttr(uint8_t attr) {
  if (VideoSegment != 0xB000 && !Run.ForceMonochrome) return attr;
  uint8_t fg = attr & 0x0F, bg = attr >> 4;
  // Text in its own background colour is meant to be invisible and has to stay so.
  if (bg == fg) return fg == 7 ? 0x77 : 0x00;
  if (bg == 7) return (fg & 0x08) ? 0x7F : 0x70;
  return fg == 0x0F ? 0x0F : 0x07;
}

// ---- Whole-screen copies ----------------------------------------------------

void ScreenSave(SavedScreen& saved) {
  Machine& m = M();
  saved.CursorX = uint8_t(m.WhereX());
  saved.CursorY = uint8_t(m.WhereY());
  saved.Attr = m.TextAttr;
  saved.WindowMax = m.WindowMaxWord();
  saved.WindowMin = m.WindowMinWord();
  m.CopyVideo(saved.Buffer);
  GetCursorShape(saved.CursorShape);
  GetBorder(saved.Border);
}

void ScreenRestore(SavedScreen& saved) {
  Machine& m = M();
  if (!saved.Buffer.empty()) m.LoadVideo(saved.Buffer);
  // The window goes back before the cursor, whose saved position is counted from the window's
  // corner.
  m.SetWindowWords(saved.WindowMin, saved.WindowMax);
  m.GotoXY(saved.CursorX, saved.CursorY);
  m.TextAttr = saved.Attr;
  SetCursorShape(saved.CursorShape);
  SetBorder(saved.Border);
  // Swapping releases the memory, which clear() need not do, and the empty buffer marks the record
  // as restored.
  std::vector<Cell>().swap(saved.Buffer);
}

// ---- Cursor, border, blinking ---------------------------------------------

void GetCursorShape(uint16_t& shape) { shape = M().CursorShape(); }
void SetCursorShape(uint16_t shape) { M().SetCursorShape(shape); }
void HideCursor() { SetCursorShape(CursorHidden); }
void RestoreCursor() { SetCursorShape(StartCursorShape); }
void GetBorder(uint8_t& colour) { colour = M().Border(); }
void SetBorder(uint8_t colour) { M().SetBorder(colour); }
void BrightBackgrounds() { M().SetBrightBackgrounds(true); }

void WaitRetrace() {
  if (IsVga) M().WaitRetrace();
}

// ---- Small services ---------------------------------------------------------

void SwapLong(uint32_t& v) {
  // Reverses the four bytes: 0x12345678 becomes 0x78563412.
  v = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

void SwapWord(uint16_t& v) { v = uint16_t((v >> 8) | (v << 8)); }

void CallHook(Procedure p) {
  if (p) p();
}

void SetMemoryTop(void*) {}
