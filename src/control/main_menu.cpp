/*
 * Runs the main menu and carries out its items. MainMenuLoop waits for a pick, RunMainMenuItem
 * calls the operation, and the mail headers are put back on the message after each round. The
 * encrypting and signing operations follow one path: choose keys, do the spelling step, then hand
 * a PgpRequest to RunArmouringCall. Run carries the recipients and ring paths between these steps.
 * Leaving either wipes the message or, if it still exists, finishes it with the spelling step and
 * the configured signature and tagline. CreateMainMenu has to come before the loop.
 */
#include "control/main_menu.h"

#include <algorithm>
#include <vector>

#include "config/config.h"
#include "config/config_screen.h"
#include "run/mail_headers.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "control/screen_phase.h"
#include "taglines/selector.h"
#include "taglines/signatures.h"
#include "groups/groupmenu.h"
#include "keys/armour.h"
#include "keys/keymenu.h"
#include "keys/keyselect.h"
#include "keys/ringfile.h"
#include "keys/spelling.h"
#include "launch/pgpoutput.h"
#include "launch/runner.h"
#include "msgtools/utility_menu.h"
#include "msgtools/viewer.h"
#include "platform/machine.h"
#include "tui/interface.h"
#include "tui/menutable.h"
#include "util/files.h"
#include "util/text.h"

// Shared with other steps: DecryptMessage calls MenuHome on it and CloseScreen closes it.
Menu MainMenu;

namespace {

// The position is the item number in RunMainMenuItem's switch, from 1 to 18, so moving a row means
// moving its case. The last row is an exit item and has no case.
const MenuItemDef Items[] = {
    {"Message editor", 'M', ItemNormal},
    {"Decrypt message/Add key", 'D', ItemNormal},
    {"Verify signed message", 'V', ItemNormal},
    {"Encrypt message", 'E', ItemNormal},
    {"Sign the message", 'S', ItemNormal},
    {"Sign and encrypt", 'S', ItemNormal},
    {"Group mangagement utility menu", 'G', ItemNormal},
    {"Check the message for spelling errors", 'C', ItemNormal},
    {"Encrypt to multiple people", 'E', ItemNormal},
    {"Sign and encrypt to multiple people", 'S', ItemNormal},
    {"Jump to dos", 'J', ItemNormal},
    {"Key management utility menu", 'K', ItemNormal},
    {"Look at the message", 'L', ItemNormal},
    {"Edit public & secret ring paths", 'E', ItemNormal},
    {"Utility function menu", 'U', ItemNormal},
    {"Setup configuration", 'S', ItemNormal},
    {"Abort message and quit", 'A', ItemNormal},
    {"Quit and save", 'Q', ItemExit},
};

const char EncryptHint[] = "This is the user to encrypt to";

// DialogColors stays red afterwards; a caller that asks again sets its own colours first, as
// AskRingPath does.
void Fail(uint8_t x, uint8_t y, const std::string& text) {
  DialogColors = DialogColorsRed;
  MessageBox(x, y, text);
}

// Asks until path names a key ring (packets or a keybox, keys or none);
// what is wrong with any other file is said with its name.
void AskRingPath(const std::string& prompt, const std::string& hint, std::string& path,
                 bool secret) {
  // The entry is edited in path itself, so each round starts from the last one and path may hold a
  // wrong name until it passes RingTrouble.
  for (;;) {
    DialogColors = DialogColorsMagenta;
    InputLineWithHint(10, prompt, hint, path, 79, EditPlain);
    const std::string trouble = RingTrouble(path, secret, false);
    if (trouble.empty()) return;
    Fail(10, 10, trouble);
  }
}

}  // namespace

void CreateMainMenu() {
  // The menu takes its colours from slot 9 onward; slots 1 to 8 belong to the background window
  // and title box.
  MenuFromTable(MainMenu, 35, 3, 42, uint8_t(std::min(20, ScreenRows - 5)), " Main Menu ",
                Colors.Slots + 9, Items);
}

