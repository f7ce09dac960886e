// The few terminfo entries the terminal machine needs, read once at start
// without touching the terminal.
#pragma once

#include <string>

struct TermInfo {
  int Colours = 0;  // "colors", 0 without setaf
  int Pairs = 0;
  bool CanAddress = false;  // cursor addressing: the full screen can be shown
  bool HasMouse = false;    // the terminal sends mouse reports ("kmous")
  std::string Clear, ClearEol, Bell;
  std::string StyleBlock, StyleUnderline, StyleReset;  // cursor styles, if any
  // Leaving the full screen: normal cursor, attributes off, the normal
  // screen back.
  std::string Leave;
};

// Reads the entry of $TERM for the terminal on fd; false when there is none.
bool LoadTermInfo(int fd, TermInfo& info);

// Whether the terminal type can show the full screen: it has a terminfo
// entry, and that entry can address the cursor.  Nothing of the terminal
// is changed.
enum class TermFit { Usable, NoEntry, NoCursorAddressing };
TermFit CheckTermType(const std::string& term, int fd);
