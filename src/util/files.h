// File operations: existence, erase, rename, append, copy and the secure
// wipe.  None of them shows anything; each reports by its result.
#pragma once

#include <cstdint>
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
// The whole file into bytes (links followed); false when it cannot be
// opened or a read fails.
bool ReadWholeFile(const std::string& name, std::string& bytes);
// Creates the destination as an exact copy; a failed copy leaves no
// destination behind.
bool CopyFile(const std::string& source, const std::string& destination);
// A copy to keep: as CopyFile, but the source is only read, so that a
// read-only file is copied too.
bool BackupCopy(const std::string& source, const std::string& destination);
// Overwrites the file once in place with pseudo-random bytes, forces that
// onto the disk, truncates it, renames it to "~~~~~~~~.~~~" and "~" and
// erases it.  A symbolic link is removed and nothing behind it touched.
// False only when the file cannot be found or its attributes not reset.
bool WipeFile(const std::string& name);
// Wipes every file below dir, removes the directories and dir itself; a
// link at dir or below it is removed, never followed.
void WipeTree(const std::string& dir);

// Creates an empty file of a fresh name (".orvenix-" and 16 hexadecimal
// digits, mode 0600) in dir, which is empty or ends in "/".
bool CreateFreshFile(const std::string& dir, std::string& made);
// Gives name the bytes as its whole new contents in one step: they are
// written to a fresh file beside it (mode 0600), forced onto the disk and
// renamed into its place, so that name always holds either all of its old
// contents or all of the new ones.  A link, anything but a regular file or
// a read-only file at name is refused.  On false name is as it was and no
// new file is left behind.
bool ReplaceFileContents(const std::string& name, const uint8_t* bytes, long count);

// Looks for the file in each directory of PATH (":"-separated, empty
// entries skipped), in order; the first hit as an absolute path.
bool SearchAlongPath(const std::string& name, std::string& hit);

// Block size of the copy and wipe loops.
constexpr long FileBlockSize = 2048;
