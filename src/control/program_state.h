// Every record of the program's state back to its start-up value: the run,
// the settings, the screen, the clock, the groups and what the steps keep.
#pragma once

void ResetProgramState();
