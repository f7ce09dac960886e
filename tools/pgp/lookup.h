// Finding keys by the one rule that Orvenix's key prompt keeps as well:
//   - an empty text matches every key;
//   - "0x" and exactly 16 hexadecimal digits names the key whose long key
//     id they are, "0x" and 40 digits the key of that fingerprint, and
//     nothing else (no user id is looked at);
//   - otherwise a key matches when the text occurs in any of its user ids,
//     letters folded as code page 437's country table folds them (accented
//     small letters to their capitals, or to the plain capital where the
//     code page has none), or, for a text that begins with "0x", when the
//     rest occurs in the key's eight-digit key id ("0x" alone matches no key
//     id).
// A key without a user id is matched by the empty text and its exact id
// only.  The ring's order decides which key comes first.
#pragma once

#include <string>
#include <vector>

#include "packets.h"

// Whether the key matches the text; `userId` is the index of the user id
// that matched, or -1 for a match by key id (or an empty text).
bool KeyMatches(const KeyBlock& key, const std::string& text, int& userId);

// The indexes of the matching keys in ring order; with `firstOnly` at most
// one. An empty text matches every key.
std::vector<size_t> FindKeys(const Ring& ring, const std::string& text, bool firstOnly);

// Containment of UTF-8 texts, letters folded as above.
bool ContainsNoCase(const std::string& haystack, const std::string& needle);
