#include "lookup.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace {

locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

// Code points of a UTF-8 text, lower-cased; a byte that does not start a
// valid sequence stands for itself in a private range.
std::u32string Folded(const std::string& text) {
  std::u32string out;
  locale_t loc = Utf8Locale();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      unsigned char d = text[i + k];
      if ((d & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!valid) {
      out += char32_t(0xF0000 + c);
      i += 1;
      continue;
    }
    if (loc != locale_t(0))
      cp = char32_t(towlower_l(wint_t(cp), loc));
    else if (cp >= 'A' && cp <= 'Z')
      cp += 'a' - 'A';
    out += cp;
    i += len;
  }
  return out;
}

bool IsHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Key id digits match the end of a key's fingerprint (version 4) or key id.
bool IdMatches(const KeyInfo& k, const std::string& digits) {
  if (!k.Known) return false;
  return EndsWith(k.KeyIdHex(), digits) || (k.Version == 4 && EndsWith(k.FingerprintHex(), digits));
}

}  // namespace

bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
  return Folded(haystack).find(Folded(needle)) != std::u32string::npos;
}

bool KeyMatches(const KeyBlock& key, const std::string& text, int& userId) {
  userId = -1;
  if (text.empty()) return true;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && IsHex(text.substr(2))) {
    std::string digits = ToUpperAscii(text.substr(2));
    if (IdMatches(key.Primary, digits)) return true;
    for (const KeyInfo& sub : key.Subkeys)
      if (IdMatches(sub, digits)) return true;
    return false;
  }
  std::u32string needle = Folded(text);
  for (size_t i = 0; i < key.UserIds.size(); ++i)
    if (Folded(key.UserIds[i]).find(needle) != std::u32string::npos) {
      userId = int(i);
      return true;
    }
  return false;
}

std::vector<size_t> FindKeys(const Ring& ring, const std::string& text, bool firstOnly) {
  std::vector<size_t> found;
  for (size_t i = 0; i < ring.Keys.size(); ++i) {
    int uid;
    if (KeyMatches(ring.Keys[i], text, uid)) {
      found.push_back(i);
      if (firstOnly) break;
    }
  }
  return found;
}
