// Finding keys by PGP 2.6's rules: a case-insensitive part of any user id,
// or 0x and hexadecimal digits of a key id; the ring's order decides.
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

// Case-insensitive containment of UTF-8 texts.
bool ContainsNoCase(const std::string& haystack, const std::string& needle);
