// The screen layer: geometry and adapter, direct writes into video memory,
// monochrome translation, whole-screen copies, cursor, border and a few
// shared small services.  Positions are absolute and 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

// A procedure variable: hooks and hotkey handlers.
using Procedure = void (*)();

// Filled in by ScreenInit, read-only afterwards.
extern uint8_t ScreenCols;
extern uint8_t ScreenRows;
extern uint32_t ScreenBytes;   // ScreenCols x ScreenRows x 2
extern uint16_t VideoSegment;  // 0xB000 on a monochrome screen, else 0xB800
extern bool IsVga;
extern uint16_t StartCursorShape;

void ScreenInit();

// Runs past the right edge go on in the next row; cells past the end of the
// screen are dropped; a count below 1 writes nothing.
void FillCells(int x, int y, uint8_t ch, int count, uint8_t attr);
void FillAttr(int x, int y, int count, uint8_t attr);
void WriteAt(int x, int y, const std::string& s, uint8_t attr);
uint8_t MonoAttr(uint8_t attr);

struct SavedScreen {
  std::vector<Cell> Buffer;
  uint8_t CursorX = 1;
  uint8_t CursorY = 1;
  uint8_t Attr = 0x07;
  uint16_t WindowMax = 0;
  uint16_t WindowMin = 0;
  uint16_t CursorShape = CursorUnderline;
  uint8_t Border = 0;
};

void ScreenSave(SavedScreen& saved);
// Puts everything back and frees the buffer; a record restored already (or
// never saved) leaves video memory alone.
void ScreenRestore(SavedScreen& saved);

void GetCursorShape(uint16_t& shape);
void SetCursorShape(uint16_t shape);
void HideCursor();
void RestoreCursor();
void GetBorder(uint8_t& colour);
void SetBorder(uint8_t colour);
void BrightBackgrounds();
void WaitRetrace();

void SwapLong(uint32_t& v);
void SwapWord(uint16_t& v);
void CallHook(Procedure p);
// Memory is the system's business here: no effect.
void SetMemoryTop(void* p);

// Geometry back to an 80 x 25 colour screen (ScreenInit fills it in again).
void ResetScreen();
