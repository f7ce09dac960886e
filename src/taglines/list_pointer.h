// The mouse over a list on the screen: the cursor follows the pointer row
// by row, a left click chooses the row under the pointer, the right button
// backs out.  The pointer counts only once it moves, so one resting where
// the list opens does not move the cursor.
#pragma once

struct ListPointer {
  enum Event { None, Moved, Chose, Back };

  // The list's rows on the screen: columns left..right, rows from firstRow
  // on, rows of them.  Notes where the pointer is now.
  void Start(int left, int right, int firstRow, int rows);
  // Reads the mouse once.  Moved and Chose give the list row (1-based)
  // under the pointer; a click waits for the button to come up.
  Event Poll(int& row);

 private:
  bool RowAt(int x, int y, int& row) const;

  int Left = 1, Right = 0, FirstRow = 1, Rows = 0;
  int LastX = -1, LastY = -1;
};
