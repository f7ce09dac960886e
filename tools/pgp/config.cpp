/*
 * Turns the lines of the configuration text into a PgpConfig that starts out with its defaults.
 * ReadPgpConfig picks the file, and ParsePgpConfig walks its lines, cutting names and values with
 * Trim and ValueOf. A setting given twice keeps its last understood value.
 */
#include "config.h"

#include "common.h"
#include "files.h"

namespace {

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  return TrimRight(text.substr(start));
}

// The value without its comment; a quoted value is taken as it stands
// between its quotes.
std::string ValueOf(const std::string& raw) {
  std::string text = Trim(raw);
  if (!text.empty() && text[0] == '"') {
    size_t end = text.find('"', 1);
    // What follows the closing quote is dropped, so "Ann #2" # me gives Ann #2; without a closing
    // quote the rest of the line is the value.
    return end == std::string::npos ? text.substr(1) : text.substr(1, end - 1);
  }
  size_t hash = text.find('#');
  return hash == std::string::npos ? text : TrimRight(text.substr(0, hash));
}

}  // namespace

PgpConfig ParsePgpConfig(const std::string& text, const std::string& from) {
  PgpConfig config;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    std::string name = Trim(line.substr(0, equals));
    std::string value = equals == std::string::npos ? std::string() : ValueOf(line.substr(equals + 1));
    // ValueOf has not seen a line without "=", so its comment is cut here: "EncryptToSelf # yes"
    // becomes the bare name, and its empty value counts as on.
    if (equals == std::string::npos) {
      size_t hash = name.find('#');
      if (hash != std::string::npos) name = TrimRight(name.substr(0, hash));
    }
    if (EqualNoCase(name, "MyName")) {
      config.MyName = value;
    } else if (EqualNoCase(name, "EncryptToSelf")) {
      if (!ParseSwitch(value, config.EncryptToSelf))
        SayLine(Shown(from) + ": EncryptToSelf = '" + Shown(value) +
                "' is neither on nor off; it is left off.");
    }
  }
  return config;
}

PgpConfig ReadPgpConfig(const std::string& pgpPath) {
  for (const char* name : {"config.txt", "CONFIG.TXT"}) {
    const std::string path = pgpPath + "/" + name;
    Bytes text;
    // A file that can't be read counts as absent, and the next name is tried.
    if (IsRegularFile(path) && ReadWholeFile(path, text)) return ParsePgpConfig(text, path);
  }
  return PgpConfig();
}