bool MainMenuLoop() {
  bool quit = false, abort = false;
  do {
    // Both flags start afresh on each round, so a declined question leads back to the menu.
    quit = false;
    abort = false;
    MainMenu.MenuRun();
    // A cancelled menu runs no item; whether to leave is settled by the questions below.
    if (!MainMenu.Cancelled) RunMainMenuItem(MainMenu.Selected, abort);
    // An operation may have worked on the body alone, so the headers go back before anything is
    // asked, appended or wiped.
    if (!PutMailHeadersBack())
      Fail(10, 10, "Unable to put the mail headers back on " + Run.MessageFile + "!");
    if (MainMenu.Cancelled) {
      // Set by DecryptMessage. The message may still be plain text, so the user is warned and the
      // answer offered is no, where the ordinary question offers yes.
      if (Run.MessageDecrypted) {
        ErrorBeep();
        DialogColors = DialogColorsMagenta;
        quit = AskYesNo(5, 12, "You have not encrypted the reply! Do you still wish to exit? ",
                        false);
      } else {
        DialogColors = DialogColorsRed;
        quit = AskYesNo(10, 10, "Do you wish to save your message and quit? ", true);
      }
    } else if (abort) {
      DialogColors = DialogColorsRed;
      // The answer replaces the flag: a no clears abort and the loop goes round again.
      abort = AskYesNoDestroys(10, 10, "Do you wish to delete your message and quit? ");
    }
  } while (!quit && !abort);

  if (abort) {
    // Nothing is left under either name.
    if (!WipeMessageForGood()) Fail(10, 10, "Unable to wipe: " + Run.MessageFile);
  } else if (M().KindOf(Run.MessageFile) != PathKind::None) {
    // A message destroyed from the utility menu stays destroyed.
    SpellingStep();
    // Comes after the spelling step, which therefore does not run over the text added here.
    if (Config.AlwaysAddSignature()) AppendSignature(false);
    if (Config.AlwaysAddTagline()) SelectTagline(Run.MessageFile, false);
  }
  // Also true when the wipe failed; the user has been told by then.
  return abort;
}

// Item 17 only sets abort and leaves the question and the wiping to MainMenuLoop. Numbers without
// a case do nothing.
void RunMainMenuItem(int item, bool& abort) {
  switch (item) {
    case 1: RunEditor(); break;
    case 2: DecryptMessage(); break;
    case 3: VerifyMessage(); break;
    case 4: EncryptMessage(); break;
    case 5: SignMessage(); break;
    case 6: SignAndEncrypt(); break;
    case 7: GroupMenu(); break;
    case 8: CheckSpelling(); break;
    case 9: EncryptToSeveral(false); break;
    case 10: EncryptToSeveral(true); break;
    case 11: DosShell(); break;
    case 12: KeyUtilityMenu(); break;
    case 13: ViewMessage(Run.MessageFile); break;
    case 14: EditRingPaths(); break;
    case 15: UtilityMenu(); break;
    case 16: ConfigScreen(); break;
    case 17: abort = true; break;
    default: break;
  }
}

namespace {

// The recipient as the user checked it.
PgpRequest RecipientRequest() {
  // Needs ChoosePublicKey to have run, because both the name and the key are taken from Run.
  PgpRequest request;
  request.Key = Run.RecipientUserId;
  request.KeyId = ChosenKeyId(Run.RecipientUserId, Run.RecipientKey);
  return request;
}

}  // namespace

void EncryptMessage() {
  // Plain encryption signs nothing, so a signer chosen by an earlier item must not stay in Run.
  Run.SecretUserId.clear();
  Run.SecretKey = ChosenKey();
  ChoosePublicKey(EncryptHint, Run.RecipientUserId, Run.RecipientKey);
  // Without a recipient the item ends before the spelling step and before PGP is called.
  if (Run.RecipientUserId.empty()) return;
  SpellingStep();
  RunArmouringCall(PgpAction::Encrypt, RecipientRequest());
}

void SignMessage() {
  ChooseSecretKey();
  SpellingStep();
  // A signature covers only the text PGP is given, so the user's own signature and tagline must be
  // in the message before the call.
  if (Config.AppendBeforeSigning()) {
    if (Config.AlwaysAddSignature()) AppendSignature(false);
    if (Config.AlwaysAddTagline()) SelectTagline(Run.MessageFile, false);
  }
  RunArmouringCall(PgpAction::Sign, PgpRequest());
}

void SignAndEncrypt() {
  ChooseSecretKey();
  ChoosePublicKey(EncryptHint, Run.RecipientUserId, Run.RecipientKey);
  if (Run.RecipientUserId.empty()) return;
  SpellingStep();
  RunArmouringCall(PgpAction::SignEncrypt, RecipientRequest());
}

