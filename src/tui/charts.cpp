/*
 * Lets the user pick a byte value from a grid, one loop serving both the character and the colour
 * chart. Each pass wraps the position into the grid, redraws if it moved and derives the value,
 * then polls the keyboard and the mouse, which move the position or mark the choice as made or
 * cancelled. The chart argument decides how positions map to values and how the cells are drawn.
 */
#include "tui/charts.h"

#include <string>

#include "tui/dialogs.h"
#include "tui/keyboard.h"
#include "tui/pointer.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "util/text.h"

namespace {

enum class Chart { Characters, Colors };

// 32 times 8 gives 256 cells, one for each byte value.
const int GridCols = 32, GridRows = 8;

// Positions count from 1. In the character chart column 2 of row 3 is 2 * 32 + 1 = 65. In the
// colour chart the right half repeats the left with the high bit set: column 18 of row 2 is 16 + 1
// + 0x80 = 0x91.
uint8_t CellValue(Chart chart, int col, int row) {
  if (chart == Chart::Characters) return uint8_t((row - 1) * 32 + (col - 1));
  return uint8_t((row - 1) * 16 + (col - 1) % 16 + (col > 16 ? 0x80 : 0));
}

// Grid cell (col, row) in window coordinates: column col + 1, row row + 2.
void PutGridCell(const Window& w, int col, int row, uint8_t ch, uint8_t attr) {
  FillCells(w.X + col + 1, w.Y + row + 2, ch, 1, MonoAttr(attr));
}

uint8_t RunChart(Chart chart, uint8_t x, uint8_t y, uint8_t initial) {
  uint16_t savedShape;
  GetCursorShape(savedShape);
  HideCursor();
  const DialogColorSet& c = DialogColors;
  Window w;
  w.WindowOpen(x, y, 36, 14, c.FrameStyle, ' ', c.FrameAttr, c.HighAttr, c.OpenDelay, c.ShadowAttr);
  w.WindowSetColor(c.HighAttr);
  w.WindowWrite(
      2, 1, chart == Chart::Characters ? "Choose character from chart" : "Choose color from chart");
  w.WindowFooter(" Space to Select ", c.TextAttr);
  if (chart == Chart::Colors) {
    for (int row = 1; row <= GridRows; ++row)
      for (int col = 1; col <= GridCols; ++col)
        PutGridCell(w, col, row, 0xFE, CellValue(chart, col, row));
  }

  MouseFollow mouse;
  uint8_t col, row;
  if (chart == Chart::Characters) {
    col = uint8_t(initial % 32 + 1);
    row = uint8_t(initial / 32 + 1);
  } else {
    // The inverse of CellValue, so the chart opens on the initial value: 0x91 gives column 1 + 1 +
    // 16 = 18 and row 0x11 / 16 + 1 = 2.
    col = uint8_t(initial % 16 + 1 + ((initial & 0x80) ? 16 : 0));
    row = uint8_t((initial & 0x7F) / 16 + 1);
  }

  // Column 0 means that nothing is marked yet, which makes the first pass draw without erasing old
  // markers.
  int shownCol = 0, shownRow = 0;
  uint8_t value = initial;
  bool chosen = false, cancelled = false;
  for (;;) {
    // The keys move one step without a check. A step left from column 1 gives 0 and becomes 32
    // here, before the position is used.
    if (col > GridCols) col = 1;
    if (col == 0) col = GridCols;
    if (row > GridRows) row = 1;
    if (row == 0) row = GridRows;

    if (col != shownCol || row != shownRow) {
      if (shownCol != 0) {
        w.WindowFill(shownCol + 1, 2, ' ', 1, c.HighAttr);
        w.WindowFill(1, shownRow + 2, ' ', 1, c.HighAttr);
      }
      w.WindowFill(col + 1, 2, 0x19, 1, c.TextAttr);
      w.WindowFill(1, row + 2, 0x1A, 1, c.TextAttr);
      value = CellValue(chart, col, row);
      // The highlight is part of the characters' colours, so their grid is drawn again after a
      // move. The colour cells never change and were drawn once before the loop.
      if (chart == Chart::Characters) {
        for (int r = 1; r <= GridRows; ++r)
          for (int k = 1; k <= GridCols; ++k)
            PutGridCell(w, k, r, CellValue(chart, k, r),
                        k == col && r == row ? c.FieldAttr : c.TextAttr);
        w.WindowSetColor(c.HighAttr);
        w.WindowWrite(2, 12,
                      "Char: " + std::string(1, char(value)) + " ASCII: " +
                          PadRight(NumberText(value), 3) + " Hex: " + HexText(value, 2) + "h");
      } else {
        w.WindowSetColor(value);
        w.WindowWrite(2, 12, PadRight("Sample text", 32));
      }
      shownCol = col;
      shownRow = row;
    }

    if (KeyPending()) {
      uint8_t k = GetKey();
      // A zero announces an extended key, whose scan code is the next byte.
      if (k == 0) {
        switch (GetKey()) {
          case ScanHome:
            col = 1;
            break;
          case ScanEnd:
            col = GridCols;
            break;
          case ScanUp:
            --row;
            break;
          case ScanDown:
            ++row;
            break;
          case ScanLeft:
            --col;
            break;
          case ScanRight:
            ++col;
            break;
          case ScanPgUp:
            row = 1;
            break;
          case ScanPgDn:
            row = GridRows;
            break;
          default:
            ErrorBeep();
            break;
        }
      } else if (k == 13 || k == 32) {
        chosen = true;
        cancelled = false;
      } else if (k == 27) {
        cancelled = true;
        chosen = false;
      } else if (chart == Chart::Characters) {
        // Another key jumps to its own character: "A" (65) goes to column 2, row 3. Enter, Space
        // and Esc are taken above and cannot be reached this way.
        col = uint8_t(k % 32 + 1);
        row = uint8_t(k / 32 + 1);
      } else {
        ErrorBeep();
      }
    }

    bool buttonDown = false;
    if (MousePresent) {
      // The cell under the pointer; a click on the grid chooses that cell.
      MouseLook look = mouse.Look();
      const int gx = look.ColIn(w.X + 2, w.Y + 3, w.X + GridCols + 1, w.Y + GridRows + 2);
      const int gy = look.RowIn(w.X + 2, w.Y + 3, w.X + GridCols + 1, w.Y + GridRows + 2);
      // The pointer sets the position only when it has moved; resting on the grid, it would
      // otherwise undo the arrow keys.
      if (look.Moved && gx != 0) {
        col = uint8_t(gx);
        row = uint8_t(gy);
      }
      buttonDown = look.Held;
      if (look.Click == MouseLeft && gx != 0) {
        col = uint8_t(gx);
        row = uint8_t(gy);
        // Set here because the loop may end in this same pass, before the redraw would derive the
        // value from the new position.
        value = CellValue(chart, col, row);
        chosen = true;
        cancelled = false;
      } else if (look.Click == MouseRight) {
        cancelled = true;
        chosen = false;
      }
    }
    // A click takes effect when the button comes up.
    if ((chosen || cancelled) && !buttonDown) break;
  }

  w.WindowClose(c.CloseDelay);
  SetCursorShape(savedShape);
  return chosen ? value : initial;
}

}  // namespace

uint8_t ChooseChar(uint8_t x, uint8_t y, uint8_t initial) {
  return RunChart(Chart::Characters, x, y, initial);
}

uint8_t ChooseColor(uint8_t x, uint8_t y, uint8_t initial) {
  return RunChart(Chart::Colors, x, y, initial);
}
