#include "session.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "files.h"
#include "lookup.h"
#include "term.h"

namespace {

Session* g_session = nullptr;  // for the flush when a signal ends the run

// The rings gpg is shown, in the work directory.
const char* const kGpgRingFiles[] = {"pub.gpg", "sec.gpg", "keys.gpg"};

void FlushOnInterrupt() {
  if (g_session) CloseSession(*g_session);
}

std::string HomeDirectory() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool WriteWorkFile(const std::string& name, const Bytes& data) {
  std::string path = WorkDir() + "/" + name;
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  return close(fd) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Without PGPPATH: ~/.pgp when it is there, else the GnuPG home when that
// is (GNUPGHOME, else ~/.gnupg; gnupgHome set), else ~/.pgp.
std::string DefaultHome(bool& gnupgHome) {
  gnupgHome = false;
  const std::string pgp = HomeDirectory() + "/.pgp";
  if (IsDirectory(pgp)) return pgp;
  const char* env = getenv("GNUPGHOME");
  const std::string gnupg = env && *env ? env : HomeDirectory() + "/.gnupg";
  gnupgHome = IsDirectory(gnupg);
  return gnupgHome ? gnupg : pgp;
}

// A file of that name itself, not a link to one.
bool IsFileHere(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The keyring a GnuPG home keeps its keys in, for a home without PGP 2.x
// rings: its keybox, else the older pubring.gpg; in the GnuPG home itself
// with neither, the keybox gpg makes with the first key.  Empty when the
// directory has none of them.
std::string HomeKeyring(const std::string& dir, bool gnupgHome) {
  const std::string keybox = dir + "/pubring.kbx", old = dir + "/pubring.gpg";
  if (IsRegularFile(keybox)) return keybox;
  if (IsFileHere(old)) return old;
  if (gnupgHome && !PathExists(keybox) && !PathExists(old)) return keybox;
  return std::string();
}

// The ring named is the keyring of the GnuPG home PGPPATH names.
bool IsHomeKeyring(const Session& s, const std::string& ring, bool exists) {
  std::string dir, name;
  const size_t slash = ring.rfind('/');
  if (slash == std::string::npos) return false;
  dir = ring.substr(0, slash);
  name = ring.substr(slash + 1);
  if (dir != s.PgpPath) return false;
  if (name == "pubring.kbx") return !exists || IsRegularFile(ring);
  return name == "pubring.gpg" && exists && IsFileHere(ring);
}

// Reads a ring file; a missing ring is an empty one.  A damaged ring is
// reported and read as far as it goes.  A GnuPG keybox (keybox set) gives
// the key blocks of its blobs, as a ring of packets.
bool ReadRingData(const std::string& path, Bytes& data, bool& exists, std::string& error,
                  bool* keybox = nullptr) {
  data.clear();
  exists = false;
  if (keybox) *keybox = false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) {
    error = "Key ring '" + Shown(path) + "' is not a file.";
    return false;
  }
  if (!ReadWholeFile(path, data)) {
    error = "Can't read key ring '" + Shown(path) + "': " + strerror(errno);
    return false;
  }
  exists = true;
  if (IsKeybox(data)) {
    if (keybox) *keybox = true;
    Bytes blocks;
    if (!KeyboxKeyBlocks(data, blocks))
      SayLine("Warning: keybox '" + Shown(path) + "' is damaged; the keys after the damage are not read.");
    data.swap(blocks);
  }
  return true;
}

void WarnIfDamaged(const std::string& path, bool damaged, size_t at) {
  if (damaged)
    SayLine("Warning: key ring '" + Shown(path) + "' is damaged at byte " + std::to_string(at) +
            "; what follows is not read.");
}

bool ReadRing(const std::string& path, Ring& ring, bool& exists, std::string& error,
              bool* keybox = nullptr) {
  Bytes data;
  ring = Ring();
  if (!ReadRingData(path, data, exists, error, keybox)) return false;
  ParseRing(data, ring);
  WarnIfDamaged(path, ring.Damaged, ring.DamageAt);
  return true;
}

// Where the public ring, as it was read, holds each key of the secret ring,
// found by its public part, before the public ring is parsed.
void FindSecInPub(Session& s, const RingOutline& outline) {
  s.PubPlain = outline.PublicOnly;
  s.SecInPub.assign(s.Sec.Keys.size(), {0, 0});
  for (size_t i = 0; i < s.Sec.Keys.size(); ++i) {
    const KeyBlock& k = s.Sec.Keys[i];
    if (!k.Primary.Known || k.Packets.empty()) continue;
    Bytes part = k.Packets[0].Body.substr(0, k.Primary.PublicLength);
    for (const RingOutline::Block& b : outline.Blocks) {
      bool same = b.BodyLength == part.size() && s.PubData.compare(b.Body, b.BodyLength, part) == 0;
      if (!same && k.Primary.Version != 4 && b.BodyLength > 0 && s.PubData[b.Body] != 4) {
        // A key of another version is told by its fingerprint.
        Packet p;
        p.Tag = TagPublicKey;
        p.Body = s.PubData.substr(b.Body, b.BodyLength);
        KeyInfo info;
        same = ParseKeyPacket(p, info) && info.Fingerprint == k.Primary.Fingerprint;
      }
      if (same) {
        s.SecInPub[i] = {b.Start, b.End};
        break;
      }
    }
  }
}

// gpg's copy of the rings in the work directory: public packets only, no
// trust packets, and the public part of secret-ring keys that the public
// ring lacks.
bool WriteGpgCopy(Session& s, std::string& error) {
  if (s.CopyWritten) return true;
  NeedPubRing(s);
  Bytes pub, extra;
  std::set<std::string> have;
  for (const KeyBlock& k : s.Pub.Keys) {
    Bytes block;
    if (k.Secret) {
      if (!k.Primary.Known || !PublicBlock(k, block)) continue;
    } else {
      block = k.Raw();
    }
    pub += block;
    if (k.Primary.Known) have.insert(k.Fpr());
  }
  for (const KeyBlock& k : s.Sec.Keys) {
    Bytes block;
    if (k.Primary.Known && !have.count(k.Fpr()) && PublicBlock(k, block)) {
      extra += block;
      have.insert(k.Fpr());
    }
  }
  if (!WriteWorkFile("pub.gpg", pub) || !WriteWorkFile("sec.gpg", extra)) {
    error = std::string("Can't write in the work directory: ") + strerror(errno);
    return false;
  }
  s.CopyWritten = true;
  return true;
}

// A key as gpg is shown it: the public ring's block when that ring has the
// key (as the copy of the rings would show it), else the key's public form.
Bytes PublicFormOf(Session& s, const KeyBlock& key) {
  const KeyBlock* k = &key;
  size_t i = 0;
  while (i < s.Sec.Keys.size() && &s.Sec.Keys[i] != &key) ++i;
  if (i < s.SecInPub.size() && s.SecInPub[i].second != 0) {
    if (s.PubPlain) {
      auto [from, to] = s.SecInPub[i];
      return s.PubData.substr(from, to - from);
    }
    NeedPubRing(s);
    int at = FindByFingerprint(s.Pub, key.Fpr());
    if (at >= 0) k = &s.Pub.Keys[size_t(at)];
  }
  Bytes block;
  if (!k->Secret) return k->Raw();
  PublicBlock(*k, block);
  return block;
}

// The keyring options of a call, its files written first.
bool GpgRingOptions(Session& s, const GpgCall& call, std::vector<std::string>& args, std::string& error) {
  // A keybox is gpg's own: every run works on it.
  if (s.GpgKeyring) {
    args.push_back((s.PacketKeyring ? "--keyring=gnupg-ring:" : "--keyring=gnupg-kbx:") +
                   s.PubRingPath);
    return true;
  }
  std::string work = WorkDir() + "/";
  if (call.View == GpgView::Named) {
    Bytes data;
    std::set<std::string> have;
    for (const KeyBlock* k : call.Keys) {
      if (k->Primary.Known && !have.insert(k->Fpr()).second) continue;  // a key named twice
      data += PublicFormOf(s, *k);
    }
    if (!WriteWorkFile("keys.gpg", data)) {
      error = std::string("Can't write in the work directory: ") + strerror(errno);
      return false;
    }
    args.push_back("--keyring=gnupg-ring:" + work + "keys.gpg");
    args.push_back("--no-auto-check-trustdb");
    return true;
  }
  if (call.View == GpgView::Rings && s.PubPlain) {
    // The ring as it is, and the secret ring's keys that it lacks.
    Bytes extra;
    for (size_t i = 0; i < s.Sec.Keys.size(); ++i) {
      Bytes block;
      if (s.SecInPub[i].second == 0 && s.Sec.Keys[i].Primary.Known && PublicBlock(s.Sec.Keys[i], block))
        extra += block;
    }
    if (!WriteWorkFile("sec.gpg", extra)) {
      error = std::string("Can't write in the work directory: ") + strerror(errno);
      return false;
    }
    s.CopyWritten = false;  // sec.gpg now holds this view's part
    if (s.PubExists) args.push_back("--keyring=gnupg-ring:" + s.PubRingPath);
    args.push_back("--keyring=gnupg-ring:" + work + "sec.gpg");
    return true;
  }
  if (!WriteGpgCopy(s, error)) return false;
  args.push_back("--keyring=gnupg-ring:" + work + "pub.gpg");
  args.push_back("--keyring=gnupg-ring:" + work + "sec.gpg");
  return true;
}

// "\x3a" escapes of gpg's colon listings.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && isxdigit(uint8_t(text[i + 2])) &&
        isxdigit(uint8_t(text[i + 3]))) {
      out += char(strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> SplitFields(const std::string& line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(sep, start);
    out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string Field(const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : ""; }

bool RunAgentCommand(Session& s, const std::vector<std::string>& commands, bool autostart, Bytes& out) {
  if (s.GpgConnectAgent.empty()) return false;
  RunSpec spec;
  spec.Argv = {s.GpgConnectAgent, "--homedir=" + s.PgpPath};
  if (!autostart) spec.Argv.push_back("--no-autostart");
  for (const std::string& c : commands) spec.Argv.push_back(c);
  spec.Argv.push_back("/bye");
  RunResult r;
  if (!RunProcess(spec, r) || r.ExitCode != 0) return false;
  out = r.Stdout;
  return true;
}

// The secret ring: the public one again when both name one file.
bool ReadSecRing(Session& s, std::string& error) {
  s.CopyWritten = false;
  if (s.GpgKeyring && (s.SecRingIsDefault || s.SecRingPath == s.PubRingPath ||
                       SameFile(s.SecRingPath, s.PubRingPath))) {
    // The keys of the keybox whose secret part the home has.
    s.Sec = Ring();
    s.SecExists = false;
    s.SecRingIsDefault = true;
    return true;
  }
  if (SameFile(s.SecRingPath, s.PubRingPath)) {
    NeedPubRing(s);
    s.Sec = s.Pub;
    s.SecExists = s.PubExists;
    return true;
  }
  return ReadRing(s.SecRingPath, s.Sec, s.SecExists, error, &s.SecKeybox);
}

// Reads both rings; the public one is parsed now or when first needed.
bool LoadRings(Session& s, bool parsePub, std::string& error) {
  bool keybox = false;
  if (!ReadRingData(s.PubRingPath, s.PubData, s.PubExists, error, &keybox)) return false;
  s.GpgKeyring = keybox || IsHomeKeyring(s, s.PubRingPath, s.PubExists);
  s.PacketKeyring = s.GpgKeyring && !keybox && s.PubExists;
  s.PubParsed = false;
  s.Pub = Ring();
  s.Picked.clear();
  RingOutline& outline = s.PubOutline;
  OutlineRing(s.PubData, outline);
  WarnIfDamaged(s.PubRingPath, outline.Damaged, outline.DamageAt);
  if (!ReadSecRing(s, error)) return false;
  FindSecInPub(s, outline);
  if (parsePub) NeedPubRing(s);
  return true;
}

// gpg used on the home by itself finds no key ring of its own there; a link
// named like GnuPG's old default ring lets it read the public ring (gpg
// replaces the link rather than writing through it).
void LinkGpgRing(const Session& s) {
  std::string ours = s.PgpPath + "/PUBRING.PGP";
  if (s.InGnupgHome || s.PubRingPath != ours || !IsRegularFile(ours)) return;
  std::string link = s.PgpPath + "/pubring.gpg";
  if (PathExists(s.PgpPath + "/pubring.kbx") || PathExists(link)) return;
  if (symlink("PUBRING.PGP", link.c_str()) != 0) { /* gpg on its own just sees no keys */ }
}

// gpg's version of a key, keeping what gpg does not give back: a key whose
// packets gpg did not change stays byte for byte as it was, and every
// packet that is still there keeps the trust packets that followed it.
KeyBlock WithOldPackets(const KeyBlock& fresh, const KeyBlock& old) {
  auto same = [](const Packet& a, const Packet& b) { return a.Tag == b.Tag && a.Body == b.Body; };
  if (std::equal(fresh.Packets.begin(), fresh.Packets.end(), old.Packets.begin(), old.Packets.end(), same))
    return old;
  KeyBlock out = fresh;
  for (Packet& p : out.Packets)
    for (const Packet& o : old.Packets)
      if (same(p, o)) {
        p.TrustAfter = o.TrustAfter;
        break;
      }
  return out;
}

}  // namespace

bool OpenSession(Session& s, const std::string& pubRing, const std::string& secRing, bool makeHome,
                 std::string& error, bool parsePub) {
  const char* env = getenv("PGPPATH");
  bool gnupgHome = false;
  std::string home = env && *env ? env : DefaultHome(gnupgHome);
  s.InGnupgHome = gnupgHome;
  s.PgpPath = WithoutTrailingSlash(AbsolutePath(home));
  struct stat st;
  if (stat(s.PgpPath.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = "Can't use the PGP directory '" + Shown(s.PgpPath) + "': " + strerror(errno);
      return false;
    }
    if (!makeHome) {
      error = "The PGP directory '" + Shown(s.PgpPath) + "' (PGPPATH) does not exist.";
      return false;
    }
    if (mkdir(s.PgpPath.c_str(), 0700) != 0) {
      error = "Can't make the PGP directory '" + Shown(s.PgpPath) + "': " + strerror(errno);
      return false;
    }
    SayLine("The PGP directory '" + Shown(s.PgpPath) + "' did not exist; it was made.");
  } else if (!S_ISDIR(st.st_mode)) {
    error = "PGPPATH '" + Shown(s.PgpPath) + "' is not a directory.";
    return false;
  }
  // A GnuPG home without PGP 2.x rings: its own keyring is both rings.
  std::string defaultPub = s.PgpPath + "/PUBRING.PGP", defaultSec = s.PgpPath + "/SECRING.PGP";
  if (!PathExists(defaultPub)) {
    const std::string own = HomeKeyring(s.PgpPath, gnupgHome);
    if (!own.empty()) defaultPub = defaultSec = own;
  }
  s.PubRingPath = pubRing.empty() ? defaultPub : AbsolutePath(pubRing);
  s.SecRingPath = secRing.empty() ? defaultSec : AbsolutePath(secRing);
  s.SecRingIsDefault =
      secRing.empty() || s.SecRingPath == defaultSec || SameFile(s.SecRingPath, defaultSec);
  s.Gpg = FindProgram("gpg");
  if (s.Gpg.empty() && access("/usr/bin/gpg", X_OK) == 0) s.Gpg = "/usr/bin/gpg";
  if (s.Gpg.empty()) {
    error = "GnuPG (gpg) is not installed.";
    return false;
  }
  s.GpgConnectAgent = FindProgram("gpg-connect-agent");
  if (WorkDir().empty()) {
    error = std::string("Can't make a work directory: ") + strerror(errno);
    return false;
  }
  g_session = &s;
  SetInterruptHook(FlushOnInterrupt);
  if (!LoadRings(s, parsePub, error)) return false;
  LinkGpgRing(s);
  return true;
}

bool ReloadRings(Session& s, std::string& error) { return LoadRings(s, true, error); }

void NeedPubRing(Session& s) {
  if (s.PubParsed) return;
  ParseRing(s.PubData, s.Pub);
  s.PubParsed = true;
  s.CopyWritten = false;
}

namespace {

std::vector<const KeyBlock*> FindPubKeysIf(Session& s, const std::function<bool(const KeyBlock&)>& wanted,
                                           bool firstOnly) {
  std::vector<const KeyBlock*> out;
  if (s.PubParsed) {
    for (const KeyBlock& k : s.Pub.Keys) {
      if (!wanted(k)) continue;
      out.push_back(&k);
      if (firstOnly) break;
    }
    return out;
  }
  for (const RingOutline::Block& b : s.PubOutline.Blocks) {
    Ring one;
    ParseRing(s.PubData.substr(b.Start, b.End - b.Start), one);
    if (one.Keys.empty() || !wanted(one.Keys[0])) continue;
    s.Picked.push_back(std::move(one.Keys[0]));
    out.push_back(&s.Picked.back());
    if (firstOnly) break;
  }
  return out;
}

}  // namespace

std::vector<const KeyBlock*> FindPubKeys(Session& s, const std::string& text, bool firstOnly) {
  if (s.PubParsed) {
    std::vector<const KeyBlock*> out;
    for (size_t i : FindKeys(s.Pub, text, firstOnly)) out.push_back(&s.Pub.Keys[i]);
    return out;
  }
  int uid;
  return FindPubKeysIf(s, [&](const KeyBlock& k) { return KeyMatches(k, text, uid); }, firstOnly);
}

bool HasKeyId(const KeyBlock& key, const std::string& keyId) {
  if (!key.Primary.Known) return false;
  if (keyId == "0000000000000000" || key.Primary.KeyIdHex() == keyId) return true;
  for (const KeyInfo& sub : key.Subkeys)
    if (sub.Known && sub.KeyIdHex() == keyId) return true;
  return false;
}

std::vector<const KeyBlock*> FindPubKeysById(Session& s, const std::string& keyId, bool firstOnly) {
  return FindPubKeysIf(s, [&](const KeyBlock& k) { return HasKeyId(k, keyId); }, firstOnly);
}

void CloseSession(Session& s) {
  if (s.GavePassphrase) {
    Bytes out;
    RunAgentCommand(s, {"RELOADAGENT"}, false, out);
    s.GavePassphrase = false;
  }
  // gpg's rings in the work directory hold public keys only: they are
  // removed, not wiped.
  if (!WorkDir().empty())
    for (const char* name : kGpgRingFiles)
      for (const char* suffix : {"", "~"}) unlink((WorkDir() + "/" + name + suffix).c_str());
  s.CopyWritten = false;
}

bool RunGpg(Session& s, GpgCall& call, RunResult& result) {
  RunSpec spec;
  spec.Argv = {s.Gpg,
               "--homedir=" + s.PgpPath,
               "--no-options",
               "--batch",
               "--no-tty",
               "--status-fd=3",
               "--utf8-strings",
               "--display-charset=utf-8",
               "--pinentry-mode=loopback",
               "--no-default-keyring",
               call.TrustAlways ? "--trust-model=always" : "--trust-model=pgp",
               "--no-auto-key-retrieve"};
  std::string error;
  if (!GpgRingOptions(s, call, spec.Argv, error)) {
    SayLine(error);
    return false;
  }
  if (call.UsePassphrase) {
    spec.Argv.push_back("--passphrase-fd=4");
    spec.Inputs.push_back({4, call.Passphrase + "\n"});
    if (!call.Passphrase.empty()) s.GavePassphrase = true;
  }
  for (const PipeInput& in : call.Inputs) spec.Inputs.push_back(in);
  for (const std::string& a : call.Args) spec.Argv.push_back(a);
  spec.StdinFd = call.StdinFd;
  spec.StdinFromData = call.StdinFromData;
  spec.StdinData = call.StdinData;
  spec.StdoutFd = call.StdoutFd;
  spec.StatusFd = 3;
  bool ok = RunProcess(spec, result);
  for (PipeInput& in : spec.Inputs) ForgetSecret(in.Data);
  if (!ok) SayLine("Error: can't run " + Shown(s.Gpg) + ".");
  return ok;
}

std::vector<std::vector<std::string>> StatusLines(const Bytes& status) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : SplitFields(status, '\n')) {
    if (line.compare(0, 9, "[GNUPG:] ") != 0) continue;
    std::vector<std::string> f = SplitFields(line.substr(9), ' ');
    if (!f.empty() && !f[0].empty()) out.push_back(f);
  }
  return out;
}

bool HasStatus(const RunResult& r, const std::string& keyword, std::vector<std::string>* fields) {
  for (const auto& f : StatusLines(r.Status))
    if (f[0] == keyword) {
      if (fields) *fields = f;
      return true;
    }
  return false;
}

int FailureCode(const RunResult& r) {
  for (const auto& f : StatusLines(r.Status))
    if ((f[0] == "FAILURE" || f[0] == "ERROR") && f.size() >= 3) {
      long code = strtol(f[2].c_str(), nullptr, 10);
      if (code) return int(code & 0xFFFF);
    }
  return 0;
}

void ShowGpgErrors(const RunResult& r) {
  for (const std::string& line : SplitFields(r.Stderr, '\n'))
    if (!line.empty()) SayLine("  " + Shown(line));
}

namespace {

bool ListWith(Session& s, GpgCall& call, bool secret, const std::vector<std::string>& fprs,
              std::vector<GpgKey>& keys) {
  keys.clear();
  call.Args = {"--with-colons", "--with-fingerprint", "--with-fingerprint", "--with-keygrip",
               secret ? "--list-secret-keys" : "--list-keys", "--"};
  for (const std::string& f : fprs) call.Args.push_back(f);
  RunResult r;
  if (!RunGpg(s, call, r)) return false;
  GpgSubkey* current = nullptr;
  for (const std::string& line : SplitFields(r.Stdout, '\n')) {
    std::vector<std::string> f = SplitFields(line, ':');
    const std::string& type = f[0];
    if (type == "pub" || type == "sec") {
      keys.emplace_back();
      GpgKey& k = keys.back();
      k.Validity = Field(f, 1).empty() ? '-' : Field(f, 1)[0];
      k.Caps = Field(f, 11);
      k.OwnerTrust = Field(f, 8).empty() ? '-' : Field(f, 8)[0];
      k.Keys.emplace_back();
      current = &k.Keys.back();
    } else if ((type == "sub" || type == "ssb") && !keys.empty()) {
      keys.back().Keys.emplace_back();
      current = &keys.back().Keys.back();
    } else if (type == "fpr" && current) {
      current->Fpr = Field(f, 9);
      if (keys.back().Keys.size() == 1 && keys.back().Fpr.empty()) keys.back().Fpr = current->Fpr;
      continue;
    } else if (type == "grp" && current) {
      current->Grip = Field(f, 9);
      continue;
    } else if (type == "uid" && !keys.empty()) {
      std::string v = Field(f, 1);
      keys.back().UserIds.emplace_back(Unescape(Field(f, 9)), v.empty() ? '-' : v[0]);
      continue;
    } else {
      continue;
    }
    std::string v = Field(f, 1);
    current->Validity = v.empty() ? '-' : v[0];
    current->KeyId = Field(f, 4);
    current->Created = uint32_t(strtoul(Field(f, 5).c_str(), nullptr, 10));
    current->Caps = Field(f, 11);
    std::string token = Field(f, 14);
    current->SecretHere = secret && !token.empty() && token != "#";
  }
  return true;
}

// Whether the trust database asks for a check, from its version record:
// record type 1, "gpg", format 3, the options it was computed with
// (marginals, completes, depth, model, level), when it was made, when the
// next check is due.  Forced: computed with other options than ours, or
// not readable as such a record.
enum class TrustCheck { None, Due, Forced };

TrustCheck TrustDbCheck(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TrustCheck::None : TrustCheck::Forced;
  uint8_t v[20];
  ssize_t n = read(fd, v, sizeof v);
  close(fd);
  if (n != ssize_t(sizeof v) || v[0] != 1 || memcmp(v + 1, "gpg", 3) != 0 || v[4] != 3)
    return TrustCheck::Forced;
  const uint8_t ours[] = {3, 1, 5, 1, 2};  // gpg's defaults, trust model pgp
  if (memcmp(v + 5, ours, sizeof ours) != 0) return TrustCheck::Forced;
  uint32_t next = uint32_t(v[16]) << 24 | uint32_t(v[17]) << 16 | uint32_t(v[18]) << 8 | v[19];
  return next != 0 && next <= uint32_t(time(nullptr)) ? TrustCheck::Due : TrustCheck::None;
}

// The keys that gpg's check of the trust database can learn anything from:
// a key is valid only through a chain of certifications that starts at a
// key with an owner trust (the user's own, ultimately trusted, and the
// introducers), so those keys, the keys their certifications reach, and
// whoever signed one of these (a revocation by a designated revoker, say)
// give every key the validity that the whole ring gives it; the others stay
// unknown either way.  In a large ring of collected keys these are few,
// and the check then takes gpg moments instead of a walk over every key.
// False when the owner trusts cannot be had (the whole ring is checked).
bool WebOfTrust(Session& s, std::vector<const KeyBlock*>& out) {
  out.clear();
  GpgCall call;
  call.View = GpgView::Named;  // the owner trusts are in the trust database alone
  call.Args = {"--export-ownertrust"};
  RunResult r;
  if (!RunGpg(s, call, r) || r.ExitCode != 0) return false;
  std::set<std::string> trusted;
  for (const std::string& line : SplitFields(r.Stdout, '\n'))
    if (!line.empty() && line[0] != '#') trusted.insert(ToUpperAscii(SplitFields(line, ':')[0]));

  // Every key as the copy of the rings shows it, by the ids of its keys.
  NeedPubRing(s);
  std::vector<const KeyBlock*> all;
  std::set<std::string> have;
  for (const KeyBlock& k : s.Pub.Keys)
    if (k.Primary.Known && have.insert(k.Fpr()).second) all.push_back(&k);
  for (const KeyBlock& k : s.Sec.Keys)
    if (k.Primary.Known && have.insert(k.Fpr()).second) all.push_back(&k);
  std::map<Bytes, std::vector<size_t>> byId;  // key id: the keys holding it
  for (size_t i = 0; i < all.size(); ++i) {
    byId[all[i]->Primary.KeyId].push_back(i);
    for (const KeyInfo& sub : all[i]->Subkeys)
      if (sub.Known) byId[sub.KeyId].push_back(i);
  }
  // Who signed what: the issuers of each key's signatures, and the keys
  // each issuer signed.
  std::vector<std::vector<size_t>> signers(all.size());
  std::map<size_t, std::vector<size_t>> signedBy;
  for (size_t i = 0; i < all.size(); ++i)
    for (const Packet& p : all[i]->Packets) {
      SigInfo sig;
      if (p.Tag != TagSignature || !ParseSignature(p.Body, sig) || sig.IssuerKeyId.empty()) continue;
      auto it = byId.find(sig.IssuerKeyId);
      if (it == byId.end()) continue;
      for (size_t j : it->second)
        if (j != i) {
          signers[i].push_back(j);
          signedBy[j].push_back(i);
        }
    }

  std::vector<bool> in(all.size(), false);
  std::vector<size_t> todo;
  for (size_t i = 0; i < all.size(); ++i)
    if (trusted.count(all[i]->Fpr())) {
      in[i] = true;
      todo.push_back(i);
    }
  while (!todo.empty()) {
    size_t i = todo.back();
    todo.pop_back();
    for (size_t j : signedBy[i])
      if (!in[j]) {
        in[j] = true;
        todo.push_back(j);
      }
  }
  std::vector<bool> chosen = in;
  for (size_t i = 0; i < all.size(); ++i)
    if (in[i])
      for (size_t j : signers[i]) chosen[j] = true;
  for (size_t i = 0; i < all.size(); ++i)
    if (chosen[i]) out.push_back(all[i]);
  return true;
}

}  // namespace

bool ListGpgKeys(Session& s, bool secret, const std::vector<std::string>& fprs, std::vector<GpgKey>& keys) {
  GpgCall call;
  return ListWith(s, call, secret, fprs, keys);
}

bool ListGpgKeysOf(Session& s, bool secret, const std::vector<const KeyBlock*>& blocks,
                 std::vector<GpgKey>& keys) {
  keys.clear();
  GpgCall call;
  call.View = GpgView::Named;
  std::vector<std::string> fprs;
  for (const KeyBlock* k : blocks)
    if (k->Primary.Known) {
      call.Keys.push_back(k);
      fprs.push_back(k->Fpr());
    }
  return fprs.empty() || ListWith(s, call, secret, fprs, keys);
}

const GpgKey* FindGpgKey(const std::vector<GpgKey>& keys, const std::string& fpr) {
  for (const GpgKey& k : keys)
    if (k.Fpr == fpr) return &k;
  return nullptr;
}

bool CheckTrustDb(Session& s) {
  TrustCheck check = TrustDbCheck(s.PgpPath + "/trustdb.gpg");
  if (check == TrustCheck::None) return true;
  GpgCall call;
  if (!WebOfTrust(s, call.Keys)) call.View = GpgView::Rings;  // then gpg reads the whole ring
  else call.View = GpgView::Named;
  if (check == TrustCheck::Forced) call.Args.push_back("--yes");  // also in batch mode
  call.Args.push_back("--check-trustdb");
  RunResult r;
  return RunGpg(s, call, r) && r.ExitCode == 0;
}

std::map<std::string, char> KeyProtection(Session& s) {
  std::map<std::string, char> out;
  Bytes listing;
  if (!RunAgentCommand(s, {"KEYINFO --list"}, true, listing)) return out;
  for (const std::string& line : SplitFields(listing, '\n')) {
    std::vector<std::string> f = SplitFields(line, ' ');
    if (f.size() > 7 && f[0] == "S" && f[1] == "KEYINFO") out[f[2]] = f[7].empty() ? '-' : f[7][0];
  }
  return out;
}

bool SavePubRing(Session& s, const std::vector<KeyBlock>& keys, std::string& error) {
  if (s.GpgKeyring) {
    error = "Key ring '" + Shown(s.PubRingPath) + "' is GnuPG's own keyring; only gpg changes it.";
    return false;
  }
  Bytes data = RingBytes(keys);
  Bytes current;
  if (s.PubExists && ReadWholeFile(s.PubRingPath, current) && current == data) return true;
  mode_t mode = 0600;
  struct stat st;
  if (stat(s.PubRingPath.c_str(), &st) == 0) mode = st.st_mode & 0777;
  if (!WriteFileReplacing(s.PubRingPath, data, true, mode, error)) return false;
  LinkGpgRing(s);
  return ReloadRings(s, error);
}

bool UpdateSecRing(Session& s, const std::vector<std::string>& added, std::string& error) {
  if (SameFile(s.SecRingPath, s.PubRingPath)) return true;  // one file named as both rings
  if (s.GpgKeyring || s.SecKeybox) return true;  // the home's secret keys are gpg's own list
  for (const KeyBlock& k : s.Sec.Keys) {
    bool material = k.Primary.SecretMaterial;
    for (const KeyInfo& sub : k.Subkeys) material = material || sub.SecretMaterial;
    if (material) {
      SayLine("Secret key ring '" + Shown(s.SecRingPath) +
              "' holds secret key material; it is left as it is.");
      return true;
    }
  }
  std::vector<GpgKey> secrets;
  if (!ListGpgKeys(s, true, {}, secrets)) {
    error = "Can't list the secret keys.";
    return false;
  }
  std::set<std::string> here;
  for (const GpgKey& k : secrets)
    for (const GpgSubkey& sub : k.Keys)
      if (sub.SecretHere) here.insert(k.Fpr);

  std::vector<const KeyBlock*> list;
  std::set<std::string> listed;
  auto take = [&](const std::string& fpr) {
    if (!here.count(fpr) || listed.count(fpr)) return;
    int at = FindByFingerprint(s.Pub, fpr);
    const KeyBlock* k = at >= 0 ? &s.Pub.Keys[size_t(at)] : nullptr;
    if (!k) {
      at = FindByFingerprint(s.Sec, fpr);
      if (at >= 0) k = &s.Sec.Keys[size_t(at)];
    }
    if (!k) return;
    list.push_back(k);
    listed.insert(fpr);
  };
  if (s.SecRingIsDefault)
    for (const KeyBlock& k : s.Pub.Keys)
      if (k.Primary.Known) take(k.Fpr());
  for (const KeyBlock& k : s.Sec.Keys)
    if (k.Primary.Known) take(k.Fpr());
  for (const std::string& fpr : added) take(fpr);

  Bytes data;
  for (const KeyBlock* k : list) {
    Bytes block;
    if (StubBlock(*k, block)) data += block;
  }
  Bytes current;
  if (s.SecExists && ReadWholeFile(s.SecRingPath, current) && current == data) return true;
  if (!s.SecExists && data.empty()) return true;
  if (!WriteFileReplacing(s.SecRingPath, data, true, 0600, error)) return false;
  return ReloadRings(s, error);
}

bool TakeGpgChanges(Session& s, const std::vector<std::string>& added, std::string& error) {
  // gpg changed the keybox itself: it is read again.
  if (s.GpgKeyring) return ReloadRings(s, error);
  NeedPubRing(s);
  bool any = !added.empty();
  for (const KeyBlock& k : s.Pub.Keys) any = any || k.Primary.Known;
  // gpg's version of every key it has (one pass over its copy, where
  // naming each key would make it search the copy for each), by fingerprint.
  Ring exported;
  std::map<std::string, size_t> byFpr;
  if (any) {
    GpgCall call;
    call.Args = {"--export", "--export-options=export-local-sigs"};
    RunResult r;
    if (!RunGpg(s, call, r)) {
      error = "Can't read the keys back from gpg.";
      return false;
    }
    ParseRing(r.Stdout, exported);
    for (size_t i = 0; i < exported.Keys.size(); ++i)
      if (exported.Keys[i].Primary.Known) byFpr.emplace(exported.Keys[i].Fpr(), i);
  }
  auto gpgVersion = [&](const std::string& fpr) -> const KeyBlock* {
    auto it = byFpr.find(fpr);
    return it == byFpr.end() ? nullptr : &exported.Keys[it->second];
  };
  std::vector<KeyBlock> keys;
  std::set<std::string> done;
  for (const KeyBlock& k : s.Pub.Keys) {
    const KeyBlock* theirs = k.Primary.Known ? gpgVersion(k.Fpr()) : nullptr;
    keys.push_back(theirs ? WithOldPackets(*theirs, k) : k);
    if (k.Primary.Known) done.insert(k.Fpr());
  }
  for (const std::string& f : added) {
    const KeyBlock* theirs = gpgVersion(f);
    if (theirs && !done.count(f)) {
      keys.push_back(*theirs);
      done.insert(f);
    }
  }
  if (!SavePubRing(s, keys, error)) return false;
  return UpdateSecRing(s, added, error);
}

std::string UserIdOf(const KeyBlock& key, int userId) {
  if (key.UserIds.empty()) return "(no user ID)";
  size_t i = userId >= 0 && size_t(userId) < key.UserIds.size() ? size_t(userId) : 0;
  return Shown(key.UserIds[i]);
}

std::string KeyDescription(const KeyBlock& key, int userId) {
  std::string out = "Key for user ID: " + UserIdOf(key, userId) + "\n";
  if (key.Primary.Known)
    out += std::to_string(key.Primary.Bits) + "-bit key, key ID " + key.Primary.ShortId() + ", created " +
           DateText(key.Primary.Created) + "\n";
  return out;
}
