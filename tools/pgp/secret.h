// The user's own keys: choosing the key that signs, and the pass phrase
// that unlocks a secret key.
#pragma once

#include <functional>
#include <string>

#include "session.h"

struct Signer {
  const KeyBlock* Key = nullptr;  // in the ring it was found in
  std::string Fpr;                // of the primary key
  std::string UseFpr;             // of the (sub)key that signs or certifies
  bool NeedsPassphrase = true;
  bool Checked = true;            // chosen with gpg's word on the keys
};

// The signing key: the first key of the secret ring in use that matches
// `userText` (the first key there when it is empty) and whose secret part
// the home has. `certify` asks for the primary key, which certifies keys.
// `quick` takes the first key of the secret ring that matches without
// asking gpg (Checked false): gpg then picks the subkey that signs and
// says when the key can't sign (SignerRefused), and the caller chooses
// again the full way, which says why or finds the next key; a pass phrase
// is asked for once gpg wants one.
bool ChooseSigner(Session& s, const std::string& userText, bool certify, Signer& out, int& exitCode,
                  bool quick = false);
// The --local-user option for the signer.
std::string SignerOption(const Signer& signer);
// gpg refused to sign with the key it was given.
bool SignerRefused(const RunResult& r);

// The user's own key for EncryptToSelf: its primary key's fingerprint, of
// the first key of the secret ring in use that matches `myName` (the first
// there when it is empty) and whose secret part the home has.  False, with
// a message, when there is none.
bool FindOwnKey(Session& s, const std::string& myName, std::string& fpr);

// Whether a key with this keygrip needs a pass phrase.
bool GripNeedsPassphrase(const std::map<std::string, char>& protection, const std::string& grip);

// The pass phrase for try number `attempt` (0 first): PGPPASS on the first
// try, else the terminal; in batch mode without PGPPASS an empty one. False
// when there is nothing more to try. `about` is shown before asking.
bool NextPassphrase(int attempt, const std::string& about, std::string& pass);

// Asks for a new pass phrase twice; in batch mode it is PGPPASS or empty.
bool NewPassphrase(const std::string& about, std::string& pass);

// gpg's answer was a wrong or missing pass phrase.
bool BadPassphrase(const RunResult& r);

// Runs gpg, asking for the pass phrase again after a wrong one. `rewind`
// readies input and output for another try. `passFailed` tells that no
// pass phrase worked.  With `kept`, the pass phrase of the last run is left
// there (and call.UsePassphrase tells whether one was given), for the
// caller to run gpg again with it and then forget it.
bool RunUnlocked(Session& s, GpgCall& call, bool needPass, const std::string& about, RunResult& r,
                 const std::function<bool()>& rewind, bool& passFailed, std::string* kept = nullptr);
