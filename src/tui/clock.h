// The clock in the top border of the background window and the screen
// saver, both run from the input hooks: ClockTick as the idle hook,
// ResetSaverTimer as the activity hook.  The tick also keeps
// Run.CurrentDateTime current for the macros.
#pragma once

#include <cstdint>
#include <string>

#include "tui/window.h"
#include "util/dates.h"

// The background window whose top border holds the clock; null while none
// is open.
extern Window* ClockWindow;
extern uint8_t LastSecond;       // the second the clock was last drawn for
extern uint16_t SaverCountdown;  // idle seconds left before the saver
extern bool SaverActive;

// Reads the clock; once a second draws it; counts down towards the saver
// once for every whole second since the countdown was reset (time in which
// the program did not poll does not count); then calls the idle hook
// installed before it.
void ClockTick();
// The countdown back to the full delay; then the activity hook installed
// before it.
void ResetSaverTimer();
// The time and the date in the top border of the background window, when
// "Show clock" is on and the window is open.
void DrawClock();
// Blanks the screen until a key, a button or a mouse movement, which is
// swallowed, and puts everything back.
void ScreenSaver();
// Resets the countdown and puts ClockTick and ResetSaverTimer in the hooks,
// keeping the hooks that were there.
void InstallClock();

// " 9:05:07pm " and " Sunday January 5, 1997 ".
std::string ClockTimeText(uint16_t hour, uint16_t minute, uint16_t second);
std::string ClockDateText(uint16_t dayOfWeek, uint16_t month, uint16_t day, uint16_t year);

void ResetClock();
