// The utility menu: the rarer operations on the message.  Wiping it,
// switching to another message file, armouring a file into it or armouring
// it whole with PGP, the signature and a tagline on request, and the two
// information boxes.
//
// The message is replaced only through ReplaceMessage, and only by a PGP
// output that the run made (new since it was noted before the run).
#pragma once

#include <string>

// Runs the menu until the user leaves it.
void UtilityMenu();

// The items that do their own work.
//
// Wipes the message (its working and its given name) after the question;
// Esc and the right button answer No.
void DestroyMessage();
// Works on another message file from now on, handed back under the name
// typed; the old message stays under its working name, and "Append old
// message to new file? " adds it to the new one.  Neither file loses
// anything: a name that is not a file the run can use gets the "Can not
// use: " box, and any failure leaves the run on the old message.
void ChangeMessageName();
// Armours the file named (kept in fileName while the menu is open) with PGP
// and appends the armour to the message; the armoured file is wiped.
void ArmourFileIntoMessage(std::string& fileName);
// Armours the message with PGP; the armour takes the message's place.
void ArmourMessage();
