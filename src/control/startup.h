// The console phase (everything before the screen) and the end of the run.
//
//   ConsolePhase(args);   // returns when the screen phase may begin
//   ...                   // the screen phase
//   EndRun();             // hands the message back, exit code 0
#pragma once

#include <string>
#include <vector>

// Banner, environment, time zone, work directory, configuration and the
// message's working name.  args[0] is the program as it was started.  Every
// way out other than returning ends the program with its exit code.
void ConsolePhase(const std::vector<std::string>& args);

// Gives the message back the name it came with (wiping a file that took
// that name meanwhile), removes WorkDir after wiping its files and ends the
// program: exit code 0, or 1 when the message could not get its name back.
[[noreturn]] void EndRun();
// Removes WorkDir and ends the program with the code; the message stays as
// it is.
[[noreturn]] void EndProgram(int code);

// The usage text; ends the program with the code (1 when no file was
// given, 0 when help was asked for).
[[noreturn]] void ShowUsage(const std::string& programName, int code = 1);
// The first argument begins with "-": a request for help or the version,
// or an option Orvenix does not have (a file so named is given as ./-name).
bool IsOptionArgument(const std::vector<std::string>& args);
void ConfigNotFound();
void ConfigCorrupt(const std::string& name);
void CreateDefaultConfig();

// Sets TzOffsetHours, TzHasDaylight and TzName from TzText and
// CurrentDateTime.
void ParseTimeZone();
// Creates HomeDir (and its parents) when it is missing.
bool EnsureHomeDir();

// The terminate hook: wipes the outputs of an interrupted run and WorkDir
// and hands the message back; the machine then exits with code 1.
void TerminateRun();
// Step 1 of EndRun; true when the message has its given name.
bool HandMessageBack();
// Wipes the files of WorkDir and removes it.
void RemoveWorkDir();
