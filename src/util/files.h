// File operations: existence, erase, rename, append, copy and the secure
// wipe.  None of them shows anything; each reports by its result.
#pragma once

#include <string>

// A regular file (links followed) or, with "*" and "?", any match.
bool FileExists(const std::string& name);
bool DeleteFile(const std::string& name);
// Never replaces an existing file: false when newName exists.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Adds the whole source to the end of the destination (created when
// missing).  A failed append cuts the destination back to its former
// length.  Sources are opened for reading and writing (DOS style), so a
// read-only source gives false.
bool AppendFile(const std::string& source, const std::string& destination);
// Creates the destination as an exact copy; a failed copy leaves no
// destination behind.
bool CopyFile(const std::string& source, const std::string& destination);
// Overwrites the file once in place with pseudo-random bytes, forces that
// onto the disk, truncates it, renames it to "~~~~~~~~.~~~" and "~" and
// erases it.  A symbolic link is removed and nothing behind it touched.
// False only when the file cannot be found or its attributes not reset.
bool WipeFile(const std::string& name);
// Wipes every file below dir, removes the directories and dir itself.
void WipeTree(const std::string& dir);

// Looks for the file in each directory of PATH (":"-separated, empty
// entries skipped), in order; the first hit as an absolute path.
bool SearchAlongPath(const std::string& name, std::string& hit);

// Block size of the copy and wipe loops.
constexpr long FileBlockSize = 2048;
