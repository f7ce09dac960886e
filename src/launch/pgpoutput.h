// Taking PGP's armoured result in the message's place: the output step of
// every operation that encrypts or signs the message.
#pragma once

#include <string>

#include "launch/pgpcommand.h"

// Puts the armoured result in the message's place when the run made it
// (isNew); otherwise, or when it cannot be put there, the message stays as
// it was and the user is told.
bool TakeAscOutput(const std::string& output, bool isNew);
// Builds and runs an armouring call and takes its result.
bool RunArmouringCall(PgpAction action, const PgpRequest& request);
