// The main menu and the message operations it runs.
//
// Every PGP run goes through the builders of launch/pgpcommand.h; an output
// is taken only when the run made it (new since it was noted), and only
// through ReplaceMessage.
#pragma once

#include <string>

#include "keys/spelling.h"
#include "launch/pgpcommand.h"
#include "launch/pgpoutput.h"
#include "tui/menu.h"

extern Menu MainMenu;

// Creates the main menu with its 18 items.
void CreateMainMenu();
// Runs the menu until the user quits (saving) or aborts (the message
// wiped); the final spelling, signature and tagline steps after a quit.
// True when the run was aborted.
bool MainMenuLoop();
// Carries out item n (1 to 17); abort is set by item 17.
void RunMainMenuItem(int item, bool& abort);

// The items' operations.
void DecryptMessage();
void VerifyMessage();
void EncryptMessage();
void SignMessage();
void SignAndEncrypt();
void EncryptToSeveral(bool sign);
void EditRingPaths();

// The recipients of items 9 and 10 into Run.RecipientList and
// Run.RecipientCount; the list is shown and confirmed.  False when there
// is none or the user declined.
bool CollectRecipients(bool sign);

void ResetMainMenu();
