// The key-ring reader: one pass over a PGP key ring (PGP 2.x certificates
// or OpenPGP packets as GnuPG writes them) that lists the keys whose first
// user id, or whose key id, matches a search text.  Rings are only read.
#pragma once

#include <cstdint>
#include <string>

struct KeyEntry {
  uint32_t KeyId = 0;    // low 32 bits of n (PGP 2.x) or of the fingerprint
  std::string UserId;    // the key's first user id, code page 437
  uint16_t KeyBits = 0;  // size of the first number, or of the curve
  int32_t Created = 0;   // seconds since 1970-01-01 00:00:00 UTC
  bool IsSecret = false;
  // The user id held characters that code page 437 lacks (shown as 0xFE),
  // so it cannot name the key to PGP.
  bool UserIdLost = false;
  KeyEntry* Next = nullptr;
};

// Entries in ring order.  The list owns them: FreeKeyList releases them,
// and so does the destructor of a list that was not freed.
struct KeyList {
  KeyEntry* First = nullptr;

  KeyList() = default;
  ~KeyList();
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;
};

// Lists the keys of ringFile that match searchText (at most 255
// characters are used).  The list and count are set in every case; an
// earlier content of the list is released first.  True when the scan ended
// without failure and found at least one key.
bool ReadKeyRing(const std::string& searchText, const std::string& ringFile, KeyList& list,
                 int32_t& count);
// Releases every entry, front to back, and leaves the list empty.
void FreeKeyList(KeyList& list);

// Detail texts of one entry.
std::string KeyIdText(const KeyEntry& key);    // "0x" and eight hex digits
std::string KeySizeText(const KeyEntry& key);  // "1024 bits  "
std::string KeyTypeText(const KeyEntry& key);  // "Private key " / "Public key "
// "1995-03-07 at 9:05:02 UTC", filled with blanks or cut to width.
std::string KeyDateText(const KeyEntry& key, int width);
