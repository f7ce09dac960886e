// Signature files: the user's signature, plain or picked from a menu file,
// appended to the message.
#pragma once

// Appends the user's signature to the message (interactive: on request).
void AppendSignature(bool interactive);
