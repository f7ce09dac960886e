// Keyboard, hotkeys and mouse: the push-back buffer, global hotkeys run
// from inside any key wait, the idle and activity hooks, the mouse driver's
// services and the common waits.
#pragma once

#include <cstdint>
#include <string>

#include "tui/screen.h"

// Extended keys (after a 0).
enum : uint8_t {
  ScanHome = 0x47,
  ScanUp = 0x48,
  ScanPgUp = 0x49,
  ScanLeft = 0x4B,
  ScanRight = 0x4D,
  ScanEnd = 0x4F,
  ScanDown = 0x50,
  ScanPgDn = 0x51,
  ScanIns = 0x52,
  ScanDel = 0x53,
};

enum : uint8_t { HotkeyChar = 0, HotkeyExtended = 1 };

struct Hotkey {
  bool Enabled = true;
  uint8_t Kind = HotkeyChar;
  uint8_t Code = 0;
  Procedure Handler = nullptr;
  Hotkey* Next = nullptr;
  // The handler works on the plain console too (the DOS shell).  Others
  // draw boxes, which nobody would see there: at a key wait outside the
  // full screen (child mode) they are refused with ErrorBeep.
  bool OnConsole = false;
};

// Characters GetKey returns before it reads the keyboard (at most 255).
extern std::string KeyPushBack;
extern Hotkey* HotkeyList;
extern Procedure IdleHook;
extern Procedure ActivityHook;
extern bool MousePresent;

// Appends to KeyPushBack as far as it has room.
void KeyPushBackAppend(const std::string& chars);

// Empties the push-back buffer (start-up).
void KeyboardInit();
bool KeyPending();
uint8_t GetKey();
void FlushKeys();
void HotkeyRegister(uint8_t code, uint8_t kind, Procedure handler, bool onConsole = false);
bool ShiftOrKeyPending();
bool KeyOrMousePending();
void WaitKeyOrClick();
void PauseOrKey(uint16_t ms);
void ErrorBeep();

void MouseInit();
bool MouseButtonDown();
void MouseState(int& x, int& y, int& buttons);
// The pointer as it rests when a list begins (see tui/pointer.h).
void MouseRestingState(int& x, int& y, int& buttons);
void MouseSetPosition(int x, int y);
// Waits until no mouse button is down.
void WaitMouseRelease();

// Push-back, hotkeys, hooks and mouse back to their start-up values.
void ResetKeyboard();
