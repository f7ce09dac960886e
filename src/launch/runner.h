// Running outside programs and the DOS shell.
#pragma once

#include <string>
#include <vector>

// A configured command line (already expanded with the "@" macros in
// command-line mode): split into arguments, the first word is the program,
// run by its own path.
void RunProgram(const std::string& command, bool swap, bool pause, bool changeDir);
// A command the program builds itself: the program and its arguments as
// they go to the child; shown is what "Executing: " writes.
void RunProgramArgs(const std::string& program, const std::vector<std::string>& args,
                    const std::string& shown, bool swap, bool pause, bool changeDir);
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
