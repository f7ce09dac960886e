/*
 * Cuts the plain text into distinct trimmed lines and looks for them as raw bytes, either in one
 * buffer or in the regular files below some directories. Both searches take their lines from
 * ResidueLines, so they agree on what is worth finding. An empty string means nothing was found.
 */
#include "residue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
  size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return std::string();
  size_t to = s.find_last_not_of(" \t");
  return s.substr(from, to - from + 1);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::vector<std::string> ResidueLines(const std::string& plain) {
  std::vector<std::string> lines;
  std::string line;
  auto take = [&] {
    std::string t = Trim(line);
    // The length is taken after trimming: "  Hi,  " shrinks to 3 characters and is dropped. A line
    // that occurs twice is kept once, so a file is not reported twice for it.
    if (t.size() >= ResidueLineMin && std::find(lines.begin(), lines.end(), t) == lines.end())
      lines.push_back(t);
    line.clear();
  };
  for (char c : plain) {
    // CR LF calls take twice; the second call sees an empty line, which the minimum length drops.
    if (c == '\r' || c == '\n')
      take();
    else
      line += c;
  }
  // The last line may have no line end, so it is taken here.
  take();
  return lines;
}

std::string LinesFoundIn(const std::string& bytes, const std::string& plain) {
  std::string found;
  for (const std::string& line : ResidueLines(plain))
    if (bytes.find(line) != std::string::npos) found += "\"" + line + "\"\n";
  return found;
}

std::string PlaintextResidue(const std::vector<std::string>& dirs, const std::string& plain,
                             const std::vector<std::string>& allowed) {
  std::string report;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) continue;
    for (auto it = fs::recursive_directory_iterator(
             dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      const std::string path = it->path().string();
      // Paths are compared as text, so an allowed path must be spelled with the same directory
      // prefix as in dirs.
      if (std::find(allowed.begin(), allowed.end(), path) != allowed.end()) continue;
      const std::string bytes = ReadAll(it->path());
      for (const std::string& line : ResidueLines(plain))
        if (bytes.find(line) != std::string::npos) report += path + " holds \"" + line + "\"\n";
    }
  }
  return report;
}
