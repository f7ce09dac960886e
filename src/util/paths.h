// Path helpers.  The separator is "/"; the root "/" is kept whole.
#pragma once

#include <string>

std::string AddBackslash(const std::string& path);
std::string DirWithoutBackslash(const std::string& path);
// Splits a path into its directory (with trailing "/", or empty), name and
// extension (from the last dot of the last component, with the dot; a
// leading dot does not start one; empty when there is none).
void SplitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext);
// Extension tests ignore case: ExtIs(".asc", ".ASC").
bool ExtIs(const std::string& ext, const std::string& what);
