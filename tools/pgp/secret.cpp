/*
 * Picks the key to sign or certify with, and gets gpg past its pass phrase. ChooseSigner and
 * FindOwnKey walk a key ring in order and match it against what gpg lists as secret keys.
 * RunUnlocked drives the gpg call: it takes a pass phrase from NextPassphrase, runs gpg, lets
 * BadPassphrase judge the result and goes round again if needed. Pass phrases are wiped with
 * ForgetSecret as soon as they have been handed on, so a caller that wants one back has to ask for
 * it through `kept`.
 */
#include "secret.h"

#include <cstdlib>

#include "lookup.h"
#include "term.h"

namespace {

const int kGpgErrBadPassphrase = 11;
const int kGpgErrNoPassphrase = 177;

// In gpg's listings the validity letters r, e and i stand for revoked, expired and invalid.
bool Usable(const GpgSubkey& k, char cap) {
  return k.SecretHere && k.Caps.find(cap) != std::string::npos && k.Validity != 'r' &&
         k.Validity != 'e' && k.Validity != 'i';
}

}  // namespace

bool ChooseSigner(Session& s, const std::string& userText, bool certify, Signer& out, int& exitCode,
                  bool quick) {
  out = Signer();
  // The failure code is set first, so every early return carries it; ExitOk replaces it just
  // before a return of true.
  exitCode = certify ? ExitKeySignature : ExitSignature;
  // The secret ring lists the keys that may sign; without the default one,
  // the public ring's keys whose secret part the home has.
  const Ring* ring = nullptr;
  if (s.SecExists) {
    ring = &s.Sec;
  } else if (s.SecRingIsDefault) {
    NeedPubRing(s);
    ring = &s.Pub;
  }
  if (!ring) {
    SayLine("Secret key ring '" + Shown(s.SecRingPath) + "' does not exist.");
    return false;
  }
  bool fromPub = ring == &s.Pub;
  // The quick way takes the first match without asking gpg. It is limited to the secret ring,
  // since an entry in the public ring does not show that its secret part is here. Checked stays
  // false, which makes SignerOption name the primary key and leave the choice of subkey to gpg.
  if (quick && !certify && !fromPub) {
    for (const KeyBlock& k : ring->Keys) {
      int uid;
      if (!k.Primary.Known || (!userText.empty() && !KeyMatches(k, userText, uid))) continue;
      out.Key = &k;
      out.Fpr = out.UseFpr = k.Fpr();
      out.NeedsPassphrase = false;
      out.Checked = false;
      exitCode = ExitOk;
      return true;
    }
  }
  // What gpg says of the keys that could be chosen: those that match, or
  // every key for an empty text.
  std::vector<const KeyBlock*> candidates;
  for (const KeyBlock& k : ring->Keys) {
    int uid;
    if (k.Primary.Known && (userText.empty() || KeyMatches(k, userText, uid))) candidates.push_back(&k);
  }
  std::vector<GpgKey> secrets;
  if (!ListGpgKeysOf(s, true, candidates, secrets)) return false;
  const KeyBlock* key = nullptr;
  const GpgKey* state = nullptr;
  for (const KeyBlock& k : ring->Keys) {
    int uid;
    if (!k.Primary.Known) continue;
    const GpgKey* g = FindGpgKey(secrets, k.Fpr());
    // A named key from the secret ring is kept even when gpg lists no secret part for it, so that
    // the message below can say which key lacks it. In the other cases the search moves on to the
    // next key.
    if ((fromPub || userText.empty()) && !g) continue;
    if (!userText.empty() && !KeyMatches(k, userText, uid)) continue;
    key = &k;
    state = g;
    break;
  }
  if (!key) {
    if (userText.empty())
      SayLine("No secret key in key ring '" + Shown(s.SecRingPath) + "'.");
    else
      SayLine("Key matching userid '" + Shown(userText) + "' not found in key ring '" +
              Shown(s.SecRingPath) + "'.");
    return false;
  }
  if (!state) {
    SayLine("The secret part of the key for \"" + UserIdOf(*key) + "\" is not in '" + Shown(s.PgpPath) + "'.");
    return false;
  }
  const GpgSubkey* use = nullptr;
  // Keys[0] is the primary key, so the subkeys start at 1. The newest usable one wins, and on a
  // tie the later one: creation times 100, 200, 200 give the third.
  if (!certify)
    for (size_t i = 1; i < state->Keys.size(); ++i)
      if (Usable(state->Keys[i], 's') && (!use || state->Keys[i].Created >= use->Created))
        use = &state->Keys[i];
  // Certifying always comes here, as the subkeys were not looked at; signing does so when no
  // subkey will do.
  if (!use && Usable(state->Keys[0], certify ? 'c' : 's')) use = &state->Keys[0];
  // A revoked or expired primary key rules out its subkeys too, however good they look by
  // themselves.
  if (!use || state->Validity == 'r' || state->Validity == 'e') {
    SayLine("The key for \"" + UserIdOf(*key) + "\" can't be used to " + (certify ? "certify keys." : "sign."));
    return false;
  }
  out.Key = key;
  out.Fpr = state->Fpr;
  out.UseFpr = use->Fpr;
  out.NeedsPassphrase = GripNeedsPassphrase(KeyProtection(s), use->Grip);
  exitCode = ExitOk;
  return true;
}

