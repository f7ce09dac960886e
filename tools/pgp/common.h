// Shared types of the pgp command: byte strings, exit codes, messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::string;  // raw bytes, never converted

// Exit codes, as PGP 2.6 gave them.
enum ExitCode : int {
  ExitOk = 0,
  ExitInvalidFile = 1,
  ExitFileNotFound = 2,
  ExitUnknownFile = 3,
  ExitNoBatch = 4,
  ExitBadArg = 5,
  ExitInterrupt = 6,
  ExitOutOfMemory = 7,
  ExitKeyGen = 10,
  ExitNonexistentKey = 11,
  ExitKeyringAdd = 12,
  ExitKeyringExtract = 13,
  ExitKeyringEdit = 14,
  ExitKeyringView = 15,
  ExitKeyringRemove = 16,
  ExitKeyringCheck = 17,
  ExitKeySignature = 18,
  ExitKeySigRemove = 19,
  ExitSignature = 20,
  ExitRsaEncrypt = 21,
  ExitEncrypt = 22,
  ExitSignatureCheck = 30,
  ExitRsaDecrypt = 31,
  ExitDecrypt = 32,
};

// Messages go to standard error, listings to standard output.
void Say(const std::string& text);        // text as given
void SayLine(const std::string& text);    // text and a newline
void Print(const std::string& text);      // standard output

// A text from outside (a user id, a file name) made safe to show on a
// terminal: valid UTF-8 stays, control characters and bad bytes become \xNN.
std::string Shown(const std::string& text);

// Big-endian numbers.
inline uint32_t Be16(const Bytes& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}
inline uint32_t Be32(const Bytes& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}

std::string HexUpper(const Bytes& bytes);
std::string ToUpperAscii(std::string text);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EqualNoCase(const std::string& a, const std::string& b);
std::string TrimRight(const std::string& text);  // blanks, tabs, CR, LF
// An on/off value in any case: on, yes, true, 1 or nothing; off, no,
// false, 0.  False for anything else.
bool ParseSwitch(const std::string& value, bool& out);
std::string DateText(uint32_t unixTime);          // 1995/03/07
