// The menu engine: a framed window with a vertical list of items, a
// selection bar moved by the cursor keys and the letters and following the
// mouse pointer (tui/pointer.h), scroll arrows (a click scrolls by one
// item), separators and an exit item.
#pragma once

#include <cstdint>
#include <string>

#include "tui/pointer.h"
#include "tui/screen.h"
#include "tui/window.h"

// Item kinds.
enum : uint8_t {
  ItemNormal = 0,
  ItemGreyed = 1,     // the bar can rest on it; cannot be chosen
  ItemSeparator = 2,  // a line across the window
  ItemDisabled = 3,   // greyed, the bar passes it
  ItemExit = 4,       // choosing it also counts as backing out
};

struct MenuItem {
  uint8_t HotChar = 0;
  std::string Text;
  uint8_t Flag = ItemNormal;
  uint8_t HotPos = 0;  // 1-based position of HotChar in Text, 0 when absent
  MenuItem* Next = nullptr;
};

// A counted, singly linked list of items.
struct ItemList {
  uint16_t Count = 0;
  MenuItem* First = nullptr;
  MenuItem* Current = nullptr;

  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { FreeItems(); }

  // Item n (1-based), none when out of range; leaves Current on it.
  MenuItem* ItemAt(int n);
  void Append(MenuItem* item);
  void FreeItems();

 private:
  MenuItem* Last = nullptr;
};

struct Menu : ItemList {
  uint8_t Visible = 0;
  uint16_t TopItem = 1;
  uint16_t Selected = 1;
  uint16_t PrevSelected = 1;
  bool Cancelled = false;
  bool Chosen = false;
  Procedure SelectHook = nullptr;
  uint8_t X = 0, Y = 0, Width = 0, Height = 0;
  uint8_t ShadowAttr = 0, FrameAttr = 0, TitleAttr = 0, NormalAttr = 0, HotAttr = 0, BarAttr = 0,
          BarHotAttr = 0;
  uint8_t GreyAttr = 0, GreyBarAttr = 0, ArrowAttr = 0;
  std::string Title;
  Window Win;
  uint8_t UpArrow = 0x18, DownArrow = 0x19;
  bool IsOpen = false;

  void MenuCreate(uint8_t x, uint8_t y, uint8_t width, uint8_t height, const std::string& title);
  void MenuSetColors(uint8_t frame, uint8_t title, uint8_t normal, uint8_t hotNormal, uint8_t bar,
                     uint8_t hotBar, uint8_t shadow);
  void MenuAddItem(uint8_t hotChar, const std::string& text, uint8_t flag);
  // Runs until an item is chosen or the user backs out; gives Selected.
  // Read Cancelled first.
  uint16_t MenuRun();
  void MenuHome();
  void MenuClose();

 private:
  void MenuOpen();
  void MenuClamp();
  void MenuSkipDown();
  void MenuSkipUp();
  bool HasRestingPlace();
  bool Restable(int n);
  bool Choosable(int n);
  void MoveBy(int delta);
  void LetterSearch(uint8_t k);
  // The item on the pointer's row of the list, 0 when it is not on one.
  int ItemUnder(const MouseLook& look);
  // A click on a scroll arrow scrolls the list by one item.
  void ClickArrow(const MouseLook& look);
  void MenuDraw(bool whole);
  void DrawRow(int row, MenuItem* item);

  // What the item rows show now, so that a change redraws only what moved.
  uint16_t DrawnTop = 0, DrawnSelected = 0;
  bool Drawn = false;
};
