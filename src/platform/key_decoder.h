// Terminal input bytes to DOS keys and mouse reports.
//
// The terminal sends characters as UTF-8, special keys as escape sequences
// (CSI and SS3 forms, with xterm's modifier parameter), Alt combinations
// with an Esc prefix or the high bit set (Meta), and mouse reports in SGR
// form (or the old three-byte form).  The decoder turns them into what the
// DOS keyboard gave: characters in code page 437 and extended keys as a
// scan code.  It keeps incomplete sequences until more bytes come or the
// caller says the wait is over (the 25 ms that tell a lone Esc from a
// prefix).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One mouse report of the terminal; cells are 0-based and not clipped.
struct MouseReport {
  int X = 0, Y = 0;
  int Button = 3;       // 0 left, 1 middle, 2 right, 3 none
  bool Press = false;   // a press (or a motion) rather than a release
  bool Motion = false;  // the pointer moved, buttons as given
  bool Wheel = false;   // a wheel step: no button state
};

struct TermInput {
  enum Kind : uint8_t { Char, Extended, Mouse };
  Kind Type = Char;
  uint8_t Code = 0;  // the character, or the scan code of an extended key
  MouseReport Report;
};

class KeyDecoder {
 public:
  void Feed(const uint8_t* bytes, size_t count);
  void Feed(const std::string& bytes) {
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Decodes what is complete and appends it to out.  With timedOut, what is
  // still incomplete is taken as it stands: a lone Esc is the Esc key, Esc
  // and one character an Alt combination, a cut sequence is dropped.
  void Decode(bool timedOut, std::vector<TermInput>& out);
  // Bytes of an incomplete sequence are waiting.
  bool Incomplete() const { return !Buf.empty(); }
  void Clear() {
    Buf.clear();
    Skipping = false;
  }

 private:
  size_t Escape(size_t i, bool timedOut, std::vector<TermInput>& out);
  size_t Csi(size_t i, bool timedOut, std::vector<TermInput>& out);
  size_t Ss3(size_t i, bool timedOut, std::vector<TermInput>& out);
  size_t HighByte(size_t i, bool timedOut, std::vector<TermInput>& out);

  std::string Buf;
  // The rest of an over-long sequence is dropped up to its final byte.
  bool Skipping = false;
};

// The DOS scan code of Alt with the character c, or -1 when it has none.
int AltScanCode(uint8_t c);

// The mouse driver's pointer made from the terminal's reports: 8 units per
// cell, kept within the screen.  Every report puts it on the report's cell;
// SetPosition moves it only until the next report.
class MousePointer {
 public:
  void SetScreen(int cols, int rows);
  // Centre of the screen.
  void Reset();
  // Puts the pointer on a report's cell.
  void Track(const MouseReport& r);
  void SetPosition(int x, int y);
  int X = 0, Y = 0;

 private:
  int Cols = 80, Rows = 25;
};

// The buttons held (MouseLeft, MouseRight, MouseMiddle) after a report.
int ButtonsAfter(int before, const MouseReport& r);
