/*
 * Turns the machine's input into single bytes for the interface. GetKey serves KeyPushBack first,
 * then polls through KeyPending, which runs the idle or activity hook on each pass, and offers a
 * fresh key to the registered hotkeys before the caller sees it. An extended key takes two calls:
 * a 0, then its scan code out of the push-back buffer. The common waits test keys, shift flags and
 * mouse buttons together. Buffer, hotkey list and hooks are globals that ResetKeyboard restores.
 */
#include "tui/keyboard.h"

std::string KeyPushBack;
Hotkey* HotkeyList = nullptr;
Procedure IdleHook = nullptr;
Procedure ActivityHook = nullptr;
bool MousePresent = false;

namespace {

bool MouseInitDone = false;

// Runs every enabled handler of kind and code; true when one matched.  On
// the plain console a handler that draws is refused with a beep instead.
bool DispatchHotkeys(uint8_t kind, uint8_t code) {
  // A refused hotkey still counts as matched, so its key is swallowed. The walk goes on after a
  // handler returns, so a handler must not free the list.
  bool matched = false, refused = false;
  const bool screen = M().ScreenOutput();
  for (Hotkey* h = HotkeyList; h; h = h->Next) {
    if (h->Enabled && h->Kind == kind && h->Code == code) {
      matched = true;
      if (screen || h->OnConsole)
        CallHook(h->Handler);
      else
        refused = true;
    }
  }
  if (refused) ErrorBeep();
  return matched;
}

}  // namespace

void ResetKeyboard() {
  KeyPushBack.clear();
  while (HotkeyList) {
    Hotkey* next = HotkeyList->Next;
    delete HotkeyList;
    HotkeyList = next;
  }
  IdleHook = nullptr;
  ActivityHook = nullptr;
  MousePresent = false;
  MouseInitDone = false;
}

void KeyboardInit() { KeyPushBack.clear(); }

void KeyPushBackAppend(const std::string& chars) {
  // What does not fit is cut from the end: with 250 characters held, 10 new ones leave 5.
  size_t room = KeyPushBack.size() < 255 ? 255 - KeyPushBack.size() : 0;
  KeyPushBack.append(chars, 0, room);
}

bool KeyPending() {
  bool pending = !KeyPushBack.empty() || M().KeyAvailable();
  CallHook(pending ? ActivityHook : IdleHook);
  return pending;
}

uint8_t GetKey() {
  if (!KeyPushBack.empty()) {
    uint8_t k = uint8_t(KeyPushBack[0]);
    KeyPushBack.erase(0, 1);
    return k;
  }
  Machine& m = M();
  for (;;) {
    while (!KeyPending()) {
    }
    // A handler may have left characters behind; they come first.
    if (!KeyPushBack.empty()) return GetKey();
    uint8_t k = m.ReadKey();
    if (k == 0) {
      uint8_t scan = m.ReadKey();
      if (!DispatchHotkeys(HotkeyExtended, scan)) {
        // The buffer is empty here, so the next call returns this code first: Up arrives as 0,
        // then 0x48.
        KeyPushBackAppend(std::string(1, char(scan)));
        return 0;
      }
    } else if (!DispatchHotkeys(HotkeyChar, k)) {
      return k;
    }
  }
}

void FlushKeys() {
  KeyPushBack.clear();
  M().FlushTypeAhead();
  while (KeyPending()) GetKey();
}

void HotkeyRegister(uint8_t code, uint8_t kind, Procedure handler, bool onConsole) {
  Hotkey* h = new Hotkey;
  h->Enabled = true;
  h->Kind = kind;
  h->Code = code;
  h->Handler = handler;
  h->Next = nullptr;
  h->OnConsole = onConsole;
  Hotkey** at = &HotkeyList;
  while (*at) at = &(*at)->Next;
  *at = h;
}

bool ShiftOrKeyPending() {
  uint16_t flags = M().ShiftFlags();
  // True on this path promises no readable key; test KeyPending again before GetKey, which would
  // block.
  if ((flags & 0x000F) != 0 || (flags & 0xFF00) != 0) {
    CallHook(ActivityHook);
    return true;
  }
  return KeyPending();
}

bool KeyOrMousePending() {
  CallHook(IdleHook);
  bool pending = ShiftOrKeyPending() || (MousePresent && MouseButtonDown());
  CallHook(IdleHook);
  if (pending) CallHook(ActivityHook);
  return pending;
}

namespace {

void ReadWholeKey() {
  if (GetKey() == 0) GetKey();
}

}  // namespace

void WaitKeyOrClick() {
  Machine& m = M();
  do {
    m.Delay(100);
  } while (!KeyOrMousePending());
  if (KeyPending()) {
    ReadWholeKey();
    return;
  }
  // A button or shift flag ended the wait: stay until it is released, dropping keys typed
  // meanwhile.
  do {
    if (KeyPending()) ReadWholeKey();
  } while (KeyOrMousePending());
}

void PauseOrKey(uint16_t ms) {
  Machine& m = M();
  // Steps of 10 ms; the clock decides the end, as every key test waits too.
  const uint64_t start = m.Ticks();
  do {
    m.Delay(10);
  } while (m.Ticks() - start < ms && !KeyOrMousePending());
  if (MousePresent) WaitMouseRelease();
}

void ErrorBeep() {
  Machine& m = M();
  m.Beep();
  m.Delay(15);
  m.Delay(7);
  m.Delay(3);
}

// ---- Mouse ----------------------------------------------------------------------

void MouseInit() {
  if (MouseInitDone) return;
  // Set before the result is known, so a missing mouse is not probed again until ResetKeyboard.
  MouseInitDone = true;
  MousePresent = M().MouseReset();
}

bool MouseButtonDown() {
  int x, y, buttons;
  M().MouseRead(x, y, buttons);
  return buttons != 0;
}

void MouseState(int& x, int& y, int& buttons) { M().MouseRead(x, y, buttons); }

void MouseRestingState(int& x, int& y, int& buttons) { M().MouseNow(x, y, buttons); }

void MouseSetPosition(int x, int y) { M().MouseSetPosition(x, y); }

void WaitMouseRelease() {
  Machine& m = M();
  // The key test waits for input, so the loop neither spins nor stalls the
  // terminal's mouse reports.
  while (MouseButtonDown()) {
    // A waiting key ends the test at once, so this delay does the pausing; the key stays unread.
    if (m.KeyAvailable()) m.Delay(10);
  }
}
