// Choosing keys: the prompts for the user's own key and for a public key,
// and the key list window they open on "?".
#pragma once

#include <string>

#include "run/runstate.h"

// Asks for the user's own key into Run.SecretUserId, checked against the
// secret ring, and notes the key it stands for in Run.SecretKey; does
// nothing when "Confirm private key" is off.
void ChooseSecretKey();
// Asks for a public key, starting from keyText, checked against the public
// ring; keyText is the accepted key, or empty when the user gave up.
// chosen notes the one key the user checked or picked (the first of
// several when the user accepted several); it is emptied when nothing was
// accepted.
void ChoosePublicKey(const std::string& hint, std::string& keyText, ChosenKey& chosen);
void ChoosePublicKey(const std::string& hint, std::string& keyText);
// The key list window for the keys of ring that match searchText: the
// chosen key's text, "?" + searchText when the list was cancelled, or "?"
// when no key matches.  pickedId is ExactKeyText of the key picked, or
// empty.  A ring that gives no keys at all is named with what is wrong
// with it, as the public or (secret) the secret ring.
std::string PickKeyFromList(const std::string& searchText, const std::string& ring,
                            std::string& pickedId, bool secret = false);
std::string PickKeyFromList(const std::string& searchText, const std::string& ring);
// The key list's select hook: the highlighted key's details.
void ShowKeyDetails();
