/*
 * Runs a scrolling list menu in a window. MenuCreate empties the list and sets defaults, items are
 * then added, MenuRun opens the window if needed and loops over keys and mouse, and MenuClose
 * removes window and items. Input handlers only change Selected, TopItem, Chosen and Cancelled;
 * the skip methods then move the bar off separators and disabled items, MenuClamp brings it into
 * view, and MenuDraw repaints what differs from the last drawing. The window stays up after
 * MenuRun, so the same menu can run again from its last Selected.
 */
#include "tui/menu.h"

#include <algorithm>
#include <cstdlib>

#include "tui/dialogs.h"
#include "tui/keyboard.h"
#include "tui/pointer.h"
#include "util/text.h"

// ---- Item list ----------------------------------------------------------------

MenuItem* ItemList::ItemAt(int n) {
  // Out of range leaves Current where it was. Each call walks from First, so loops over many items
  // follow Next instead.
  if (n < 1 || n > Count) return nullptr;
  Current = First;
  for (int i = 1; i < n && Current; ++i) Current = Current->Next;
  return Current;
}

// The list takes ownership: FreeItems deletes the item, so it must come from new and belong to no
// other list.
void ItemList::Append(MenuItem* item) {
  item->Next = nullptr;
  if (Last)
    Last->Next = item;
  else
    First = item;
  Last = item;
  ++Count;
}

void ItemList::FreeItems() {
  while (First) {
    MenuItem* next = First->Next;
    delete First;
    First = next;
  }
  // Last must be cleared too, or the next Append would write into a deleted item.
  Last = Current = nullptr;
  Count = 0;
}

// ---- Building -------------------------------------------------------------------

void Menu::MenuCreate(uint8_t x, uint8_t y, uint8_t width, uint8_t height,
                      const std::string& title) {
  // Close a window that is still up first: clearing IsOpen below makes a later MenuClose skip
  // WindowClose.
  FreeItems();
  Selected = TopItem = PrevSelected = 1;
  Visible = 0;
  Cancelled = Chosen = false;
  SelectHook = nullptr;
  IsOpen = false;
  Drawn = false;
  X = x;
  Y = y;
  Width = width;
  Height = height;
  Title = title;
  UpArrow = 0x18;
  DownArrow = 0x19;
  MenuSetColors(0x19, 0x1F, 0x1B, 0x1F, 0x70, 0x71, 0x08);
}

void Menu::MenuSetColors(uint8_t frame, uint8_t title, uint8_t normal, uint8_t hotNormal,
                         uint8_t bar, uint8_t hotBar, uint8_t shadow) {
  FrameAttr = frame;
  TitleAttr = title;
  NormalAttr = normal;
  HotAttr = hotNormal;
  BarAttr = bar;
  BarHotAttr = hotBar;
  ShadowAttr = shadow;
  // Derived colours keep the background half and replace the foreground: normal 0x1B gives grey
  // 0x17 and arrow 0x1E, bar 0x70 gives 0x78.
  GreyAttr = uint8_t((NormalAttr & 0xF0) | 0x07);
  GreyBarAttr = uint8_t((BarAttr & 0xF0) | 0x08);
  ArrowAttr = uint8_t((NormalAttr & 0xF0) | 0x0E);
}

void Menu::MenuAddItem(uint8_t hotChar, const std::string& text, uint8_t flag) {
  // One more item would wrap the 16-bit Count to 0.
  if (Count == UINT16_MAX) return;
  MenuItem* item = new MenuItem;
  item->HotChar = hotChar;
  // The cut at 255 keeps HotPos within its byte. The search is case-sensitive: 'x' in "Exit" gives
  // 2, 'X' gives 0.
  item->Text = text.substr(0, 255);
  item->Flag = flag;
  size_t at = item->Text.find(char(hotChar));
  item->HotPos = at == std::string::npos ? 0 : uint8_t(at + 1);
  Append(item);
}

// ---- Moving the bar -------------------------------------------------------------

bool Menu::Restable(int n) {
  MenuItem* item = ItemAt(n);
  return item && (item->Flag == ItemNormal || item->Flag == ItemGreyed || item->Flag == ItemExit);
}

