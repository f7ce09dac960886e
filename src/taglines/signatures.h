// Signature files: the user's signature, plain or picked from a menu file,
// appended to the message.
#pragma once

// Appends the user's signature (the "Signature file" setting) to the
// message, or offers the menu that file holds and appends the pick.  Does
// nothing when the signature is on the message already, except that on
// request (interactive) it asks first.  Every failure is shown and leaves
// the message as it was.
void AppendSignature(bool interactive);

// The selection list of a menu signature file (one with "[ALTSIG]" or
// "[COMMENT]" lines), and the append of the alternative picked from it.
// False when the file holds no such line: nothing shown, nothing done.
bool PickSignatureFile();
