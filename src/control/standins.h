// Stand-ins for operations whose own issues have not landed yet: the
// automatic signature and tagline additions.  They do nothing; the real
// ones replace this file.
#pragma once

#include <string>

// Appends the user's signature to the message (interactive: on request).
void AppendSignature(bool interactive);
// Offers a tagline and appends the one picked to the message file.
void SelectTagline(const std::string& messageFile, bool interactive);
