/*
 * Draws framed windows over the screen and keeps in each one the cells it covers. WindowOpen fixes
 * position, size and translated colours, copies the covered area into Saved and then draws.
 * WindowMove and WindowClose put that copy back, so overlapping windows have to be closed in the
 * reverse order of opening. Text goes through WindowWrite, which takes its colour from Color; the
 * border routines therefore change Color for a moment and put it back.
 */
#include "tui/window.h"

const FrameStyle FrameStyles[4] = {
    {0xC4, 0xB3, 0xDA, 0xC2, 0xBF, 0xC3, 0xC5, 0xB4, 0xC0, 0xC1, 0xD9},
    {0xCD, 0xBA, 0xC9, 0xCB, 0xBB, 0xCC, 0xCE, 0xB9, 0xC8, 0xCA, 0xBC},
    {0xC4, 0xBA, 0xD6, 0xD2, 0xB7, 0xC7, 0xD7, 0xB6, 0xD3, 0xD0, 0xBD},
    {0xCD, 0xB3, 0xD5, 0xD1, 0xB8, 0xC6, 0xD8, 0xB5, 0xD4, 0xCF, 0xBE},
};

const FrameStyle& StyleChars(uint8_t style) {
  return style >= 1 && style <= 4 ? FrameStyles[style - 1] : FrameStyles[0];
}

namespace {

void PutChar(int x, int y, uint8_t ch, uint8_t attr) { FillCells(x, y, ch, 1, attr); }

int CellIndex(int x, int y) { return (y - 1) * ScreenCols + (x - 1); }

}  // namespace

void SetTextColor(uint8_t attr) { M().TextAttr = MonoAttr(attr); }

// ---- Internal operations ----------------------------------------------------

uint32_t SaveArea(int x, int y, int width, int height, std::vector<Cell>& block) {
  // An empty rectangle leaves an empty block, never the cells of an earlier call.
  block.clear();
  if (width < 1 || height < 1) return 0;
  Machine& m = M();
  block.reserve(size_t(width) * size_t(height));
  for (int r = 0; r < height; ++r) {
    int at = CellIndex(x, y + r);
    for (int c = 0; c < width; ++c) block.push_back(m.GetCell(at + c));
  }
  // A cell counts as two bytes, character and attribute: 3 x 2 cells give 12.
  return uint32_t(block.size() * 2);
}

void PutArea(int x, int y, int width, int height, const std::vector<Cell>& block) {
  // A block too small for the rectangle is ignored whole. This also covers the Saved of a closed
  // window, which is empty.
  if (width < 1 || height < 1 || block.size() < size_t(width) * size_t(height)) return;
  Machine& m = M();
  size_t i = 0;
  for (int r = 0; r < height; ++r) {
    int at = CellIndex(x, y + r);
    for (int c = 0; c < width; ++c) m.SetCell(at + c, block[i++]);
  }
}

void DrawFrame(int x, int y, int width, int height, uint8_t style, uint8_t fillChar,
               uint8_t frameAttr, uint8_t fillAttr, uint8_t shadowAttr) {
  const FrameStyle& f = StyleChars(style);
  PutChar(x, y, f.TopLeft, frameAttr);
  FillCells(x + 1, y, f.Horizontal, width - 2, frameAttr);
  PutChar(x + width - 1, y, f.TopRight, frameAttr);
  for (int r = y + 1; r <= y + height - 2; ++r) {
    PutChar(x, r, f.Vertical, frameAttr);
    FillCells(x + 1, r, fillChar, width - 2, fillAttr);
    PutChar(x + width - 1, r, f.Vertical, frameAttr);
  }
  PutChar(x, y + height - 1, f.BottomLeft, frameAttr);
  FillCells(x + 1, y + height - 1, f.Horizontal, width - 2, frameAttr);
  PutChar(x + width - 1, y + height - 1, f.BottomRight, frameAttr);
  // The shadow changes attributes only, so the characters under it stay readable. It takes one row
  // below and one column to the right, each starting one cell in; CoverWidth and CoverHeight allow
  // for exactly this.
  if (shadowAttr != 0) {
    FillAttr(x + 1, y + height, width, shadowAttr);
    for (int r = y + 1; r <= y + height - 1; ++r) FillAttr(x + width, r, 1, shadowAttr);
  }
}

// ---- Opening and closing ----------------------------------------------------

