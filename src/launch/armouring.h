// Taking what a PGP run left in the message's place.  An output is taken
// only when the run made it (new since it was noted before the run), and
// only through ReplaceMessage; otherwise the message stays as it was.
#pragma once

#include <string>

#include "launch/pgpcommand.h"

// Puts output in the message's place when the run made it (isNew).  When
// the run made none, the red box shows missing; a new output that cannot
// take the message's place is wiped and the user told.  True when the
// message was replaced.
bool TakeOutputAsMessage(const std::string& output, bool isNew, const std::string& missing);
// The armoured result of an encryption or signing: as above with "Error! I
// can't find " + output; the message is no longer decrypted text.
bool TakeAscOutput(const std::string& output, bool isNew);
// Builds and runs an encrypting or signing call and takes its result.
bool RunArmouringCall(PgpAction action, const PgpRequest& request);
