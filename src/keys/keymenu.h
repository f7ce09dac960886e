// The key utility menu: PGP's key commands on the rings in use, each key
// asked for with the key prompts, and the extraction of keys into the
// message.
#pragma once

void KeyUtilityMenu();