// Gives the first key in ring order that gpg holds a secret part for and that matches myName, an
// empty name matching all. On false, fpr is empty.
bool FindOwnKey(Session& s, const std::string& myName, std::string& fpr) {
  fpr.clear();
  std::vector<GpgKey> secrets;
  if (!ListGpgKeys(s, true, {}, secrets)) return false;
  const Ring* ring = s.SecExists ? &s.Sec : s.SecRingIsDefault ? &s.Pub : nullptr;
  if (ring == &s.Pub) NeedPubRing(s);
  if (ring) {
    for (const KeyBlock& k : ring->Keys) {
      int uid;
      if (!k.Primary.Known || !FindGpgKey(secrets, k.Fpr())) continue;
      if (!myName.empty() && !KeyMatches(k, myName, uid)) continue;
      fpr = k.Fpr();
      return true;
    }
  }
  if (myName.empty())
    SayLine("EncryptToSelf is on, but there is no key of your own in '" + Shown(s.SecRingPath) + "'.");
  else
    SayLine("EncryptToSelf is on, but no key of your own matches MyName '" + Shown(myName) +
            "' in '" + Shown(s.SecRingPath) + "'.");
  return false;
}

// The "!" makes gpg use exactly the subkey named, where it would otherwise choose one itself.
std::string SignerOption(const Signer& signer) {
  // A key chosen at first sight names its primary key: gpg takes the
  // newest subkey that can sign and whose secret part is here.
  return "--local-user=" + (signer.Checked ? signer.UseFpr + "!" : signer.Fpr);
}

bool SignerRefused(const RunResult& r) { return HasStatus(r, "INV_SGNR"); }

// A grip missing from the map counts as needing a pass phrase; just the mark 'C' says that it does
// not.
bool GripNeedsPassphrase(const std::map<std::string, char>& protection, const std::string& grip) {
  auto it = protection.find(grip);
  return it == protection.end() || it->second != 'C';
}

// Attempts count from 0 and end after 2. With PGPPASS set, it serves as attempt 0 and leaves two
// questions; without it there are three.
bool NextPassphrase(int attempt, const std::string& about, std::string& pass) {
  ForgetSecret(pass);
  const char* env = getenv("PGPPASS");
  if (attempt == 0 && env) {
    pass = env;
    return true;
  }
  if (attempt >= 3) return false;
  if (!CanAsk()) {
    if (attempt > 0) return false;
    pass.clear();  // batch mode: gpg refuses a key that needs one
    return true;
  }
  // The explanation is shown once, before the first real question, which is attempt 1 when PGPPASS
  // used up attempt 0.
  if (attempt == 0 || (attempt == 1 && env)) Say(about);
  return AskHidden("Enter pass phrase: ", pass);
}

bool NewPassphrase(const std::string& about, std::string& pass) {
  ForgetSecret(pass);
  if (!CanAsk()) {
    const char* env = getenv("PGPPASS");
    pass = env ? env : "";
    return true;
  }
  Say(about);
  for (int tries = 0; tries < 3; ++tries) {
    std::string again;
    if (!AskHidden("Enter pass phrase: ", pass) || !AskHidden("Enter same pass phrase again: ", again)) {
      ForgetSecret(again);
      return false;
    }
    bool same = again == pass;
    ForgetSecret(again);
    if (same) return true;
    SayLine("\nError: Pass phrases were different.  Try again.");
  }
  ForgetSecret(pass);
  return false;
}

// Looks at both the failure code and the status lines, since either one can report the trouble.
bool BadPassphrase(const RunResult& r) {
  int code = FailureCode(r);
  if (code == kGpgErrBadPassphrase || code == kGpgErrNoPassphrase) return true;
  for (const auto& f : StatusLines(r.Status))
    if (f[0] == "BAD_PASSPHRASE" || f[0] == "MISSING_PASSPHRASE") return true;
  return false;
}

// True means that gpg ran without pass phrase trouble, not that it succeeded; the caller still has
// to judge `r`. With `kept` set, the caller receives the last pass phrase used and has to wipe it.
bool RunUnlocked(Session& s, GpgCall& call, bool needPass, const std::string& about, RunResult& r,
                 const std::function<bool()>& rewind, bool& passFailed, std::string* kept) {
  passFailed = false;
  std::string pass;
  int runs = 0;
  for (int attempt = 0;; ++attempt) {
    call.UsePassphrase = needPass;
    if (needPass) {
      if (!NextPassphrase(attempt, about, pass)) {
        passFailed = true;
        return false;
      }
      call.Passphrase = pass;
      ForgetSecret(pass);
    }
    // An earlier run may have consumed input and written output, so both are reset before another.
    // `runs` is counted apart from `attempt`, which can start over.
    if (runs++ > 0 && !rewind()) return false;
    bool ran = RunGpg(s, call, r);
    if (kept) {
      ForgetSecret(*kept);
      *kept = call.Passphrase;
    }
    ForgetSecret(call.Passphrase);
    if (!ran) return false;
    // Without a pass phrase, gpg in batch mode gives up on a key that wants
    // one as soon as it asks.
    bool wanted = !call.UsePassphrase && r.ExitCode != 0 && HasStatus(r, "NEED_PASSPHRASE");
    if (!BadPassphrase(r) && !wanted) return true;
    // The loop's increment turns -1 into 0, so PGPPASS and the explanation get their turn as if
    // this were the first attempt.
    if (!needPass) {  // the key wants one after all
      needPass = true;
      attempt = -1;
      continue;
    }
    SayLine("Error:  Bad pass phrase.");
    // With nobody to ask, another round would have no new pass phrase to offer.
    if (!CanAsk()) {
      passFailed = true;
      return false;
    }
  }
}
