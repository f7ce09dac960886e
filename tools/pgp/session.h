// One run's setting: the GnuPG home (PGPPATH), the two rings, gpg itself,
// and what gpg says about the keys.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "packets.h"
#include "proc.h"

struct Session {
  std::string PgpPath;      // the GnuPG home, absolute
  std::string PubRingPath;  // PGPPATH/PUBRING.PGP unless named
  std::string SecRingPath;  // PGPPATH/SECRING.PGP unless named
  bool SecRingIsDefault = true;
  // The public ring is a GnuPG keybox: gpg reads and changes it itself, and
  // no ring is written here.
  bool Keybox = false;
  bool SecKeybox = false;  // the secret ring named is a keybox: never written
  std::string Gpg, GpgConnectAgent;
  Ring Pub, Sec;
  bool PubExists = false, SecExists = false;
  bool GavePassphrase = false;  // the agent is flushed at the end
};

// Sets the paths from PGPPATH and the ring options, finds gpg and reads
// both rings.  A missing home is made (mode 0700, and the user told) only
// with makeHome; otherwise it is an error.
bool OpenSession(Session& s, const std::string& pubRing, const std::string& secRing, bool makeHome,
                 std::string& error);
// Reads the rings again (after they were rewritten) and renews gpg's copy.
bool ReloadRings(Session& s, std::string& error);
// Forgets every pass phrase the agent holds for the home.
void CloseSession(Session& s);

// A gpg run: the common options, then `args`. The pass phrase, when given,
// goes through a pipe (--passphrase-fd); status lines come back in Status.
struct GpgCall {
  std::vector<std::string> Args;
  bool UsePassphrase = false;
  std::string Passphrase;
  bool TrustAlways = false;  // --trust-model always, else pgp
  int StdinFd = -1;
  bool StdinFromData = false;
  Bytes StdinData;
  int StdoutFd = -1;
  std::vector<PipeInput> Inputs;
};

bool RunGpg(Session& s, GpgCall& call, RunResult& result);

// Status lines, split at blanks, without the "[GNUPG:] " mark.
std::vector<std::vector<std::string>> StatusLines(const Bytes& status);
bool HasStatus(const RunResult& r, const std::string& keyword, std::vector<std::string>* fields = nullptr);
// The gpg error code of a FAILURE or ERROR line (low 16 bits), or 0.
int FailureCode(const RunResult& r);
// gpg's own messages, each line prefixed for the user.
void ShowGpgErrors(const RunResult& r);

// One key or subkey as gpg's listing gives it.
struct GpgSubkey {
  std::string Fpr, KeyId, Grip, Caps;
  char Validity = '-';
  uint32_t Created = 0;
  bool SecretHere = false;
};
struct GpgKey {
  std::string Fpr;
  char Validity = '-';
  char OwnerTrust = '-';
  std::string Caps;                   // of the whole key (upper case letters)
  std::vector<GpgSubkey> Keys;        // [0] is the primary key
  std::vector<std::pair<std::string, char>> UserIds;  // text and validity
};

// The keys gpg knows (all, or those named by fingerprint); `secret` lists
// only keys whose secret part the home has.
bool ListGpgKeys(Session& s, bool secret, const std::vector<std::string>& fprs,
                 std::vector<GpgKey>& keys);
const GpgKey* FindGpgKey(const std::vector<GpgKey>& keys, const std::string& fpr);
// Recomputes gpg's validity of keys from the ring as it is now.
bool CheckTrustDb(Session& s);
// Agent key protection by keygrip: 'P' protected, 'C' clear.
std::map<std::string, char> KeyProtection(Session& s);

// Writes the public ring; the secret ring is brought up to date with the
// secret keys of the home (`added`: keys made in this run).
bool SavePubRing(Session& s, const std::vector<KeyBlock>& keys, std::string& error);
bool UpdateSecRing(Session& s, const std::vector<std::string>& added, std::string& error);
// After gpg changed its copy of the ring: takes gpg's version of every key of
// the ring and of `added`, keeps what gpg does not know, writes both rings.
bool TakeGpgChanges(Session& s, const std::vector<std::string>& added, std::string& error);

// PGP 2.6's description of a key: "Key for user ID: ..." and its size, id and date.
std::string KeyDescription(const KeyBlock& key, int userId = -1);
std::string UserIdOf(const KeyBlock& key, int userId = -1);  // shown form
