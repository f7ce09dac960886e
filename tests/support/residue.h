// The plaintext-residue check: after an operation on a message, no file in
// the places a run writes to may hold a line of the message's plain text,
// but the message itself while it is plain.  Used by the scripted tests and
// by the end-to-end tests alike; it reads the files as they are.
#pragma once

#include <string>
#include <vector>

// The lines of a plain text worth looking for: each without its line end
// and outer blanks, when at least this long (short lines such as "Hi," or
// "-- " are found anywhere).
constexpr size_t ResidueLineMin = 6;
std::vector<std::string> ResidueLines(const std::string& plain);

// Looks at every regular file below the directories (links are not
// followed), except the allowed ones (absolute paths, as the directories
// are given), for each line of plain.  Gives "FILE holds "LINE"" for every
// file that holds one, a line each; empty when none does.
std::string PlaintextResidue(const std::vector<std::string>& dirs, const std::string& plain,
                             const std::vector<std::string>& allowed = {});

// The same search in the bytes of one file or image: the lines of plain
// found there, a line each; empty when none is.
std::string LinesFoundIn(const std::string& bytes, const std::string& plain);
