// Input lines and dialogs with their five colour presets.
#pragma once

#include <cstdint>
#include <string>

struct DialogColorSet {
  uint8_t FrameAttr;
  uint8_t TextAttr;
  uint8_t HighAttr;
  uint8_t FieldAttr;
  uint8_t ShadowAttr;
  uint8_t FrameStyle;
  int16_t OpenDelay;
  int16_t CloseDelay;
};

extern DialogColorSet DialogColors;
extern const DialogColorSet DialogColorsBlack;
extern const DialogColorSet DialogColorsBlue;
extern const DialogColorSet DialogColorsRed;
extern const DialogColorSet DialogColorsMagenta;
extern const DialogColorSet DialogColorsGreen;

enum : uint8_t { EditPlain = 0, EditUpper = 1, EditWords = 2, EditHidden = 3, EditNumeric = 4 };

extern bool InsertMode;
// What Esc does in an edit: 2 clears the value, 3 leaves it as it was.
extern uint8_t EscMode;

// maxLen 0 means 255.  After Esc (EscMode 2) the value is empty.
void InputLine(uint8_t y, const std::string& prompt, std::string& value, uint8_t maxLen,
               uint8_t kind);
void InputLineWithHint(uint8_t y, const std::string& prompt, const std::string& hint,
                       std::string& value, uint8_t maxLen, uint8_t kind);
// The same box for a value that must never be cut (a path, a command
// line): when the box leaves less room than maxLen, the field scrolls
// sideways, so that it still holds maxLen characters; more are refused.
void InputLineWithHintScrolled(uint8_t y, const std::string& prompt, const std::string& hint,
                               std::string& value, uint8_t maxLen, uint8_t kind);
// x or y 0 centres.
bool AskYesNo(uint8_t x, uint8_t y, const std::string& question, bool defaultAnswer);
// A question before something that destroys the message: Yes is offered
// first, but Esc and the right mouse button answer No.
bool AskYesNoDestroys(uint8_t x, uint8_t y, const std::string& question);
// Outside the full screen (the console phase, child mode) a message box is
// a console line in its colours followed by the wait for a key.
void MessageBox(uint8_t x, uint8_t y, const std::string& message);
// The line editor at the console cursor, echoing in the console's text
// attribute.
void EditLine(std::string& s, uint8_t maxLen, uint8_t kind);

// DialogColors := DialogColorsBlack, insert mode on, Esc clears.
void ResetDialogs();
