/*
 * Runs the configured checker over the message and then wipes what it left beside it.
 * Run.SpellingChecked is set only once the checker has been started, so a call that stops early,
 * with no checker set or no body ready, leaves SpellingStep to try again next time.
 */
#include "keys/spelling.h"

#include "config/config.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "launch/macros.h"
#include "launch/runner.h"
#include "tui/dialogs.h"
#include "tui/refuse.h"
#include "util/files.h"
#include "util/text.h"

void CheckSpelling() {
  if (TrimLeft(Config.SpellCommand()).empty()) {
    DialogColors = DialogColorsRed;
    MessageBox(10, 10, "No spelling checker is set; choose one in the configuration.");
    return;
  }
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return;
  NoteEditorAtWork(true);
  RunProgram(ExpandMacros(Config.SpellCommand(), MacroMode::CommandLine), Config.SwapOnSpell(),
             false, true);
  NoteEditorAtWork(false);
  // The checker's backup: the message's name with the extension .BAK (never
  // the message itself, which may carry that extension).
  const std::string backup = Run.MessageDir + Run.MessageName + ".BAK";
  // For a message that is itself NOTE.BAK, backup names the message, and wiping it would destroy
  // the user's text.
  if (backup != Run.MessageFile && backup != Run.GivenMessageFile && FileExists(backup))
    WipeFile(backup);
  WipeEditorLeftovers(Run.MessageFile);
  Run.SpellingChecked = true;
}

void SpellingStep() {
  if (Config.AlwaysCheckSpelling() && !Run.SpellingChecked) CheckSpelling();
}
