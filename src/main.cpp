#include "platform/terminal_machine.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  TerminalMachine machine;
  InstallMachine(&machine);
  machine.ConsoleWriteLn("Orvenix");
  machine.ExitProgram(argc < 2 ? 1 : 0);
}
