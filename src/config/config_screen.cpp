/*
 * Builds a menu from one table and sends each pick to the prompt routine that the table row asks
 * for. The prompt routines read the present value from Config, let the user edit it and write it
 * straight back, so the save at the end has nothing to collect. One Defaults record, filled on
 * each visit, supplies the hints and the default colours. Because the screen can open in the
 * middle of another dialog, the dialog colours, EscMode and cursor shape are kept on entry and
 * given back on exit.
 */
#include "config/config_screen.h"

#include <algorithm>
#include <string>

#include "config/color_config.h"
#include "config/config.h"
#include "run/runstate.h"
#include "tui/clock.h"
#include "tui/interface.h"
#include "util/text.h"

namespace {

// True while ConfigScreen runs; its own menu and prompts wait for keys too, so the hotkey can call
// it again from inside.
bool ScreenOpen = false;

// The first four kinds edit one setting, Colors opens the colour configuration, and Abort and Quit
// end the visit.
enum class Prompt { Text, YesNo, Number, Letter, Colors, Abort, Quit };

struct ScreenItem {
  const char* Text;
  // Not unique: S, P, T, A and C each occur in several rows, so a key alone does not name a row.
  char Key;
  Prompt Kind;
  const char* Question;
  // Read only for Text and YesNo rows. AskDelay and AskEntryMode use their own accessors, and in
  // the last three rows the value is a filler.
  ConfigField Field;
  uint8_t Column = 10;  // of a yes/no question
};

// The order matters: rows become menu items in this order and a pick is looked up as
// Items[Selected - 1], so 1 is the text editor and 26 the save item.
const ScreenItem Items[] = {
    {"Text editor", 'T', Prompt::Text, "Text editor: ", ConfigField::EditorCommand},
    {"Spell checker", 'S', Prompt::Text, "Spell checker: ", ConfigField::SpellCommand},
    {"Private key ring", 'P', Prompt::Text, "Secret ring: ", ConfigField::SecretRing},
    {"Public key ring", 'P', Prompt::Text, "Public ring: ", ConfigField::PublicRing},
    {"Specify default keyring", 'S', Prompt::YesNo, "Specify alternate keyfile? ",
     ConfigField::AlternateKeyrings},
    {"PGP executable", 'P', Prompt::Text, "PGP setting: ", ConfigField::PgpCommand},
    {"Tagline file", 'T', Prompt::Text, "Tagline file: ", ConfigField::TaglineFile},
    {"Grouplist file", 'G', Prompt::Text, "Group list file: ", ConfigField::GroupListFile},
    {"Screen saver delay", 'S', Prompt::Number, "Screen saver delay: ",
     ConfigField::ScreenSaverDelay},
    {"Confirm private key", 'C', Prompt::YesNo, "Confirm private key: ",
     ConfigField::ConfirmPrivateKey},
    {"Show clock", 'S', Prompt::YesNo, "Show updating clock: ", ConfigField::ShowClock},
    {"Signature file", 'S', Prompt::Text, "Signature file: ", ConfigField::SignatureFile},
    {"Always add signature", 'A', Prompt::YesNo, "Always append signature file to your message: ",
     ConfigField::AlwaysAddSignature},
    {"Append sig before signing", 'A', Prompt::YesNo,
     "Append signature & tagline to message before PGP sign: ", ConfigField::AppendBeforeSigning,
     5},
    {"Always add tagline", 'A', Prompt::YesNo, "Always append a tagline to your message: ",
     ConfigField::AlwaysAddTagline},
    {"Always check spelling", 'A', Prompt::YesNo, "Always check spelling: ",
     ConfigField::AlwaysCheckSpelling},
    {"Use hexadecimal keyid", 'U', Prompt::YesNo, "Use KeyId instead of UserId: ",
     ConfigField::UseKeyId},
    {"Write last enter in sig", 'W', Prompt::YesNo, "Write last enter in signature appending: ",
     ConfigField::LastEnterInSig},
    {"Entering PGP (how to)", 'E', Prompt::Letter, "How would you like to enter Orvenix: ",
     ConfigField::EntryMode},
    {"Swap on editor", 'S', Prompt::YesNo, "Swap on editor: ", ConfigField::SwapOnEditor},
    {"Swap on PGP", 'S', Prompt::YesNo, "Swap on PGP: ", ConfigField::SwapOnPgp},
    {"Swap on dos shell", 'S', Prompt::YesNo, "Swap on shell: ", ConfigField::SwapOnShell},
    {"Swap on spell checker", 'S', Prompt::YesNo, "Swap on spell checker: ",
     ConfigField::SwapOnSpell},
    {"Color configuration", 'C', Prompt::Colors, "", ConfigField::ForceMonochrome},
    {"Abort - do not save", 'A', Prompt::Abort, "", ConfigField::EntryMode},
    {"Quit - save to disk", 'Q', Prompt::Quit, "", ConfigField::EntryMode},
};

// The defaults of this visit: the hints and the default colours.
struct Defaults {
  // Read only for hints: the text defaults and the screen saver delay.
  ConfigRecord Record;
  ColorTable Colors;
};

// An optional sign and at least one digit, nothing else.
bool WholeNumber(const std::string& text, int& value) {
  size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // The first test catches both an empty text and a lone sign; the second keeps n at 999999 or
  // below.
  if (at == text.size() || text.size() > 6) return false;
  int n = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  // Written only on success: "-12" builds n = 12 and stores -12, while a refused text leaves value
  // as it was.
  value = text[0] == '-' ? -n : n;
  return true;
}

// The clock's texts off the top border of the background window: its frame
// as it was drawn.
void EraseClock() {
  if (ClockWindow == nullptr) return;
  const Window& w = *ClockWindow;
  // Starts one cell in and is two cells shorter than the window, so both corners stay: a window 80
  // wide gets 78 cells.
  FillCells(w.X + 1, w.Y, StyleChars(w.Style).Horizontal, w.Width - 2, w.FrameAttr);
}

void EditText(const ScreenItem& item, const Defaults& defaults) {
  const std::string fallback = defaults.Record.Text(item.Field);
  const std::string hint = "Ie: " + (fallback.empty() ? std::string("(none found)") : fallback);
  std::string value = Config.Text(item.Field);
  // Paths and command lines are edited as typed, and never cut: the field
  // scrolls when the box is narrower than the 79 characters.
  InputLineWithHintScrolled(10, item.Question, hint, value, uint8_t(ConfigTextMax), EditPlain);
  Config.SetText(item.Field, value);
}

void AskFlag(const ScreenItem& item) {
  const bool was = Config.Flag(item.Field);
  const bool answer = AskYesNo(item.Column, 10, item.Question, was);
  Config.SetFlag(item.Field, answer);
  // The screen is touched only when the answer changed the setting, so the clock appears or goes
  // at once.
  if (item.Field == ConfigField::ShowClock && answer != was) {
    if (answer)
      DrawClock();
    else
      EraseClock();
  }
}

void AskDelay(const ScreenItem& item, const Defaults& defaults) {
  const std::string hint = "Ie: " + NumberText(defaults.Record.ScreenSaverDelay());
  // Repeats until a whole number is entered. Other text stores 0 first, and the next round starts
  // from the stored setting, not from the refused text.
  for (;;) {
    std::string text = NumberText(Config.ScreenSaverDelay());
    InputLineWithHint(10, item.Question, hint, text, 3, EditNumeric);
    int value = 0;
    const bool whole = WholeNumber(text, value);
    // Three characters give -99 to 999, which fits int16_t.
    Config.SetScreenSaverDelay(int16_t(whole ? value : 0));
    if (whole) break;
  }
  // The countdown starts again from the new delay.
  ResetSaverTimer();
}

void AskEntryMode(const ScreenItem& item) {
  for (;;) {
    // A damaged value is offered as the menu, the default.
    const uint8_t mode = Config.EntryMode();
    // The stored numbers are 1 for E, 2 for P and 0 for M, the same pairs used to store the answer
    // below.
    std::string text = mode == 1 ? "E" : mode == 2 ? "P" : "M";
    InputLineWithHint(10, item.Question, "<E>ditor, <M>enu, if <P>GP msg then menu else editor",
                      text, 5, EditUpper);
    // Only the first character counts, so "EDIT" is taken as E. An empty answer becomes 0, matches
    // no letter and is asked again.
    const char first = text.empty() ? 0 : text[0];
    if (first == 'E' || first == 'M' || first == 'P') {
      Config.SetEntryMode(first == 'E' ? 1 : first == 'M' ? 0 : 2);
      return;
    }
  }
}

}  // namespace

