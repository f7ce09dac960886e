// Configured command lines as text: one argument is quoted so that the
// splitting below gives it back whole, and a line is split into arguments
// as a DOS C run time splits its command tail.
#pragma once

#include <string>
#include <vector>

// The argument as it stands when it holds no blank and no double quote;
// otherwise in double quotes, inner quotes as \" (backslashes at its end
// are put after the closing quote, where they stay literal).
std::string QuoteCommandArg(const std::string& arg);

// Blanks separate; a double quote toggles quoting anywhere in a word and is
// removed; \" is a literal quote; nothing else is special.
std::vector<std::string> SplitCommandLine(const std::string& line);
