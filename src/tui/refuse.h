// Values that cannot be held whole are refused, never cut.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t RunPathMax = 255;  // paths of the run state

// The red box at column 10, row 10: "Can not use: " and the value (cut to
// fit the screen).
void ShowCanNotUse(const std::string& value);
// True when the value has at most limit characters; otherwise the box and
// false.
bool FitsOrRefuse(const std::string& value, size_t limit);