void Window::WindowOpen(uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t style,
                        uint8_t fillChar, uint8_t frameAttr, uint8_t textAttr, int16_t delay,
                        uint8_t shadowAttr) {
  // A frame needs two rows and two columns; a centred window wider or
  // higher than the screen starts at its edge.
  if (width < 2) width = 2;
  if (height < 2) height = 2;
  // On 80 columns a width of 20 starts at 40 - 10 = 30; a width of 80 would give 0 and starts at 1
  // instead.
  if (x == 0) x = uint8_t(ScreenCols / 2 > width / 2 ? ScreenCols / 2 - width / 2 : 1);
  if (y == 0) y = uint8_t(ScreenRows / 2 > height / 2 ? ScreenRows / 2 - height / 2 : 1);
  Machine& m = M();
  Color = MonoAttr(textAttr);
  // The cursor is noted before GotoXY below moves it; WindowClose returns it here.
  OldX = uint8_t(m.WhereX());
  OldY = uint8_t(m.WhereY());
  CursorFollows = true;
  X = x;
  Y = y;
  Style = style;
  FillChar = fillChar;
  FrameAttr = MonoAttr(frameAttr);
  TextAttr = MonoAttr(textAttr);
  ShadowAttr = MonoAttr(shadowAttr);
  m.GotoXY(x, y);
  Height = height;
  Width = width;
  // Needs the position, size and ShadowAttr set above, and must come before any drawing, or the
  // window would save itself as background.
  SavedSize = SaveArea(X, Y, CoverWidth(), CoverHeight(), Saved);

  if (delay < 0) {
    DrawFrame(X, Y, Width, Height, Style, FillChar, FrameAttr, TextAttr, ShadowAttr);
    return;
  }
  // Starts at the centre. Each step moves the corner by one cell and widens the sides by two, cut
  // to the final size: with X 5 and Width 10 the corner goes from 10 to 5 while the width runs 3,
  // 5, 7, 9, 10. A side that is finished waits for the other.
  int cx = X + Width / 2, cy = Y + Height / 2, cw = 1, ch = 1;
  do {
    if (X < cx) --cx;
    if (Y < cy) --cy;
    if (cw < Width) cw += 2;
    if (ch < Height) ch += 2;
    if (cw > Width) cw = Width;
    if (ch > Height) ch = Height;
    DrawFrame(cx, cy, cw, ch, Style, FillChar, FrameAttr, TextAttr, ShadowAttr);
    m.Delay(delay);
  } while (!(cw == Width && ch == Height && cx == X && cy == Y));
}

void Window::WindowClose(int16_t delay) {
  Machine& m = M();
  if (delay >= 0) {
    int cx = X, cy = Y, cw = Width, ch = Height;
    do {
      if (X + Width / 2 > cx) ++cx;
      if (Y + Height / 2 > cy) ++cy;
      // Two cells are the smallest frame, so 3 goes to 2 rather than 1: a height of 9 runs 7, 5,
      // 3, 2.
      if (ch > 3)
        ch -= 2;
      else if (ch == 3)
        ch = 2;
      if (cw > 3)
        cw -= 2;
      else if (cw == 3)
        cw = 2;
      // A side of two cells does not shrink: its frame must not leave the
      // window while it walks to the centre.
      if (cx > X + Width - cw) cx = X + Width - cw;
      // With Height 2 the step above takes cy to Y + 1, and this brings it back to Y.
      if (cy > Y + Height - ch) cy = Y + Height - ch;
      // The whole background returns before each smaller frame, which wipes out the larger one
      // before it.
      PutArea(X, Y, CoverWidth(), CoverHeight(), Saved);
      DrawFrame(cx, cy, cw, ch, Style, FillChar, FrameAttr, TextAttr, ShadowAttr);
      m.Delay(delay);
    } while (cw > 2 || ch > 2);
  }
  // Runs with or without the animation, whose last small frame is still on the screen.
  PutArea(X, Y, CoverWidth(), CoverHeight(), Saved);
  std::vector<Cell>().swap(Saved);
  SavedSize = 0;
  m.GotoXY(OldX, OldY);
}

// ---- Writing ------------------------------------------------------------------

void Window::WindowWrite(int x, int y, const std::string& s) {
  WriteAt(X + x, Y + y, s, WindowGetColor());
  if (CursorFollows) M().GotoXY(X + x + int(s.size()), Y + y);
}

void Window::WindowFill(int x, int y, uint8_t ch, int count, uint8_t attr) {
  FillCells(X + x, Y + y, ch, count, MonoAttr(attr));
}

void Window::WindowSetColor(uint8_t attr) { Color = MonoAttr(attr); }

