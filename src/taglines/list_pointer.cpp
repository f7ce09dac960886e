/*
 * Turns raw mouse readings into list events by comparing each one with the position kept from the
 * last, which Start sets.
 */
#include "taglines/list_pointer.h"

#include "tui/keyboard.h"
#include "tui/screen.h"

void ListPointer::Start(int left, int right, int firstRow, int rows) {
  Left = left;
  Right = right;
  FirstRow = firstRow;
  Rows = rows;
  LastX = LastY = -1;
  if (!MousePresent) return;
  int buttons;
  MouseState(LastX, LastY, buttons);
}

bool ListPointer::RowAt(int x, int y, int& row) const {
  // Positions are divided by 8 into 1-based cells: x = 16 gives column 3.
  int cx = x / 8 + 1, cy = y / 8 + 1;
  if (cx < Left || cx > Right || cy < FirstRow || cy >= FirstRow + Rows) return false;
  row = cy - FirstRow + 1;
  return true;
}

ListPointer::Event ListPointer::Poll(int& row) {
  if (!MousePresent) return None;
  int x, y, buttons;
  MouseState(x, y, buttons);
  if (buttons != 0) {
    CallHook(ActivityHook);
    if (buttons != MouseLeft && buttons != MouseRight) ErrorBeep();
    // Waiting here makes one press one event; otherwise the next Poll would see the button still
    // down.
    WaitMouseRelease();
    if (buttons == MouseRight) return Back;
    if (buttons != MouseLeft) return None;
    // The row under the pointer when the button comes up.
    int up;
    MouseState(x, y, up);
    LastX = x;
    LastY = y;
    return RowAt(x, y, row) ? Chose : None;
  }
  if (x == LastX && y == LastY) return None;
  // Movement inside one 8 by 8 cell counts as activity but gives no event.
  bool sameCell = x / 8 == LastX / 8 && y / 8 == LastY / 8 && LastX >= 0;
  LastX = x;
  LastY = y;
  CallHook(ActivityHook);
  if (sameCell) return None;
  return RowAt(x, y, row) ? Moved : None;
}
