// The user's terminal (/dev/tty), the questions asked on it, and the signals
// that end a run.
#pragma once

#include <sys/types.h>

#include <string>

// +batchmode and +force: no questions; with force every question is yes.
void SetQuestionMode(bool batch, bool force);
bool BatchMode();
bool ForceMode();

// True when questions can be asked: not batch mode and a terminal is there.
bool CanAsk();

// A (y/N) question: +force answers yes, batch mode or no terminal answers
// the default; otherwise the terminal is asked.
bool AskYesNo(const std::string& question, bool defaultYes = false);

// Asks for a line of text; false when nothing can be asked.
bool AskLine(const std::string& prompt, std::string& answer);

// Asks for a line without echo; false when nothing can be asked.
bool AskHidden(const std::string& prompt, std::string& answer);

// Overwrites a secret held in a string and empties it.
void ForgetSecret(std::string& secret);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run cleanly: the terminal's
// settings come back, a running child is ended, work files are wiped.
void InstallSignalHandlers();
bool Interrupted();
[[noreturn]] void DieInterrupted();
void SetRunningChild(pid_t pid);  // 0 when none
// Called when a signal ends the run, after the child has ended.
void SetInterruptHook(void (*hook)());
