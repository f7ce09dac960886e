// The group management menu: keeping recipient groups and encrypting, or
// signing and encrypting, the message to every member of one.
//
// The group list file (the "Grouplist file" setting) is loaded when the
// menu opens and written back on every closing, changed or not.  A file
// that is there but cannot be read is told at the opening and left as it
// is at the closing; a failed save is told.
//
// A member is the text the key prompt accepted, or the chosen key's exact
// text when that text also fits another key of the public ring.  Every
// member goes to PGP as the one key it fits; a member that fits several
// keys or none stops the encryption with a box naming it.
#pragma once

void GroupMenu();
