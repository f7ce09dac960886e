/*
 * Cuts and joins path text by its slashes and dots alone, without looking at the disk.
 */
#include "util/paths.h"

#include "util/text.h"

std::string AddBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

std::string DirWithoutBackslash(const std::string& path) {
  std::string p = path;
  bool rooted = !p.empty() && p[0] == '/';
  while (!p.empty() && p.back() == '/') p.pop_back();
  // Stripping "/" or "//" leaves nothing, and the empty result would lose the root.
  if (p.empty() && rooted) return "/";
  return p;
}

void SplitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
  size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = last.rfind('.');
  // A dot at position 0 belongs to the name: ".profile" has no extension, while "a.tar.gz" gives
  // "a.tar" and ".gz".
  if (dot == std::string::npos || dot == 0) {
    name = last;
    ext.clear();
  } else {
    name = last.substr(0, dot);
    ext = last.substr(dot);
  }
}

bool ExtIs(const std::string& ext, const std::string& what) {
  return UpperStr(ext) == UpperStr(what);
}
