// Choosing keys: the prompts for the user's own key and for a public key,
// and the key list window they open on "?".
#pragma once

#include <string>

// Asks for the user's own key into Run.SecretUserId, checked against the
// secret ring; does nothing when "Confirm private key" is off.
void ChooseSecretKey();
// Asks for a public key, starting from keyText, checked against the public
// ring; keyText is the accepted key, or empty when the user gave up.
void ChoosePublicKey(const std::string& hint, std::string& keyText);
// The key list window for the keys of ring that match searchText: the
// chosen key's text, "?" + searchText when the list was cancelled, or "?"
// when no key matches.
std::string PickKeyFromList(const std::string& searchText, const std::string& ring);
// The key list's select hook: the highlighted key's details.
void ShowKeyDetails();
