#include "tui/pointer.h"

#include "tui/screen.h"

// A position left of or above the screen is off every area (cell 0).
int MouseCol(int x) { return x < 0 ? 0 : x / 8 + 1; }
int MouseRow(int y) { return y < 0 ? 0 : y / 8 + 1; }

MouseFollow::MouseFollow() {
  if (!MousePresent) return;
  int x, y, buttons;
  MouseRestingState(x, y, buttons);
  LastCol = MouseCol(x);
  LastRow = MouseRow(y);
  // Buttons held from before were pressed for something else: their
  // release is no click here.
  Pressed = buttons != 0 ? -1 : 0;
}

MouseLook MouseFollow::Look() {
  MouseLook look;
  int x, y, buttons;
  MouseState(x, y, buttons);
  look.Col = MouseCol(x);
  look.Row = MouseRow(y);
  look.Moved = look.Col != LastCol || look.Row != LastRow;
  LastCol = look.Col;
  LastRow = look.Row;
  look.Buttons = buttons;
  look.Held = buttons != 0;
  if (look.Moved || look.Held) CallHook(ActivityHook);
  if (buttons != 0) {
    if (Pressed >= 0) Pressed |= buttons;
    if (Pressed > 0 && Pressed != MouseLeft && Pressed != MouseRight) {
      ErrorBeep();
      WaitMouseRelease();
      Pressed = 0;
      look.Buttons = 0;
      look.Held = false;
    }
    return look;
  }
  if (Pressed == MouseLeft || Pressed == MouseRight) look.Click = Pressed;
  Pressed = 0;
  return look;
}
