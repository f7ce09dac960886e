/*
 * Turns PC text attributes and cursor shapes into what a terminal can show. LookOf splits an
 * attribute into colours and flags; the colours then go to PairNumber for a curses pair, or
 * LineSgr writes the look as an escape sequence. Only ShownScreen keeps state, the cells last
 * sent.
 */
#include "platform/term_look.h"

int AnsiColour(int pc) {
  // Red and blue swap bits: 9, bright blue, gives Order[1] + 8 = 12.
  static const int Order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Order[pc & 7] + ((pc & 8) ? 8 : 0);
}

CellLook LookOf(uint8_t attr, const TermCaps& caps, bool brightBackgrounds) {
  CellLook look;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  bool bit7 = (attr & 0x80) != 0;
  look.Blink = bit7 && !brightBackgrounds;
  if (caps.Foregrounds == 0) {
    // All four high bits count, so 0x88 is blank too but 0x80 is not.
    if (fg == (attr >> 4)) {
      // Invisible stays invisible; grey on grey is a solid block.
      look.Blank = true;
      look.Reverse = bg == 7;
      look.Blink = false;
      return look;
    }
    look.Reverse = bg == 7;
    look.Underline = !look.Reverse && (fg & 7) == 1;
    look.Bold = (fg & 8) != 0;
    return look;
  }
  int ansiFg = AnsiColour(fg);
  if (caps.Foregrounds >= 16) {
    look.Fg = ansiFg;
  } else {
    look.Fg = ansiFg & 7;
    look.Bold = ansiFg >= 8;
  }
  look.Bg = AnsiColour(bg);
  // With only 8 backgrounds the bit has no effect, as Blink is already off.
  if (bit7 && brightBackgrounds && caps.Backgrounds >= 16) look.Bg += 8;
  return look;
}

int PairNumber(int fg, int bg, const TermCaps& caps) {
  if (caps.Foregrounds == 0) return 0;
  int nfg = caps.Foregrounds >= 16 ? 16 : 8;
  int i = (fg % nfg) + nfg * (bg % (caps.Backgrounds >= 16 ? 16 : 8));
  // Pair 0 is fixed as grey on black; black on black takes its number.
  if (i == 7) return 0;
  // The swap keeps every pair number distinct.
  if (i == 0) return 7;
  return i;
}

std::string LineSgr(uint8_t attr, const TermCaps& caps, bool brightBackgrounds) {
  CellLook look = LookOf(attr, caps, brightBackgrounds);
  std::string codes;
  auto add = [&](int code) {
    codes += ';';
    codes += std::to_string(code);
  };
  if (look.Bold) add(1);
  if (look.Underline) add(4);
  if (look.Blink) add(5);
  if (look.Reverse) add(7);
  if (caps.Foregrounds > 0) {
    if (look.Fg != 7) add(look.Fg < 8 ? 30 + look.Fg : 90 + look.Fg - 8);
    if (look.Bg != 0) add(look.Bg < 8 ? 40 + look.Bg : 100 + look.Bg - 8);
  }
  if (codes.empty()) return std::string();
  // The leading ';' joins the codes to the reset: 0x1F with 8 colours gives 0;1;44.
  return "\033[0" + codes + "m";
}

CursorKind CursorKindOf(uint16_t shape) {
  if (shape == 0xFFFF || (shape & 0x2000)) return CursorKind::Hidden;
  int start = (shape >> 8) & 0x1F;
  return start >= 5 ? CursorKind::Underline : CursorKind::Block;
}

void ShownScreen::Reset(int cols, int rows) {
  Cols = cols;
  Rows = rows;
  // Update indexes by y * Cols + x, so sizes and cells change together.
  Shown.assign(size_t(cols) * size_t(rows), Unknown);
}

void ShownScreen::Invalidate() { Shown.assign(Shown.size(), Unknown); }
