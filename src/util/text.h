// Text, number and case helpers.  Texts are code page 437 bytes.
#pragma once

#include <cstdint>
#include <string>

std::string NumberText(int32_t value);
std::string ZeroPad(int32_t value, int width);
std::string HexText(uint32_t value, int digits);
int32_t TextToNumber(const std::string& text);
std::string BoolText(bool value);
std::string PadRight(const std::string& text, int width);
std::string RepeatChar(char ch, int count);
std::string TrimRight(const std::string& text);
std::string TrimLeft(const std::string& text);
std::string NthWord(const std::string& text, int n);
bool IsLetter(uint8_t ch);
int32_t MinLong(int32_t a, int32_t b);

// Case conversion with the country tables for 128..255.
uint8_t UpCaseChar(uint8_t ch);
uint8_t LoCaseChar(uint8_t ch);
std::string UpperStr(const std::string& text);
std::string LowerStr(const std::string& text);
// Fills the case tables from the machine's country table; until then
// characters 128..255 keep their case.
void InitCaseTables();
void ResetCaseTables();
// True when text holds what (exact bytes).
inline bool Contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}
