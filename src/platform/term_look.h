// How the terminal shows the machine's screen: text attributes as terminal
// colours and video attributes, cursor shapes, console-line colours, and
// the record of the cells already shown, so that only changed cells go out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

// What the terminal can show.
struct TermCaps {
  int Foregrounds = 0;  // 0: monochrome; 8 (bright ones by bold) or 16
  int Backgrounds = 0;  // 8 or 16
};

// One cell's look; colours are terminal colour numbers (0-7 the ANSI
// colours, 8-15 their bright forms), -1 on a monochrome terminal.
struct CellLook {
  int Fg = -1, Bg = -1;
  bool Bold = false, Blink = false, Reverse = false, Underline = false;
  bool Blank = false;  // the character is not shown
  bool operator==(const CellLook&) const = default;
};

// A PC colour (0-15: black, blue, green, cyan, red, magenta, brown, grey and
// their bright forms) as a terminal colour number.
int AnsiColour(int pc);

// Attribute bit 7 is a bright background with brightBackgrounds, else
// blink.  Monochrome follows the monochrome adapter: 0x70 reverse, fg 1
// underlined, fg = bg blank (0x77 a solid block), intensity bold.
CellLook LookOf(uint8_t attr, const TermCaps& caps, bool brightBackgrounds);

// The colour pair of a terminal foreground and background; pair 0 is grey
// on black.  Needs caps.Foregrounds * caps.Backgrounds pairs.
int PairNumber(int fg, int bg, const TermCaps& caps);

// The select-graphic-rendition sequence that starts a console line's text
// in attr: grey on black is the terminal's own colours (empty); else the
// colours over a reset.  Empty on a monochrome terminal but for intensity
// and reverse.
std::string LineSgr(uint8_t attr, const TermCaps& caps, bool brightBackgrounds);

enum class CursorKind { Hidden, Underline, Block };
// 0xFFFF (or the BIOS hide bit 0x2000) hides; a start line of 5 or more is
// an underline, a higher one a block.
CursorKind CursorKindOf(uint16_t shape);

// What the terminal shows of video memory: the cells last sent.
class ShownScreen {
 public:
  void Reset(int cols, int rows);
  // Nothing is known to be shown: the next update sends every cell.
  void Invalidate();
  // Calls put(x, y, cell) (0-based) for every cell of the visible top-left
  // part (visCols x visRows) that differs from what was shown, row by row,
  // and records them as shown.  Gives the number of cells sent.
  template <class Put>
  int Update(const std::vector<Cell>& video, int visCols, int visRows, Put put) {
    int sent = 0;
    if (visCols > Cols) visCols = Cols;
    if (visRows > Rows) visRows = Rows;
    for (int y = 0; y < visRows; ++y) {
      for (int x = 0; x < visCols; ++x) {
        size_t i = size_t(y) * size_t(Cols) + size_t(x);
        if (i >= video.size()) return sent;
        uint32_t cell = video[i];
        if (Shown[i] == cell) continue;
        Shown[i] = cell;
        put(x, y, Cell(cell));
        ++sent;
      }
    }
    return sent;
  }

 private:
  static constexpr uint32_t Unknown = 0xFFFFFFFFu;
  int Cols = 0, Rows = 0;
  std::vector<uint32_t> Shown;
};
