/*
 * Builds a menu from one fixed table of rows and lets the user edit colours through it until the
 * menu is cancelled. Each row carries a number: zero or more is an index into the caller's colour
 * table, a negative one stands for another action or for none. The loop runs the menu, maps the
 * selected position back to its row and acts on that number. Colour edits go straight into the
 * caller's table, while the monochrome answer goes to the settings and the run state.
 */
#include "config/color_config.h"

#include <algorithm>

#include "run/runstate.h"
#include "tui/charts.h"
#include "tui/dialogs.h"
#include "tui/menu.h"
#include "tui/screen.h"

namespace {

// These stay negative so that the test for zero or more in ColorConfiguration tells them from real
// slots.
constexpr int NoSlot = -1;
constexpr int ForceMonoItem = -2;
constexpr int RestoreItem = -3;
constexpr int QuitItem = -4;
constexpr uint8_t FillCharSlot = 4;

struct ColorItem {
  char Key;
  const char* Text;
  uint8_t Kind;
  int Slot;  // the colour slot, or what else the item does
};

// Row order matters: rows enter the menu in this order and are found again by position, separators
// included. Position 4, for example, is Items[3], "Background - border", which edits slot 2.
const ColorItem Items[] = {
    {'C', "Clock", ItemNormal, 0},
    {'C', "Copyright notice", ItemNormal, 1},
    {0, "", ItemSeparator, NoSlot},
    {'B', "Background - border", ItemNormal, 2},
    {'B', "Background - main color", ItemNormal, 3},
    {'B', "Background - character", ItemNormal, 4},
    {0, "", ItemSeparator, NoSlot},
    {'C', "Copyright - border", ItemNormal, 5},
    {'C', "Copyright - text", ItemNormal, 6},
    {'C', "Copyright - highlighted", ItemNormal, 7},
    {'C', "Copyright - shadow", ItemNormal, 8},
    {0, "", ItemSeparator, NoSlot},
    {'M', "Main menu - border", ItemNormal, 9},
    {'M', "Main menu - title", ItemNormal, 10},
    {'M', "Main menu - normal text", ItemNormal, 11},
    {'M', "Main menu - hi normal text", ItemNormal, 12},
    {'M', "Main menu - selected text", ItemNormal, 13},
    {'M', "Main menu - hi selected text", ItemNormal, 14},
    {'M', "Main menu - shadow", ItemNormal, 15},
    {0, "", ItemSeparator, NoSlot},
    {'U', "Utility menus - border", ItemNormal, 16},
    {'U', "Utility menus - title", ItemNormal, 17},
    {'U', "Utility menus - normal text", ItemNormal, 18},
    {'U', "Utility menus - hi normal text", ItemNormal, 19},
    {'U', "Utility menus - selected text", ItemNormal, 20},
    {'U', "Utility menus - hi selected text", ItemNormal, 21},
    {'U', "Utility menus - shadow", ItemNormal, 22},
    {0, "", ItemSeparator, NoSlot},
    {'T', "Tagline menu - border", ItemNormal, 23},
    {'T', "Tagline menu - shadow", ItemNormal, 24},
    {'T', "Tagline menu - title", ItemNormal, 25},
    {'T', "Tagline menu - taglines", ItemNormal, 26},
    {'T', "Tagline menu - selected text", ItemNormal, 27},
    {'T', "Tagline menu - comments", ItemNormal, 28},
    {'T', "Tagline menu - tagfiles", ItemNormal, 29},
    {'T', "Tagline menu - help", ItemNormal, 30},
    {'T', "Tagline menu - hi help", ItemNormal, 31},
    {0, "", ItemSeparator, NoSlot},
    {'F', "Force monochrome translation table", ItemNormal, ForceMonoItem},
    {'R', "Restore defaults", ItemNormal, RestoreItem},
    {'Q', "Quit color configuration", ItemExit, QuitItem},
};

}  // namespace

void ColorConfiguration(ColorTable& table, const ColorTable& defaults) {
  Menu menu;
  // The height argument follows the screen: 25 rows give 20, and from 37 rows on it stays at 32.
  menu.MenuCreate(35, 3, 40, uint8_t(std::min(32, ScreenRows - 5)), " Color Configuration ");
  menu.MenuSetColors(0x3B, 0x3F, 0x3E, 0x3F, 0x70, 0x73, 0x01);
  for (const ColorItem& item : Items) menu.MenuAddItem(uint8_t(item.Key), item.Text, item.Kind);

  for (;;) {
    menu.MenuRun();
    DialogColors = DialogColorsMagenta;
    // The only way out of the loop; QuitItem matches none of the branches below.
    if (menu.Cancelled) break;
    const int what = Items[menu.Selected - 1].Slot;
    if (what >= 0) {
      uint8_t& slot = table.Slots[what];
      DialogColors = DialogColorsBlack;
      slot = what == FillCharSlot ? ChooseChar(20, 5, slot) : ChooseColor(20, 5, slot);
    } else if (what == ForceMonoItem) {
      bool mono = AskYesNo(10, 10, "Force monochrome color set? ", Config.ForceMonochrome());
      Config.SetForceMonochrome(mono);
      Run.ForceMonochrome = mono;
    } else if (what == RestoreItem) {
      if (AskYesNo(10, 10, "Do you wish to restore the defaults? ", true)) {
        MessageBox(10, 10, "Default color configuration is now in effect");
        // Only the colours go back; the monochrome setting keeps its value.
        table = defaults;
      }
    }
  }
  menu.MenuClose();
}