bool Menu::Choosable(int n) {
  MenuItem* item = ItemAt(n);
  return item && (item->Flag == ItemNormal || item->Flag == ItemExit);
}

// Guards the skip methods, which hand over to each other at the list's ends and would never stop
// without an item to rest on.
bool Menu::HasRestingPlace() {
  for (MenuItem* item = First; item; item = item->Next)
    if (item->Flag == ItemNormal || item->Flag == ItemGreyed || item->Flag == ItemExit) return true;
  return false;
}

void Menu::MenuClamp() {
  const int visible = std::max<int>(Visible, 1);
  int sel = std::clamp<int>(Selected, 1, std::max<int>(Count, 1));
  int top = TopItem;
  // First no further than the last full page, then far enough to show the bar, and at least 1 for
  // short lists. With 20 items, 5 visible, top 3 and bar 12, top becomes 8.
  if (top > Count - visible + 1) top = Count - visible + 1;
  if (sel < top) top = sel;
  if (sel > top + visible - 1) top = sel - visible + 1;
  if (top < 1) top = 1;
  Selected = uint16_t(sel);
  TopItem = uint16_t(top);
}

void Menu::MenuSkipDown() {
  MenuClamp();
  if (!HasRestingPlace()) return;
  while (!Restable(Selected)) {
    // Nothing to rest on down to the end: turn round. With a separator as item 3 of 3, the bar
    // lands on 2 if that is restable.
    if (Selected >= Count) {
      Selected = Count;
      MenuSkipUp();
      return;
    }
    ++Selected;
  }
  MenuClamp();
}

void Menu::MenuSkipUp() {
  MenuClamp();
  if (!HasRestingPlace()) return;
  while (!Restable(Selected)) {
    if (Selected <= 1) {
      Selected = 1;
      MenuSkipDown();
      return;
    }
    --Selected;
  }
  MenuClamp();
}

// Moves the bar and the top row by delta items, kept within the list.
void Menu::MoveBy(int delta) {
  // Clamped before narrowing, so 2 - 5 gives item 1 and not 65533. TopItem is left to MenuClamp
  // and the page keys.
  auto within = [this](int64_t v) {
    return uint16_t(std::clamp<int64_t>(v, 1, std::max<int>(Count, 1)));
  };
  Selected = within(int64_t(Selected) + delta);
}

void Menu::MenuHome() {
  Selected = 1;
  TopItem = 1;
  MenuSkipDown();
}

// Expects k in upper case. Items below the bar whose text begins with k come first; failing that,
// the first item in the whole list with that hot letter.
void Menu::LetterSearch(uint8_t k) {
  int found = 0;
  int n = Selected + 1;
  for (MenuItem* item = ItemAt(n); item; item = item->Next, ++n) {
    bool choosable = item->Flag == ItemNormal || item->Flag == ItemExit;
    if (choosable && !item->Text.empty() && UpCaseChar(uint8_t(item->Text[0])) == k) {
      found = n;
      break;
    }
  }
  int hotMatches = 0;
  n = 1;
  for (MenuItem* item = First; item; item = item->Next, ++n) {
    bool choosable = item->Flag == ItemNormal || item->Flag == ItemExit;
    if (choosable && UpCaseChar(item->HotChar) == k) {
      ++hotMatches;
      if (!found) found = n;
    }
  }
  if (found) {
    Selected = uint16_t(found);
    // Several items sharing the hot letter only move the bar, as the letter does not say which is
    // meant.
    if (hotMatches == 1) Chosen = true;
  }
  MenuClamp();
}

// ---- The mouse --------------------------------------------------------------------

int Menu::ItemUnder(const MouseLook& look) {
  const int rows = std::min<int>(Count, Visible);
  // The frame columns are left out, so a click on a scroll arrow gives 0 here and goes to
  // ClickArrow. With TopItem 4, the second row is item 5.
  const int row = look.RowIn(Win.X + 1, Win.Y + 1, Win.X + Width - 2, Win.Y + rows);
  if (row == 0) return 0;
  const int n = TopItem + row - 1;
  return n <= Count ? n : 0;
}

