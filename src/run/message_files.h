// Putting a new file in the message's place, telling a program's output
// from what was there before, and wiping what editors leave beside the
// message.
#pragma once

#include <string>

#include "platform/machine.h"

// Puts newFile in the place of Run.MessageFile: a file that lies in another
// directory is first copied next to the message under a fresh private name;
// the message is moved aside to a fixed name, the new file moved in, and
// only then is the old message wiped (and a copied source with it).  When a
// step fails the message is put back, newFile stays where it was, and the
// result is false.
bool ReplaceMessage(const std::string& newFile);

// The working name of a message given under name: with the extension .ASC,
// a bare dot or none it is worked on under the extension .TMP, otherwise
// under name itself.
std::string WorkingMessageName(const std::string& name);

// Wipes whatever lies under the message's working and given names (files
// and links); false when one of them could not be wiped.
bool WipeMessageForGood();

// The name the message is moved aside to while it is replaced.
std::string MessageAsideName(const std::string& message);

// An output a program is expected to leave, noted before the run.
struct ExpectedOutput {
  std::string Path;  // absolute
  FileStamp Before;
};

// Notes what lies at path now.  Until ForgetExpectedOutputs, the terminate
// hook wipes the file when the interrupted run made or replaced it.
ExpectedOutput NoteExpectedOutput(const std::string& path);
// True when a regular file lies at the path that is not the unchanged file
// that was there when it was noted.
bool IsNewOutput(const ExpectedOutput& noted);
// The run is over: the noted outputs are the caller's now.
void ForgetExpectedOutputs();
// Wipes every noted output that is new (the terminate hook).
void WipeNewOutputs();

// Wipes the backups and swap files editors and spell checkers leave beside
// the message: NAME.BAK, and the whole name followed by ".bak", "~" or
// ".save", "#NAME#", ".NAME.swp" and ".NAME.swo", in any case.  The message
// itself (and its given name) is never among them.
void WipeEditorLeftovers(const std::string& message);
// The editor or the spell checker is at work on the message (true) or done
// (false): while it is, the terminate hook wipes what it leaves beside the
// message once it has ended (WipeLeftoversOfEditorAtWork).
void NoteEditorAtWork(bool atWork);
// The terminate hook's part: WipeEditorLeftovers when an editor was at work.
void WipeLeftoversOfEditorAtWork();

void ResetMessageFiles();
