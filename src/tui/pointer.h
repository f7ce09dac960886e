// Following the mouse pointer in menus, lists and charts.
//
// The terminal says exactly where the pointer is, so a selection follows
// it: when the pointer moves onto an entry's row the bar stands on that
// entry, and a click acts on what is under the pointer when its button
// comes up (so a press, a drag to another entry and the release choose the
// entry of the release).  A pointer that rests where it was when the list
// began moves nothing: only movement to another cell counts.  The right
// button alone backs out wherever the pointer is; any other combination of
// buttons sounds ErrorBeep and is waited out.
//
// A list keeps one MouseFollow for the time it runs and looks at it once
// per poll, after its keys, when MousePresent:
//
//   MouseFollow mouse;                     // the pointer as it rests now
//   for (;;) {
//     ...keys...
//     if (!MousePresent) continue;
//     MouseLook look = mouse.Look();
//     int row = look.RowIn(x1, y1, x2, y2);  // 1-based row of the area, 0 off it
//     if (look.Moved && row) ...the bar onto the entry of that row...
//     if (look.Click == MouseLeft && row) ...choose that entry...
//     if (look.Click == MouseRight) ...back out...
//     // look.Held: a button is still down; nothing is decided yet.
//   }
//
// Look calls ActivityHook whenever the pointer moved or a button is down,
// as every mouse reading of the lists does (it keeps the screen saver
// away).  The scripted machine's QueueMouseCell puts the pointer on a cell;
// MouseSetPosition there places it before a list begins.
#pragma once

#include "tui/keyboard.h"

struct MouseLook {
  int Col = 0, Row = 0;  // the pointer's cell, absolute and 1-based
  bool Moved = false;    // onto another cell since the last look
  int Buttons = 0;       // held now
  bool Held = false;     // a button is down
  // The button that was clicked, when it came up just now: MouseLeft or
  // MouseRight; 0 otherwise.
  int Click = 0;

  // True when the pointer is in the area (absolute, 1-based, inclusive).
  bool Within(int x1, int y1, int x2, int y2) const {
    return Col >= x1 && Col <= x2 && Row >= y1 && Row <= y2;
  }
  // The pointer's row counted from y1 (1 for y1) when it is in the area,
  // else 0.
  int RowIn(int x1, int y1, int x2, int y2) const {
    return Within(x1, y1, x2, y2) ? Row - y1 + 1 : 0;
  }
  // The pointer's column counted from x1, when it is in the area, else 0.
  int ColIn(int x1, int y1, int x2, int y2) const {
    return Within(x1, y1, x2, y2) ? Col - x1 + 1 : 0;
  }
};

class MouseFollow {
 public:
  // Takes the pointer's cell and buttons as they are now: neither counts
  // as movement or as a click.  Read only when MousePresent.
  MouseFollow();
  MouseLook Look();

 private:
  int LastCol = 0, LastRow = 0;
  int Pressed = 0;  // every button held since the last time all were up
};

// The cell of a mouse position of the driver (8 units per cell), 1-based.
int MouseCol(int x);
int MouseRow(int y);
