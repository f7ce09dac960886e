// The text-mode interface as a whole: every part of it, and the reset of
// its state.
#pragma once

#include "tui/charts.h"
#include "tui/dialogs.h"
#include "tui/keyboard.h"
#include "tui/menu.h"
#include "tui/pointer.h"
#include "tui/screen.h"
#include "tui/window.h"

// Puts the interface's state back to its start-up values: the push-back
// buffer, hotkeys, hooks, mouse presence, dialog colours, insert mode and
// Esc mode; the screen geometry is read again from the current machine.
void ResetInterfaceState();
