#include <string>
#include <vector>

#include "control/startup.h"
#include "platform/terminal_machine.h"
#include "tui/dialogs.h"
#include "util/text.h"

int main(int argc, char** argv) {
  TerminalMachine machine;
  InstallMachine(&machine);
  InitCaseTables();
  ResetDialogs();
  std::vector<std::string> args(argv, argv + argc);
  ConsolePhase(args);
  // The screen phase comes here.
  EndRun();
}
