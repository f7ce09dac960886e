// The screen phase: the global shortcuts, the clock, the entry mode, the
// background window and the title box, the main menu, and the end.
//
//   ConsolePhase(args);
//   ScreenPhase();        // ends the program through CloseScreen and EndRun
#pragma once

#include <string>

#include "tui/window.h"

// The full-screen background window (the clock on its top border, the
// credit line on its bottom border) and the title box, open from the end of
// the start-up to the end of the run.
extern Window MainWindow;
extern Window TitleWindow;

// Alt-J and Alt-D the DOS shell, Alt-C and Alt-S the configuration screen,
// Alt-I the information box.
void RegisterGlobalHotkeys();
// The configured text editor on the message; then the backups and swap
// files it left are wiped.
void RunEditor();
// The background window and the title box, its pause and its slide.
void OpenMainScreen();
// Everything after the console phase; every way out ends the program.
[[noreturn]] void ScreenPhase();
// Closes the main menu and both windows, ends the full screen and calls
// EndRun.
[[noreturn]] void CloseScreen();

// The terminate hook of the screen phase: a message that an operation has
// changed for PGP is put back as it was, then TerminateRun.
void TerminateScreenRun();
// An operation notes the message as it was before it changed it for PGP
// (path of a private copy), and forgets it when the message is whole again.
void NoteMessageOriginal(const std::string& copy);
void ForgetMessageOriginal();


void ResetScreenPhase();
