// Taking PGP's armoured result in the message's place: the output step of
// every operation that encrypts or signs the message.
#pragma once

#include <string>

#include "launch/pgpcommand.h"

// Puts output in the message's place when the run made it (isNew), only
// through ReplaceMessage.  When the run made none, the red box shows
// missing; a new output that cannot take the message's place is wiped and
// the user told.  True when the message was replaced.
bool TakeOutputAsMessage(const std::string& output, bool isNew, const std::string& missing);
// The armoured result of an encryption or signing: as above with "Error! I
// can't find " + output; the message is no longer decrypted text.
bool TakeAscOutput(const std::string& output, bool isNew);
// Builds and runs an armouring call and takes its result.
bool RunArmouringCall(PgpAction action, const PgpRequest& request);
