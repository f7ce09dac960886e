// Items 2 and 3 of the main menu: decrypting (or adding keys) and verifying.
//
// A decryption puts PGP's plain text in the place of the block it came
// from, quoted as the block was; every other line of the message stays as
// it was.  A key block leaves the message as it was, and the user is told
// which keys the public ring gained.
#include <algorithm>
#include <set>
#include <vector>

#include "control/main_menu.h"
#include "control/screen_phase.h"
#include "keys/armour.h"
#include "keys/keyring.h"
#include "launch/pgpcommand.h"
#include "platform/machine.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "tui/interface.h"
#include "tui/refuse.h"
#include "util/files.h"
#include "util/text.h"

namespace {

void Fail(uint8_t x, uint8_t y, const std::string& text) {
  DialogColors = DialogColorsRed;
  MessageBox(x, y, text);
}

void WipeIfThere(const std::string& name) {
  if (!name.empty() && M().KindOf(name) != PathKind::None) WipeFile(name);
}

// The keys of a ring, by the text that names each exactly.
std::set<std::string> RingKeys(const std::string& ring) {
  std::set<std::string> keys;
  KeyList list;
  int32_t count = 0;
  ReadKeyRing("", ring, list, count);
  for (const KeyEntry* e = list.First; e; e = e->Next) keys.insert(ExactKeyText(*e));
  return keys;
}

// Tells which keys the public ring has now that it did not have before.
void ShowAddedKeys(const std::set<std::string>& before) {
  KeyList list;
  int32_t count = 0;
  ReadKeyRing("", Run.PubRingPath, list, count);
  std::vector<std::string> added;
  for (const KeyEntry* e = list.First; e; e = e->Next)
    if (!before.count(ExactKeyText(*e))) added.push_back(KeyIdText(*e) + " " + e->UserId);
  if (added.empty()) {
    Fail(5, 10, "No key was added to the public ring.");
    return;
  }
  const int width = std::min(76, ScreenCols - 4);
  const int most = std::max(1, ScreenRows - 10);
  const int shown = std::min<int>(int(added.size()), most);
  Window box;
  box.WindowOpen(3, 3, uint8_t(width), uint8_t(shown + 5), 4, ' ', 0x3B, 0x3F, 3, 0x08);
  box.WindowWrite(2, 1, added.size() == 1 ? "Key added to the public ring:"
                                          : "Keys added to the public ring:");
  box.WindowSetColor(0x3E);
  for (int i = 0; i < shown; ++i) {
    std::string line = added[size_t(i)];
    if (i == most - 1 && int(added.size()) > most)
      line = "... and " + NumberText(int32_t(added.size()) - i) + " more";
    box.WindowWrite(2, i + 3, line.substr(0, size_t(width - 4)));
  }
  WaitKeyOrClick();
  box.WindowClose(1);
}

// The plain text PGP left in output takes the place of the block in the
// message as it was (original); without a block it becomes the message.
bool TakePlainText(const std::string& output, const PgpBlock* block, const std::string& original) {
  if (!block) {
    if (!ReplaceMessage(output)) return false;
    RestoreQuotePrefix(Run.MessageFile, Run.QuotePrefix);
    return true;
  }
  const std::string merged = PgpWorkFile();
  WipeIfThere(merged);
  bool ok = SpliceBlockText(original, block->First, block->Last, output, Run.QuotePrefix, merged) &&
            ReplaceMessage(merged);
  WipeIfThere(merged);
  if (ok) WipeIfThere(output);
  return ok;
}

}  // namespace

void DecryptMessage() {
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return;
  PgpCall call;
  if (!BuildPgpCall(PgpAction::Decrypt, PgpRequest(), call)) return;
  // The message as it is, to be put back whole when no decryption comes of
  // it, and the lines around the block of the one that does.
  const std::string original = Run.WorkDir + "Orvenix.ORG";
  WipeIfThere(original);
  if (!BackupCopy(Run.MessageFile, original)) {
    WipeIfThere(original);
    Fail(5, 10, "Error! I can't make a work copy of the message!");
    return;
  }
  NoteMessageOriginal(original);

  StripQuotePrefix(Run.MessageFile, Run.QuotePrefix);
  // The block PGP will read; its lines are the original's lines.
  PgpBlock block;
  const bool haveBlock = FindPgpBlock(Run.MessageFile, block);
  const bool keys = haveBlock && block.Label.find("KEY BLOCK") != std::string::npos;
  std::set<std::string> ringBefore;
  if (keys) {
    call.Pause = false;  // PGP asks before it adds; the keys added are shown after
    ringBefore = RingKeys(Run.PubRingPath);
  }
  bool isNew = RunPgpCall(call);
  if (isNew && !keys && TakePlainText(call.Output, haveBlock ? &block : nullptr, original)) {
    ForgetExpectedOutputs();
    ForgetMessageOriginal();
    Run.MessageDecrypted = true;
    MainMenu.MenuHome();
    return;
  }
  // No plain text is left beside the message.
  if (isNew) WipeIfThere(call.Output);
  ForgetExpectedOutputs();
  if (ReplaceMessage(original)) {
    NoteMessageOriginal(std::string());
  } else {
    ForgetMessageOriginal();
    RestoreQuotePrefix(Run.MessageFile, Run.QuotePrefix);
  }
  if (keys)
    ShowAddedKeys(ringBefore);
  else
    Fail(5, 10, "Error! I can't find the decrypted message!");
}

void VerifyMessage() {
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return;
  const std::string work = PgpWorkFile();
  WipeIfThere(work);
  WipeIfThere(PgpWorkOutput());
  if (!CopyUnquoted(Run.MessageFile, work, Run.QuotePrefix)) {
    WipeIfThere(work);
    Fail(5, 15, "I can't find the file without the quotes! Report to author!");
    return;
  }
  PgpCall call;
  if (BuildPgpCall(PgpAction::Verify, PgpRequest(), call)) RunPgpCall(call);
  ForgetExpectedOutputs();
  WipeIfThere(work);
  WipeIfThere(PgpWorkOutput());
}
