// The configuration screen: a menu with one item per setting, the colour
// configuration, an abort item and a save item.  It is main-menu item 16
// and the handler of Alt-C and Alt-S, so it opens from any key wait of the
// program and leaves the screen of that wait as it found it.
//
// Every item changes the setting in memory at once; leaving with the save
// item, Esc or the right mouse button also writes the configuration file
// (Run.ConfigFileName), "Abort - do not save" leaves without writing it.
#pragma once

// Runs the screen; inside itself (its hotkey pressed while it is open) it
// only beeps.
void ConfigScreen();
// Alt-C (scan code 0x2E), then Alt-S (0x1F), both opening ConfigScreen.
void RegisterConfigHotkeys();

// The screen is not open (start-up).
void ResetConfigScreen();
