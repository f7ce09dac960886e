// The screens of the interface demo, drawn through the interface alone, so
// that the demo (on the terminal machine) and a test (on the scripted
// machine) draw exactly the same cells.
//
// Every scene has the full-screen background window; results go to the
// result line, row ScreenRows - 2: "#N what: value".
#pragma once

#include <string>

#include "tui/interface.h"
#include "util/text.h"

namespace demo {

// Colours of the background window.
const uint8_t BackFrame = 0x1F, BackFill = 0x17, ResultAttr = 0x1E;

inline int ResultCount = 0;

// The interface started as the screen start-up does it.
inline void StartInterface() {
  InitCaseTables();
  ScreenInit();
  KeyboardInit();
  MouseInit();
  M().BeginFullScreen();
  if (IsVga) BrightBackgrounds();
  HideCursor();
  ResultCount = 0;
}

inline void ShowLine(const std::string& text) {
  WriteAt(3, ScreenRows - 2, PadRight(text, ScreenCols - 4), MonoAttr(ResultAttr));
}

inline void ShowResult(const std::string& text) {
  ShowLine("#" + std::to_string(++ResultCount) + " " + text);
}

// The value as the result line shows it: in double quotes.
inline std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

inline void OpenBackground(Window& back, const std::string& title) {
  back.WindowOpen(1, 1, ScreenCols, ScreenRows, 2, 0xB0, BackFrame, BackFill, -1, 0);
  back.WindowTitle(title, 0x1E);
  back.WindowFooter(" Alt-X quits ", 0x1E);
  ShowLine("Ready");
}

// ---- Windows: the four frame styles -------------------------------------------

struct StyleWindow {
  uint8_t X, Y, Style, Frame, Text;
  const char* Name;
};

inline const StyleWindow StyleWindows[4] = {
    {3, 3, 1, 0x1E, 0x1F, "Single"},
    {42, 3, 2, 0x4E, 0x4F, "Double"},
    {3, 13, 3, 0x2F, 0x2E, "Single over double"},
    {42, 13, 4, 0x70, 0x71, "Double over single"},
};

inline void OpenStyleWindows(Window w[4]) {
  for (int i = 0; i < 4; ++i) {
    const StyleWindow& s = StyleWindows[i];
    w[i].WindowOpen(s.X, s.Y, 34, 8, s.Style, ' ', s.Frame, s.Text, 1, 0x08);
    w[i].CursorFollows = false;
    w[i].WindowTitle(" Style " + std::to_string(s.Style) + " ", s.Text);
    w[i].WindowFooter(" " + std::string(s.Name) + " ", s.Frame);
    w[i].WindowSetColor(s.Text);
    w[i].WindowWrite(2, 1, std::string(s.Name) + " frame");
    w[i].WindowDivider(2, 1);
    w[i].WindowWrite(2, 3, "Single divider above");
    w[i].WindowDivider(4, 2);
    w[i].WindowWrite(2, 5, "Double divider above");
    w[i].WindowFill(2, 6, 0xFE, 3, uint8_t(s.Frame ^ 0x08));
  }
}

// A window over parts of all four and their shadows.
inline void OpenPopup(Window& popup, int16_t delay) {
  popup.WindowOpen(0, 0, 44, 11, 2, 0xB1, 0x5F, 0x5E, delay, 0x08);
  popup.CursorFollows = false;
  popup.WindowTitle(" Popup ", 0x5F);
  popup.WindowFooter(" c closes ", 0x5F);
  popup.WindowSetColor(0x5F);
  popup.WindowWrite(3, 2, " A window over four others ");
  popup.WindowWrite(3, 4, " o opens, m moves, c closes ");
}

// ---- The demo menu ------------------------------------------------------------

inline void BuildDemoMenu(Menu& menu) {
  menu.MenuCreate(40, 3, 32, 12, " Demo Menu ");
  struct {
    const char* Text;
    uint8_t Flag;
  } items[] = {
      {"Edit message", ItemNormal},        {"Swap on editor", ItemNormal},
      {"Swap on PGP", ItemNormal},         {"Swap on dos shell", ItemNormal},
      {"Swap on spell checker", ItemNormal}, {"Show clock", ItemNormal},
      {"", ItemSeparator},                 {"Greyed item", ItemGreyed},
      {"Disabled item", ItemDisabled},     {"Key utilities", ItemNormal},
      {"Tagline", ItemNormal},             {"", ItemSeparator},
      {"Another item", ItemNormal},        {"Beep item", ItemNormal},
      {"Colours", ItemNormal},             {"7 Seventh item", ItemNormal},
      {"Last but one", ItemNormal},        {"Quit menu", ItemExit},
  };
  for (auto& item : items)
    menu.MenuAddItem(item.Flag == ItemSeparator ? 0 : UpCaseChar(uint8_t(item.Text[0])), item.Text,
                     item.Flag);
}

inline std::string MenuResult(Menu& menu) {
  MenuItem* item = menu.ItemAt(menu.Selected);
  return "Menu: " + std::to_string(menu.Selected) + " " + (item ? item->Text : std::string()) +
         ", Chosen " + std::to_string(int(menu.Chosen)) + " Cancelled " +
         std::to_string(int(menu.Cancelled));
}

// Runs the demo menu until its exit item is chosen; then closes it.
inline void RunDemoMenu(Menu& menu) {
  for (;;) {
    menu.MenuRun();
    ShowResult(MenuResult(menu));
    if (menu.Chosen && menu.Cancelled) break;
  }
  menu.MenuClose();
  ShowResult("Menu closed");
}

// ---- Dialogs and charts -------------------------------------------------------

inline void BuildDialogMenu(Menu& menu) {
  menu.MenuCreate(3, 3, 30, 0, " Dialogs ");
  const char* items[] = {"1 Input line",      "2 Upper case", "3 Words",
                         "4 Hidden",          "5 Numeric",    "6 Ask, default yes",
                         "7 Ask, default no", "8 Message box", "9 Character chart",
                         "0 Colour chart"};
  for (const char* text : items) menu.MenuAddItem(uint8_t(text[0]), text, ItemNormal);
  menu.MenuAddItem(0, "", ItemSeparator);
  menu.MenuAddItem('Q', "Quit dialogs", ItemExit);
}

// Runs dialog n (1-10) and gives what it returned, as the result line
// shows it.
inline std::string RunDialog(int n) {
  std::string value;
  switch (n) {
    case 1:
      DialogColors = DialogColorsBlue;
      value = "hello";
      InputLine(10, "Plain text: ", value, 40, EditPlain);
      return "InputLine " + Quoted(value);
    case 2:
    case 3:
    case 4:
    case 5: {
      static const char* const names[] = {"Upper", "Words", "Hidden", "Numeric"};
      static const uint8_t kinds[] = {EditUpper, EditWords, EditHidden, EditNumeric};
      DialogColors = DialogColorsMagenta;
      InputLineWithHint(10, std::string(names[n - 2]) + ": ",
                        "A hint below the line, for the kind " + std::string(names[n - 2]),
                        value, 30, kinds[n - 2]);
      return std::string(names[n - 2]) + " " + Quoted(value);
    }
    case 6:
    case 7: {
      DialogColors = DialogColorsGreen;
      bool yes = AskYesNo(0, 0, "Do you want an answer? ", n == 6);
      return std::string("AskYesNo ") + (yes ? "true" : "false");
    }
    case 8:
      DialogColors = DialogColorsRed;
      MessageBox(10, 10, "A message box that waits for a key or a click");
      return "MessageBox returned";
    case 9: {
      DialogColors = DialogColorsBlack;
      uint8_t ch = ChooseChar(20, 5, 'A');
      return "ChooseChar " + std::to_string(ch);
    }
    case 10: {
      DialogColors = DialogColorsBlack;
      uint8_t attr = ChooseColor(20, 5, 0x9E);
      return "ChooseColor 0x" + HexText(attr, 2);
    }
    default:
      return "nothing";
  }
}

// Runs the dialog menu until its exit item is chosen.
inline void RunDialogMenu(Menu& menu) {
  for (;;) {
    DialogColors = DialogColorsBlack;
    menu.MenuRun();
    if (menu.Cancelled) {
      if (menu.Chosen) break;
      ShowResult("Dialogs: cancelled");
      continue;
    }
    ShowResult(RunDialog(menu.Selected));
  }
  menu.MenuClose();
  ShowResult("Dialogs closed");
}

}  // namespace demo
