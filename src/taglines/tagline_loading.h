// Loading a tagline file into the store, with the "Reading taglines"
// window and its counter while it reads.
#pragma once

#include <string>

#include "taglines/tagline_store.h"

// Replaces the store's contents with the named file (the name made
// absolute first).  The old entries are gone whatever happens: a file that
// cannot be opened or read leaves the store empty ("You do not have a
// tagline file!"); free memory running low keeps the entries read so far
// and says so.
void LoadTaglineFile(TaglineStore& store, const std::string& name);
