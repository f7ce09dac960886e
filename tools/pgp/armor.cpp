/*
 * Finds, decodes and writes ASCII-armoured PGP blocks. `FindArmorBlock` walks the text line by
 * line and records where a block starts and ends; `Dearmor` takes that record together with the
 * same text, skips to the data, decodes it and compares the checksum. `Armor` goes the other way
 * and writes the layout that `Dearmor` reads. Both directions share one alphabet and `Crc24`, so a
 * change to either must keep them in step.
 */
#include "armor.h"

#include <vector>

namespace {

// A character's position is its 6-bit value, for decoding as well as encoding.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Line {
  size_t Start, Next;  // the line and where the next one begins
  std::string Text;    // without its end and trailing blanks
};

// Callers step on by setting `at` to `Next`, which is always beyond `at`, so their loops end. A
// last line without a line feed gets the text's size as `Next`. On false, `line` keeps its former
// contents.
bool LineAt(const Bytes& text, size_t at, Line& line) {
  if (at >= text.size()) return false;
  size_t end = text.find('\n', at);
  line.Start = at;
  line.Next = end == std::string::npos ? text.size() : end + 1;
  line.Text = TrimRight(text.substr(at, (end == std::string::npos ? text.size() : end) - at));
  return true;
}

bool IsBegin(const std::string& line, std::string& label) {
  const std::string head = "-----BEGIN ", tail = "-----";
  if (line.compare(0, head.size() + 4, "-----BEGIN PGP ") != 0) return false;
  // 20 characters at least, so that the closing dashes can't overlap "-----BEGIN PGP ".
  if (line.size() < head.size() + tail.size() + 4 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  // "-----BEGIN PGP MESSAGE-----" has 27 characters; without 11 in front and 5 behind, "PGP
  // MESSAGE" remains.
  label = line.substr(head.size(), line.size() - head.size() - tail.size());
  return true;
}

ArmorKind KindOf(const std::string& label) {
  if (label == "PGP MESSAGE") return ArmorKind::Message;
  if (label == "PGP SIGNED MESSAGE") return ArmorKind::Signed;
  if (label == "PGP PUBLIC KEY BLOCK") return ArmorKind::PublicKey;
  if (label == "PGP PRIVATE KEY BLOCK" || label == "PGP SECRET KEY BLOCK") return ArmorKind::SecretKey;
  if (label == "PGP SIGNATURE") return ArmorKind::Signature;
  return ArmorKind::Other;
}

}  // namespace

bool FindArmorBlock(const Bytes& text, size_t from, ArmorBlock& block) {
  block = ArmorBlock();
  Line line;
  size_t at = from;
  while (LineAt(text, at, line)) {
    at = line.Next;
    std::string label;
    if (!IsBegin(line.Text, label)) continue;
    block.Label = label;
    block.Kind = KindOf(label);
    block.Start = line.Start;
    block.End = std::string::npos;
    // A clear-signed text ends with its signature block.
    std::string endLine = "-----END " + (block.Kind == ArmorKind::Signed ? "PGP SIGNATURE" : label) + "-----";
    // In a clear-signed text the end is looked for only once the signature has begun, so an END
    // line quoted in the signed text does not close the block.
    bool inSignature = block.Kind != ArmorKind::Signed;
    while (LineAt(text, at, line)) {
      at = line.Next;
      if (!inSignature) {
        if (line.Text == "-----BEGIN PGP SIGNATURE-----") inSignature = true;
        continue;
      }
      if (line.Text == endLine) {
        block.End = line.Next;
        break;
      }
    }
    // A block without its END line still counts as found; `End` then stays npos, which `Dearmor`
    // refuses.
    return true;
  }
  return false;
}

