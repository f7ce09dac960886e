// The run state: everything the run knows beside the settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/dates.h"

struct CurrentDateTimeRecord : DateTime {
  uint16_t DayOfWeek = 0;  // 0 = Sunday
  uint16_t Hundredths = 0;
};

// The key a checked or picked key text stands for: "0x" and its
// fingerprint (or long key id), which PGP is given in place of the text for
// as long as the text is the one it was chosen by.
struct ChosenKey {
  std::string Text;
  std::string Id;
};

struct RunState {
  std::string ProgramPath;
  std::string HomeDir;  // ends in "/"
  std::string PgpPath;  // ends in "/"
  bool PgpPathIsGnupgHome = false;  // the GnuPG home, taken for want of PGPPATH and ~/.pgp
  std::string TzText;
  int8_t TzOffsetHours = 0;
  bool TzHasDaylight = false;
  std::string TzName;
  std::string WorkDir;  // the private work directory, ends in "/"
  CurrentDateTimeRecord CurrentDateTime;
  int64_t StartHeapFree = 0;
  std::string ConfigFileName;
  std::string MessageFile;       // working name
  std::string GivenMessageFile;  // name from the command line, absolute
  std::string MessageDir;        // ends in "/"
  std::string MessageName;
  std::string MessageExt;  // with its dot, or empty
  std::string PubRingPath;
  std::string SecRingPath;
  std::string SecretUserId;
  ChosenKey SecretKey;  // of SecretUserId
  std::string RecipientUserId;
  ChosenKey RecipientKey;  // of RecipientUserId
  std::array<std::string, 20> RecipientList;
  std::array<ChosenKey, 20> RecipientKeys;  // of RecipientList
  int RecipientCount = 0;
  std::string RecipientArgs;
  std::string QuotePrefix;
  bool TaglineOnMessage = false;
  bool SignatureOnMessage = false;
  bool SpellingChecked = false;
  bool MessageDecrypted = false;
  bool ForceMonochrome = false;  // the run-time copy of the setting
};

extern RunState Run;

void ResetRunState();
// CurrentDateTime := the machine's local date and time now.
void ReadCurrentDateTime();
