#include "groups/groupmenu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "groups/grouplist.h"
#include "groups/groupwindows.h"
#include "keys/keyring.h"
#include "keys/keyselect.h"
#include "keys/ringfile.h"
#include "keys/spelling.h"
#include "launch/pgpcommand.h"
#include "launch/pgpoutput.h"
#include "run/runstate.h"
#include "tui/dialogs.h"
#include "tui/menutable.h"
#include "util/text.h"

namespace {

constexpr uint8_t GroupTextMax = 25;

const MenuItemDef Items[] = {
    {"Encrypt to group", 'E', ItemNormal},
    {"Sign & Encrypt to group", 'S', ItemNormal},
    {"", 0, ItemSeparator},
    {"List groups", 'L', ItemNormal},
    {"List users of a group", 'L', ItemNormal},
    {"Create new group", 'C', ItemNormal},
    {"Delete old group", 'D', ItemNormal},
    {"Add a user", 'A', ItemNormal},
    {"Erase a user", 'E', ItemNormal},
    {"Quit utility menu", 'Q', ItemExit},
};

// What the prompts start from while the menu is open.
std::string GroupText, MemberText;

void Fail(uint8_t x, const std::string& text) {
  DialogColors = DialogColorsRed;
  MessageBox(x, 10, text);
}

// The group prompt; "?" alone shows the groups and asks again.  True when
// a name was given.
bool AskGroup(const std::string& hint) {
  for (;;) {
    DialogColors = DialogColorsBlue;
    InputLineWithHint(10, "GroupId: ", hint, GroupText, GroupTextMax, EditWords);
    if (GroupText != "?") return !GroupText.empty();
    ShowGroupList();
  }
}

// The group named at the prompt, or "That group doesn't exist!".
bool AskExistingGroup(const std::string& hint) {
  if (!AskGroup(hint)) return false;
  if (FindGroup(GroupText)) return true;
  Fail(10, "That group doesn't exist!");
  return false;
}

// How many keys of the public ring the text fits by the matching rule, with
// the exact text of the first of them.
int32_t KeysFitting(const std::string& text, std::string& firstExact) {
  KeyList list;
  int32_t count = 0;
  ReadKeyRing(text, Run.PubRingPath, list, count);
  firstExact = list.First ? ExactKeyText(*list.First) : std::string();
  FreeKeyList(list);
  return count;
}

// What a member chosen at the key prompt is kept as: its text while that
// names the chosen key alone, otherwise the chosen key's exact text ("0x"
// and 40 or 16 digits, well inside a member's 255 bytes), so that a key
// that shares the text (a second user id, a 25-character cut) never takes
// its place.
std::string MemberFor(const std::string& text, const ChosenKey& chosen) {
  const std::string id = ChosenKeyId(text, chosen);
  if (id.empty()) return text;
  std::string first;
  return KeysFitting(text, first) == 1 && first == id ? text : id;
}

// The exact text of the one key each member fits, for PGP.  A member that
// fits no key or several (a key added since can share its text) is told,
// and nothing goes to PGP.
bool MemberKeys(const std::vector<std::string>& members, bool sign,
                std::vector<std::string>& ids) {
  const std::string aborted = sign ? "Sign & Encrypt aborted: " : "Encryption aborted: ";
  ids.clear();
  for (const std::string& member : members) {
    std::string exact;
    const int32_t count = KeysFitting(member, exact);
    if (count == 1) {
      ids.push_back(exact);
      continue;
    }
    const std::string trouble = count == 0 ? RingTrouble(Run.PubRingPath, false) : "";
    if (!trouble.empty())
      Fail(10, trouble);
    else if (count == 0)
      Fail(10, aborted + "no key fits \"" + member + "\"");
    else
      Fail(10, aborted + NumberText(count) + " keys fit \"" + member + "\"");
    return false;
  }
  return true;
}

void EncryptToGroup(bool sign) {
  if (sign)
    ChooseSecretKey();
  else
    Run.SecretUserId.clear();
  if (!AskGroup(sign ? "Group to sign & encrypt to" : "This is the group to encrypt to")) return;
  if (!FindGroup(GroupText)) return;
  bool go = ConfirmRecipients(sign ? "Do you wish to proceed to sign and encrypt? "
                                   : "Do you wish to proceed to encrypt? ");
  if (!go || MemberCount() == 0) {
    Fail(10, sign ? "Sign & Encrypt aborted!" : "Encryption aborted!");
    return;
  }
  PgpRequest request;
  request.Recipients = CurrentMembers();
  if (!MemberKeys(request.Recipients, sign, request.RecipientIds)) return;
  SpellingStep();
  RunArmouringCall(sign ? PgpAction::SignEncryptMany : PgpAction::EncryptMany, request);
}

void ListUsers() {
  if (AskExistingGroup("This is the group to list")) ShowMemberList();
}

void CreateGroup() {
  GroupText.clear();
  if (!AskGroup("This is the group to create")) return;
  if (FindGroup(GroupText))
    Fail(10, "That group already exists!");
  else
    AddGroup(GroupText);
}

void RemoveGroup() {
  if (AskExistingGroup("This is the group to delete")) DeleteGroup();
}

void AddUser() {
  if (!AskExistingGroup("This is the group to add to")) return;
  MemberText.clear();
  ChosenKey chosen;
  ChoosePublicKey("This is the key to add", MemberText, chosen);
  if (!MemberText.empty()) AddGroupMember(MemberFor(MemberText, chosen));
}

void EraseUser() {
  if (!AskExistingGroup("This is the group to erase from")) return;
  ChosenKey chosen;
  ChoosePublicKey("This is the key to erase", MemberText, chosen);
  if (MemberText.empty()) return;
  // The member as "Add a user" keeps it, or as it was typed.
  if (!EraseGroupMember(MemberFor(MemberText, chosen)) && !EraseGroupMember(MemberText))
    Fail(10, "That user doesn't exist!");
}

}  // namespace

void GroupMenu() {
  const std::string file = Config.GroupListFile();
  FreeGroups();
  GroupText.clear();
  MemberText.clear();
  const bool loaded = LoadGroups(file);
  if (!loaded) Fail(10, "Unable to read group list file: " + file);

  Menu menu;
  MenuFromTable(menu, 4, 13, 28, uint8_t(std::min(12, ScreenRows - 15)), " Group Managment ",
                Colors.Slots + 16, Items);

  for (;;) {
    menu.MenuRun();
    if (menu.Cancelled) break;
    switch (menu.Selected) {
      case 1: EncryptToGroup(false); break;
      case 2: EncryptToGroup(true); break;
      case 4: ShowGroupList(); break;
      case 5: ListUsers(); break;
      case 6: CreateGroup(); break;
      case 7: RemoveGroup(); break;
      case 8: AddUser(); break;
      case 9: EraseUser(); break;
      default: break;
    }
  }
  menu.MenuClose();

  // A file that could not be read is not replaced by what little was read.
  if (!loaded)
    Fail(10, "The group list file was not saved: " + file);
  else if (!SaveGroups(file))
    Fail(10, "Unable to save group list file: " + file);
  FreeGroups();
}