void ConfigScreen() {
  if (ScreenOpen) {
    ErrorBeep();
    return;
  }
  ScreenOpen = true;
  // What the key wait this opened from had, to be given back as it was.
  const DialogColorSet keptColors = DialogColors;
  const uint8_t keptEscMode = EscMode;
  uint16_t keptShape;
  GetCursorShape(keptShape);
  // Comes after GetCursorShape, or the hidden cursor would be the shape given back at the end.
  HideCursor();
  EscMode = 3;

  Defaults defaults;
  SetConfigDefaults(defaults.Record, defaults.Colors);

  Menu menu;
  // The height is 29 rows, or five less than the screen if that is smaller: 20 on a 25-row screen.
  menu.MenuCreate(4, 3, 29, uint8_t(std::min(29, ScreenRows - 5)), " Configuration ");
  menu.MenuSetColors(0x3B, 0x3F, 0x3E, 0x3F, 0x70, 0x73, 0x01);
  // Only the save row is an exit item. Choosing it ends in menu.Cancelled as Esc does, so the Quit
  // case below has nothing to do.
  for (const ScreenItem& item : Items)
    menu.MenuAddItem(uint8_t(item.Key), item.Text,
                     item.Kind == Prompt::Quit ? ItemExit : ItemNormal);

  bool leaveWithoutSaving = false;
  do {
    // Set again on each round, so that colours changed by the last prompt do not carry over.
    DialogColors = DialogColorsMagenta;
    menu.MenuRun();
    // Tested before Selected is used, since a cancelled menu has no pick to look up.
    if (menu.Cancelled) break;
    const ScreenItem& item = Items[menu.Selected - 1];
    switch (item.Kind) {
      case Prompt::Text: EditText(item, defaults); break;
      case Prompt::YesNo: AskFlag(item); break;
      case Prompt::Number: AskDelay(item, defaults); break;
      case Prompt::Letter: AskEntryMode(item); break;
      case Prompt::Colors: ColorConfiguration(Colors, defaults.Colors); break;
      case Prompt::Abort: leaveWithoutSaving = true; break;
      case Prompt::Quit: break;
    }
  } while (!leaveWithoutSaving);
  // Abort ends the loop with Cancelled false and so skips the save; changes already made stay in
  // force in memory.
  if (menu.Cancelled) SaveConfig(Run.ConfigFileName);
  menu.MenuClose();

  EscMode = keptEscMode;
  DialogColors = keptColors;
  SetCursorShape(keptShape);
  // Cleared last, when the caller's state is back in place.
  ScreenOpen = false;
}

void RegisterConfigHotkeys() {
  HotkeyRegister(0x2E, HotkeyExtended, ConfigScreen);
  HotkeyRegister(0x1F, HotkeyExtended, ConfigScreen);
}

// ConfigScreen clears the flag on a normal return; this covers a run that ended while the screen
// was open.
void ResetConfigScreen() { ScreenOpen = false; }