bool Dearmor(const Bytes& text, const ArmorBlock& block, Bytes& out, std::string& error) {
  out.clear();
  if (block.End == std::string::npos) {
    error = "ASCII armor is incomplete: no END line.";
    return false;
  }
  Line line;
  size_t at = block.Start;
  LineAt(text, at, line);
  at = line.Next;
  if (block.Kind == ArmorKind::Signed) {
    while (LineAt(text, at, line) && line.Text != "-----BEGIN PGP SIGNATURE-----") at = line.Next;
    // The loop stopped on the signature's BEGIN line, with `at` at its start, so that line is
    // stepped over here.
    at = line.Next;
  }
  // Header lines run to the first blank line; a body may also follow at once.
  size_t headerStart = at;
  bool sawBlank = false;
  while (LineAt(text, at, line) && at < block.End) {
    at = line.Next;
    if (line.Text.empty()) {
      sawBlank = true;
      break;
    }
    if (line.Text.find(": ") == std::string::npos) break;
  }
  // No blank line means no headers: the loop has already consumed a line of data, so reading goes
  // back to where it began.
  if (!sawBlank) at = headerStart;
  std::string body, crc;
  while (LineAt(text, at, line) && at < block.End) {
    at = line.Next;
    if (line.Text.compare(0, 9, "-----END ") == 0) break;
    // The checksum is 3 bytes, thus 4 characters after the '='. Padding that wrapped onto a line
    // of its own is shorter and stays in the body.
    if (!line.Text.empty() && line.Text[0] == '=' && line.Text.size() == 5) {
      crc = line.Text.substr(1);
      continue;
    }
    body += line.Text;
  }
  if (!Base64Decode(body, out) || out.empty()) {
    error = "ASCII armor is damaged.";
    return false;
  }
  // A block without a checksum is accepted. With a wrong one the decoded data is discarded, so the
  // caller never receives it.
  if (!crc.empty()) {
    Bytes sum;
    if (!Base64Decode(crc, sum) || sum.size() != 3 ||
        ((uint32_t(uint8_t(sum[0])) << 16) | (uint32_t(uint8_t(sum[1])) << 8) | uint8_t(sum[2])) !=
            Crc24(out)) {
      error = "ASCII armor checksum is wrong: the message was damaged.";
      out.clear();
      return false;
    }
  }
  return true;
}

Bytes Armor(const std::string& label, const Bytes& data) {
  // The empty line ends the header section, which has no entries here.
  std::string out = "-----BEGIN " + label + "-----\n\n";
  std::string b64 = Base64Encode(data);
  for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  uint32_t crc = Crc24(data);
  Bytes sum;
  // High byte first, each cast keeping the low 8 bits: 0x123456 gives 0x12, 0x34, 0x56. Three
  // bytes encode without padding, which gives the 5-character line that `Dearmor` looks for.
  sum += char(crc >> 16);
  sum += char(crc >> 8);
  sum += char(crc);
  out += "=" + Base64Encode(sum) + "\n";
  out += "-----END " + label + "-----\n";
  return out;
}

bool Base64Decode(const std::string& text, Bytes& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;  // data after padding
    const char* p = nullptr;
    for (const char* q = kAlphabet; *q; ++q)
      if (*q == c) p = q;
    if (!p) return false;
    // Old bits simply run off the top of the unsigned value; only the lowest `bits` still wait for
    // output. For "QQ==", 16 and 16 make 1040; shifted right by 4 that is 65, 'A', and the 4 bits
    // left over are dropped.
    acc = (acc << 6) | uint32_t(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // The padding may be absent altogether. When the result is false, `out` may already hold some
  // decoded bytes.
  return pad <= 2;
}

std::string Base64Encode(const Bytes& data) {
  std::string out;
  size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap around for data shorter than two
  // bytes.
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8) |
                 uint8_t(data[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  size_t left = data.size() - i;
  // One byte left gives two characters and "==", two give three and "=". The missing low bits are
  // zero: 0x41 alone becomes "QQ==".
  if (left) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 16;
    if (left == 2) v |= uint32_t(uint8_t(data[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The CRC-24 of OpenPGP, highest bit first. Bit 24 is the one just shifted out; the polynomial has
// that bit set too, so the XOR also clears it. Empty data gives the start value.
uint32_t Crc24(const Bytes& data) {
  uint32_t crc = 0xB704CE;
  for (unsigned char c : data) {
    crc ^= uint32_t(c) << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}
