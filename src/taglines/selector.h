// The tagline selector: a tagline picked, searched for, chosen at random or
// written by hand, appended to the message.
#pragma once

#include <string>

// Offers a tagline and appends the one picked to the message file.
void SelectTagline(const std::string& messageFile, bool interactive);
