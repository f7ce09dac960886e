// The key-ring reader: one pass over a PGP key ring (PGP 2.x certificates
// or OpenPGP packets as GnuPG writes them, in a packet file or in GnuPG's
// keybox) that lists the keys that match a search text.  Rings are only
// read.
//
// The matching rule, which the pgp command keeps as well (tools/pgp/lookup):
//   - an empty text matches every key;
//   - "0x" and exactly 16 hexadecimal digits names the key whose long key id
//     they are, "0x" and 40 digits the key of that fingerprint, and nothing
//     else (no user id is looked at);
//   - otherwise a key matches when the text, upper-cased, occurs in any of
//     its user ids, upper-cased (code page 437 folding), or, for a text
//     that begins with "0x", when the rest occurs in the key's eight-digit
//     key id ("0x" alone matches no key id).
// A key is listed once, by its first user id, in ring order.
#pragma once

#include <cstdint>
#include <string>

struct KeyEntry {
  uint32_t KeyId = 0;    // low 32 bits of n (PGP 2.x) or of the fingerprint
  uint64_t LongKeyId = 0;   // low 64 bits of the same
  std::string Fingerprint;  // version 4 and later: 40 upper-case hex digits
  std::string UserId;    // the key's first user id, code page 437
  uint16_t KeyBits = 0;  // size of the first number, or of the curve
  uint32_t Created = 0;  // seconds since 1970-01-01 00:00:00 UTC, unsigned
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
//
// The ring is a packet file or GnuPG's keybox, told by its content: the key
// block of each OpenPGP blob of a keybox is read by the same rules, in the
// keybox's order.  As the secret ring (secretRing), a keybox lists the keys
// whose secret part its GnuPG home holds: a key or subkey whose keygrip
// names a file in private-keys-v1.d beside it; they are listed as secret.
// So does GnuPG's older keyring, a packet file named pubring.gpg.
bool ReadKeyRing(const std::string& searchText, const std::string& ringFile, KeyList& list,
                 int32_t& count, bool secretRing = false);
// The first bytes of a file are those of a keybox's header blob (type 1,
// version 1, "KBXf").
bool IsKeyboxHeader(const uint8_t* head, size_t size);
// The file is named as GnuPG's older keyring (pubring.gpg).
bool IsGnupgKeyringName(const std::string& ringFile);
// Releases every entry, front to back, and leaves the list empty.
void FreeKeyList(KeyList& list);

// Detail texts of one entry.
std::string KeyIdText(const KeyEntry& key);    // "0x" and eight hex digits
// The text that names this key and no other: "0x" and its fingerprint, or
// its long key id when it has no fingerprint of 40 digits (PGP 2.x).
std::string ExactKeyText(const KeyEntry& key);
std::string KeySizeText(const KeyEntry& key);  // "1024 bits  "
std::string KeyTypeText(const KeyEntry& key);  // "Private key " / "Public key "
// "1995-03-07 at 9:05:02 UTC", filled with blanks or cut to width.
std::string KeyDateText(const KeyEntry& key, int width);
