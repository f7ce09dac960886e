// Encrypting, signing and armouring a file: pgp -e[s][a][t], -s[a][t],
// -c[a][t], -a[t].
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "commands.h"
#include "config.h"
#include "files.h"
#include "lookup.h"
#include "secret.h"
#include "term.h"

namespace {

// A key to encrypt to and the index in its UserIds of the user id that matched. MatchedValidity
// takes an index out of range to mean that no single user id was meant.
struct Recipient {
  const KeyBlock* Key;
  int UserId;
};

// gpg's validity letters: f is full and u ultimate. Marginal (m) and unknown ones are not enough
// and lead to the question in FindRecipients.
bool ValidityCertified(char v) { return v == 'f' || v == 'u'; }

// gpg's validity of the user id that matched (the key's own for a key id).
char MatchedValidity(const GpgKey& g, const KeyBlock& key, int userId) {
  if (userId >= 0 && size_t(userId) < key.UserIds.size())
    for (const auto& [text, validity] : g.UserIds)
      if (text == key.UserIds[size_t(userId)]) return validity;
  // Also reached when gpg lists no user id with exactly this text.
  return g.Validity;
}

// Works in two passes: the first resolves each text to a key of the public ring, the second holds
// each key against one gpg listing made for all of them. The first unusable key, or a "no" to the
// warning, ends the whole call with false, so a message is never made to just some of the
// recipients.
bool FindRecipients(Session& s, const std::vector<std::string>& texts, std::vector<Recipient>& out,
                    int& code) {
  out.clear();
  // Stands for each failure below that sets no code of its own; ExitOk is set only once every
  // recipient has passed.
  code = ExitRsaEncrypt;
  std::set<std::string> seen;
  std::vector<const KeyBlock*> keys;
  for (const std::string& text : texts) {
    std::vector<const KeyBlock*> found = FindPubKeys(s, text, true);
    if (found.empty()) {
      SayLine("Key matching userid '" + Shown(text) + "' not found in key ring '" + Shown(s.PubRingPath) + "'.");
      code = ExitNonexistentKey;
      return false;
    }
    // When several keys match, the first one is taken.
    const KeyBlock& key = *found[0];
    if (!key.Primary.Known) {
      SayLine("The key for \"" + UserIdOf(key) + "\" is of a kind that can't be used.");
      return false;
    }
    // Two texts may name one key, as when the sender also lists himself while EncryptToSelf is on.
    // The fingerprint decides, and the first text keeps its matched user id.
    if (!seen.insert(key.Fpr()).second) continue;
    int uid;
    KeyMatches(key, text, uid);
    out.push_back({&key, uid});
    keys.push_back(&key);
  }
  CheckTrustDb(s);
  std::vector<GpgKey> state;
  if (!ListGpgKeysOf(s, false, keys, state)) return false;
  for (const Recipient& r : out) {
    const GpgKey* g = FindGpgKey(state, r.Key->Fpr());
    Say(KeyDescription(*r.Key, r.UserId));
    if (!g) {
      SayLine("This key can't be used by GnuPG.");
      return false;
    }
    if (g->Validity == 'r') {
      SayLine("This key has been revoked.  You cannot use this key.");
      return false;
    }
    if (g->Validity == 'e') {
      SayLine("This key has expired.  You cannot use this key.");
      return false;
    }
    // In gpg's capability field the capital letters speak for the key as a whole: D means
    // disabled, E that some part of it can encrypt now. A small e would describe the primary key
    // alone, so the case matters here.
    if (g->Caps.find('D') != std::string::npos) {
      SayLine("This key is disabled.  You cannot use this key.");
      return false;
    }
    if (g->Caps.find('E') == std::string::npos) {
      SayLine("This key can't be used for encryption.");
      return false;
    }
    if (!ValidityCertified(MatchedValidity(*g, *r.Key, r.UserId))) {
      SayLine("\nWARNING:  Because this public key is not certified with a trusted\n"
              "signature, it is not known with high confidence that this public key\n"
              "actually belongs to: \"" + UserIdOf(*r.Key, r.UserId) + "\".\n");
      if (!AskYesNo("Are you sure you want to use this public key (y/N)? ")) return false;
    }
  }
  code = ExitOk;
  return true;
}

}  // namespace

// A dangling link counts as existing too, since PathExists doesn't follow links. The answer
// travels in replace to BeginOutput: with false, a file that turns up at this path after the check
// makes the commit fail and is not overwritten.
bool MayWriteOutput(const std::string& path, bool& replace) {
  replace = false;
  if (!PathExists(path)) return true;
  if (!AskYesNo("Output file '" + Shown(path) + "' already exists. Overwrite (y/N)? ")) {
    SayLine("Output file '" + Shown(path) + "' is left as it was.");
    return false;
  }
  replace = true;
  return true;
}

