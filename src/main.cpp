#include <cstdio>
#include <string>
#include <vector>

#include "control/screen_phase.h"
#include "control/startup.h"
#include "platform/terminal_machine.h"
#include "tui/interface.h"
#include "util/text.h"

// Built with the sanitizers, the program leaves out the leak check at exit:
// it stops the world with ptrace, which never ends once the terminal has
// gone with the program's process group.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // A terminal that cannot show the screen is refused before anything is
  // changed; the usage text, help and the version need none.
  std::string problem;
  const bool message = args.size() > 1 && !IsOptionArgument(args);
  if (message && !TerminalMachine::TerminalUsable(problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  TerminalMachine machine;
  InstallMachine(&machine);
  ScreenInit();
  InitCaseTables();
  KeyboardInit();
  MouseInit();
  ResetDialogs();
  // Attribute bit 7 gives bright backgrounds for the whole run.
  if (IsVga) BrightBackgrounds();
  ConsolePhase(args);
  ScreenPhase();
}
