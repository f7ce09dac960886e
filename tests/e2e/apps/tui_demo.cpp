// The text-mode interface on the terminal machine, for the end-to-end
// tests: framed windows with shadows, the menu engine, the dialogs and the
// charts, each showing what it returned on the result line ("#N ...").
//
//   e2e_tui_demo windows   the four frame styles with titles, footers,
//                          dividers and shadows; o opens a popup over them,
//                          m moves it, c closes it
//   e2e_tui_demo menu      an 18-item menu that scrolls, with separators,
//                          greyed items, shared letters and an exit item;
//                          after the exit item a key opens it again
//   e2e_tui_demo dialogs   a menu of the dialogs and the two charts
//
// In every scene Alt-X ends the demo (exit code 0) and Alt-I shows a
// message box from inside whatever key wait is running.
#include <string>

#include "tui_scenes.h"
#include "platform/terminal_machine.h"

namespace {

void Quit() {
  M().EndFullScreen();
  M().ExitProgram(0);
}

void HotkeyBox() {
  DialogColorSet saved = DialogColors;
  DialogColors = DialogColorsRed;
  MessageBox(0, 0, "A hotkey handler inside the key wait");
  DialogColors = saved;
}

void WindowsScene() {
  Window back, styles[4], popup;
  demo::OpenBackground(back, " Windows ");
  demo::OpenStyleWindows(styles);
  bool open = false;
  for (;;) {
    uint8_t k = GetKey();
    if (k == 0) {
      GetKey();
      continue;
    }
    if (k == 'o' && !open) {
      demo::OpenPopup(popup, 3);
      open = true;
      demo::ShowResult("Popup opened");
    } else if (k == 'm' && open) {
      popup.WindowMove(5, 4, 0);
      demo::ShowResult("Popup moved to 5,4");
    } else if (k == 'c' && open) {
      popup.WindowClose(1);
      open = false;
      demo::ShowResult("Popup closed");
    }
  }
}

void MenuScene() {
  Window back;
  demo::OpenBackground(back, " Menu ");
  for (;;) {
    Menu menu;
    demo::BuildDemoMenu(menu);
    demo::RunDemoMenu(menu);
    uint8_t k = GetKey();
    if (k == 0) GetKey();
  }
}

void DialogsScene() {
  Window back;
  demo::OpenBackground(back, " Dialogs ");
  for (;;) {
    Menu menu;
    demo::BuildDialogMenu(menu);
    demo::RunDialogMenu(menu);
    uint8_t k = GetKey();
    if (k == 0) GetKey();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string scene = argc > 1 ? argv[1] : "menu";
  TerminalMachine machine;
  InstallMachine(&machine);
  demo::StartInterface();
  HotkeyRegister(0x2D, HotkeyExtended, Quit);       // Alt-X
  HotkeyRegister(0x17, HotkeyExtended, HotkeyBox);  // Alt-I
  if (scene == "windows") WindowsScene();
  if (scene == "dialogs") DialogsScene();
  MenuScene();
}