// Settles every question first (overwriting, recipients, signer, pass phrase), then opens the
// input and a pending output, runs gpg between the two descriptors and commits the result. Returns
// before BeginOutput leave nothing behind; after it, each way out must close input and either
// abort or commit pending.
int EncryptOrSign(Session& s, const Options& o) {
  if (o.Args.empty()) {
    SayLine("A file name is required.");
    return ExitBadArg;
  }
  const std::string& in = o.Args[0];
  if (!IsRegularFile(in)) {
    SayLine("File '" + Shown(in) + "' does not exist.");
    return ExitFileNotFound;
  }
  // Clear signing needs a signature alone, with armour, text mode and ClearSig together; if one is
  // missing, a signed file goes through --sign.
  bool clear = o.Sign && !o.Encrypt && !o.Conventional && o.Armor && o.Text && o.ClearSig;
  // The extension is replaced, not added: letter.txt becomes letter.ASC with armour and letter.PGP
  // without.
  std::string out = ReplaceExtension(in, o.Armor ? ".ASC" : ".PGP");
  bool replace;
  if (!MayWriteOutput(out, replace)) return ExitInvalidFile;

  const PgpConfig config = ReadPgpConfig(s.PgpPath);
  // Recipients, looked up here so gpg's own matching never applies.
  std::vector<Recipient> recipients;
  if (o.Encrypt) {
    std::vector<std::string> texts(o.Args.begin() + 1, o.Args.end());
    if (texts.empty()) {
      std::string answer;
      SayLine("\nRecipient's public key will be used to encrypt.\n"
              "A user ID is required to select the recipient's public key.");
      if (!AskLine("Enter the recipient's user ID: ", answer) || answer.empty()) {
        SayLine("No recipient given.");
        return ExitBadArg;
      }
      texts.push_back(answer);
    }
    if (config.EncryptToSelf) {
      // A copy the sender can read: to the user's own key as well.
      std::string own;
      if (!FindOwnKey(s, config.MyName, own)) return ExitNonexistentKey;
      // Added as one more text, so the own key passes the same checks as the others and is dropped
      // if it was already named.
      texts.push_back("0x" + own);
    }
    int code;
    if (!FindRecipients(s, texts, recipients, code)) return code ? code : ExitRsaEncrypt;
  } else if (o.Args.size() > 1 && !o.Conventional) {
    SayLine("Only encryption takes user IDs; use -u for the signing key.");
    return ExitBadArg;
  }

  Signer signer;
  // A signer named on the command line wins over MyName.
  std::string signerText = o.HaveLocalUser ? o.LocalUser : config.MyName;
  if (o.Sign) {
    SayLine("A secret key is required to make a signature.");
    int code;
    // With -c the pass phrase question comes first: the key is checked now.
    if (!ChooseSigner(s, signerText, false, signer, code, !o.Conventional)) return code;
  }

  std::string symmetric;
  if (o.Conventional) {
    // Without PGPPASS or someone to ask there is no source for a pass phrase, so this ends before
    // any output is begun.
    if (!getenv("PGPPASS") && !CanAsk()) {
      SayLine("A pass phrase is required to encrypt the file; set PGPPASS in batch mode.");
      return ExitEncrypt;
    }
    if (!NewPassphrase("\nYou need a pass phrase to encrypt the file.\n", symmetric) || symmetric.empty()) {
      SayLine("No pass phrase given.");
      return ExitEncrypt;
    }
  }

  int input = OpenRegular(in);
  if (input < 0) {
    SayLine("Can't open file '" + Shown(in) + "'.");
    return ExitFileNotFound;
  }
  PendingOutput pending;
  std::string error;
  if (!BeginOutput(out, replace, pending, error)) {
    close(input);
    SayLine(error);
    return ExitInvalidFile;
  }

  GpgCall call;
  call.TrustAlways = true;  // the recipients were checked above
  call.View = GpgView::Named;  // gpg needs the recipients' and the signer's keys alone
  for (const Recipient& r : recipients) call.Keys.push_back(r.Key);
  // The signer's key must stay last: the second attempt below replaces Keys.back().
  if (o.Sign) call.Keys.push_back(signer.Key);
  size_t signerAt = call.Args.size();  // where the signer option goes
  if (clear) {
    call.Args.push_back("--clearsign");
  } else if (o.Encrypt) {
    call.Args.push_back("--encrypt");
    if (o.Sign) call.Args.push_back("--sign");
  } else if (o.Conventional) {
    call.Args.push_back("--symmetric");
    if (o.Sign) call.Args.push_back("--sign");
  } else if (o.Sign) {
    call.Args.push_back("--sign");
  } else {
    // Neither encrypted nor signed: gpg only wraps the data in a literal packet, which --armor
    // then turns into text.
    call.Args.push_back("--store");
  }
  // A full fingerprint leaves gpg no room to pick another key.
  for (const Recipient& r : recipients) call.Args.push_back("--recipient=" + r.Key->Fpr());
  // Remembered after the recipients are in, so that the second attempt can exchange the signer
  // option in place.
  signerAt = call.Args.size();
  if (o.Sign) call.Args.push_back(SignerOption(signer));
  if (o.Armor) call.Args.push_back("--armor");
  if (o.Text) call.Args.push_back("--textmode");
  // The bare name goes into the message, without the sender's directories. A clear signed text has
  // no field for it.
  if (!clear) call.Args.push_back("--set-filename=" + BaseName(in));
  call.StdinFd = input;
  call.StdoutFd = pending.Fd;

  RunResult r;
  bool passFailed = false, ran;
  // A run moves the input's offset and may leave part of an output, so both must go back to the
  // start before gpg runs again on the same descriptors.
  auto rewind = [&] { return lseek(input, 0, SEEK_SET) == 0 && RewindOutput(pending); };
  if (o.Conventional) {
    // The symmetric pass phrase; a signature would need a second one.
    call.UsePassphrase = true;
    call.Passphrase = symmetric;
    // Must follow the assignment above, as gpg gets the pass phrase from call.
    ForgetSecret(symmetric);
    if (o.Sign && signer.NeedsPassphrase) {
      SayLine("Signing with a protected key is not possible together with -c.");
      AbortOutput(pending);
      close(input);
      return ExitSignature;
    }
    ran = RunGpg(s, call, r);
    ForgetSecret(call.Passphrase);
  } else {
    // A function, not a string, because signer may change before the second attempt and the prompt
    // must then describe the new key.
    auto about = [&] {
      return o.Sign ? "\nYou need a pass phrase to unlock your secret key.\n" + KeyDescription(*signer.Key) : "";
    };
    ran = RunUnlocked(s, call, o.Sign && signer.NeedsPassphrase, about(), r, rewind, passFailed);
    if (ran && o.Sign && !signer.Checked && SignerRefused(r)) {
      // The key taken at first sight can't sign: the full choice says why,
      // or finds the key that can.
      int code;
      if (!ChooseSigner(s, signerText, false, signer, code)) {
        AbortOutput(pending);
        close(input);
        return code;
      }
      call.Keys.back() = signer.Key;
      call.Args[signerAt] = SignerOption(signer);
      // If the rewind fails, gpg isn't started again and ran becomes false, which ends in the
      // error path below.
      ran = rewind() && RunUnlocked(s, call, signer.NeedsPassphrase, about(), r, rewind, passFailed);
    }
    // From here on the field tells whether a pass phrase was really used, which decides the "Pass
    // phrase is good" message.
    if (o.Sign) signer.NeedsPassphrase = call.UsePassphrase;
  }
  close(input);
  // Exit code 0 alone is not enough: gpg must also have reported the signature and the end of the
  // encryption that were asked for. With -es, a run that gives END_ENCRYPTION but no SIG_CREATED
  // is thrown away.
  bool done = ran && r.ExitCode == 0 &&
              (!o.Sign || HasStatus(r, "SIG_CREATED")) && (!o.Encrypt || HasStatus(r, "END_ENCRYPTION"));
  if (!done) {
    AbortOutput(pending);
    if (passFailed) {
      SayLine(CanAsk() ? "Error: no good pass phrase was given."
                       : "Error: the pass phrase is wrong or missing (PGPPASS gives it without a terminal).");
      return ExitSignature;
    }
    SayLine(o.Encrypt ? "Encryption error." : o.Sign ? "Signature error." : "Error writing the file.");
    ShowGpgErrors(r);
    // Encryption decides the code when both were asked for, so a failed -es gives 22, not 20.
    return o.Encrypt ? ExitEncrypt : o.Sign ? ExitSignature : ExitInvalidFile;
  }
  // Until this succeeds nothing has appeared under the output's own name.
  if (!CommitOutput(pending, error)) {
    SayLine(error);
    return ExitInvalidFile;
  }
  if (o.Sign && signer.NeedsPassphrase) SayLine("Pass phrase is good.  Just a moment....");
  if (clear)
    SayLine("\nClear signature file: " + Shown(out));
  else if (o.Armor)
    SayLine("\nTransport armor file: " + Shown(out));
  else
    SayLine(std::string("\n") + (o.Encrypt || o.Conventional ? "Ciphertext" : "Signature") + " file: " + Shown(out));
  return ExitOk;
}
