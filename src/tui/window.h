// Windows: framed rectangles drawn straight into video memory, optionally
// with a shadow, that keep a copy of what they cover and put it back when
// they close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tui/screen.h"

// Box characters of one frame style, in code page 437.
struct FrameStyle {
  uint8_t Horizontal, Vertical, TopLeft, TopTee, TopRight, LeftTee, Cross, RightTee, BottomLeft,
      BottomTee, BottomRight;
};

// Styles 1-4: single, double, single horizontal with double vertical,
// double horizontal with single vertical.
extern const FrameStyle FrameStyles[4];
// The characters of a style; a value that is not a style (0, above 4) draws
// as style 1.
const FrameStyle& StyleChars(uint8_t style);

struct Window {
  uint8_t Color = 0;  // writing colour, stored after MonoAttr
  uint8_t X = 1;      // frame's top-left corner, absolute
  uint8_t Y = 1;
  uint8_t Height = 2;
  uint8_t Width = 2;
  uint8_t Style = 1;
  uint8_t FillChar = ' ';
  uint8_t FrameAttr = 0;
  uint8_t TextAttr = 0;
  uint8_t ShadowAttr = 0;  // 0: no shadow
  bool CursorFollows = true;
  std::vector<Cell> Saved;  // the covered area, row by row
  uint32_t SavedSize = 0;   // bytes
  uint8_t OldX = 1, OldY = 1;

  // x or y 0 centres; delay >= 0 explodes with that many ms per step.
  void WindowOpen(uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t style,
                  uint8_t fillChar, uint8_t frameAttr, uint8_t textAttr, int16_t delay,
                  uint8_t shadowAttr);
  // delay >= 0 shrinks first; then puts back what the window covered.
  void WindowClose(int16_t delay);

  // Positions below are relative to the frame's top-left corner.
  void WindowWrite(int x, int y, const std::string& s);
  void WindowFill(int x, int y, uint8_t ch, int count, uint8_t attr);
  void WindowSetColor(uint8_t attr);
  uint8_t WindowGetColor() const;
  void WindowPaintAtCursor(int count);
  void WindowTitle(const std::string& s, uint8_t attr);
  void WindowFooter(const std::string& s, uint8_t attr);
  // kind 1 single line, 2 double line, joined to the side frames.
  void WindowDivider(int row, uint8_t kind);
  void WindowMove(uint8_t x, uint8_t y, int16_t delay);

 private:
  void BorderText(const std::string& s, uint8_t attr, int row);
  int CoverWidth() const { return ShadowAttr ? Width + 1 : Width; }
  int CoverHeight() const { return ShadowAttr ? Height + 1 : Height; }
  void PaintShadow();
};

// The console's text attribute := MonoAttr(attr).
void SetTextColor(uint8_t attr);

// Copies a rectangle into block (width x height cells) and gives its size
// in bytes.
uint32_t SaveArea(int x, int y, int width, int height, std::vector<Cell>& block);
void PutArea(int x, int y, int width, int height, const std::vector<Cell>& block);
void DrawFrame(int x, int y, int width, int height, uint8_t style, uint8_t fillChar,
               uint8_t frameAttr, uint8_t fillAttr, uint8_t shadowAttr);
