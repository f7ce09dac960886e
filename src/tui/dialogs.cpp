#include "tui/dialogs.h"

#include "platform/machine.h"

const DialogColorSet DialogColorsBlack = {0x09, 0x0B, 0x0F, 0x71, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsBlue = {0x19, 0x1B, 0x1F, 0x70, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsRed = {0x4C, 0x4F, 0x4E, 0x70, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsMagenta = {0x5D, 0x5F, 0x5E, 0x70, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsGreen = {0x2A, 0x2F, 0x2E, 0x70, 0x08, 4, 3, 1};

DialogColorSet DialogColors = DialogColorsBlack;
bool InsertMode = true;
uint8_t EscMode = 2;

void ResetDialogs() {
  DialogColors = DialogColorsBlack;
  InsertMode = true;
  EscMode = 2;
}

// Placeholder until the screen dialogs exist: the console form only.
void MessageBox(uint8_t, uint8_t, const std::string& message) {
  Machine& m = M();
  uint8_t saved = m.TextAttr;
  m.TextAttr = DialogColors.TextAttr;
  m.ConsoleWrite(message);
  m.TextAttr = saved;
  m.ConsoleWriteLn();
  uint8_t k = m.ReadKey();
  if (k == 0) m.ReadKey();
}
