// The tagline selector: a tagline picked, searched for, chosen at random or
// written by hand, appended to the message.
#pragma once

#include <string>

// Loads the "Tagline file" setting into a full-screen list and appends the
// tagline the user picks to the message file, as its last line behind
// "... " (its "@" macros expanded when the "... " is added), after a line
// end of the message's own kind.  Does nothing when a tagline is on the
// message already, except that on request (interactive) it asks first.  A
// failed append is shown and leaves the message as it was.
void SelectTagline(const std::string& messageFile, bool interactive);
