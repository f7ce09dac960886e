/*
 * Quotes single arguments and splits lines so that quoted arguments joined by blanks come back
 * unchanged.
 */
#include "util/cmdline.h"

std::string QuoteCommandArg(const std::string& arg) {
  if (arg.empty()) return "\"\"";
  if (arg.find_first_of(" \"") == std::string::npos) return arg;
  size_t body = arg.size();
  while (body > 0 && arg[body - 1] == '\\') --body;
  std::string out = "\"";
  for (size_t i = 0; i < body; ++i) {
    if (arg[i] == '"') out += '\\';
    out += arg[i];
  }
  out += '"';
  out.append(arg, body, std::string::npos);
  return out;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set by a quote too, so "" yields an empty argument.
    inWord = true;
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}
