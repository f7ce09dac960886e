// The message viewer: a text file (in practice the message) in a
// full-screen read-only window, scrolled with the cursor and page keys or
// the mouse, searched, and a place to take a tagline from.
//
// The file shown is never changed.  The only file the viewer writes is the
// tagline file, to which Alt-A adds one line.  Lines are coloured by kind:
// quoted lines, taglines and the PGP armour's marker lines stand out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Shows the file until Esc, Del or the right mouse button; a file that does
// not exist gets "File does not exist" and no viewer.
void ViewMessage(const std::string& fileName);

// The colour of a line: 0x0B for a quoted line (its first ">" within its
// first six characters), 0x0C for a tagline ("..."), 0x09 for the armour's
// "-----BEGIN PGP " and "-----END PGP " lines, else 0x03.
uint8_t ViewLineColor(std::string_view text);
// The tagline Alt-A offers from a line: the text after its "...", blanks
// at both ends and control characters removed.
std::string TaglineFromLine(std::string_view line);
