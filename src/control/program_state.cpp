/*
 * Calls the reset function of each part in turn and holds no state itself. The case tables are the
 * one part initialised again straight after their reset.
 */
#include "control/program_state.h"

#include "config/config.h"
#include "config/config_screen.h"
#include "control/screen_phase.h"
#include "groups/grouplist.h"
#include "run/mail_headers.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "tui/clock.h"
#include "tui/interface.h"
#include "util/random.h"
#include "util/text.h"

void ResetProgramState() {
  ResetCaseTables();
  InitCaseTables();
  ResetRunState();
  ResetConfig();
  ResetConfigScreen();
  ResetRandom();
  ResetMessageFiles();
  ResetMailHeaders();
  ResetInterfaceState();
  ResetClock();
  ResetScreenPhase();
  ResetGroups();
}
