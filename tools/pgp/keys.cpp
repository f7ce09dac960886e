// The key commands: -kg -ka -kx -kxa -kv -kvc -kc -kr -ke -ks -krs.
#include <cstdio>
#include <cstdlib>
#include <set>

#include "armor.h"
#include "commands.h"
#include "config.h"
#include "files.h"
#include "lookup.h"
#include "secret.h"
#include "term.h"

namespace {

// An argument left out reads as an empty string, so callers treat a missing argument and an empty
// one alike.
std::string Arg(const Options& o, size_t i) { return i < o.Args.size() ? o.Args[i] : ""; }

// A 20-byte fingerprint prints as ten groups of four hex digits, any other size as pairs. The
// double space falls before digit 20 or digit 16: the middle of 40 digits, and for a 16-byte
// fingerprint the middle of its 32.
std::string FingerprintText(const KeyInfo& k) {
  std::string hex = k.FingerprintHex(), out;
  if (k.Fingerprint.size() == 20) {
    for (size_t i = 0; i < 40; i += 4) out += (i == 20 ? "  " : i ? " " : "") + hex.substr(i, 4);
  } else {
    for (size_t i = 0; i < hex.size(); i += 2) out += (i == 16 ? "  " : i ? " " : "") + hex.substr(i, 2);
  }
  return out;
}

// The line ends in a space and has no newline, so the caller can put the first user ID right after
// it or close it. A key whose packet isn't understood gets dashes, since its size, ID and date
// can't be given.
std::string KeyLine(const char* type, const KeyInfo& k) {
  char buf[96];
  if (!k.Known)
    snprintf(buf, sizeof buf, "%-4s ----/-------- ----------- ", type);
  else
    snprintf(buf, sizeof buf, "%-4s %4u/%s %s ", type, k.Bits, k.ShortId().c_str(), DateText(k.Created).c_str());
  return buf;
}

// Puts the second and later user IDs of a key under the first. KeyListingHeader has "User ID"
// after 30 characters: 5 for the type, 5 for the bits and the slash, 9 for the key ID and 11 for
// the date. Change the columns in one place and the others must follow.
const std::string kIndent(30, ' ');

// The user ID is named only when given is true. View and Check pass false for an empty one; the
// commands that pass true print it even when it is empty.
std::string RingIntro(const std::string& verb, const std::string& ring, const std::string& userId, bool given) {
  std::string out = verb + "'" + Shown(ring) + "'";
  if (given) out += ", looking for user ID \"" + Shown(userId) + "\"";
  return out + ".";
}

// Keys that do not need a user id argument look at every key when it is empty.
bool NeedUserId(const Options& o, const std::string& what) {
  // An empty first argument counts as missing. Callers rely on this check: after true they read
  // o.Args[0] without testing the size.
  if (!o.Args.empty() && !o.Args[0].empty()) return true;
  SayLine("A user ID is required to select the key you want to " + what + ".");
  return false;
}

// Asked before the ring is changed, whether by gpg or by writing it here. Commands that only read
// the ring (View, Check, Extract) go on with a damaged one.
bool RingUnharmed(const Session& s) {
  if (!s.Pub.Damaged) return true;
  SayLine("Key ring '" + Shown(s.PubRingPath) + "' is damaged; it is not changed.");
  return false;
}

// The first key that matches, reported when there is none.
int FirstMatch(const Session& s, const std::string& text, int& userId) {
  // The result is an index into s.Pub.Keys, so it holds only while that list stays as it is.
  // Callers test for -1 before they use userId, which is not set here when nothing matches.
  std::vector<size_t> found = FindKeys(s.Pub, text, true);
  if (found.empty()) {
    SayLine("\nKey not found in key ring '" + Shown(s.PubRingPath) + "'.");
    return -1;
  }
  // Matched once more for its second result: which user ID of the key fits the text. Callers take
  // a negative number to mean no particular user ID.
  KeyMatches(s.Pub.Keys[found[0]], text, userId);
  return int(found[0]);
}

// One key of the block with its secret part here is enough, be it the primary or a subkey. *state
// points into the caller's keys vector, so that vector must outlive it and must not be filled
// again while it is in use. A failed listing also gives false, with *state null.
bool HasSecret(Session& s, const std::string& fpr, const GpgKey** state, std::vector<GpgKey>& keys) {
  *state = nullptr;
  if (!ListGpgKeys(s, true, {fpr}, keys)) return false;
  const GpgKey* k = FindGpgKey(keys, fpr);
  if (!k) return false;
  for (const GpgSubkey& sub : k->Keys)
    if (sub.SecretHere) {
      *state = k;
      return true;
    }
  return false;
}

// Every packet of a user id: the user id packet and the signatures after it.
void RemoveUserId(KeyBlock& key, size_t userId) {
  // Only user ID packets are counted, so the number agrees with the index in key.UserIds. With
  // packets key, A, sig, sig, B, sig and userId 0, i is 1 and end stops at 4, so packets 1 to 3 go
  // and B keeps its signature.
  size_t seen = 0;
  for (size_t i = 0; i < key.Packets.size(); ++i) {
    if (key.Packets[i].Tag != TagUserId) continue;
    if (seen++ != userId) continue;
    size_t end = i + 1;
    while (end < key.Packets.size() && key.Packets[end].Tag == TagSignature) ++end;
    key.Packets.erase(key.Packets.begin() + long(i), key.Packets.begin() + long(end));
    // The parsed list must lose the same entry as the packets, or later indexes would point at the
    // wrong user ID.
    key.UserIds.erase(key.UserIds.begin() + long(userId));
    return;
  }
}

// gpg's number of a user id in its key editor: user ids and user
// attributes count, from 1.
int GpgUserIdNumber(const KeyBlock& key, size_t userId) {
  // Counts attributes too, unlike userId, which skips them. For A, a photo attribute, then B,
  // userId 1 (B) gives 3. The result 0 means there is no such user ID; gpg's numbers start at 1,
  // so it can't be mistaken for one.
  int number = 0;
  size_t seen = 0;
  for (const Packet& p : key.Packets) {
    if (p.Tag != TagUserId && p.Tag != TagUserAttribute) continue;
    ++number;
    if (p.Tag == TagUserId && seen++ == userId) return number;
  }
  return 0;
}

// gpg deletes the key (--delete-keys) or its secret part; failing, the
// user is told.
bool GpgDelete(Session& s, const char* what, const KeyBlock& key, const char* failed) {
  GpgCall call;
  // The command word must stand before "--", which ends the options. The full fingerprint names
  // exactly one key, where a user ID might fit several.
  call.Args = {"--yes", what, "--", key.Fpr()};
  RunResult r;
  if (RunGpg(s, call, r) && r.ExitCode == 0) return true;
  SayLine(failed);
  ShowGpgErrors(r);
  return false;
}

// gpg's key editor on the key with these commands and answers, each a line.
bool EditWithGpg(Session& s, const KeyBlock& key, const std::vector<std::string>& lines) {
  GpgCall call;
  // The answers come through descriptor 5, written in full before gpg starts. Nothing here reads
  // gpg's questions, so the lines must fit them in number and order.
  call.Args = {"--command-fd=5", "--edit-key", "--", key.Fpr()};
  std::string input;
  for (const std::string& l : lines) input += l + "\n";
  call.Inputs.push_back({5, input});
  RunResult r;
  if (RunGpg(s, call, r) && r.ExitCode == 0) return true;
  ShowGpgErrors(r);
  return false;
}

// An empty user ID fails without a message, so a caller that wants one must print it. Bytes from
// 0x80 up pass, which lets UTF-8 names through; the unsigned type matters, as signed they would be
// negative and count as control characters.
bool ValidUserId(const std::string& userId) {
  if (userId.empty()) return false;
  for (unsigned char c : userId)
    if (c < 0x20 || c == 0x7F) {
      SayLine("A user ID can't hold control characters.");
      return false;
    }
  return true;
}

int Generate(Session& s, const Options& o) {
  unsigned bits = 3072;
  std::string bitsText = Arg(o, 0), userId = Arg(o, 1);
  // Where nobody can be asked, and also on an empty answer, the size stays at 3072.
  if (bitsText.empty() && CanAsk()) {
    SayLine("Pick your RSA key size:\n"
            "    1)  1024 bits- Low commercial grade, fast but less secure\n"
            "    2)  2048 bits- High commercial grade, medium speed, good security\n"
            "    3)  3072 bits- \"Military\" grade, slow, highest security");
    AskLine("Choose 1, 2, or 3, or enter desired number of bits: ", bitsText);
    // The menu numbers count only at the prompt. Given on the command line, "2" stays the number 2
    // and fails the range check below.
    if (bitsText == "1") bitsText = "1024";
    if (bitsText == "2") bitsText = "2048";
    if (bitsText == "3") bitsText = "3072";
  }
  if (!bitsText.empty()) {
    char* end = nullptr;
    unsigned long v = strtoul(bitsText.c_str(), &end, 10);
    // *end is not zero when something follows the digits, so "2048x" is refused instead of being
    // read as 2048.
    if (!end || *end || v < 1024 || v > 4096) {
      SayLine("Key size must be from 1024 to 4096 bits.");
      return ExitKeyGen;
    }
    bits = unsigned(v);
  }
  SayLine("Generating an RSA key with a " + std::to_string(bits) + "-bit modulus.");
  if (userId.empty()) {
    SayLine("\nYou need a user ID for your public key.  The desired form for this\n"
            "user ID is your name, followed by your E-mail address enclosed in\n"
            "<angle brackets>, if you have an E-mail address.\n"
            "For example:  John Q. Smith <12345.6789@compuserve.com>");
    if (!AskLine("Enter a user ID for your public key: ", userId) || userId.empty()) {
      SayLine("A user ID is required for the new key.");
      return ExitKeyGen;
    }
  }
  if (!ValidUserId(userId)) return ExitKeyGen;
  // Checked before the pass phrase is asked for and before gpg makes anything, so a damaged ring
  // costs the user no long key generation.
  if (!RingUnharmed(s)) return ExitKeyGen;
  std::string pass;
  if (!NewPassphrase("\nYou need a pass phrase to protect your RSA secret key.\n"
                     "Your pass phrase can be any sentence or phrase and may have many\n"
                     "words, spaces, punctuation, or any other printable characters.\n\n",
                     pass)) {
    SayLine("No pass phrase given.");
    return ExitKeyGen;
  }
  SayLine("\nNote that key generation is a lengthy process.");
  std::string algo = "rsa" + std::to_string(bits);
  GpgCall call;
  // After "--" come the user ID, algorithm, usage and expiry in the order gpg expects. The primary
  // key may sign and certify but not encrypt, which is why a second call adds a subkey. --yes lets
  // gpg go on when the same user ID already has a key.
  call.Args = {"--yes", "--quick-generate-key", "--", userId, algo, "sign,cert", "never"};
  call.UsePassphrase = true;
  call.Passphrase = pass;
  RunResult r;
  std::vector<std::string> created;
  // gpg's status line is KEY_CREATED, a type letter, then the fingerprint. With the keyword at
  // index 0 the fingerprint is created[2], hence the test for more than two fields.
  bool ok = RunGpg(s, call, r) && r.ExitCode == 0 && HasStatus(r, "KEY_CREATED", &created) && created.size() > 2;
  if (!ok) {
    ForgetSecret(pass);
    SayLine("Key generation failed.");
    ShowGpgErrors(r);
    return ExitKeyGen;
  }
  std::string fpr = created[2];
  GpgCall sub;
  sub.Args = {"--quick-add-key", "--", fpr, algo, "encr", "never"};
  sub.UsePassphrase = true;
  sub.Passphrase = pass;
  // Both calls hold their own copy of the pass phrase by now, so this one can go. The two copies
  // are wiped after the second run; a new exit path between here and there has to wipe them as
  // well.
  ForgetSecret(pass);
  RunResult rs;
  bool subOk = RunGpg(s, sub, rs) && rs.ExitCode == 0 && HasStatus(rs, "KEY_CREATED");
  ForgetSecret(sub.Passphrase);
  ForgetSecret(call.Passphrase);
  std::string error;
  // Done even when the subkey failed: the primary key exists in gpg by then, and the ring has to
  // show it. Only afterwards is the missing subkey reported, with a failing exit code.
  if (!TakeGpgChanges(s, {fpr}, error)) {
    SayLine(error);
    return ExitKeyGen;
  }
  if (!subOk) {
    SayLine("The encryption subkey could not be made; the key can only sign.");
    ShowGpgErrors(rs);
    return ExitKeyGen;
  }
  SayLine("Key generation completed.");
  // PGP 2.6 made one RSA key that did both; GnuPG keeps them apart.
  SayLine("GnuPG made it as an RSA key that signs, with an RSA subkey of the same size that\n"
          "encrypts; both are in '" + Shown(s.PubRingPath) + "'.");
  // Looked up by fingerprint because the new key's place in the ring isn't known; -1 simply leaves
  // out the description.
  int at = FindByFingerprint(s.Pub, fpr);
  if (at >= 0) Say(KeyDescription(s.Pub.Keys[size_t(at)]));
  return ExitOk;
}

// An empty text lists the whole ring. No match still prints the header and a count of 0, but the
// exit code is then ExitKeyringView, so scripts can tell.
int View(Session& s, const Options& o, bool fingerprints) {
  std::string text = Arg(o, 0);
  if (!s.PubExists) {
    SayLine("Key ring '" + Shown(s.PubRingPath) + "' does not exist.");
    return ExitKeyringView;
  }
  Print(RingIntro("Key ring: ", s.PubRingPath, text, !text.empty()) + "\n" + KeyListingHeader());
  std::vector<const KeyBlock*> found = FindPubKeys(s, text, false);
  for (const KeyBlock* k : found) Print(KeyListing(*k, fingerprints));
  Print(std::to_string(found.size()) + " matching key" + (found.size() == 1 ? "" : "s") + " found.\n");
  return found.empty() ? ExitKeyringView : ExitOk;
}

int Check(Session& s, const Options& o) {
  std::string text = Arg(o, 0);
  if (!s.PubExists) {
    SayLine("Key ring '" + Shown(s.PubRingPath) + "' does not exist.");
    return ExitKeyringCheck;
  }
  Print(RingIntro("Key ring: ", s.PubRingPath, text, !text.empty()) + "\n" + KeyListingHeader());
  std::vector<size_t> found = FindKeys(s.Pub, text, false);
  GpgCall call;
  call.Args = {"--with-colons", "--check-signatures", "--"};
  // Keys are handed over by fingerprint, so gpg checks the same keys that were matched here
  // instead of matching the text in its own way. Keys not understood are left out.
  for (size_t i : found)
    if (s.Pub.Keys[i].Primary.Known) call.Args.push_back(s.Pub.Keys[i].Fpr());
  RunResult r;
  if (!RunGpg(s, call, r)) return ExitKeyringCheck;
  int bad = 0;
  // A "pub" line is left open so that the first user ID lands on it; this flag says the line is
  // still open. A "sub" line is closed at once, as no user ID follows it.
  bool firstUid = false;
  size_t lineStart = 0;
  std::string out;
  while (lineStart < r.Stdout.size()) {
    size_t end = r.Stdout.find('\n', lineStart);
    // Output that doesn't end in a newline still gives its last line; lineStart then passes the
    // size and ends the loop.
    if (end == std::string::npos) end = r.Stdout.size();
    std::string line = r.Stdout.substr(lineStart, end - lineStart);
    lineStart = end + 1;
    std::vector<std::string> f;
    // Splits at each colon and keeps empty fields, because the meaning hangs on the position:
    // "a::c" gives "a", "" and "c". gpg's format counts fields from 1 and f from 0, so field(4) is
    // its field 5, the key ID, and field(9) its field 10, the user ID.
    for (size_t a = 0;;) {
      size_t b = line.find(':', a);
      f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    // Lines differ in length, so a field past the end reads as empty instead of running off the
    // vector.
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    // The last 8 of the 16 hex digits, the short form used in the listing.
    std::string id = field(4).size() > 8 ? field(4).substr(field(4).size() - 8) : field(4);
    std::string date = DateText(uint32_t(strtoul(field(5).c_str(), nullptr, 10)));
    char buf[64];
    if (f[0] == "pub" || f[0] == "sub") {
      snprintf(buf, sizeof buf, "%-4s %4s/%s %s ", f[0].c_str(), field(2).c_str(), id.c_str(), date.c_str());
      out += buf;
      if (f[0] == "sub") out += "\n";
      firstUid = f[0] == "pub";
    } else if (f[0] == "uid") {
      std::string uid;
      for (size_t i = 0; i < field(9).size(); ++i) {
        // gpg writes a colon inside a user ID as \x3a so that it can't split the field. The test
        // on i + 3 makes sure both hex digits are there; i += 3 and the loop's own step then pass
        // the four characters. In "Ann\x3a" i is 3 and the size 7, so 6 < 7 holds and a ":" is
        // added.
        if (field(9).compare(i, 2, "\\x") == 0 && i + 3 < field(9).size()) {
          uid += char(strtol(field(9).substr(i + 2, 2).c_str(), nullptr, 16));
          i += 3;
        } else {
          uid += field(9)[i];
        }
      }
      out += (firstUid ? "" : kIndent) + Shown(uid) + "\n";
      firstUid = false;
    } else if (f[0] == "sig" || f[0] == "rev") {
      std::string mark = field(1);
      // gpg marks a signature that verified with "!" and a bad one with "-". Other marks, such as
      // "?" for a missing signer key, become "sig?": not proven, but not counted as bad either.
      const char* tag = mark == "!" ? "sig!" : mark == "-" ? "sig*" : "sig?";
      if (f[0] == "rev") tag = "rev";
      // Tested apart from the tag, so a bad revocation counts too although it is shown as "rev".
      if (mark == "-") ++bad;
      std::string who = mark == "?" ? "(Unknown signator, can't be checked)" : Shown(field(9));
      if (mark == "-") who += "  (bad signature)";
      snprintf(buf, sizeof buf, "%-4s      %s %s ", tag, id.c_str(), date.c_str());
      out += buf + who + "\n";
    }
  }
  Print(out);
  // One bad signature makes the command fail, however many keys matched, and its count takes the
  // place of the count of keys.
  if (bad) {
    Print(std::to_string(bad) + " bad signature" + (bad == 1 ? "" : "s") + " found.\n");
    return ExitKeyringCheck;
  }
  Print(std::to_string(found.size()) + " matching key" + (found.size() == 1 ? "" : "s") + " found.\n");
  return found.empty() ? ExitKeyringCheck : ExitOk;
}

int Extract(Session& s, const Options& o, bool armor) {
  // The user ID may be empty here, which extracts the whole ring, but there is no default for the
  // file.
  if (o.Args.size() < 2 || o.Args[1].empty()) {
    SayLine("A file name is required to extract keys into.");
    return ExitBadArg;
  }
  std::string text = o.Args[0], file = o.Args[1];
  SayLine(RingIntro("\nExtracting from key ring: ", s.PubRingPath, text, true));
  std::vector<size_t> found = FindKeys(s.Pub, text, !text.empty());
  if (found.empty()) {
    SayLine("Key not found in key ring '" + Shown(s.PubRingPath) + "'.");
    return ExitKeyringExtract;
  }
  Bytes data;
  for (size_t i : found) {
    const KeyBlock& k = s.Pub.Keys[i];
    Bytes block;
    if (k.Secret) {
      // A secret key block is turned into its public packets first. ExportableBlock needs a parsed
      // key, so those packets go through ParseRing into a temporary ring; if no key comes out, the
      // block adds nothing.
      if (!PublicBlock(k, block)) continue;  // only public keys leave the ring
      Ring tmp;
      ParseRing(block, tmp);
      block = tmp.Keys.empty() ? Bytes() : ExportableBlock(tmp.Keys[0]);
    } else {
      block = ExportableBlock(k);
    }
    data += block;
    if (found.size() == 1) Say(KeyDescription(k));
  }
  bool replace;
  // Asked only after the keys are found, so a wrong user ID never leads to a question about
  // overwriting. It sets replace, which WriteFileReplacing needs to know whether an existing file
  // may go.
  if (!MayWriteOutput(file, replace)) return ExitKeyringExtract;
  std::string error;
  // The blocks were joined before this, so several keys share one armor. Mode 0600 lets only the
  // owner read and write the file.
  if (!WriteFileReplacing(file, armor ? Armor("PGP PUBLIC KEY BLOCK", data) : data, replace, 0600, error)) {
    SayLine(error);
    return ExitKeyringExtract;
  }
  if (armor) SayLine("\nTransport armor file: " + Shown(file));
  SayLine(std::string(found.size() == 1 ? "Key" : std::to_string(found.size()) + " keys") +
          " extracted to file '" + Shown(file) + "'.");
  return ExitOk;
}

int AddFromFile(Session& s, const Options& o) {
  if (o.Args.empty()) {
    SayLine("A key file name is required.");
    return ExitBadArg;
  }
  const std::string& file = o.Args[0];
  Bytes content;
  size_t size = 0;
  // Reads one byte past the limit: content longer than kMaxReadWhole then proves the file is too
  // large without loading it whole, and size serves the message.
  if (!IsRegularFile(file) || !ReadFileHead(file, kMaxReadWhole + 1, content, size)) {
    SayLine("Key file '" + Shown(file) + "' does not exist.");
    return ExitFileNotFound;
  }
  if (content.size() > kMaxReadWhole) {
    SayLine(TooLargeText(file, size));
    return ExitKeyringAdd;
  }
  // Armoured key blocks anywhere in the file, else the file as binary keys.
  Bytes data;
  ArmorBlock block;
  bool armored = false;
  // Each round starts where the last block ended, so text between blocks is passed over. Armor of
  // another kind adds no data but still sets armored; otherwise a file holding just a signed
  // message would be parsed as binary keys.
  for (size_t from = 0; FindArmorBlock(content, from, block);) {
    armored = true;
    // A block with no end gives no place to go on from, so the search stops.
    if (block.End == std::string::npos) break;
    if (block.Kind == ArmorKind::PublicKey) {
      Bytes part;
      std::string why;
      // One block that can't be decoded refuses the whole file; blocks already decoded are not
      // added, as nothing reaches AddKeys before the loop is done.
      if (!Dearmor(content, block, part, why)) {
        SayLine("Error: " + why);
        return ExitKeyringAdd;
      }
      data += part;
    }
    from = block.End;
  }
  if (!armored) data = content;
  return AddKeys(s, data, file, false);
}

int Remove(Session& s, const Options& o) {
  if (!NeedUserId(o, "remove")) return ExitKeyringRemove;
  std::string text = o.Args[0];
  SayLine(RingIntro("\nRemoving from key ring: ", s.PubRingPath, text, true));
  int uid;
  int at = FirstMatch(s, text, uid);
  if (at < 0) return ExitKeyringRemove;
  if (!RingUnharmed(s)) return ExitKeyringRemove;
  // A copy, not a reference: it is still needed for prompts and gpg calls while the session's ring
  // may change.
  KeyBlock key = s.Pub.Keys[size_t(at)];
  Say("\n" + KeyDescription(key, uid));
  // The working copy for the case where gpg doesn't hold the ring. Nothing is written until
  // SavePubRing gets it, so each refusal before that leaves the ring as it was.
  std::vector<KeyBlock> keys = s.Pub.Keys;
  std::string error;
  // The whole key is offered first; only after a no is the single user ID offered, the one that
  // matched the text. With one user ID, or none matched (uid below 0), this is skipped and the
  // question is about the key itself. This branch returns on every path, so what follows deals
  // with whole keys only.
  if (key.UserIds.size() > 1 && uid >= 0 &&
      !AskYesNo("\nKey has more than one user ID.\nDo you want to remove the whole key (y/N)? ")) {
    if (!AskYesNo("Remove \"" + UserIdOf(key, uid) + "\" (y/N)? ")) {
      SayLine("Key ring is unchanged.");
      return ExitKeyringRemove;
    }
    if (s.GpgKeyring) {
      // The editor needs gpg's own numbering, not uid. The "y" answers its confirmation, and
      // "save" writes the change and leaves.
      const int number = GpgUserIdNumber(key, size_t(uid));
      if (!key.Primary.Known || number == 0 ||
          !EditWithGpg(s, key, {"uid " + std::to_string(number), "deluid", "y", "save"}) ||
          !TakeGpgChanges(s, {}, error)) {
        // An empty error means it failed before TakeGpgChanges, which fills in its own text.
        SayLine(error.empty() ? "The user ID could not be removed." : error);
        return ExitKeyringRemove;
      }
      SayLine("\nUser ID removed from key ring.");
      return ExitOk;
    }
    RemoveUserId(keys[size_t(at)], size_t(uid));
    if (!SavePubRing(s, keys, error) || !UpdateSecRing(s, {}, error)) {
      SayLine(error);
      return ExitKeyringRemove;
    }
    SayLine("\nUser ID removed from key ring.");
    return ExitOk;
  }
  if (!AskYesNo("\nAre you sure you want this key removed (y/N)? ")) {
    SayLine("Key ring is unchanged.");
    return ExitKeyringRemove;
  }
  // The secret part goes only when the user says so, before the public key
  // leaves gpg's view.
  std::vector<GpgKey> states;
  const GpgKey* state;
  bool secretGone = false;
  // Saying no here is not the end: secretGone stays false and the branches below decide whether
  // the public key can still go.
  if (key.Primary.Known && HasSecret(s, key.Fpr(), &state, states) &&
      AskYesNo("\nKey or user ID is also present in secret keyring.\n"
               "Do you also want to remove it from the secret keyring (y/N)? ")) {
    if (!GpgDelete(s, "--delete-secret-keys", key, "The secret key could not be removed."))
      return ExitKeyringRemove;
    secretGone = true;
  }
  if (s.GpgKeyring) {
    if (!key.Primary.Known) {
      SayLine("This key can't be removed.");
      return ExitKeyringRemove;
    }
    // gpg refuses to delete a public key while its secret part exists, so this is told beforehand
    // in plainer words. The listing is made again, which also refills states and state.
    if (!secretGone && key.Primary.Known && HasSecret(s, key.Fpr(), &state, states)) {
      SayLine("\nThe key's secret part stays in '" + Shown(s.PgpPath) +
              "', and GnuPG keeps\nthe public key with it: the key is not removed.");
      return ExitKeyringRemove;
    }
    if (!GpgDelete(s, "--delete-keys", key, "The key could not be removed."))
      return ExitKeyringRemove;
    if (!TakeGpgChanges(s, {}, error)) {
      SayLine(error);
      return ExitKeyringRemove;
    }
  } else {
    // at still fits, since keys was copied from the same ring and nothing has been removed from it
    // on this path.
    keys.erase(keys.begin() + at);
    if (!SavePubRing(s, keys, error) || !UpdateSecRing(s, {}, error)) {
      SayLine(error);
      return ExitKeyringRemove;
    }
  }
  SayLine("\nKey removed from key ring.");
  if (secretGone) SayLine("Key removed from secret key ring.");
  return ExitOk;
}

int Edit(Session& s, const Options& o) {
  if (!NeedUserId(o, "edit")) return ExitKeyringEdit;
  std::string text = o.Args[0];
  SayLine("\nEditing userid \"" + Shown(text) + "\" in key ring: '" + Shown(s.PubRingPath) + "'.");
  int uid;
  int at = FirstMatch(s, text, uid);
  if (at < 0) return ExitKeyringEdit;
  if (!RingUnharmed(s)) return ExitKeyringEdit;
  // Copied, because the description and fingerprint are used up to the end, after gpg has changed
  // the key.
  const KeyBlock key = s.Pub.Keys[size_t(at)];
  if (!key.Primary.Known) {
    SayLine("This key can't be edited.");
    return ExitKeyringEdit;
  }
  Say("\n" + KeyDescription(key, uid));
  std::string fpr = key.Fpr();
  std::vector<GpgKey> states;
  const GpgKey* state;
  // Set once gpg has added a user ID. The session's ring doesn't show that until TakeGpgChanges
  // runs, which happens once, at the end or where the pass phrase is left alone.
  bool changed = false;
  std::string error;
  // Owning the secret key decides what can be edited: user IDs and the pass phrase of one's own
  // key, or the owner trust of someone else's.
  if (HasSecret(s, fpr, &state, states)) {
    // Tells from the first key of the block whether gpg will want a pass phrase. It decides below
    // whether the old one is asked for at all.
    bool protectedKey = GripNeedsPassphrase(KeyProtection(s), state->Keys[0].Grip);
    std::string about = "\nYou need a pass phrase to unlock your secret key.\n" + KeyDescription(key);
    SayLine("\nCurrent user ID: " + UserIdOf(key));
    std::string newId;
    // A no, an unanswered prompt or a user ID that isn't valid all end this step only; the pass
    // phrase question still follows.
    if (AskYesNo("Do you want to add a new user ID (y/N)? ") && AskLine("Enter the new user ID: ", newId) &&
        ValidUserId(newId)) {
      RunResult r;
      bool passFailed;
      GpgCall call;
      call.Args = {"--quick-add-uid", "--", fpr, newId};
      if (!RunUnlocked(s, call, protectedKey, about, r, [] { return true; }, passFailed) || r.ExitCode != 0) {
        SayLine("The user ID could not be added.");
        ShowGpgErrors(r);
        return ExitKeyringEdit;
      }
      changed = true;
      if (AskYesNo("Make this user ID the primary user ID for this key (y/N)? ")) {
        GpgCall primary;
        primary.Args = {"--quick-set-primary-uid", "--", fpr, newId};
        // A failure here is reported but doesn't stop the command: the user ID was already added
        // and changed must still lead to TakeGpgChanges.
        if (!RunUnlocked(s, primary, protectedKey, about, r, [] { return true; }, passFailed) || r.ExitCode != 0) {
          SayLine("The primary user ID could not be set.");
          ShowGpgErrors(r);
        }
      }
    }
    if (AskYesNo("Do you want to change your pass phrase (y/N)? ")) {
      std::string old, fresh;
      // A key without protection has no old pass phrase, so only the new one is asked for and old
      // stays empty.
      bool haveOld = !protectedKey || NextPassphrase(0, about, old);
      if (!haveOld || !NewPassphrase("\nEnter the new pass phrase.\n", fresh)) {
        ForgetSecret(old);
        SayLine("The pass phrase is unchanged.");
        // Leaving the pass phrase alone still succeeds if a user ID was added before and the ring
        // takes it over; with nothing changed at all the command fails.
        return changed && TakeGpgChanges(s, {}, error) ? ExitOk : ExitKeyringEdit;
      }
      GpgCall call;
      call.Args = {"--command-fd=5", "--passwd", "--", fpr};
      // gpg asks for the old pass phrase where the agent does not hold it
      // yet, then for the new one once or for every key of the block.
      std::string answers = protectedKey ? old + "\n" : "";
      // The <= gives one line more than there are keys: a primary with one subkey gets three
      // copies. Spare lines cover the case where gpg asks more than once.
      for (size_t i = 0; i <= state->Keys.size(); ++i) answers += fresh + "\n";
      call.Inputs.push_back({5, answers});
      // The call has its own copy of the answers by now, so the three strings here are wiped
      // before gpg runs; the call's copy is wiped right after the run.
      ForgetSecret(answers);
      ForgetSecret(old);
      ForgetSecret(fresh);
      s.GavePassphrase = true;
      RunResult r;
      // The exit code alone isn't taken as proof; gpg must also have reported SUCCESS.
      bool ok = RunGpg(s, call, r) && r.ExitCode == 0 && HasStatus(r, "SUCCESS");
      ForgetSecret(call.Inputs[0].Data);
      if (!ok) {
        SayLine(BadPassphrase(r) ? "Error:  Bad pass phrase." : "The pass phrase could not be changed.");
        return ExitKeyringEdit;
      }
      SayLine("Pass phrase changed.");
    }
  } else {
    std::vector<GpgKey> pub;
    ListGpgKeys(s, false, {fpr}, pub);
    // gpg's letter for owner trust. No listing, or a letter not named below, shows as "undefined".
    char trust = pub.empty() ? '-' : pub[0].OwnerTrust;
    std::string current = trust == 'n' ? "untrusted" : trust == 'm' ? "usually trusted" : trust == 'f' ? "always trusted"
                        : trust == 'u' ? "ultimately trusted" : "undefined";
    SayLine("\nCurrent trust for this key's owner is: " + current);
    SayLine("\nMake a determination in your own mind whether this key actually\n"
            "belongs to the person whom you think it belongs to, based on available\n"
            "evidence.  If you think it does, based on your best judgement, would you\n"
            "trust \"" + UserIdOf(key) + "\" to act as an introducer and certify\n"
            "other people's public keys to you?");
    std::string answer;
    // Exactly one digit from 1 to 4 is accepted. Anything else, an empty line included, leaves the
    // trust as it is and is no error.
    if (AskLine("(1=I don't know. 2=No. 3=Usually. 4=Yes, always.) ? ", answer) && answer.size() == 1 &&
        answer[0] >= '1' && answer[0] <= '4') {
      // The answers map to gpg's trust numbers, which are one higher: 2 undefined, 3 never, 4
      // marginal, 5 full. Answer 4 takes index 3, so the line sent is the fingerprint followed by
      // ":5:".
      static const char* levels[] = {"2", "3", "4", "5"};
      GpgCall call;
      call.Args = {"--import-ownertrust"};
      call.StdinFromData = true;
      call.StdinData = fpr + ":" + levels[answer[0] - '1'] + ":\n";
      RunResult r;
      if (!RunGpg(s, call, r) || r.ExitCode != 0) {
        SayLine("The trust could not be changed.");
        ShowGpgErrors(r);
        return ExitKeyringEdit;
      }
      // PGP 2.6 kept the trust in the key ring; GnuPG keeps it apart.
      SayLine("Trust changed: GnuPG keeps it in its trust database in '" + Shown(s.PgpPath) +
              "',\nnot in the key ring.");
    } else {
      SayLine("Trust is unchanged.");
    }
  }
  if (changed && !TakeGpgChanges(s, {}, error)) {
    SayLine(error);
    return ExitKeyringEdit;
  }
  return ExitOk;
}

int SignKey(Session& s, const Options& o) {
  if (!NeedUserId(o, "sign")) return ExitKeySignature;
  std::string text = o.Args[0];
  SayLine("\nLooking for key for user '" + Shown(text) + "':");
  int uid;
  int at = FirstMatch(s, text, uid);
  if (at < 0) return ExitKeySignature;
  if (!RingUnharmed(s)) return ExitKeySignature;
  const KeyBlock key = s.Pub.Keys[size_t(at)];
  if (!key.Primary.Known) {
    SayLine("This key can't be signed.");
    return ExitKeySignature;
  }
  Say("\n" + KeyDescription(key, uid));
  SayLine("          Key fingerprint = " + FingerprintText(key.Primary));
  Signer signer;
  int code;
  // A user given on the command line goes before the name from the configuration. Either one only
  // selects the signing key; the key being signed came from the first argument.
  const std::string me = o.HaveLocalUser ? o.LocalUser : ReadPgpConfig(s.PgpPath).MyName;
  // ChooseSigner sets the exit code itself when it finds no usable key. The signer is settled
  // before the solemn question, so nobody certifies for nothing.
  if (!ChooseSigner(s, me, true, signer, code)) return code;
  if (!AskYesNo("\n\nREAD CAREFULLY:  Based on your own direct first-hand knowledge, are\n"
                "you absolutely certain that you are prepared to solemnly certify that\n"
                "the above public key actually belongs to the user specified by the\n"
                "above user ID (y/N)? ")) {
    SayLine("Key is not signed.");
    return ExitKeySignature;
  }
  GpgCall call;
  // The "!" makes gpg use exactly this key instead of choosing another one of the same block.
  call.Args = {"--local-user=" + signer.UseFpr + "!", "--quick-sign-key", "--", key.Fpr()};
  // Only the user ID that matched gets certified, as that is the one the user was shown. With no
  // name after the fingerprint, gpg signs the key's user IDs in general.
  if (uid >= 0) call.Args.push_back(key.UserIds[size_t(uid)]);
  RunResult r;
  bool passFailed;
  std::string about = "\nYou need a pass phrase to unlock your secret key.\n" + KeyDescription(*signer.Key);
  if (!RunUnlocked(s, call, signer.NeedsPassphrase, about, r, [] { return true; }, passFailed) || r.ExitCode != 0) {
    SayLine(passFailed ? "Error: the pass phrase is wrong or missing." : "Key signature error.");
    ShowGpgErrors(r);
    return ExitKeySignature;
  }
  std::string error;
  if (!TakeGpgChanges(s, {}, error)) {
    SayLine(error);
    return ExitKeySignature;
  }
  SayLine("\nKey signature certificate added.");
  return ExitOk;
}

int RemoveSignatures(Session& s, const Options& o) {
  if (!NeedUserId(o, "unsign")) return ExitKeySigRemove;
  std::string text = o.Args[0];
  SayLine(RingIntro("\nRemoving signatures from userid in key ring ", s.PubRingPath, text, true));
  int uid;
  int at = FirstMatch(s, text, uid);
  if (at < 0) return ExitKeySigRemove;
  if (!RingUnharmed(s)) return ExitKeySigRemove;
  std::vector<KeyBlock> keys = s.Pub.Keys;
  // A reference into the copied list: changing key changes keys, which SavePubRing writes below.
  // The session's own ring stays untouched until then.
  KeyBlock& key = keys[size_t(at)];
  Say("\n" + KeyDescription(key, uid));
  // Certifications by other keys, on the user ids.
  std::vector<size_t> sigs;
  // Signatures count only after a user ID or attribute and before the first subkey. Those right
  // after the primary key and those that bind subkeys are not certifications of a user ID and must
  // not be offered.
  bool onUserId = false;
  for (size_t i = 0; i < key.Packets.size(); ++i) {
    const Packet& p = key.Packets[i];
    if (p.Tag == TagUserId || p.Tag == TagUserAttribute) onUserId = true;
    if (p.Tag == TagPublicSubkey || p.Tag == TagSecretSubkey) onUserId = false;
    SigInfo sig;
    // Types 0x10 to 0x13 are the OpenPGP certifications of a user ID. Signatures by the key itself
    // are left out: without its self-signature a user ID is no longer usable.
    if (p.Tag == TagSignature && onUserId && ParseSignature(p.Body, sig) && sig.Type >= 0x10 &&
        sig.Type <= 0x13 && sig.IssuerKeyId != key.Primary.KeyId)
      sigs.push_back(i);
  }
  if (sigs.empty()) {
    SayLine("\nKey has no signatures to remove.");
    return ExitOk;
  }
  SayLine("\nKey has " + std::to_string(sigs.size()) + " signature(s):");
  // Holds indexes into key.Packets, so the packets must not move until both uses of this set below
  // are done.
  std::set<size_t> drop;
  for (size_t i : sigs) {
    SigInfo sig;
    ParseSignature(key.Packets[i].Body, sig);
    std::string id = HexUpper(sig.IssuerKeyId);
    // Stays in place when no key in the ring has the issuer's ID; the signature can be removed all
    // the same.
    std::string who = "(Unknown signator, can't be checked)";
    for (const KeyBlock& k : s.Pub.Keys)
      if (k.Primary.Known && k.Primary.KeyIdHex() == id) who = UserIdOf(k);
    SayLine("sig       " + (id.size() > 8 ? id.substr(8) : id) + "  " + who);
    if (AskYesNo("Remove this signature (y/N)? ")) drop.insert(i);
  }
  if (drop.empty()) {
    SayLine("No key signatures removed.");
    return ExitKeySigRemove;
  }
  std::string error;
  if (s.GpgKeyring) {
    // gpg's key editor asks of every signature on every user id, in the
    // key's order: yes for those chosen, no for the others.
    std::vector<std::string> lines = {"uid *", "delsig"};
    // Follows the same limits as the search above, but self-signatures and other types get a line
    // too, because gpg asks about them. For one user ID with a self-signature, a chosen one and
    // one to keep, the lines are n, y, n; one line missing would shift the later answers to the
    // wrong signature.
    bool under = false;
    for (size_t i = 0; i < key.Packets.size(); ++i) {
      const Packet& p = key.Packets[i];
      if (p.Tag == TagUserId || p.Tag == TagUserAttribute) under = true;
      if (p.Tag == TagPublicSubkey || p.Tag == TagSecretSubkey) under = false;
      if (p.Tag == TagSignature && under) lines.push_back(drop.count(i) ? "y" : "n");
    }
    lines.push_back("save");
    if (!key.Primary.Known || !EditWithGpg(s, key, lines) || !TakeGpgChanges(s, {}, error)) {
      SayLine(error.empty() ? "The signatures could not be removed." : error);
      return ExitKeySigRemove;
    }
  } else {
    // Built anew instead of erased in place, since each erase would shift the indexes held in
    // drop.
    std::vector<Packet> kept;
    for (size_t i = 0; i < key.Packets.size(); ++i)
      if (!drop.count(i)) kept.push_back(key.Packets[i]);
    key.Packets = kept;
    if (!SavePubRing(s, keys, error) || !UpdateSecRing(s, {}, error)) {
      SayLine(error);
      return ExitKeySigRemove;
    }
  }
  SayLine("\n" + std::to_string(drop.size()) + " key signature(s) removed.");
  return ExitOk;
}

}  // namespace

std::string KeyListingHeader() { return "Type Bits/KeyID    Date       User ID\n"; }

// The first user ID goes on the key's own line, later ones under it, and a key with none gets its
// newline alone. "sec" and "ssb" mark a secret block, "pub" and "sub" a public one.
std::string KeyListing(const KeyBlock& key, bool fingerprint) {
  std::string out = KeyLine(key.Secret ? "sec" : "pub", key.Primary);
  if (key.UserIds.empty()) out += "\n";
  for (size_t i = 0; i < key.UserIds.size(); ++i) out += (i ? kIndent : "") + Shown(key.UserIds[i]) + "\n";
  if (fingerprint && key.Primary.Known) out += "          Key fingerprint = " + FingerprintText(key.Primary) + "\n";
  for (const KeyInfo& sub : key.Subkeys) out += KeyLine(key.Secret ? "ssb" : "sub", sub) + "\n";
  return out;
}

// With ask the user confirms after seeing the listing; AddFromFile passes false, as there the
// command itself is the request. from is used only in messages.
int AddKeys(Session& s, const Bytes& data, const std::string& from, bool ask) {
  Ring incoming;
  ParseRing(data, incoming);
  if (incoming.Damaged)
    SayLine("Warning: key file '" + Shown(from) + "' is damaged at byte " + std::to_string(incoming.DamageAt) +
            "; what follows is not read.");
  // Public keys only: secret keys and secret subkeys (with their
  // signatures) stay out, and what is listed is what is left.
  Bytes kept;
  int secret = 0;
  for (const KeyBlock& k : incoming.Keys) {
    if (k.Secret) {
      ++secret;
      continue;
    }
    // Set by a secret subkey and kept while signatures follow, then cleared by the next packet of
    // another kind. In key, uid, sig, secret subkey, sig, public subkey, sig the fourth and fifth
    // packets are dropped and the rest stay.
    bool skipping = false;
    for (const Packet& p : k.Packets) {
      if (p.Tag == TagSecretSubkey) skipping = true;
      else if (p.Tag != TagSignature) skipping = false;
      if (!skipping) kept += p.Raw();
    }
  }
  Ring publicKeys;
  // Parsed again after the filter, so that the listing, the question and the import below all work
  // from the same keys.
  ParseRing(kept, publicKeys);
  const std::vector<KeyBlock>& keys = publicKeys.Keys;
  if (secret) SayLine(std::to_string(secret) + " secret key(s) in '" + Shown(from) + "' are not added.");
  if (keys.empty()) {
    SayLine("No keys found in '" + Shown(from) + "'.");
    return ExitKeyringAdd;
  }
  SayLine("\nKey file '" + Shown(from) + "' contains:");
  Say(KeyListingHeader());
  for (const KeyBlock& k : keys) Say(KeyListing(k, false));
  if (ask && !AskYesNo("\nDo you want to add this keyfile to keyring '" + Shown(s.PubRingPath) + "' (y/N)? ")) {
    SayLine("Keys are not added.");
    return ExitKeyringAdd;
  }
  // Checked after the listing, so the user still sees what the file holds when the ring can't be
  // changed.
  if (!RingUnharmed(s)) return ExitKeyringAdd;
  GpgCall call;
  call.Args = {"--import"};
  call.StdinFromData = true;
  call.StdinData = PlainBytes(keys);
  RunResult r;
  if (!RunGpg(s, call, r)) return ExitKeyringAdd;
  // The keys gpg added or changed; one it already had as it is changes
  // nothing.
  std::vector<std::string> fprs;
  for (const auto& f : StatusLines(r.Status))
    if (f[0] == "IMPORT_OK" && f.size() > 2) {
      // IMPORT_OK carries a sum of flags: 1 for a new key, higher bits for new user IDs,
      // signatures or subkeys. 0 means unchanged and prints nothing, 1 says "Adding", and 4, a key
      // already there that gained signatures, says "Updating".
      int reason = atoi(f[1].c_str());
      if (reason) fprs.push_back(f[2]);
      std::string id = f[2].size() > 8 ? f[2].substr(f[2].size() - 8) : f[2];
      if (reason & 1)
        SayLine("Adding key ID " + id + " to key ring '" + Shown(s.PubRingPath) + "'.");
      else if (reason)
        SayLine("Updating key ID " + id + " in key ring '" + Shown(s.PubRingPath) + "'.");
    }
  std::vector<std::string> res;
  // No summary line means gpg didn't get through the import. At least ten fields are needed
  // because index 9 is the last one read below.
  if (!HasStatus(r, "IMPORT_RES", &res) || res.size() < 10) {
    SayLine("The keys could not be added.");
    ShowGpgErrors(r);
    return ExitKeyringAdd;
  }
  auto n = [&](size_t i) { return atoi(res[i].c_str()); };
  // Index 0 is the keyword, so the numbers match gpg's order: 1 keys processed, 3 imported, 5
  // unchanged, then new user IDs, subkeys, signatures and revocations.
  int count = n(1), imported = n(3), unchanged = n(5), uids = n(6), subkeys = n(7), sigs = n(8), revs = n(9);
  std::string error;
  // Skipped when gpg changed nothing, so importing known keys again doesn't touch the ring.
  if (!fprs.empty() && !TakeGpgChanges(s, fprs, error)) {
    SayLine(error);
    return ExitKeyringAdd;
  }
  if (imported + uids + subkeys + sigs + revs == 0) {
    // Nothing new is a success only if gpg already had each key as it is. Three keys with three
    // unchanged is fine; three with two unchanged means one was refused, so gpg's errors are
    // shown.
    if (unchanged == 0 || unchanged < count) {
      SayLine("The keys could not be added.");
      ShowGpgErrors(r);
      return ExitKeyringAdd;
    }
    SayLine("\nNo new keys or signatures in keyfile.");
    return ExitOk;
  }
  std::string summary = "\nKeyfile contains:";
  // Counts of zero are left out, so the summary names only what really came in.
  auto line = [&](int v, const char* what) {
    if (v) summary += "\n" + std::to_string(v) + " " + what;
  };
  line(imported, "new key(s)");
  line(uids, "new user ID(s)");
  line(subkeys, "new subkey(s)");
  line(sigs, "new signature(s)");
  line(revs, "new revocation(s)");
  SayLine(summary);
  return ExitOk;
}

// The letters after -k choose the command, and its return value is the exit code. Armor for an
// extract comes either from "xa" or from the separate armor option.
int KeyCommand(Session& s, const Options& o) {
  const std::string& c = o.KeyCommand;
  if (c == "g") return Generate(s, o);
  if (c == "v" || c == "vc") return View(s, o, c == "vc");
  if (c == "c") return Check(s, o);
  if (c == "x" || c == "xa") return Extract(s, o, c == "xa" || o.Armor);
  if (c == "a") return AddFromFile(s, o);
  if (c == "r") return Remove(s, o);
  if (c == "e") return Edit(s, o);
  if (c == "s") return SignKey(s, o);
  if (c == "rs") return RemoveSignatures(s, o);
  SayLine("Unknown key command.");
  return ExitBadArg;
}
