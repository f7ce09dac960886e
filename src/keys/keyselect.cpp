#include "keys/keyselect.h"

#include <algorithm>
#include <vector>

#include "config/config.h"
#include "run/runstate.h"
#include "keys/keyring.h"
#include "keys/ringfile.h"
#include "tui/dialogs.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "util/text.h"

namespace {

constexpr uint8_t KeyTextMax = 25;

// The open key list, for its select hook.
struct KeyListWindow {
  Menu* List = nullptr;
  Window* Details = nullptr;
  std::vector<const KeyEntry*> Entries;  // by menu position, 1 = Entries[0]
};
KeyListWindow Open;

// Forgets the open list on every way out of the window.
struct OpenGuard {
  ~OpenGuard() { Open = KeyListWindow(); }
};

const KeyEntry* EntryAt(int position) {
  if (position < 1 || size_t(position) > Open.Entries.size()) return nullptr;
  return Open.Entries[size_t(position) - 1];
}

// What names a picked key to PGP.  The key id stands in for a user id that
// cannot: one that lost characters in the conversion to code page 437, an
// empty one, and one that would read as "nothing chosen" or as an option.
std::string PickedKeyText(const KeyEntry& key) {
  const std::string& id = key.UserId;
  if (Config.UseKeyId() || key.UserIdLost || id.empty() || id[0] == '?' || id[0] == '-' ||
      id[0] == '+')
    return KeyIdText(key);
  return id.substr(0, KeyTextMax);
}

// The prompt loop of both key questions.
void AskForKey(const std::string& hint, std::string& keyText, ChosenKey& chosen,
               const std::string& ring, bool secret, const std::string& noMatch) {
  chosen = ChosenKey();
  for (;;) {
    DialogColors = DialogColorsBlue;
    InputLineWithHint(10, "UserId: ", hint, keyText, KeyTextMax, EditWords);
    std::string picked;
    if (!keyText.empty() && keyText[0] == '?')
      keyText = PickKeyFromList(keyText.substr(1), ring, picked, secret);
    if (keyText.empty()) return;
    if (keyText[0] == '?') continue;
    // A key picked from the list is that key, whatever else its text fits.
    if (!picked.empty()) {
      chosen = {keyText, picked};
      return;
    }

    KeyList list;
    int32_t count = 0;
    bool found = ReadKeyRing(keyText, ring, list, count, secret);
    const std::string first = list.First ? ExactKeyText(*list.First) : std::string();
    FreeKeyList(list);
    if (!found) {
      // A ring that gives no keys at all is named with what is wrong.
      const std::string trouble = RingTrouble(ring, secret);
      DialogColors = DialogColorsRed;
      MessageBox(10, 10, trouble.empty() ? noMatch : trouble);
      continue;
    }
    bool accepted = count == 1;
    if (!accepted) {
      DialogColors = DialogColorsGreen;
      accepted = AskYesNo(
          5, 10, "There are " + NumberText(count) + " keys that that have this string, continue? ",
          false);
    }
    if (!accepted) {
      keyText = "?" + keyText;
      continue;
    }
    // PGP would take the first key the text fits; it is given that key.
    chosen = {keyText, first};
    return;
  }
}

}  // namespace

void ChooseSecretKey() {
  if (!Config.ConfirmPrivateKey()) return;
  AskForKey("This is your private key name", Run.SecretUserId, Run.SecretKey, Run.SecRingPath,
            true, "No secret key matches entry. Use ? to view list.");
}

void ChoosePublicKey(const std::string& hint, std::string& keyText, ChosenKey& chosen) {
  AskForKey(hint, keyText, chosen, Run.PubRingPath, false,
            "No public key matches entry. Use ? to view list.");
}

void ChoosePublicKey(const std::string& hint, std::string& keyText) {
  ChosenKey chosen;
  ChoosePublicKey(hint, keyText, chosen);
}

std::string PickKeyFromList(const std::string& searchText, const std::string& ring) {
  std::string picked;
  return PickKeyFromList(searchText, ring, picked);
}

std::string PickKeyFromList(const std::string& searchText, const std::string& ring,
                            std::string& pickedId, bool secret) {
  pickedId.clear();
  KeyList keys;
  int32_t count = 0;
  if (!ReadKeyRing(searchText, ring, keys, count, secret)) {
    const std::string trouble = RingTrouble(ring, secret);
    DialogColors = DialogColorsRed;
    MessageBox(10, 10, trouble.empty() ? "Unable to find matches in keyring!" : trouble);
    FreeKeyList(keys);
    return "?";
  }
  const int height = std::min<int64_t>(ScreenRows - 12, int64_t(count) + 2);

  Window details;
  details.WindowOpen(3, uint8_t(height + 4), uint8_t(ScreenCols - 5), 6, 2, ' ', 0x09, 0x0B, 3,
                     0x08);
  details.WindowWrite(2, 1, "Key identification:");
  details.WindowWrite(2, 2, "Key size in bits:");
  details.WindowWrite(2, 3, "Key type:");
  details.WindowWrite(2, 4, "Date generated:");

  Menu list;
  list.MenuCreate(3, 3, uint8_t(ScreenCols - 5), uint8_t(height), " Please select a key to use ");
  list.MenuSetColors(0x3B, 0x3F, 0x3E, 0x3F, 0x70, 0x73, 0x01);
  OpenGuard guard;
  Open.Entries.clear();
  for (const KeyEntry* e = keys.First; e && Open.Entries.size() < UINT16_MAX; e = e->Next) {
    list.MenuAddItem(e->UserId.empty() ? 0 : uint8_t(e->UserId[0]), e->UserId, ItemNormal);
    Open.Entries.push_back(e);
  }
  Open.List = &list;
  Open.Details = &details;
  list.SelectHook = ShowKeyDetails;
  list.MenuRun();

  std::string result = "?" + searchText;
  if (!list.Cancelled) {
    if (const KeyEntry* chosen = EntryAt(list.Selected)) {
      result = PickedKeyText(*chosen);
      pickedId = ExactKeyText(*chosen);
    }
  }
  list.MenuClose();
  details.WindowClose(1);
  FreeKeyList(keys);
  return result;
}

void ShowKeyDetails() {
  if (!Open.List || !Open.Details) return;
  const KeyEntry* key = EntryAt(Open.List->Selected);
  if (!key) return;
  Window& w = *Open.Details;
  w.WindowSetColor(0x03);
  w.WindowWrite(22, 1, KeyIdText(*key));
  w.WindowWrite(22, 2, KeySizeText(*key));
  w.WindowWrite(22, 3, KeyTypeText(*key));
  w.WindowWrite(22, 4, KeyDateText(*key, ScreenCols / 2));
}
