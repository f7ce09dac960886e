/*
 * Holds the shared Run object and resets it by assigning a fresh one.
 */
#include "control/runstate.h"

RunState Run;

void ResetRunState() { Run = RunState(); }
