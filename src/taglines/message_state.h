// Whether the message already carries the user's signature and a tagline:
// Run.SignatureOnMessage and Run.TaglineOnMessage, found out from the
// message file at start-up and after the message changes its name.
#pragma once

#include <string>

// Both flags afresh: the signature of the "Signature file" setting, and a
// line beginning with "... ".  A message that cannot be read leaves the
// tagline flag false.
void ScanMessageState();
// Sets Run.SignatureOnMessage when the detection line of the signature file
// (its first line that is not empty and holds no "@") occurs in the
// message; without alternative, "[COMMENT]" lines are skipped and each
// "[ALTSIG]" file met before that line is looked for as well.
void FindSignatureInMessage(const std::string& signatureFile, bool alternative);
