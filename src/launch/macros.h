// "@" codes in configured command lines, signature lines and taglines.
#pragma once

#include <string>

#include "util/dates.h"

enum class MacroMode {
  Text,         // the result is cut at 255 characters
  CommandLine,  // the message path quoted where it holds a blank or a
                // double quote; nothing cut
};

constexpr size_t MacroTextMax = 255;

// Replaces every "@" code; an "@" at the very end stays as it is.
std::string ExpandMacros(const std::string& text, MacroMode mode = MacroMode::Text);
// The local moment as UTC, by the run's time zone.
DateTime LocalToUtc(const DateTime& local);
