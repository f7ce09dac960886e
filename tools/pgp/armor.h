// ASCII armour: finding the first PGP block in a text, decoding it,
// writing it.
#pragma once

#include <string>

#include "common.h"

enum class ArmorKind { Message, Signed, PublicKey, SecretKey, Signature, Other };

struct ArmorBlock {
  ArmorKind Kind = ArmorKind::Other;
  std::string Label;   // "PGP MESSAGE", "PGP PUBLIC KEY BLOCK", ...
  size_t Start = 0;    // the BEGIN line
  size_t End = 0;      // after the END line; npos when it is missing
};

// The first "-----BEGIN PGP ...-----" line of `text` and its block, searched
// from `from`. False when there is none.
bool FindArmorBlock(const Bytes& text, size_t from, ArmorBlock& block);

// The binary data of an armoured block (the signature part of a clear-signed
// one); the checksum is checked when there is one.
bool Dearmor(const Bytes& text, const ArmorBlock& block, Bytes& out, std::string& error);

// Armours data under "-----BEGIN <label>-----".
Bytes Armor(const std::string& label, const Bytes& data);

bool Base64Decode(const std::string& text, Bytes& out);
std::string Base64Encode(const Bytes& data);
uint32_t Crc24(const Bytes& data);
