// PGP 2.6's configuration file, PGPPATH/config.txt: the settings this
// command takes from it.  Lines are "Name = value" (names in any case, a
// value in double quotes may hold "#"), "#" begins a comment, and a switch
// given without a value is on.  Other settings are passed over.
#pragma once

#include <string>

struct PgpConfig {
  // The user's own key: the default signing key, and the key EncryptToSelf
  // adds.  Empty: the first key of the secret ring whose secret part the
  // home has.
  std::string MyName;
  // Every encryption is made to the user's own key as well.
  bool EncryptToSelf = false;
};

// The settings of PGPPATH/config.txt (or CONFIG.TXT), defaults when there
// is none.  A value that is not understood is said and left at its default.
PgpConfig ReadPgpConfig(const std::string& pgpPath);
// Parses the text of a configuration file; `from` names it in messages.
PgpConfig ParsePgpConfig(const std::string& text, const std::string& from);
