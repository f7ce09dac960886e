#include "keys/keymenu.h"

#include <algorithm>
#include <string>

#include "config/config.h"
#include "keys/keyselect.h"
#include "launch/pgpcommand.h"
#include "platform/machine.h"
#include "run/mail_headers.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "tui/dialogs.h"
#include "tui/menutable.h"
#include "tui/refuse.h"
#include "util/files.h"
#include "util/textfile.h"

namespace {

const MenuItemDef Items[] = {
    {"Generate key pair", 'G', ItemNormal},
    {"Revoke a key", 'R', ItemNormal},
    {"Edit a key", 'E', ItemNormal},
    {"View public keyring", 'V', ItemNormal},
    {"Check sigs on a key", 'C', ItemNormal},
    {"Sign someone's key", 'S', ItemNormal},
    {"Remove sigs on key", 'R', ItemNormal},
    {"Post a/all public key(s)", 'P', ItemNormal},
    {"Quit utility menu", 'Q', ItemExit},
};

// What the key prompts start from while the menu is open, and the keys
// they were checked as.
std::string KeyText, ExtractText;
ChosenKey KeyChoice, ExtractChoice;

void WipeIfThere(const std::string& name) {
  if (M().KindOf(name) != PathKind::None) WipeFile(name);
}

// Runs a key command that leaves no file.
void RunKeyCommand(PgpAction action, const std::string& key, const std::string& keyId = "") {
  PgpRequest request;
  request.Key = key;
  request.KeyId = keyId;
  PgpCall call;
  if (!BuildPgpCall(action, request, call)) return;
  RunPgpCall(call);
  ForgetExpectedOutputs();
}

// A key command on a key the public-key prompt accepted.
void OnPublicKey(PgpAction action, const std::string& hint) {
  ChoosePublicKey(hint, KeyText, KeyChoice);
  if (!KeyText.empty()) RunKeyCommand(action, KeyText, ChosenKeyId(KeyText, KeyChoice));
}

// Appends the lines of source to a copy of the message in the message's
// own line ends (a last line without one is ended first, so the block
// starts a line of its own); the copy then takes the message's place.  On
// a failure the message stays as it was.
bool AppendToMessage(const std::string& source) {
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return false;
  const std::string work = Run.WorkDir + "Orvenix.KEY";
  WipeIfThere(work);
  bool ok = CopyFile(Run.MessageFile, work);
  TextReader in;
  TextWriter out;
  ok = ok && in.Open(source) && out.Append(work, HeldMailHeaderStyle());
  std::string line;
  while (ok && in.ReadLine(line)) ok = out.WriteLine(line);
  ok = out.Close() && ok;
  in.Close();
  ok = ok && ReplaceMessage(work);
  WipeIfThere(work);
  return ok;
}

void ExtractKeys() {
  ChoosePublicKey("Type the key to extract, enter for all", ExtractText, ExtractChoice);
  if (ExtractText.empty()) {
    DialogColors = DialogColorsRed;
    bool all = AskYesNo(10, 10, "Extract ENTIRE public keyring to message? ", false);
    ExtractText.clear();
    if (!all) return;
  }
  PgpRequest request;
  request.Key = ExtractText;
  request.KeyId = ChosenKeyId(ExtractText, ExtractChoice);
  PgpCall call;
  if (!BuildPgpCall(PgpAction::ExtractKeys, request, call)) return;
  // Only what this run writes there counts.
  WipeIfThere(call.Output);
  bool isNew = RunPgpCall(call);
  bool appended = isNew && AppendToMessage(call.Output);
  WipeIfThere(call.Output);
  ForgetExpectedOutputs();
  DialogColors = DialogColorsRed;
  if (isNew && !appended)
    MessageBox(5, 10, "Error! I can't add the key(s) to the message!");
  else if (!isNew)
    MessageBox(5, 10, "Error! The key(s) were not extracted!");
}

void ViewKeys() {
  DialogColors = DialogColorsBlue;
  InputLineWithHint(10, "UserId: ", "This is the key to view", KeyText, 25, EditWords);
  RunKeyCommand(PgpAction::ViewKeys, KeyText);
}

void SignKey() {
  DialogColors = DialogColorsBlue;
  ChooseSecretKey();
  OnPublicKey(PgpAction::SignKey, "This is the key to sign");
}

}  // namespace

void KeyUtilityMenu() {
  KeyText.clear();
  ExtractText.clear();
  KeyChoice = ExtractChoice = ChosenKey();
  Menu menu;
  MenuFromTable(menu, 4, 13, 28, uint8_t(std::min(11, ScreenRows - 15)), " Key Utility Menu ",
                Colors.Slots + 16, Items);

  for (;;) {
    menu.MenuRun();
    if (menu.Cancelled) break;
    switch (menu.Selected) {
      case 1: RunKeyCommand(PgpAction::GenerateKey, std::string()); break;
      case 2: OnPublicKey(PgpAction::RevokeKey, "This is the key to revoke"); break;
      case 3: OnPublicKey(PgpAction::EditKey, "This is the key to edit"); break;
      case 4: ViewKeys(); break;
      case 5: OnPublicKey(PgpAction::CheckKey, "This is the key to check"); break;
      case 6: SignKey(); break;
      case 7: OnPublicKey(PgpAction::UnsignKey, "This is the key to unsign"); break;
      case 8: ExtractKeys(); break;
      default: break;
    }
  }
  menu.MenuClose();
}
