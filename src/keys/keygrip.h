// Keygrips: the name GnuPG's agent gives the file that holds a key's secret
// part (private-keys-v1.d/GRIP.key).  A keygrip is libgcrypt's hash of the
// public key's parameters, given to it as GnuPG gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The keygrip of a version 4 key from the public part of its key packet
// (version, creation time, algorithm, the algorithm's public fields), in
// 40 upper-case hexadecimal digits.  False for an algorithm it does not
// know or fields that run past the end.
bool KeygripOf(const uint8_t* publicPart, size_t length, std::string& grip);