void Menu::ClickArrow(const MouseLook& look) {
  const int rows = std::min<int>(Count, Visible);
  if (rows < 1 || look.Col != Win.X + Width - 1) return;
  if (look.Row == Win.Y + 1 && TopItem > 1) {
    // One item up, onto the one that comes into view.
    Selected = uint16_t(TopItem - 1);
    MenuSkipUp();
  } else if (look.Row == Win.Y + rows && Count - Visible + 1 > TopItem) {
    // The first item below the view; the clamp then scrolls by one. With top 1 and 5 visible, the
    // bar goes to 6 and top to 2.
    Selected = uint16_t(TopItem + Visible);
    MenuSkipDown();
  }
}

// ---- Drawing --------------------------------------------------------------------

void Menu::MenuOpen() {
  IsOpen = true;
  if (Height == 0) {
    // As high as the list, but no higher than the screen below the menu.
    int room = Y == 0 ? ScreenRows - 1 : ScreenRows - Y + (ShadowAttr ? 0 : 1);
    // The lower limit holds the frame and one item. On 25 rows with Y 5 and a shadow, room is 20,
    // so 30 items get height 20 and 18 visible rows. The result stays in Height until MenuCreate.
    Height = uint8_t(std::clamp(Count + 2, 3, std::clamp(room, 3, 255)));
  }
  const DialogColorSet& c = DialogColors;
  Win.WindowOpen(X, Y, Width, Height, c.FrameStyle, ' ', FrameAttr, NormalAttr, c.OpenDelay,
                 ShadowAttr);
  Win.CursorFollows = false;
  if (!Title.empty()) {
    std::string title = Title.substr(0, size_t(std::max(Width - 2, 0)));
    Win.WindowSetColor(TitleAttr);
    Win.WindowWrite(Width / 2 - int(title.size()) / 2, 0, title);
  }
  Visible = uint8_t(std::max(0, std::min<int>(Height - 2, Count)));
  Drawn = false;
}

void Menu::DrawRow(int row, MenuItem* item) {
  const FrameStyle& f = StyleChars(Win.Style);
  const int n = TopItem + row - 1;
  const int lastRow = std::min<int>(Count, Visible);
  const std::string vertical(1, char(f.Vertical));
  if (item->Flag == ItemSeparator) {
    Win.WindowDivider(row, 1);
  } else {
    const bool bar = n == Selected;
    const bool normal = item->Flag == ItemNormal || item->Flag == ItemExit;
    uint8_t attr = normal ? (bar ? BarAttr : NormalAttr) : (bar ? GreyBarAttr : GreyAttr);
    Win.WindowSetColor(attr);
    // Padding to the inner width wipes what a longer text left on this row when the list scrolls.
    Win.WindowWrite(1, row, PadRight(" " + item->Text, Width - 2));
    // A hotkey letter cut off by the frame gets no highlight.
    if (normal && item->HotPos != 0 && 1 + item->HotPos <= Width - 2)
      FillAttr(Win.X + 1 + item->HotPos, Win.Y + row, 1, MonoAttr(bar ? BarHotAttr : HotAttr));
    Win.WindowSetColor(FrameAttr);
    Win.WindowWrite(0, row, vertical);
  }
  // With a single visible row both arrows could apply; the up arrow wins.
  if (row == 1 && TopItem > 1) {
    Win.WindowSetColor(ArrowAttr);
    Win.WindowWrite(Width - 1, row, std::string(1, char(UpArrow)));
  } else if (row == lastRow && Count - Visible + 1 > TopItem) {
    Win.WindowSetColor(ArrowAttr);
    Win.WindowWrite(Width - 1, row, std::string(1, char(DownArrow)));
  } else if (item->Flag != ItemSeparator) {
    Win.WindowSetColor(FrameAttr);
    Win.WindowWrite(Width - 1, row, vertical);
  }
}

void Menu::MenuDraw(bool whole) {
  const int rows = std::min<int>(Count, Visible);
  // After a scroll each row shows another item, so all are repainted.
  if (whole || !Drawn || TopItem != DrawnTop) {
    MenuItem* item = ItemAt(TopItem);
    for (int row = 1; row <= rows && item; ++row, item = item->Next) DrawRow(row, item);
  } else if (Selected != DrawnSelected) {
    // The list did not scroll: only the rows the bar left and reached change.
    for (int n : {int(DrawnSelected), int(Selected)}) {
      int row = n - TopItem + 1;
      MenuItem* item = ItemAt(n);
      if (item && row >= 1 && row <= rows) DrawRow(row, item);
    }
  }
  DrawnTop = TopItem;
  DrawnSelected = Selected;
  Drawn = true;
}

