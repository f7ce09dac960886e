// One run's setting: the GnuPG home (PGPPATH), the two rings, gpg itself,
// and what gpg says about the keys.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "packets.h"
#include "proc.h"

struct Session {
  std::string PgpPath;      // the GnuPG home, absolute
  std::string PubRingPath;  // PGPPATH/PUBRING.PGP unless named
  std::string SecRingPath;  // PGPPATH/SECRING.PGP unless named
  bool SecRingIsDefault = true;
  // The public ring is gpg's own: a keybox, or the keyring of the GnuPG
  // home PGPPATH names (pubring.kbx, also before gpg has made it, or the
  // older pubring.gpg).  gpg reads and changes it itself, and no ring is
  // written here.
  bool GpgKeyring = false;
  bool PacketKeyring = false;  // that keyring is a packet file (pubring.gpg)
  bool InGnupgHome = false;    // PGPPATH is the GnuPG home, taken for want of ~/.pgp
  bool SecKeybox = false;  // the secret ring named is a keybox: never written
  std::string Gpg, GpgConnectAgent;
  Ring Pub, Sec;            // Pub is parsed when first needed: see NeedPubRing
  bool PubExists = false, SecExists = false;
  bool GavePassphrase = false;  // the agent is flushed at the end

  // What gpg is shown of the rings (see GpgCall).
  Bytes PubData;            // the public ring as read
  RingOutline PubOutline;   // its key blocks
  bool PubParsed = false;
  std::deque<KeyBlock> Picked;  // keys found before the ring was parsed
  bool PubPlain = false;    // public key blocks only, as gpg reads them
  // For each secret-ring key, where the public ring has the same key (the
  // bytes of its block), or none.
  std::vector<std::pair<size_t, size_t>> SecInPub;
  bool CopyWritten = false;     // gpg's copy of the rings is up to date
};

// Sets the paths from PGPPATH and the ring options, finds gpg and reads
// both rings (the public one is parsed at once with parsePub, else when
// first needed).  A missing home is made (mode 0700, and the user told)
// only with makeHome; otherwise it is an error.
bool OpenSession(Session& s, const std::string& pubRing, const std::string& secRing, bool makeHome,
                 std::string& error, bool parsePub = true);
// Reads the rings again (after they were rewritten); gpg's copy is renewed
// when next used.
bool ReloadRings(Session& s, std::string& error);
// Parses the public ring when that has not been done yet.
void NeedPubRing(Session& s);
// The keys of the public ring that match the text by PGP 2.6's rules
// (KeyMatches), in ring order; only the first with firstOnly.  A ring not
// parsed yet is parsed one key at a time, and only the keys found are kept.
std::vector<const KeyBlock*> FindPubKeys(Session& s, const std::string& text, bool firstOnly);
// The same for the keys that hold a key (primary or subkey) of the long
// key id (16 hex digits), or every key for the id of zeros.
std::vector<const KeyBlock*> FindPubKeysById(Session& s, const std::string& keyId, bool firstOnly);
// Whether a key holds a key of the long key id.
bool HasKeyId(const KeyBlock& key, const std::string& keyId);
// Forgets every pass phrase the agent holds for the home.
void CloseSession(Session& s);

// The keys a gpg run sees.
enum class GpgView {
  // A copy of both rings in the work directory, which gpg may change (the
  // key commands take its changes back).
  Copy,
  // The rings as they are, for a run that only reads keys (still a copy
  // when the public ring holds packets gpg is not to read: trust packets,
  // secret keys).
  Rings,
  // Only the keys of the call (none when it names none), which spares gpg
  // reading a large ring.  Such a run never starts gpg's own check of the
  // trust database, which needs the whole ring: CheckTrustDb runs it when
  // it is due.
  Named,
};

// A gpg run: the common options, then `args`. The pass phrase, when given,
// goes through a pipe (--passphrase-fd); status lines come back in Status.
struct GpgCall {
  std::vector<std::string> Args;
  GpgView View = GpgView::Copy;
  std::vector<const KeyBlock*> Keys;  // for GpgView::Named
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
// The same for the given keys of the rings, shown to gpg alone.
bool ListGpgKeysOf(Session& s, bool secret, const std::vector<const KeyBlock*>& blocks,
                 std::vector<GpgKey>& keys);
const GpgKey* FindGpgKey(const std::vector<GpgKey>& keys, const std::string& fpr);
// Recomputes gpg's validity of keys from the whole ring when the trust
// database says that a check is due (as gpg --check-trustdb in batch mode
// would), or when it cannot tell.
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
