/*
 * Selects the keys of a parsed ring that a typed text names. FindKeys asks KeyMatches about the
 * keys in ring order; KeyMatches tries an exact key id or fingerprint, then the user ids, then
 * part of the short key id. For user ids both texts go through Folded, which decodes UTF-8 and
 * maps each character with FoldChar, so that matching is a plain substring search over code
 * points. The only lasting state is a locale made on first use.
 */
#include "lookup.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace {

locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

// The letters of code page 437 that its country table changes, as Unicode:
// each small letter and the capital it is folded to.
struct Fold437 {
  char32_t From, To;
};
// A letter whose capital is missing from the code page meets the plain letter, one with a capital
// does not: U+00EA folds to 'E' and so matches "e", while U+00E9 folds to U+00C9 and does not.
const Fold437 kFolds[] = {
    {0x00FC, 0x00DC}, {0x00E9, 0x00C9}, {0x00E2, 'A'},    {0x00E4, 0x00C4}, {0x00E0, 'A'},
    {0x00E5, 0x00C5}, {0x00E7, 0x00C7}, {0x00EA, 'E'},    {0x00EB, 'E'},    {0x00E8, 'E'},
    {0x00EF, 'I'},    {0x00EE, 'I'},    {0x00EC, 'I'},    {0x00E6, 0x00C6}, {0x00F4, 'O'},
    {0x00F6, 0x00D6}, {0x00F2, 'O'},    {0x00FB, 'U'},    {0x00F9, 'U'},    {0x00FF, 'Y'},
    {0x00E1, 'A'},    {0x00ED, 'I'},    {0x00F3, 'O'},    {0x00FA, 'U'},    {0x00F1, 0x00D1},
};

// The characters of code page 437 above 0x7F, which keep their case.
bool InCodePage437(char32_t c) {
  static const char32_t kHigh[] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, 0x2302,
  };
  return std::find(std::begin(kHigh), std::end(kHigh), c) != std::end(kHigh);
}

// The order of the tests matters: each small letter in kFolds is in the code page list too, so
// testing that list first would return it unfolded.
char32_t FoldChar(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  for (const Fold437& f : kFolds)
    if (f.From == c) return f.To;
  // Greek letters stop here: U+03C3 stays itself and does not match U+03A3, though towupper_l
  // would join them.
  if (InCodePage437(c)) return c;
  // Beyond the code page (a user id typed outside Orvenix): any case.
  locale_t loc = Utf8Locale();
  // Without the locale the character stays as it is, so such letters then match in their own case
  // only.
  return loc != locale_t(0) ? char32_t(towupper_l(wint_t(c), loc)) : c;
}

// Code points of a UTF-8 text, folded; a byte that does not start a valid
// sequence stands for itself in a private range.
std::u32string Folded(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // This also covers a sequence cut off by the end of the text, so the loop below reads no byte
    // past it.
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      unsigned char d = text[i + k];
      if ((d & 0xC0) != 0x80) valid = false;
      // Each further byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!valid) {
      // Only one byte is used up, so the bytes after it get a fresh try as a sequence start. A
      // stray E9 becomes 0xF00E9 and matches only the same stray byte.
      out += char32_t(0xF0000 + c);
      i += 1;
      continue;
    }
    out += FoldChar(cp);
    i += len;
  }
  return out;
}

bool IsHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool HexPrefix(const std::string& text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
  return Folded(haystack).find(Folded(needle)) != std::u32string::npos;
}

bool KeyMatches(const KeyBlock& key, const std::string& text, int& userId) {
  userId = -1;
  if (text.empty()) return true;
  const KeyInfo& k = key.Primary;
  std::string digits = HexPrefix(text) ? ToUpperAscii(text.substr(2)) : std::string();
  // IsHex is false for empty digits, so a text without "0x" goes on to the user ids, as does "0x"
  // with 8 digits.
  if (IsHex(digits) && (digits.size() == 16 || digits.size() == 40)) {
    if (!k.Known) return false;
    return digits.size() == 16 ? k.KeyIdHex() == digits
                               : k.Fingerprint.size() == 20 && k.FingerprintHex() == digits;
  }
  if (key.UserIds.empty()) return false;
  std::u32string needle = Folded(text);
  for (size_t i = 0; i < key.UserIds.size(); ++i)
    if (Folded(key.UserIds[i]).find(needle) != std::u32string::npos) {
      userId = int(i);
      return true;
    }
  // Reached with userId still -1. "0xbeef" matches a short id that contains BEEF; a rest that is
  // not hexadecimal is simply not found.
  return HexPrefix(text) && !digits.empty() && k.Known && k.ShortId().find(digits) != std::string::npos;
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
