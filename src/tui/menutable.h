// A menu made from a table of its items and seven colour slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tui/menu.h"

struct MenuItemDef {
  const char* Text;
  char Key;      // the hotkey letter, 0 for none
  uint8_t Kind;  // ItemNormal, ItemSeparator, ItemExit, ...
};

// MenuCreate, MenuSetColors from colors[0..6] (frame, title, normal,
// highlighted normal, selected, highlighted selected, shadow) and one
// MenuAddItem per item, in order.
void MenuFromTable(Menu& menu, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
                   const std::string& title, const uint8_t* colors, const MenuItemDef* items,
                   size_t count);

template <size_t N>
void MenuFromTable(Menu& menu, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
                   const std::string& title, const uint8_t* colors,
                   const MenuItemDef (&items)[N]) {
  MenuFromTable(menu, x, y, width, height, title, colors, items, N);
}
