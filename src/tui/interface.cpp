/*
 * Chains the three resets, then runs ScreenInit only when a machine is installed.
 */
#include "tui/interface.h"

void ResetInterfaceState() {
  ResetScreen();
  ResetKeyboard();
  ResetDialogs();
  if (MachineInstalled()) ScreenInit();
}