// Each round fills slot RecipientCount - 1, and an empty name or a full list ends the asking. Two
// names and then an empty answer bring the count to 3, which is taken back to 2 below.
bool CollectRecipients(bool sign) {
  const int most = int(Run.RecipientList.size());
  Run.RecipientCount = 0;
  do {
    Run.RecipientUserId.clear();
    ++Run.RecipientCount;
    // A picked key goes to PGP as itself; a typed name as it is.
    std::string picked;
    for (;;) {
      DialogColors = DialogColorsBlue;
      InputLineWithHint(10, "Person #" + NumberText(Run.RecipientCount) + ": ",
                        "Type in the name of the receiver", Run.RecipientUserId, 25, EditWords);
      // A leading ? asks for the key list, with the rest passed on: "?ann" calls PickKeyFromList
      // with "ann".
      if (Run.RecipientUserId.empty() || Run.RecipientUserId[0] != '?') break;
      Run.RecipientUserId =
          PickKeyFromList(Run.RecipientUserId.substr(1), Run.PubRingPath, picked);
      // A result that starts with ? again goes back into the field for another try.
      if (Run.RecipientUserId.empty() || Run.RecipientUserId[0] != '?') break;
    }
    const size_t at = size_t(Run.RecipientCount - 1);
    Run.RecipientList[at] = Run.RecipientUserId.substr(0, 25);
    // Keeps the name as cut to 25 characters, so the list and the key entry hold the same text.
    // For a name typed without the list, picked is empty.
    Run.RecipientKeys[at] = {Run.RecipientList[at], picked};
  } while (!Run.RecipientUserId.empty() && Run.RecipientCount < most);
  // Only an empty last answer is undone; a list filled to its limit ends in a real name and keeps
  // its full count.
  if (Run.RecipientUserId.empty()) {
    Run.RecipientList[size_t(Run.RecipientCount - 1)].clear();
    Run.RecipientKeys[size_t(Run.RecipientCount - 1)] = ChosenKey();
    --Run.RecipientCount;
  }

  if (Run.RecipientCount == 0) {
    Fail(10, 10, sign ? "Aborted multiple sign & encrypt!" : "Aborted multiple encrypt!");
    return false;
  }

  Window list;
  // The 4 extra rows are the heading, a blank line and the two frame rows.
  list.WindowOpen(10, 3, 39, uint8_t(Run.RecipientCount + 4), 4, ' ', 0x3B, 0x3F, 3, 0x08);
  list.WindowWrite(2, 1, "List of message recipients:");
  list.WindowSetColor(0x3E);
  for (int i = 1; i <= Run.RecipientCount; ++i)
    list.WindowWrite(2, i + 2, Run.RecipientList[size_t(i - 1)]);
  // With many recipients the question would fall off the screen.
  const int row = std::min(Run.RecipientCount + 8, ScreenRows - 3);
  DialogColors = DialogColorsBlue;
  bool go = AskYesNo(10, uint8_t(row),
                     sign ? "Do you wish to proceed to sign & encrypt? "
                          : "Do you wish to proceed to encrypt? ",
                     true);
  list.WindowClose(1);
  if (!go) {
    Fail(10, 10, sign ? "Sign & encryption aborted!" : "Encryption aborted!");
    return false;
  }
  return true;
}

void EncryptToSeveral(bool sign) {
  ChooseSecretKey();
  if (!CollectRecipients(sign)) return;
  // Only the first RecipientCount entries belong to this call; later ones may be left from an
  // earlier, longer list.
  std::vector<std::string> recipients(Run.RecipientList.begin(),
                                      Run.RecipientList.begin() + Run.RecipientCount);
  Run.RecipientArgs = RecipientArgsText(recipients);
  SpellingStep();
  PgpRequest request;
  request.Recipients = recipients;
  // Added in the order of recipients, so each id stands at the same index as its name.
  for (int i = 0; i < Run.RecipientCount; ++i)
    request.RecipientIds.push_back(
        ChosenKeyId(recipients[size_t(i)], Run.RecipientKeys[size_t(i)]));
  RunArmouringCall(sign ? PgpAction::SignEncryptMany : PgpAction::EncryptMany, request);
}

// Changes the paths in Run only; the settings in Config are not written here.
void EditRingPaths() {
  AskRingPath("Pubkey: ", "Current public keyring to use", Run.PubRingPath, false);
  AskRingPath("Seckey: ", "Current secret keyring to use", Run.SecRingPath, true);
}

void ResetMainMenu() {
  // Forgotten without drawing: the screen it was on may be gone.
  MainMenu.MenuCreate(0, 0, 0, 0, "");
  MainMenu.Win = Window();
}