// Color is translated again at each use, so a Run.ForceMonochrome switched on after the colour was
// set still takes effect.
uint8_t Window::WindowGetColor() const { return MonoAttr(Color); }

void Window::WindowPaintAtCursor(int count) {
  Machine& m = M();
  uint16_t min = m.WindowMinWord();
  // The window word holds the zero-based column in its low byte and the row in its high byte;
  // adding the 1-based cursor gives an absolute position.
  FillAttr((min & 0xFF) + m.WhereX(), (min >> 8) + m.WhereY(), count, WindowGetColor());
}

void Window::BorderText(const std::string& s, uint8_t attr, int row) {
  // Text too long for the border is cut so that both tees stay on it.
  std::string text = s;
  // Two corners, two tees and one line cell to the right of the text take five columns. With Width
  // 20 and 5 characters the tees stand at columns 11 and 17 and the text at 12 to 16.
  int room = Width - 5;
  if (room < 0) return;
  if (int(text.size()) > room) text.resize(size_t(room));
  int n = int(text.size());
  const FrameStyle& f = StyleChars(Style);
  // WindowWrite knows no colour but Color, so the caller's is kept here and restored after the
  // tees and text are written.
  uint8_t saved = Color;
  Color = FrameAttr;
  WindowWrite(Width - n - 4, row, std::string(1, char(f.RightTee)));
  WindowWrite(Width - 3, row, std::string(1, char(f.LeftTee)));
  WindowSetColor(attr);
  WindowWrite(Width - n - 3, row, text);
  Color = saved;
}

void Window::WindowTitle(const std::string& s, uint8_t attr) { BorderText(s, attr, 0); }

void Window::WindowFooter(const std::string& s, uint8_t attr) { BorderText(s, attr, Height - 1); }

void Window::WindowDivider(int row, uint8_t kind) {
  // Styles 2 and 3 have double sides. The divider needs a style with the same sides, or its tees
  // would not join: a single line in a double frame takes style 3, a double line in a single frame
  // style 4.
  bool singleSides = !(Style == 2 || Style == 3);
  uint8_t style = kind;
  if (kind == 1) style = singleSides ? 1 : 3;
  if (kind == 2) style = singleSides ? 4 : 2;
  const FrameStyle& f = StyleChars(style);
  uint8_t saved = Color;
  Color = FrameAttr;
  WindowWrite(0, row, std::string(1, char(f.LeftTee)));
  // This line runs over the last column too, so the right tee has to be written after it.
  if (Width > 1) WindowWrite(1, row, std::string(size_t(Width - 1), char(f.Horizontal)));
  WindowWrite(Width - 1, row, std::string(1, char(f.RightTee)));
  Color = saved;
}

// ---- Moving -------------------------------------------------------------------

void Window::PaintShadow() {
  if (ShadowAttr == 0) return;
  FillAttr(X + 1, Y + Height, Width, ShadowAttr);
  for (int r = Y + 1; r <= Y + Height; ++r) FillAttr(X + Width, r, 1, ShadowAttr);
}

void Window::WindowMove(uint8_t x, uint8_t y, int16_t delay) {
  // Holds the window's own cells without the shadow: the characters under the shadow belong to the
  // background, so PaintShadow makes it anew at each place.
  std::vector<Cell> own;
  if (delay < 0) {
    SaveArea(X, Y, Width, Height, own);
    // The old background returns before the new one is saved. In the other order an overlapping
    // move would store parts of the window in Saved.
    PutArea(X, Y, CoverWidth(), CoverHeight(), Saved);
    X = x;
    Y = y;
    SavedSize = SaveArea(X, Y, CoverWidth(), CoverHeight(), Saved);
    PutArea(X, Y, Width, Height, own);
    PaintShadow();
    return;
  }
  Machine& m = M();
  // One cell per step, columns first and then rows: from 5,5 to 8,7 takes five steps. A move to
  // the same place still redraws once.
  do {
    SaveArea(X, Y, Width, Height, own);
    WaitRetrace();
    PutArea(X, Y, CoverWidth(), CoverHeight(), Saved);
    if (X < x)
      ++X;
    else if (X > x)
      --X;
    else if (Y < y)
      ++Y;
    else if (Y > y)
      --Y;
    SavedSize = SaveArea(X, Y, CoverWidth(), CoverHeight(), Saved);
    PutArea(X, Y, Width, Height, own);
    PaintShadow();
    m.Delay(delay);
  } while (X != x || Y != y);
}
