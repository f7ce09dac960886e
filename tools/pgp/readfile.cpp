// pgp FILE: the first PGP block of the file decides. An encrypted or signed
// message is decrypted and its signature checked, a clear-signed one
// verified; the plain text goes to FILE without its extension. A key block
// is offered for adding to the public ring.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "armor.h"
#include "commands.h"
#include "files.h"
#include "secret.h"
#include "term.h"

namespace {

const int kGpgErrNoPubkey = 9;

std::string TimeText(uint32_t t) {
  time_t tt = time_t(t);
  struct tm tm;
  gmtime_r(&tt, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%Y/%m/%d %H:%M GMT", &tm);
  return buf;
}

std::string ShortOf(const std::string& keyId) { return keyId.size() > 8 ? keyId.substr(keyId.size() - 8) : keyId; }

// The key ids a message is encrypted to, and whether a pass phrase alone opens it.
void PeekEncryption(const Bytes& data, std::vector<std::string>& keyIds, bool& symmetric) {
  keyIds.clear();
  symmetric = false;
  size_t pos = 0;
  while (pos < data.size()) {
    Packet p;
    size_t next;
    if (!ReadPacket(data, pos, p, next)) break;
    if (p.Tag == TagPkesk && p.Body.size() >= 10 && p.Body[0] == 3)
      keyIds.push_back(HexUpper(p.Body.substr(1, 8)));
    else if (p.Tag == TagSkesk)
      symmetric = true;
    else if (p.Tag != TagMarker)
      break;
    pos = next;
  }
}

// The keys the message is encrypted to, as far as the user's own (the
// secret ring) hold them, else the public ring's; in ring order.
std::vector<const KeyBlock*> KeysNamed(Session& s, const std::vector<std::string>& keyIds, bool fromPub) {
  std::vector<const KeyBlock*> out;
  auto named = [&](const KeyBlock& k) {
    for (const std::string& id : keyIds)
      if (HasKeyId(k, id)) return true;
    return false;
  };
  if (!fromPub) {
    for (const KeyBlock& k : s.Sec.Keys)
      if (named(k)) out.push_back(&k);
    return out;
  }
  for (const std::string& id : keyIds)
    for (const KeyBlock* k : FindPubKeysById(s, id, false))
      if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  return out;
}

// The keys that made the signatures gpg could not check for want of their
// public key, as the rings hold them.
std::vector<const KeyBlock*> MissingSigners(Session& s, const RunResult& r) {
  std::vector<const KeyBlock*> out;
  for (const auto& f : StatusLines(r.Status)) {
    if (f[0] != "NO_PUBKEY" || f.size() < 2 || f[1] == "0000000000000000") continue;
    std::vector<const KeyBlock*> found = FindPubKeysById(s, ToUpperAscii(f[1]), true);
    if (found.empty())
      for (const KeyBlock& k : s.Sec.Keys)
        if (HasKeyId(k, ToUpperAscii(f[1]))) {
          found.push_back(&k);
          break;
        }
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

// The key that the first key id names among those with their secret part
// here, as gpg listed them.
const KeyBlock* FirstWithSecret(const std::vector<const KeyBlock*>& named, const std::vector<GpgKey>& secrets,
                                const std::vector<std::string>& keyIds) {
  for (const std::string& id : keyIds)
    for (const GpgKey& k : secrets)
      for (const GpgSubkey& sub : k.Keys)
        if (sub.SecretHere && (sub.KeyId == id || id == "0000000000000000"))
          for (const KeyBlock* b : named)
            if (b->Fpr() == k.Fpr) return b;
  return nullptr;
}

bool IsMessagePacket(int tag) {
  return tag == TagPkesk || tag == TagSkesk || tag == TagSignature || tag == TagOnePassSig ||
         tag == TagCompressed || tag == TagLiteral || tag == TagSymEncrypted || tag == TagSymEncryptedMdc ||
         tag == TagMarker;
}

// `content` is the file, or with `stream` >= 0 its start, the rest to be
// read from `stream` (a binary message too large to be read whole).
int Decrypt(Session& s, const std::string& path, const Bytes& content, bool binary, const ArmorBlock& block,
            int stream = -1) {
  std::string out = StripExtension(path);
  Bytes data;
  std::vector<std::string> keyIds;
  bool symmetric = false;
  if (binary) {
    PeekEncryption(content, keyIds, symmetric);
  } else if (block.Kind == ArmorKind::Message) {
    std::string why;
    if (!Dearmor(content, block, data, why)) {
      SayLine("Error: " + why);
      return ExitInvalidFile;
    }
    PeekEncryption(data, keyIds, symmetric);
  }
  bool encrypted = !keyIds.empty() || symmetric;
  bool replace;
  if (!MayWriteOutput(out, replace)) return ExitInvalidFile;

  bool needPass = false;
  std::string about;
  std::vector<const KeyBlock*> recipients;  // the user's keys it is encrypted to
  if (!keyIds.empty()) {
    SayLine("File is encrypted.  Secret key is required to read it.");
    // The keys the message names, the user's own (the secret ring) first:
    // gpg says which of them have their secret part here.
    std::vector<GpgKey> secrets;
    const KeyBlock* first = nullptr;
    for (int pass = 0; pass < 2 && !first; ++pass) {
      std::vector<const KeyBlock*> named = KeysNamed(s, keyIds, pass == 1);
      if (named.empty()) continue;
      if (!ListGpgKeysOf(s, true, named, secrets)) return ExitRsaDecrypt;
      first = FirstWithSecret(named, secrets, keyIds);
      recipients = named;
    }
    std::map<std::string, char> protection;
    if (first) protection = KeyProtection(s);
    bool found = false;
    for (const std::string& id : keyIds)
      for (const GpgKey& k : secrets)
        for (const GpgSubkey& sub : k.Keys)
          if (sub.SecretHere && (sub.KeyId == id || id == "0000000000000000")) {
            if (!found) about = "\nYou need a pass phrase to unlock your secret key.\n" + KeyDescription(*first);
            found = true;
            needPass = needPass || GripNeedsPassphrase(protection, sub.Grip);
          }
    if (!found && !symmetric) {
      SayLine("This message can only be read by:");
      for (const std::string& id : keyIds) SayLine("  key ID " + ShortOf(id));
      SayLine("\nYou do not have the secret key needed to decrypt this file.");
      return ExitRsaDecrypt;
    }
  } else if (symmetric) {
    SayLine("File is conventionally encrypted.");
    needPass = true;
    about = "You need a pass phrase to decrypt this file.\n";
  }

  PendingOutput pending;
  std::string why;
  if (!BeginOutput(out, replace, pending, why)) {
    SayLine(why);
    return ExitInvalidFile;
  }
  // gpg sees the user's keys that the message names; the keys of its
  // signatures are known only once it is open, so when the rings hold one
  // that gpg lacked it runs again with it (and the same pass phrase).  As
  // gpg would for the whole ring, the trust database is checked first when
  // that is due.
  CheckTrustDb(s);
  GpgCall call;
  call.View = GpgView::Named;
  call.Keys = recipients;
  call.Args = {"--decrypt"};
  if (stream >= 0) {
    call.StdinFd = stream;
  } else {
    call.StdinFromData = true;  // the very bytes looked at above
    call.StdinData = binary ? content : content.substr(block.Start, block.End - block.Start);
  }
  call.StdoutFd = pending.Fd;
  RunResult r;
  bool passFailed = false;
  auto rewind = [&] { return RewindOutput(pending) && (stream < 0 || lseek(stream, 0, SEEK_SET) == 0); };
  std::string pass;
  bool ran = RunUnlocked(s, call, needPass, about, r, rewind, passFailed, &pass);
  std::vector<const KeyBlock*> signers = ran ? MissingSigners(s, r) : std::vector<const KeyBlock*>();
  if (!signers.empty()) {
    call.Keys.insert(call.Keys.end(), signers.begin(), signers.end());
    call.Passphrase = pass;
    ran = rewind() && RunGpg(s, call, r);
    ForgetSecret(call.Passphrase);
  }
  ForgetSecret(pass);

  encrypted = encrypted || HasStatus(r, "BEGIN_DECRYPTION");
  bool sigTrouble = HasStatus(r, "BADSIG") || HasStatus(r, "ERRSIG") || HasStatus(r, "REVKEYSIG");
  bool dataOk = ran && !HasStatus(r, "DECRYPTION_FAILED") && !HasStatus(r, "NODATA") &&
                (!encrypted || HasStatus(r, "DECRYPTION_OKAY")) && (r.ExitCode == 0 || sigTrouble);
  if (!dataOk) {
    AbortOutput(pending);
    if (passFailed)
      SayLine("Error: the pass phrase is wrong or missing.");
    else if (encrypted)
      SayLine("Error: the file can't be decrypted; it may be damaged.");
    else
      SayLine("Error: the file is damaged.");
    ShowGpgErrors(r);
    return encrypted ? ExitDecrypt : ExitInvalidFile;
  }
  if (needPass) SayLine("Pass phrase is good.  Just a moment......");
  bool sigsOk = ReportSignatures(s, r);
  if (!CommitOutput(pending, why)) {
    SayLine(why);
    return ExitInvalidFile;
  }
  SayLine("\nPlaintext filename: " + Shown(out));
  return sigsOk ? ExitOk : ExitSignatureCheck;
}

int VerifyDetached(Session& s, const std::string& path, const Bytes& content, const ArmorBlock& block) {
  std::string text = StripExtension(path);
  SayLine("File has signature.  Public key is required to check signature.");
  if (text == path || !IsRegularFile(text)) {
    SayLine("File '" + Shown(path) + "' has signature, but with no text.\n"
            "Text is assumed to be in file '" + Shown(text) + "', which does not exist.");
    return ExitSignatureCheck;
  }
  int input = OpenRegular(text);
  if (input < 0) {
    SayLine("Can't open file '" + Shown(text) + "'.");
    return ExitFileNotFound;
  }
  // As for a signed message: gpg sees the signer's key alone.
  CheckTrustDb(s);
  GpgCall call;
  call.View = GpgView::Named;
  call.Args = {"--enable-special-filenames", "--verify", "--", "-&5", "-"};
  call.Inputs.push_back({5, content.substr(block.Start, block.End - block.Start)});
  call.StdinFd = input;
  RunResult r;
  bool ran = RunGpg(s, call, r);
  if (ran) call.Keys = MissingSigners(s, r);
  if (!call.Keys.empty()) ran = lseek(input, 0, SEEK_SET) == 0 && RunGpg(s, call, r);
  close(input);
  if (!ran) return ExitSignatureCheck;
  if (!HasStatus(r, "NEWSIG") && !HasStatus(r, "GOODSIG") && !HasStatus(r, "BADSIG") && !HasStatus(r, "ERRSIG")) {
    SayLine("Error: the signature is damaged.");
    ShowGpgErrors(r);
    return ExitSignatureCheck;
  }
  SayLine("Text is assumed to be in file '" + Shown(text) + "'.");
  return ReportSignatures(s, r) ? ExitOk : ExitSignatureCheck;
}

}  // namespace

bool ReportSignatures(Session& s, const RunResult& r) {
  bool ok = true, any = false;
  std::vector<std::vector<std::string>> lines = StatusLines(r.Status);
  uint32_t made = 0;
  for (const auto& f : lines)
    if (f[0] == "VALIDSIG" && f.size() > 3) made = uint32_t(strtoul(f[3].c_str(), nullptr, 10));
  for (const auto& f : lines) {
    const std::string& k = f[0];
    auto uid = [&] {
      std::string text;
      for (size_t i = 2; i < f.size(); ++i) text += (i > 2 ? " " : "") + f[i];
      return Shown(text);
    };
    if (k == "GOODSIG" || k == "EXPKEYSIG" || k == "REVKEYSIG" || k == "BADSIG" || k == "ERRSIG") {
      if (!any) SayLine("File has signature.  Public key is required to check signature.");
      any = true;
    }
    if (k == "GOODSIG" || k == "EXPKEYSIG" || k == "REVKEYSIG") {
      SayLine(".\nGood signature from user \"" + uid() + "\".");
      if (made) SayLine("Signature made " + TimeText(made) + ", key ID " + ShortOf(f.size() > 1 ? f[1] : ""));
      if (k == "EXPKEYSIG") SayLine("WARNING: the key that made this signature has expired.");
      if (k == "REVKEYSIG") {
        SayLine("WARNING: the key that made this signature has been revoked.");
        ok = false;
      }
    } else if (k == "BADSIG") {
      SayLine("\007\nWARNING: Bad signature, doesn't match file contents!\a\n");
      SayLine("Bad signature from user \"" + uid() + "\".");
      ok = false;
    } else if (k == "ERRSIG") {
      std::string id = ShortOf(f.size() > 1 ? f[1] : "");
      int rc = f.size() > 6 ? atoi(f[6].c_str()) : 0;
      if (rc == kGpgErrNoPubkey)
        SayLine("\nKey matching expected Key ID " + id + " not found in file '" + Shown(s.PubRingPath) + "'.");
      else
        SayLine("\nThe signature by key ID " + id + " can't be checked.");
      ok = false;
    } else if (k == "TRUST_UNDEFINED" || k == "TRUST_NEVER" || k == "TRUST_MARGINAL") {
      SayLine("\nWARNING:  Because this public key is not certified with a trusted\n"
              "signature, it is not known with high confidence that this public key\n"
              "actually belongs to the user named above.");
    }
  }
  return ok;
}

int ReadFile(Session& s, const Options& o) {
  std::string path = o.Args[0];
  if (!IsRegularFile(path) && ExtensionStart(path) == std::string::npos) {
    for (const char* ext : {".pgp", ".asc", ".PGP", ".ASC"})
      if (IsRegularFile(path + ext)) {
        path += ext;
        break;
      }
  }
  Bytes content;
  size_t size = 0;
  const size_t kHead = 65536;
  if (!IsRegularFile(path) || !ReadFileHead(path, kHead, content, size)) {
    SayLine("File '" + Shown(path) + "' does not exist.");
    return ExitFileNotFound;
  }
  if (size > kHead && (size > kMaxReadWhole || !ReadFileHead(path, kMaxReadWhole + 1, content, size) ||
                       content.size() > kMaxReadWhole)) {
    // Binary message data goes to gpg as it is read; text is not read
    // past the limit.
    uint8_t ctb = content.empty() ? 0 : uint8_t(content[0]);
    int lead = (ctb & 0x80) ? ((ctb & 0x40) ? (ctb & 0x3F) : ((ctb >> 2) & 0x0F)) : -1;
    if (!IsMessagePacket(lead)) {
      SayLine(TooLargeText(path, size));
      return ExitInvalidFile;
    }
    content.resize(std::min(content.size(), kHead));
    int fd = OpenRegular(path);
    if (fd < 0) {
      SayLine("Can't open file '" + Shown(path) + "'.");
      return ExitFileNotFound;
    }
    int code = Decrypt(s, path, content, true, ArmorBlock(), fd);
    close(fd);
    return code;
  }
  // Binary PGP data, or the first armoured block.
  int tag = -1;
  bool strict = false;
  if (!content.empty() && (uint8_t(content[0]) & 0x80)) {
    uint8_t ctb = uint8_t(content[0]);
    tag = (ctb & 0x40) ? (ctb & 0x3F) : ((ctb >> 2) & 0x0F);
    Packet first;
    size_t next;
    KeyInfo key;
    if (ReadPacket(content, 0, first, next) && !first.Body.empty())
      strict = (tag == TagPkesk && first.Body[0] == 3) || tag == TagSkesk ||
               (tag == TagOnePassSig && first.Body[0] == 3) ||
               ((tag == TagPublicKey || tag == TagSecretKey) && ParseKeyPacket(first, key));
  }
  ArmorBlock block;
  bool armored = !strict && FindArmorBlock(content, 0, block);
  if (!armored && (strict || IsMessagePacket(tag) || tag == TagPublicKey || tag == TagSecretKey)) {
    if (tag == TagPublicKey) {
      NeedPubRing(s);
      return AddKeys(s, content, path, true);
    }
    if (tag == TagSecretKey) {
      SayLine("File '" + Shown(path) + "' holds secret keys; they are not added.");
      return ExitKeyringAdd;
    }
    return Decrypt(s, path, content, true, ArmorBlock());
  }
  if (!armored) {
    SayLine("\aError: '" + Shown(path) + "' is not a cipher, signature, or key file.");
    return ExitInvalidFile;
  }
  if (block.End == std::string::npos) {
    SayLine("Error: the ASCII armor in '" + Shown(path) + "' has no END line.");
    return ExitInvalidFile;
  }
  switch (block.Kind) {
    case ArmorKind::Message:
    case ArmorKind::Signed:
      return Decrypt(s, path, content, false, block);
    case ArmorKind::PublicKey: {
      Bytes data;
      std::string why;
      if (!Dearmor(content, block, data, why)) {
        SayLine("Error: " + why);
        return ExitInvalidFile;
      }
      NeedPubRing(s);
      return AddKeys(s, data, path, true);
    }
    case ArmorKind::Signature:
      return VerifyDetached(s, path, content, block);
    case ArmorKind::SecretKey:
      SayLine("File '" + Shown(path) + "' holds secret keys; they are not added.");
      return ExitKeyringAdd;
    default:
      SayLine("Error: '" + Shown(block.Label) + "' blocks are not supported.");
      return ExitInvalidFile;
  }
}
