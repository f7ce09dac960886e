/*
 * Fills a Menu from constant tables. MenuCreate must come first, because it empties the list and
 * sets default colours, which the table's seven then replace.
 */
#include "tui/menutable.h"

void MenuFromTable(Menu& menu, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
                   const std::string& title, const uint8_t* colors, const MenuItemDef* items,
                   size_t count) {
  menu.MenuCreate(x, y, width, height, title);
  menu.MenuSetColors(colors[0], colors[1], colors[2], colors[3], colors[4], colors[5], colors[6]);
  for (size_t i = 0; i < count; ++i)
    menu.MenuAddItem(uint8_t(items[i].Key), items[i].Text, items[i].Kind);
}
