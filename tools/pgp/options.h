// PGP 2.6's command line: letter options in clusters (-esa, -kxa), -u with
// its user id, +name=value settings, and the file and user-id arguments.
// Options may stand anywhere; "--" makes everything after it an argument.
#pragma once

#include <string>
#include <vector>

struct Options {
  bool Encrypt = false, Sign = false, Armor = false, Text = false, Conventional = false;
  bool Help = false;
  std::string KeyCommand;  // "g", "r", "e", "v", "vc", "c", "s", "rs", "a", "x", "xa"; empty: none
  std::string LocalUser;   // -u
  bool HaveLocalUser = false;
  std::vector<std::string> Args;  // the file, then user ids (or a key command's arguments)
  bool Batch = false, Force = false, ClearSig = true;
  std::string PubRing, SecRing;
  std::string TmpDir;  // +TMP=: where the work directory is made
};

bool ParseOptions(int argc, char** argv, Options& o, std::string& error);
const char* UsageText();
