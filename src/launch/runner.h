// Running outside programs and the DOS shell.
//
// A program that is not there gets the red "File ... does not exist!" box
// and nothing else happens.  Otherwise the screen is saved, the console
// tells what is done, the child runs on the plain terminal (in its own
// directory with changeDir), and the screen, cursor, idle hook and
// directory come back.  A non-zero result is shown in a box, unless pause,
// which waits for a key instead.  No program line goes through a shell.
#pragma once

#include <string>
#include <vector>

// A configured command line (already expanded with the "@" macros in
// command-line mode): split into arguments, the first word is the program,
// run by its own path.
void RunProgram(const std::string& command, bool swap, bool pause, bool changeDir);
// A command the program builds itself: the program and its arguments as
// they go to the child; shown is what "Executing: " writes.  With
// checkExit the child's exit code (128 + the signal that ended it) is the
// result, swapped or not, and a non-zero one is shown before the screen
// comes back; otherwise a direct run's result is 0 once it has started.
// Gives the result (a DOS error code when the program could not start).
int RunProgramArgs(const std::string& program, const std::vector<std::string>& args,
                   const std::string& shown, bool swap, bool pause, bool changeDir,
                   bool checkExit = false);
// Program and arguments of a configured command line: the first word (its
// quotes removed) and the text after the blank that ends it.
void SplitCommand(const std::string& command, std::string& program, std::string& arguments);
// The command interpreter: COMSPEC when it is set (even empty), else
// $SHELL, else /bin/sh.
std::string ShellProgram();
// The command interpreter, interactively.
void DosShell();
// Alt-J and Alt-D run the DOS shell from any key wait.
void RegisterShellHotkeys();
