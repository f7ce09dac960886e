// A screen like the program's main screen, drawn with the terminal
// machine, for bench_term_bytes.  It starts blank in the full screen; keys:
//   f  draw the whole screen: background window with its shade fill, clock
//      and credit, the title box and an 18-item menu with shadows
//   d  move the menu's selection bar down one item (two rows' attributes)
//   u  move it up
//   b  blank the screen again
//   q  quit
#include <string>

#include "platform/terminal_machine.h"

namespace {

const int Items = 18;
const int MenuX = 40, MenuY = 3, MenuW = 34;
int Selected = 0;

void Put(int x, int y, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    M().SetCell((y - 1) * M().ScreenCols() + (x - 1) + int(i), MakeCell(uint8_t(text[i]), attr));
}

void Fill(int x, int y, int count, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < count; ++i) M().SetCell((y - 1) * M().ScreenCols() + (x - 1) + i, MakeCell(ch, attr));
}

void Shade(int x, int y, int count, uint8_t attr) {
  for (int i = 0; i < count; ++i) M().SetCellAttr((y - 1) * M().ScreenCols() + (x - 1) + i, attr);
}

// A framed window: frame "\xC9\xCD\xBB\xBA\xC8\xBC" or the single one.
void Frame(int x1, int y1, int x2, int y2, const char* f, uint8_t frame, uint8_t inside, uint8_t fill) {
  Fill(x1, y1, 1, uint8_t(f[0]), frame);
  Fill(x1 + 1, y1, x2 - x1 - 1, uint8_t(f[1]), frame);
  Fill(x2, y1, 1, uint8_t(f[2]), frame);
  for (int y = y1 + 1; y < y2; ++y) {
    Fill(x1, y, 1, uint8_t(f[3]), frame);
    Fill(x1 + 1, y, x2 - x1 - 1, fill, inside);
    Fill(x2, y, 1, uint8_t(f[3]), frame);
  }
  Fill(x1, y2, 1, uint8_t(f[4]), frame);
  Fill(x1 + 1, y2, x2 - x1 - 1, uint8_t(f[1]), frame);
  Fill(x2, y2, 1, uint8_t(f[5]), frame);
}

const char* const ItemText[Items] = {
    "Edit message",          "Check spelling",        "Add signature",
    "Encrypt message",       "Sign message",          "Encrypt and sign",
    "Clear-sign message",    "Decrypt or verify",     "Add tagline",
    "Look at the message",   "Key utilities",         "Recipient groups",
    "Message utilities",     "Repair armour",         "Configuration",
    "Jump to dos",           "Abort (wipe message)",  "Quit and save",
};

void DrawItem(int i) {
  bool bar = i == Selected;
  uint8_t text = bar ? 0x70 : 0x1B, letter = bar ? 0x71 : 0x1F;
  int y = MenuY + 1 + i;
  Fill(MenuX + 1, y, MenuW - 2, ' ', text);
  Put(MenuX + 2, y, ItemText[i], text);
  Fill(MenuX + 2, y, 1, uint8_t(ItemText[i][0]), letter);
}

void DrawAll() {
  Machine& m = M();
  int cols = m.ScreenCols(), rows = m.ScreenRows();
  Frame(1, 1, cols, rows, "\xC9\xCD\xBB\xBA\xC8\xBC", 0x09, 0x3B, 0xB0);
  Put(cols - 20, 1, " Thu 04 Jul 12:00 ", 0x0F);
  Put(cols / 2 - 23, rows, " Orvenix, the user interface between mail and PGP ", 0x0F);
  Frame(4, 3, 31, 10, "\xDA\xC4\xBF\xB3\xC0\xD9", 0x1B, 0x1F, ' ');
  Put(6, 4, "Orvenix 1.22", 0x1F);
  Put(5, 5, "The Offline Mail Reader", 0x1B);
  Put(6, 6, "user interface to PGP", 0x1B);
  Put(12, 8, "Written by", 0x1B);
  for (int y = 4; y <= 11; ++y) Shade(32, y, 2, 0x01);
  Shade(6, 11, 26, 0x01);
  Frame(MenuX, MenuY, MenuX + MenuW - 1, MenuY + Items + 1, "\xC9\xCD\xBB\xBA\xC8\xBC", 0x1B, 0x1B, ' ');
  Put(MenuX + 12, MenuY, " Main menu ", 0x1F);
  for (int i = 0; i < Items; ++i) DrawItem(i);
  for (int y = MenuY + 1; y <= MenuY + Items + 2 && y <= rows; ++y) Shade(MenuX + MenuW, y, 2, 0x01);
  if (MenuY + Items + 2 <= rows) Shade(MenuX + 2, MenuY + Items + 2, MenuW, 0x01);
}

void Blank() {
  for (int i = 0; i < M().ScreenCols() * M().ScreenRows(); ++i) M().SetCell(i, MakeCell(' ', 0x07));
}

}  // namespace

int main() {
  TerminalMachine machine;
  InstallMachine(&machine);
  machine.SetCursorShape(CursorHidden);
  machine.BeginFullScreen();
  machine.SetBrightBackgrounds(true);
  for (;;) {
    if (!machine.KeyAvailable()) continue;
    uint8_t k = machine.ReadKey();
    if (k == 0) {
      machine.ReadKey();
      continue;
    }
    switch (k) {
      case 'f': DrawAll(); break;
      case 'b': Blank(); break;
      case 'd':
      case 'u': {
        int old = Selected;
        Selected = (Selected + (k == 'd' ? 1 : Items - 1)) % Items;
        DrawItem(old);
        DrawItem(Selected);
        break;
      }
      case 'q':
        machine.EndFullScreen();
        machine.ExitProgram(0);
      default: break;
    }
  }
}
