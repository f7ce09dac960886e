/*
 * Converts numbers, words and letter case on byte strings, returning new strings and leaving the
 * arguments alone. Casing of whole strings goes byte by byte through UpCaseChar and LoCaseChar,
 * which handle ASCII by arithmetic and the upper half by two shared tables. Those tables count
 * only once InitCaseTables has filled them; until then, and after ResetCaseTables, bytes from 128
 * up pass unchanged.
 */
#include "util/text.h"

#include <cstring>

#include "platform/machine.h"

namespace {

bool TablesReady = false;
uint8_t UpperTable[128];
uint8_t LowerTable[128];

}  // namespace

std::string NumberText(int32_t value) { return std::to_string(value); }

std::string ZeroPad(int32_t value, int width) {
  std::string s = NumberText(value);
  while (int(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

std::string HexText(uint32_t value, int digits) {
  static const char Digits[] = "0123456789ABCDEF";
  // All eight digits are filled from the right and the wanted tail is cut off afterwards: 0x1A2B
  // gives "1A2B" with 4 digits and "2B" with 2.
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i) {
    s[size_t(i)] = Digits[value & 0x0F];
    value >>= 4;
  }
  if (digits <= 0) return std::string();
  if (digits >= 8) return s;
  return s.substr(size_t(8 - digits));
}

// Takes leading spaces, a sign and "$" for hexadecimal, in that order. One stray byte, even a
// trailing space, makes the whole result 0, which the caller cannot tell from a real 0.
int32_t TextToNumber(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i >= n) return 0;
  int64_t value = 0;
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return 0;
    value = value * (hex ? 16 : 10) + digit;
    // Tested at each digit so that a long text cannot overflow the 64-bit value. 2147483648 still
    // passes because "-2147483648" is valid; without the minus the last range test gives 0.
    if (value > int64_t(2147483648LL)) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return int32_t(value);
}

std::string BoolText(bool value) { return value ? "True" : "False"; }

std::string PadRight(const std::string& text, int width) {
  if (width <= 0) return std::string();
  std::string s = text;
  if (int(s.size()) < width) s.append(size_t(width) - s.size(), ' ');
  return s.substr(0, size_t(width));
}

std::string RepeatChar(char ch, int count) {
  return count > 0 ? std::string(size_t(count), ch) : std::string();
}

std::string TrimRight(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string TrimLeft(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// Words count from 1. A leading space makes the first word empty, and an n past the last word
// gives an empty string.
std::string NthWord(const std::string& text, int n) {
  std::string s;
  for (char c : text)
    if (!(c == ' ' && !s.empty() && s.back() == ' ')) s += c;
  size_t p = 0;
  for (int k = 1; k < n; ++k) {
    while (p < s.size() && s[p] != ' ') ++p;
    while (p < s.size() && s[p] == ' ') ++p;
  }
  size_t end = p;
  while (end < s.size() && s[end] != ' ') ++end;
  return s.substr(p, end - p);
}

bool IsLetter(uint8_t ch) {
  uint8_t u = UpCaseChar(ch);
  return u >= 'A' && u <= 'Z';
}

int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }

uint8_t UpCaseChar(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return uint8_t(ch - 'a' + 'A');
  if (ch < 128) return ch;
  return TablesReady ? UpperTable[ch - 128] : ch;
}

uint8_t LoCaseChar(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') return uint8_t(ch - 'A' + 'a');
  if (ch < 128) return ch;
  return TablesReady ? LowerTable[ch - 128] : ch;
}

std::string UpperStr(const std::string& text) {
  std::string s = text;
  for (char& c : s) c = char(UpCaseChar(static_cast<uint8_t>(c)));
  return s;
}

std::string LowerStr(const std::string& text) {
  std::string s = text;
  for (char& c : s) c = char(LoCaseChar(static_cast<uint8_t>(c)));
  return s;
}

void InitCaseTables() {
  uint8_t table[128];
  if (!MachineInstalled() || !M().CountryUpperTable(table)) {
    TablesReady = false;
    return;
  }
  memcpy(UpperTable, table, sizeof table);
  // Each byte starts as its own lower case, so one that is no other byte's upper case stays
  // unchanged.
  for (int c = 128; c < 256; ++c) LowerTable[c - 128] = uint8_t(c);
  for (int c = 128; c < 256; ++c) {
    uint8_t u = UpperTable[c - 128];
    // Inverts the upper table. A byte whose upper case is ASCII is left out, since u - 128 would
    // fall before the start of LowerTable.
    if (u >= 128 && u != c) LowerTable[u - 128] = uint8_t(c);
  }
  TablesReady = true;
}

void ResetCaseTables() { TablesReady = false; }
