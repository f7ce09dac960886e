// The main screen drawn with the real interface (windows, the menu engine
// and the dialogs on the terminal machine), for bench_term_bytes.  It
// starts blank in the full screen; then:
//   f       draws the whole screen in one frame: the background window with
//           its shade fill, clock and credit, the title box with its shadow
//           and the 18-item main menu, which then runs
//   Down/Up move the bar one item
//   m       ("Message utilities") opens a red message box; a key closes it
//   k       ("Key utilities") opens the key prompt; Enter closes it
//   q       ("Quit and save") ends it
// The dialogs open and close with their presets' animations, as in the
// program; with --still they open and close at once.
#include <algorithm>
#include <string>

#include "platform/terminal_machine.h"
#include "tui/interface.h"
#include "util/text.h"

namespace {

const char* const Items[18] = {
    "Edit message",      "Check spelling",   "Add signature",       "Encrypt message",
    "Sign message",      "Encrypt and sign", "Clear-sign message",  "Decrypt or verify",
    "Add tagline",       "Look at message",  "Key utilities",       "Recipient groups",
    "Message utilities", "Repair armour",    "Configuration",       "Jump to dos",
    "Abort (wipe message)", "Quit and save",
};

void DrawScreen(Window& back, Window& title) {
  back.WindowOpen(1, 1, ScreenCols, ScreenRows, 2, 0xB0, 0x09, 0x3B, -1, 0);
  back.CursorFollows = false;
  back.WindowSetColor(0x0F);
  back.WindowWrite(ScreenCols - 21, 0, " Thu 04 Jul 12:00 ");
  back.WindowWrite(ScreenCols / 2 - 24, ScreenRows - 1,
                   " Orvenix, the user interface between mail and PGP ");
  title.WindowOpen(4, 3, 28, 8, 1, ' ', 0x1B, 0x1F, -1, 0x01);
  title.CursorFollows = false;
  title.WindowSetColor(0x1F);
  title.WindowWrite(2, 1, "Orvenix 1.22");
  title.WindowSetColor(0x1B);
  title.WindowWrite(1, 2, "The Offline Mail Reader");
  title.WindowWrite(2, 3, "user interface to PGP");
  title.WindowWrite(8, 5, "Written by");
}

}  // namespace

namespace {

bool Still = false;

// A dialog preset, without its animations with --still.
void UseColors(const DialogColorSet& preset) {
  DialogColors = preset;
  if (Still) DialogColors.OpenDelay = DialogColors.CloseDelay = -1;
}

}  // namespace

int main(int argc, char** argv) {
  Still = argc > 1 && std::string(argv[1]) == "--still";
  TerminalMachine machine;
  InstallMachine(&machine);
  InitCaseTables();
  ScreenInit();
  KeyboardInit();
  MouseInit();
  machine.BeginFullScreen();
  if (IsVga) BrightBackgrounds();
  HideCursor();
  while (GetKey() != 'f') {
  }

  Window back, title;
  DrawScreen(back, title);
  Menu menu;
  menu.MenuCreate(35, 3, 42, uint8_t(std::min(ScreenRows - 5, 20)), " Main Menu ");
  for (const char* item : Items)
    menu.MenuAddItem(uint8_t(item[0]), item, item == Items[17] ? ItemExit : ItemNormal);
  // The first frame in one piece: the menu opens without its animation.
  DialogColors.OpenDelay = -1;
  for (;;) {
    menu.MenuRun();
    UseColors(DialogColorsBlack);
    if (menu.Cancelled) break;
    if (menu.Selected == 13) {
      UseColors(DialogColorsRed);
      MessageBox(10, 10, "Error! I can't find /home/user/.pgp/MESSAGE.ASC");
    } else if (menu.Selected == 11) {
      UseColors(DialogColorsBlue);
      std::string id;
      InputLine(10, "Enter user id: ", id, 40, EditPlain);
    }
    UseColors(DialogColorsBlack);
  }
  menu.MenuClose();
  machine.EndFullScreen();
  machine.ExitProgram(0);
}