// ---- Running --------------------------------------------------------------------

uint16_t Menu::MenuRun() {
  if (!IsOpen) MenuOpen();
  // Selected may be left from an earlier run or stand on a separator, so it is settled before the
  // first hook and drawing.
  MenuSkipDown();
  Chosen = false;
  Cancelled = false;
  if (!HasRestingPlace()) {
    // Nothing the bar could rest on: the run can only end as backing out.
    MenuDraw(true);
    Cancelled = true;
    return Selected;
  }
  MouseFollow mouse;
  PrevSelected = Selected;
  // The hook also runs for the starting item, before the rows are drawn.
  CallHook(SelectHook);
  MenuDraw(true);

  for (;;) {
    bool changed = false, buttonDown = false;
    if (KeyPending()) {
      changed = true;
      uint8_t k = UpCaseChar(GetKey());
      if (k == 0) {
        switch (GetKey()) {
          case ScanHome:
            MenuHome();
            break;
          case ScanEnd:
            Selected = Count;
            TopItem = uint16_t(std::max(1, Count - Visible + 1));
            MenuSkipUp();
            break;
          case ScanUp:
          case ScanLeft:
            MoveBy(-1);
            MenuSkipUp();
            break;
          case ScanDown:
          case ScanRight:
            MoveBy(1);
            MenuSkipDown();
            break;
          case ScanPgUp:
            // Bar and top move by the same page, so the bar keeps its row away from the ends: 12
            // and 10 become 7 and 5 with 5 visible.
            MoveBy(-Visible);
            TopItem = uint16_t(std::max(1, TopItem - Visible));
            MenuSkipDown();
            break;
          case ScanPgDn:
            MoveBy(Visible);
            // May overshoot the last page; the clamp in MenuSkipUp pulls it back.
            TopItem = uint16_t(std::min<int>(Count, TopItem + Visible));
            MenuSkipUp();
            break;
          default:
            break;
        }
      } else if (k == 13 || k == 32) {
        if (Choosable(Selected)) Chosen = true;
      } else if (k == 27) {
        Cancelled = true;
        // Esc moves the bar to the last restable item, so Selected no longer tells where the user
        // was; a right click leaves it alone.
        Selected = Count;
        MenuSkipUp();
      } else if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) {
        LetterSearch(k);
      }
    }
    if (MousePresent) {
      MouseLook look = mouse.Look();
      const int n = ItemUnder(look);
      // Only movement counts, so a resting pointer does not pull the bar back from where the keys
      // put it.
      if (look.Moved && n != 0 && Restable(n) && n != Selected) {
        Selected = uint16_t(n);
        changed = true;
      }
      buttonDown = look.Held;
      if (look.Click == MouseLeft) {
        changed = true;
        if (n != 0 && Choosable(n)) {
          Selected = uint16_t(n);
          Chosen = true;
        } else {
          ClickArrow(look);
        }
      } else if (look.Click == MouseRight) {
        Cancelled = true;
      }
    }
    if (!changed && !Chosen && !Cancelled) continue;
    if (Selected != PrevSelected) {
      // The hook sees the new Selected while PrevSelected still holds the old one.
      CallHook(SelectHook);
      PrevSelected = Selected;
    }
    // A choice made by key while a mouse button is down stays pending until the button comes up.
    if ((!Chosen && !Cancelled) || buttonDown) {
      MenuDraw(false);
      continue;
    }
    break;
  }
  MenuDraw(false);
  MenuItem* item = ItemAt(Selected);
  // An exit item leaves both Chosen and Cancelled set, which is why callers test Cancelled first.
  if (item && item->Flag == ItemExit) Cancelled = true;
  return Selected;
}

void Menu::MenuClose() {
  if (IsOpen) Win.WindowClose(DialogColors.CloseDelay);
  IsOpen = false;
  Drawn = false;
  // Items go even if the window never opened; add them again before another run.
  FreeItems();
}
