// Code page 437: glyphs as Unicode, conversions to and from UTF-8, and the
// built-in country upper-case table.
#pragma once

#include <cstdint>
#include <string>

// The glyph of every byte, control codes included (0x00 and 0xFF blank).
char32_t Cp437Glyph(uint8_t ch);
// The byte whose glyph or character is c, or -1 when code page 437 has none.
// C0 control characters map to themselves.
int UnicodeToCp437(char32_t c);

// Every byte as its glyph in UTF-8.  With keepControls, CR, LF, BS, BEL
// and TAB pass through as themselves.
std::string Cp437ToUtf8(const std::string& text, bool keepControls = false);
// UTF-8 to code page 437; a character the code page lacks (or a broken
// sequence) becomes 0xFE and sets *lost.
std::string Utf8ToCp437(const std::string& text, bool* lost = nullptr);
// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);

// The upper-case table of code page 437 for characters 128..255, as the
// DOS country service supplies it.
extern const uint8_t Cp437UpperTable[128];
