// The view of a scrolling list, shared by the tagline selector and the
// signature list: which entry stands on the first row and on which row the
// cursor is.  Moving up from the first row scrolls back while there is an
// earlier entry; moving down from the last row scrolls on while an entry
// follows the last one shown; with fewer entries than rows the cursor stops
// on the last entry.  A move by n is n single moves, done at once.
#pragma once

#include <algorithm>
#include <cstdint>

struct ListView {
  int64_t Count = 0;  // entries
  int Rows = 1;       // rows shown
  int64_t Top = 0;    // entry on row 1, 0-based
  int CursorRow = 1;  // 1..Rows

  // The entry under the cursor; Count or more when there is none.
  int64_t Current() const { return Top + CursorRow - 1; }
  bool HasCurrent() const { return Current() < Count; }
  // No entry under the cursor, or it has no successor.
  bool AtLast() const { return Current() + 1 >= Count; }

  // On the first entry of a list of count entries.
  void Reset(int64_t count) {
    Count = count;
    Top = 0;
    CursorRow = 1;
  }
  void MoveUp(int64_t n) {
    if (Count == 0 || n <= 0) return;
    int64_t target = std::max<int64_t>(Current() - n, 0);
    if (target >= Top) {
      CursorRow = int(target - Top + 1);
    } else {
      Top = target;
      CursorRow = 1;
    }
  }
  void MoveDown(int64_t n) {
    if (Count == 0 || n <= 0) return;
    int64_t target = std::min<int64_t>(Current() + std::min<int64_t>(n, Count), Count - 1);
    if (target <= Top + Rows - 1) {
      CursorRow = int(target - Top + 1);
    } else {
      Top = target - Rows + 1;
      CursorRow = Rows;
    }
  }
  // To the first entry and then index entries down.
  void GoTo(int64_t index) {
    Top = 0;
    CursorRow = 1;
    MoveDown(index);
  }
  // The cursor onto a shown row, when an entry stands there.
  bool PointAt(int row) {
    if (row < 1 || row > Rows || Top + row - 1 >= Count) return false;
    CursorRow = row;
    return true;
  }
};
