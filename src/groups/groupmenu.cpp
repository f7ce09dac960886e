#include "groups/groupmenu.h"

#include <algorithm>
#include <string>

#include "config/config.h"
#include "groups/grouplist.h"
#include "groups/groupwindows.h"
#include "keys/keyselect.h"
#include "keys/spelling.h"
#include "launch/pgpoutput.h"
#include "run/runstate.h"
#include "tui/dialogs.h"
#include "tui/menutable.h"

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
  SpellingStep();
  PgpRequest request;
  request.Recipients = CurrentMembers();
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
  ChoosePublicKey("This is the key to add", MemberText);
  if (!MemberText.empty()) AddGroupMember(MemberText);
}

void EraseUser() {
  if (!AskExistingGroup("This is the group to erase from")) return;
  ChoosePublicKey("This is the key to erase", MemberText);
  if (!MemberText.empty() && !EraseGroupMember(MemberText)) Fail(10, "That user doesn't exist!");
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
