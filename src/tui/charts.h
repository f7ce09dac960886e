// The character and colour charts: pick a value by pointing at it in a grid
// of 8 rows by 32 columns.
#pragma once

#include <cstdint>

// x or y 0 centres; the initial value comes back when the user backs out.
uint8_t ChooseChar(uint8_t x, uint8_t y, uint8_t initial);
uint8_t ChooseColor(uint8_t x, uint8_t y, uint8_t initial);
