// The spelling check of the message.
#pragma once

// Runs the configured spell checker on the message, wipes the backups it
// leaves beside it, and notes that the check has run.  Without a checker
// set, a box says so and nothing runs.
void CheckSpelling();
// CheckSpelling when "Always check spelling" is on and it has not run yet:
// before the first operation that encrypts or signs, and at quit.
void SpellingStep();
