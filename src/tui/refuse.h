// Values that cannot be held whole are refused, never cut.
#pragma once

#include <cstddef>
#include <string>

#include "run/mail_headers.h"

constexpr size_t RunPathMax = 255;  // paths of the run state

// The red box at column 10, row 10: "Can not use: " and the value (cut to
// fit the screen).
void ShowCanNotUse(const std::string& value);
// True when the value has at most limit characters; otherwise the box and
// false.
bool FitsOrRefuse(const std::string& value, size_t limit);
// True when the body is ready; otherwise the red box at column 5, row 10
// says the message's headers could not be set aside, and false.
bool BodyReadyOrSay(const BodyOnly& body);
