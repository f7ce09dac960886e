// The pgp command end to end, with a real gpg in throwaway homes. The keys
// are made once for the whole program; every test works on its own copy of
// that home, so tests never see each other's changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "armor.h"
#include "harness.h"
#include "packets.h"

namespace {

struct World {
  std::string Root;       // /tmp/op-XXXXXX: short, for gpg-agent's socket names
  std::string Home;       // Alice, Bob (with a pass phrase), Carol
  std::string DaveHome;   // an outsider's home
  std::string DaveKey;    // Dave's public key, armoured
  std::vector<std::string> Homes;  // every home made; their agents end with the program
  std::string Alice, Bob, Carol, Dave;  // fingerprints
  std::string MakeOutput;  // what key generation printed
};
World* g = nullptr;

const std::string kBobId = "Bob \"Bobby\" O'Neil; $(touch pwned) <bob@example.org>";
const std::string kCarolId = "-carol dash <carol@example.org>";
const std::string kBobPass = "bob's pass phrase";

Ring ReadRing(const std::string& path) {
  Ring ring;
  ParseRing(ReadFile(path), ring);
  return ring;
}

std::vector<std::string> Fingerprints(const Ring& ring) {
  std::vector<std::string> out;
  for (const KeyBlock& k : ring.Keys) out.push_back(k.Fpr());
  return out;
}

// Key ids (16 hex digits) of gpg status lines of one kind, in order.
std::vector<std::string> StatusField(const std::string& status, const std::string& keyword, size_t field = 1) {
  std::vector<std::string> out;
  size_t at = 0;
  std::string mark = "[GNUPG:] " + keyword + " ";
  while ((at = status.find(mark, at)) != std::string::npos) {
    size_t end = status.find('\n', at);
    std::string line = status.substr(at + mark.size(), end - at - mark.size());
    at = end;
    std::vector<std::string> f;
    for (size_t a = 0;;) {
      size_t b = line.find(' ', a);
      f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    if (field - 1 < f.size()) out.push_back(f[field - 1]);
  }
  return out;
}

std::string SubkeyId(const std::string& ringPath, const std::string& fpr) {
  for (const KeyBlock& k : ReadRing(ringPath).Keys)
    if (k.Fpr() == fpr && !k.Subkeys.empty()) return k.Subkeys[0].KeyIdHex();
  return "";
}

class PgpWorld : public ::testing::Environment {
 public:
  void SetUp() override {
    g = new World;
    g->Root = MakeTempDir("/tmp/op-XXXXXX");
    g->Home = g->Root + "/h";
    g->DaveHome = g->Root + "/d";
    std::string work = g->Root + "/w";
    mkdir(work.c_str(), 0700);
    g->Homes = {g->Home, g->DaveHome};
    RunSetup setup;
    setup.Cwd = work;
    setup.PgpPath = g->Home;
    auto make = [&](std::vector<std::string> args, std::map<std::string, std::string> env) {
      setup.Env = env;
      RunOutcome r = RunPgp(args, setup);
      g->MakeOutput += r.Output;
      EXPECT_EQ(r.Exit, 0) << r.Output;
    };
    make({"-kg", "1024", "Alice Example <alice@example.org>", "+batchmode"}, {});
    make({"-kg", "1024", kBobId, "+batchmode"}, {{"PGPPASS", kBobPass}});
    make({"-kg", "+batchmode", "--", "1024", kCarolId}, {});
    setup.PgpPath = g->DaveHome;
    make({"-kg", "1024", "Dave Outsider <dave@example.net>", "+batchmode"}, {});
    make({"-kxa", "Dave", g->Root + "/dave.asc", "+batchmode"}, {});
    g->DaveKey = ReadFile(g->Root + "/dave.asc");
    std::vector<std::string> fprs = Fingerprints(ReadRing(g->Home + "/PUBRING.PGP"));
    ASSERT_EQ(fprs.size(), 3u);
    g->Alice = fprs[0];
    g->Bob = fprs[1];
    g->Carol = fprs[2];
    g->Dave = Fingerprints(ReadRing(g->DaveHome + "/PUBRING.PGP")).at(0);
    EXPECT_FALSE(Exists(work + "/pwned"));
  }
  void TearDown() override {
    for (const std::string& h : g->Homes) KillAgent(h);
    RemoveTree(g->Root);
    delete g;
  }
};

const auto* const kWorld = ::testing::AddGlobalTestEnvironment(new PgpWorld);

class PgpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g, nullptr);
    Dir = MakeTempDir(g->Root + "/t-XXXXXX");
    Home = Dir + "/h";
    Work = Dir + "/w";
    Tmp = Dir + "/tmp";
    CopyTree(g->Home, Home);
    g->Homes.push_back(Home);
    mkdir(Work.c_str(), 0700);
    mkdir(Tmp.c_str(), 0700);
  }
  void TearDown() override {
    KillAgent(Home);
    RemoveTree(Dir);
  }

  RunSetup Setup(std::map<std::string, std::string> env = {}) const {
    RunSetup s;
    s.Cwd = Work;
    s.PgpPath = Home;
    s.TmpDir = Tmp;
    s.Env = env;
    return s;
  }
  RunOutcome Pgp(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
    return RunPgp(args, Setup(env));
  }
  RunOutcome PgpTty(std::vector<std::string> args, std::vector<Step> dialogue,
                    std::map<std::string, std::string> env = {}) const {
    RunSetup s = Setup(env);
    s.Tty = true;
    s.Dialogue = dialogue;
    return RunPgp(args, s);
  }
  GpgOutcome Gpg(std::vector<std::string> args, const std::string& stdinData = "") const {
    return RunGpgOn(Home, Home + "/PUBRING.PGP", args, stdinData);
  }
  std::string W(const std::string& name) const { return Work + "/" + name; }
  std::string Note(const std::string& text = "Dear Jane,\r\nthe plans are in the usual place.\r\n") const {
    WriteFile(W("note.txt"), text);
    return text;
  }
  // Nothing of a run is left: no work directory, no temporary outputs.
  void ExpectNoLeftovers() const {
    EXPECT_TRUE(ListDir(Tmp).empty()) << ListDir(Tmp).front();
    for (const std::string& n : ListDir(Work)) EXPECT_EQ(n.find(".pgp-"), std::string::npos) << n;
  }

  std::string Dir, Home, Work, Tmp;
};

TEST_F(PgpTest, KeyGenerationWritesPacketRingsWithStubSecrets) {
  EXPECT_NE(g->MakeOutput.find("Key generation completed."), std::string::npos) << g->MakeOutput;
  Bytes pub = ReadFile(Home + "/PUBRING.PGP"), sec = ReadFile(Home + "/SECRING.PGP");
  ASSERT_GT(pub.size(), 12u);
  EXPECT_NE(pub.substr(8, 4), "KBXf");  // never GnuPG's keybox
  // Plain packet sequences: keys, user ids, signatures, subkeys; no trust packets.
  for (const Bytes* file : {&pub, &sec}) {
    size_t pos = 0;
    while (pos < file->size()) {
      Packet p;
      size_t next;
      ASSERT_TRUE(ReadPacket(*file, pos, p, next)) << pos;
      EXPECT_TRUE(p.Tag == TagPublicKey || p.Tag == TagSecretKey || p.Tag == TagUserId || p.Tag == TagSignature ||
                  p.Tag == TagPublicSubkey || p.Tag == TagSecretSubkey)
          << p.Tag;
      pos = next;
    }
  }
  Ring pubRing = ReadRing(Home + "/PUBRING.PGP"), secRing = ReadRing(Home + "/SECRING.PGP");
  ASSERT_EQ(pubRing.Keys.size(), 3u);
  EXPECT_EQ(pubRing.Keys[1].UserIds, std::vector<Bytes>{kBobId});
  EXPECT_EQ(pubRing.Keys[2].UserIds, std::vector<Bytes>{kCarolId});
  EXPECT_EQ(Fingerprints(secRing), Fingerprints(pubRing));
  for (const KeyBlock& k : secRing.Keys) {
    EXPECT_TRUE(k.Secret);
    EXPECT_FALSE(k.Primary.SecretMaterial);
    ASSERT_EQ(k.Subkeys.size(), 1u);
    EXPECT_FALSE(k.Subkeys[0].SecretMaterial);
  }
  for (const KeyBlock& k : pubRing.Keys) {
    EXPECT_FALSE(k.Secret);
    EXPECT_EQ(k.Primary.Bits, 1024u);
    ASSERT_EQ(k.Subkeys.size(), 1u);
  }
  EXPECT_EQ(FileMode(Home + "/SECRING.PGP"), 0600u);

  // gpg reads both rings the same way: the fingerprints, an encryption
  // subkey, and secret keys as GNU dummy stubs only.
  GpgOutcome list = Gpg({"--with-colons", "--fixed-list-mode", "--list-keys"});
  for (const std::string& f : {g->Alice, g->Bob, g->Carol}) EXPECT_NE(list.Stdout.find(":" + f + ":"), std::string::npos);
  EXPECT_NE(list.Stdout.find(":e:"), std::string::npos) << list.Stdout;
  GpgOutcome packets = Gpg({"--list-packets", Home + "/SECRING.PGP"});
  size_t stubs = 0;
  for (size_t at = 0; (at = packets.Stdout.find("gnu-dummy S2K", at)) != std::string::npos; ++at) ++stubs;
  EXPECT_EQ(stubs, 6u) << packets.Stdout;
  EXPECT_EQ(packets.Stdout.find("skey["), std::string::npos);
}

TEST_F(PgpTest, DefaultKeySizeIs3072WithAnEncryptionSubkey) {
  std::string home = Dir + "/fresh";
  g->Homes.push_back(home);
  RunSetup s = Setup();
  s.PgpPath = home;
  RunOutcome r = RunPgp({"-kg", "", "Big Key <big@example.org>", "+batchmode"}, s);
  ASSERT_EQ(r.Exit, 0) << r.Output;
  Ring ring = ReadRing(home + "/PUBRING.PGP");
  ASSERT_EQ(ring.Keys.size(), 1u);
  EXPECT_EQ(ring.Keys[0].Primary.Bits, 3072u);
  ASSERT_EQ(ring.Keys[0].Subkeys.size(), 1u);
  EXPECT_EQ(ring.Keys[0].Subkeys[0].Bits, 3072u);
  EXPECT_EQ(Fingerprints(ReadRing(home + "/SECRING.PGP")), Fingerprints(ring));
  KillAgent(home);
}

TEST_F(PgpTest, EncryptThenDecryptGivesTheTextBack) {
  std::string text = Note();
  RunOutcome r = Pgp({"-ea", "note.txt", "Alice"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note.ASC")).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  EXPECT_EQ(FileMode(W("note.ASC")), 0600u);
  EXPECT_EQ(ReadFile(W("note.txt")), text);
  // gpg itself opens it.
  GpgOutcome d = Gpg({"--decrypt", W("note.ASC")});
  EXPECT_EQ(d.Exit, 0) << d.Stderr;
  EXPECT_EQ(d.Stdout, text);
  EXPECT_EQ(StatusField(d.Status, "ENC_TO"), std::vector<std::string>{SubkeyId(Home + "/PUBRING.PGP", g->Alice)});

  // gpg on the home by itself, with no options, reads it as well.
  RunSetup plain;
  RunOutcome direct = RunProgram("/usr/bin/gpg", {"--homedir", Home, "--batch", "--decrypt", W("note.ASC")}, plain);
  EXPECT_EQ(direct.Exit, 0) << direct.Output;
  EXPECT_EQ(direct.Stdout, text);

  r = Pgp({"note.ASC"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), text);
  EXPECT_EQ(FileMode(W("note")), 0600u);
  EXPECT_NE(r.Output.find("Plaintext filename: note"), std::string::npos) << r.Output;

  // Without armour: FILE.PGP, read back by content as well.
  unlink(W("note").c_str());
  ASSERT_EQ(Pgp({"-es", "note.txt", "alice"}).Exit, 0);
  EXPECT_EQ(Gpg({"--decrypt", W("note.PGP")}).Stdout, text);
  r = Pgp({"note.PGP"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), text);
  EXPECT_NE(r.Output.find("Good signature"), std::string::npos) << r.Output;
  ExpectNoLeftovers();
}

TEST_F(PgpTest, SignAndEncryptToSeveralRecipients) {
  std::string text = Note();
  RunOutcome r = Pgp({"-esa", "--", "note.txt", "alice", "bobby", "-CAROL", "-u", "Alice"});
  // -u after "--" is a recipient text like the others; it matches nobody.
  EXPECT_NE(r.Exit, 0);
  EXPECT_FALSE(Exists(W("note.ASC")));

  r = Pgp({"-esa", "-u", "alice", "+batchmode", "--", "note.txt", "alice", "bobby", "-CAROL"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  GpgOutcome d = Gpg({"--decrypt", W("note.ASC")});
  EXPECT_EQ(d.Stdout, text);
  std::vector<std::string> to = StatusField(d.Status, "ENC_TO");
  std::sort(to.begin(), to.end());
  std::vector<std::string> want;
  for (const std::string& f : {g->Alice, g->Bob, g->Carol}) want.push_back(SubkeyId(Home + "/PUBRING.PGP", f));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(to, want);
  EXPECT_EQ(StatusField(d.Status, "VALIDSIG"), std::vector<std::string>{g->Alice});

  r = Pgp({"note.ASC"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), text);
  EXPECT_NE(r.Output.find("Good signature from user \"Alice Example <alice@example.org>\""), std::string::npos)
      << r.Output;
}

TEST_F(PgpTest, ClearSignAndVerify) {
  std::string text = Note("Signed words.\nSecond line.\n");
  RunOutcome r = Pgp({"-sat", "note.txt", "-u", "O'Neil;", "+batchmode"}, {{"PGPPASS", kBobPass}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  std::string signedText = ReadFile(W("note.ASC"));
  EXPECT_EQ(signedText.rfind("-----BEGIN PGP SIGNED MESSAGE-----", 0), 0u);
  EXPECT_NE(signedText.find("Signed words."), std::string::npos);
  GpgOutcome v = Gpg({"--verify", W("note.ASC")});
  EXPECT_EQ(v.Exit, 0) << v.Stderr;
  EXPECT_EQ(StatusField(v.Status, "VALIDSIG"), std::vector<std::string>{g->Bob});

  // Verified inside a mail text; the signed text goes to the name without extension.
  WriteFile(W("reply.TMP"), "> quoted\n" + signedText + "-- \nsig\n");
  r = Pgp({"reply.TMP"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("reply")), text);
  EXPECT_NE(r.Output.find("Good signature"), std::string::npos);

  // A detached signature checks the file of its name without extension.
  GpgOutcome sig = Gpg({"--local-user", g->Alice, "--detach-sign", "--armor", "--output", W("note.txt.asc"), W("note.txt")});
  ASSERT_EQ(sig.Exit, 0) << sig.Stderr;
  r = Pgp({"note.txt.asc"});
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("Good signature from user \"Alice Example"), std::string::npos) << r.Output;
  WriteFile(W("note.txt"), text + "x");
  EXPECT_EQ(Pgp({"note.txt.asc"}).Exit, 30);
  WriteFile(W("note.txt"), text);

  // A changed text: the verdict is a bad signature, and the run says so.
  std::string forged = signedText;
  forged.replace(forged.find("Signed words."), 13, "Signed w0rds.");
  WriteFile(W("forged.ASC"), forged);
  r = Pgp({"forged.ASC"});
  EXPECT_EQ(r.Exit, 30) << r.Output;
  EXPECT_NE(r.Output.find("Bad signature"), std::string::npos) << r.Output;
}

TEST_F(PgpTest, ArmourAFile) {
  Bytes data("\x00\x01\x02\xFF\xFE binary\r\n\x1A", 14);
  WriteFile(W("data.bin"), data);
  RunOutcome r = Pgp({"-a", "data.bin"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  GpgOutcome d = Gpg({"--decrypt", W("data.ASC")});
  EXPECT_EQ(d.Exit, 0) << d.Stderr;
  EXPECT_EQ(d.Stdout, data);

  // Text mode carries lines, which come back with this system's line ends.
  std::string text = Note("Dear Jane,\nthe plans are in the usual place.\n");
  r = Pgp({"-at", "note.txt"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(Gpg({"--decrypt", W("note.ASC")}).Stdout, text);
  r = Pgp({"note.ASC"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), text);

  // With a pass phrase alone.
  unlink(W("note").c_str());
  r = Pgp({"-ca", "note.txt", "+force"}, {{"PGPPASS", "only words"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(Gpg({"--passphrase-fd", "0", "--decrypt", W("note.ASC")}, "only words\n").Stdout, text);
  EXPECT_NE(Pgp({"note.ASC"}, {{"PGPPASS", "other words"}}).Exit, 0);
  EXPECT_FALSE(Exists(W("note")));
  r = Pgp({"note.ASC"}, {{"PGPPASS", "only words"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), text);
}

TEST_F(PgpTest, AddAKeyFromAMessage) {
  Bytes before = ReadFile(Home + "/PUBRING.PGP");
  WriteFile(W("mail.TMP"), "Hello, here is my key:\r\n\r\n" + g->DaveKey + "\r\nCheers, Dave\r\n");
  RunOutcome r = Pgp({"mail.TMP", "+batchmode"});
  EXPECT_NE(r.Exit, 0) << r.Output;  // batch mode: the question is answered no
  EXPECT_EQ(ReadFile(Home + "/PUBRING.PGP"), before);

  r = PgpTty({"mail.TMP"}, {{"(y/N)? ", "y\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  Ring ring = ReadRing(Home + "/PUBRING.PGP");
  EXPECT_EQ(Fingerprints(ring), (std::vector<std::string>{g->Alice, g->Bob, g->Carol, g->Dave}));
  EXPECT_FALSE(Exists(W("mail")));  // a key block leaves no plain text
  // The ring is still a plain packet file that gpg reads.
  EXPECT_NE(Gpg({"--with-colons", "--list-keys"}).Stdout.find(g->Dave), std::string::npos);
  // The secret ring lists the same own keys as before.
  EXPECT_EQ(Fingerprints(ReadRing(Home + "/SECRING.PGP")), (std::vector<std::string>{g->Alice, g->Bob, g->Carol}));

  // Adding it again changes nothing, the ring not a byte.
  Bytes added = ReadFile(Home + "/PUBRING.PGP");
  r = Pgp({"-ka", W("mail.TMP")});
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("No new keys"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadFile(Home + "/PUBRING.PGP"), added);
}

// PGP 2.x keeps trust packets in its ring: a run that changes nothing
// leaves the ring byte for byte, and one that rewrites it keeps them.
TEST_F(PgpTest, KeyCommandsKeepWhatTheyDoNotUnderstand) {
  Ring ring = ReadRing(Home + "/PUBRING.PGP");
  Bytes withTrust;
  for (const KeyBlock& k : ring.Keys)
    for (const Packet& p : k.Packets) {
      withTrust += p.Raw();
      if (p.Tag == TagPublicKey || p.Tag == TagUserId) withTrust += MakePacket(TagTrust, "\x87");
    }
  WriteFile(Home + "/PUBRING.PGP", withTrust);
  RunOutcome r = Pgp({"-kxa", "alice", W("alice.asc")});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  r = Pgp({"-ka", W("alice.asc")});
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("No new keys"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadFile(Home + "/PUBRING.PGP"), withTrust);

  // Adding Dave rewrites the ring; the others' trust packets stay.
  WriteFile(W("dave.asc"), g->DaveKey);
  r = Pgp({"-ka", "dave.asc"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  Bytes now = ReadFile(Home + "/PUBRING.PGP");
  EXPECT_EQ(now.substr(0, withTrust.size()), withTrust);
  EXPECT_EQ(Fingerprints(ReadRing(Home + "/PUBRING.PGP")),
            (std::vector<std::string>{g->Alice, g->Bob, g->Carol, g->Dave}));
}

// A public key block that carries secret subkeys: they stay out, and the
// listing shows what is added.
TEST_F(PgpTest, SecretSubkeysInAPublicBlockAreNeitherAddedNorListed) {
  GpgOutcome sec = RunGpgOn(g->DaveHome, g->DaveHome + "/PUBRING.PGP",
                            {"--export-secret-subkeys", g->Dave});
  ASSERT_EQ(sec.Exit, 0) << sec.Stderr;
  Ring dave;
  ParseRing(sec.Stdout, dave);
  ASSERT_EQ(dave.Keys.size(), 1u);
  // The primary key as a public one, the subkey left secret.
  Bytes block;
  for (const Packet& p : dave.Keys[0].Packets) {
    if (p.Tag == TagSecretKey) {
      KeyInfo k;
      ASSERT_TRUE(ParseKeyPacket(p, k));
      block += MakePacket(TagPublicKey, p.Body.substr(0, k.PublicLength));
    } else {
      block += p.Raw();
    }
  }
  WriteFile(W("mixed.asc"), Armor("PGP PUBLIC KEY BLOCK", block));
  RunOutcome r = Pgp({"-ka", "mixed.asc"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(r.Output.find("sub "), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Dave Outsider"), std::string::npos) << r.Output;
  Ring ring = ReadRing(Home + "/PUBRING.PGP");
  ASSERT_EQ(ring.Keys.size(), 4u);
  EXPECT_TRUE(ring.Keys[3].Subkeys.empty());
  for (const Packet& p : ring.Keys[3].Packets) EXPECT_NE(p.Tag, TagSecretSubkey);
}

// A run killed after it wrote leaves its plain text only where its caller
// can find it: beside the output under the name fixed by the output's, and
// in a work directory made where TMP (or +TMP=) says.  The next run that
// writes the output wipes what is left of it.
TEST_F(PgpTest, AKilledRunLeavesItsWorkWhereItCanBeFound) {
  std::string text = Note();
  ASSERT_EQ(Pgp({"-ea", "note.txt", "alice"}).Exit, 0);
  // A gpg that kills its pgp as soon as it has decrypted.
  std::string bin = Dir + "/bin";
  mkdir(bin.c_str(), 0700);
  WriteFile(bin + "/gpg",
            "#!/bin/sh\n/usr/bin/gpg \"$@\"\nrc=$?\n"
            "for a in \"$@\"; do [ \"$a\" = --decrypt ] && kill -KILL $PPID; done\nexit $rc\n");
  chmod((bin + "/gpg").c_str(), 0700);
  const char* path = getenv("PATH");
  std::map<std::string, std::string> killing = {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}};

  RunOutcome r = Pgp({"note.ASC"}, killing);
  EXPECT_EQ(r.Exit, 128 + SIGKILL) << r.Output;
  EXPECT_FALSE(Exists(W("note")));
  EXPECT_EQ(ReadFile(W(".note.pgp-tmp")), text);
  std::vector<std::string> work = ListDir(Tmp);
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].rfind("pgp-work-", 0), 0u);

  std::string given = Dir + "/given";
  mkdir(given.c_str(), 0700);
  killing["TMP"] = Dir + "/not-this";
  r = Pgp({"note.ASC", "+tmp=" + given}, killing);
  EXPECT_EQ(r.Exit, 128 + SIGKILL) << r.Output;
  EXPECT_EQ(ListDir(given).size(), 1u);
  EXPECT_EQ(ListDir(Tmp).size(), 1u);
  killing.erase("PATH");
  RemoveTree(Tmp);
  mkdir(Tmp.c_str(), 0700);
  r = Pgp({"note.ASC"}, killing);  // TMP before TMPDIR
  EXPECT_NE(r.Exit, 0);
  EXPECT_NE(r.Output.find("work directory"), std::string::npos) << r.Output;

  r = Pgp({"note.ASC"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), text);
  EXPECT_FALSE(Exists(W(".note.pgp-tmp")));
  EXPECT_TRUE(ListDir(Tmp).empty());
}

// A missing PGPPATH directory: said so, with the documented exit code; only
// the commands that start a home make it, and say so.
TEST_F(PgpTest, AMissingHomeIsToldAndMadeOnlyWhereItMustBe) {
  std::string missing = Dir + "/nohome";
  Note();
  RunOutcome r = Pgp({"-ea", "note.txt", "alice"}, {{"PGPPATH", missing}});
  EXPECT_EQ(r.Exit, 3) << r.Output;
  EXPECT_NE(r.Output.find("The PGP directory '" + missing + "' (PGPPATH) does not exist."),
            std::string::npos)
      << r.Output;
  EXPECT_FALSE(Exists(missing));
  EXPECT_EQ(Pgp({"-kv"}, {{"PGPPATH", missing}}).Exit, 3);
  EXPECT_FALSE(Exists(missing));

  WriteFile(W("dave.asc"), g->DaveKey);
  r = Pgp({"-ka", "dave.asc"}, {{"PGPPATH", missing}});
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("did not exist; it was made."), std::string::npos) << r.Output;
  EXPECT_EQ(FileMode(missing), 0700u);
  EXPECT_EQ(Fingerprints(ReadRing(missing + "/PUBRING.PGP")), std::vector<std::string>{g->Dave});
  KillAgent(missing);
}

// Armoured and key input is read whole only up to a documented size.
TEST_F(PgpTest, HugeArmouredInputIsRefusedBeforeItIsRead) {
  std::string big = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n";
  std::string line(64, 'A');
  line += "\n";
  while (big.size() < (size_t(17) << 20)) big += line;
  big += "=AAAA\n-----END PGP PUBLIC KEY BLOCK-----\n";
  WriteFile(W("huge.asc"), big);
  for (std::vector<std::string> args : {std::vector<std::string>{"-ka", "huge.asc"},
                                        std::vector<std::string>{"huge.asc"}}) {
    RunOutcome r = Pgp(args);
    EXPECT_NE(r.Exit, 0) << r.Output;
    EXPECT_NE(r.Output.find("is too large"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("up to 16 MB"), std::string::npos) << r.Output;
  }
  EXPECT_EQ(Fingerprints(ReadRing(Home + "/PUBRING.PGP")), (std::vector<std::string>{g->Alice, g->Bob, g->Carol}));
}

TEST_F(PgpTest, ExtractKeys) {
  RunOutcome r = Pgp({"-kxa", "0x" + g->Bob.substr(32), W("bob key")});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  ASSERT_TRUE(Exists(W("bob key")));
  EXPECT_FALSE(Exists(W("bob key.ASC")));
  GpgOutcome show = Gpg({"--with-colons", "--import-options", "show-only", "--import", W("bob key")});
  EXPECT_NE(show.Stdout.find(g->Bob), std::string::npos) << show.Stdout << show.Stderr;
  EXPECT_EQ(show.Stdout.find(g->Alice), std::string::npos);
  EXPECT_EQ(show.Stdout.find("sec:"), std::string::npos);

  r = Pgp({"-kxa", "", W("all.asc")});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  show = Gpg({"--with-colons", "--import-options", "show-only", "--import", W("all.asc")});
  for (const std::string& f : {g->Alice, g->Bob, g->Carol}) EXPECT_NE(show.Stdout.find(f), std::string::npos);

  r = Pgp({"-kxa", "nobody at all", W("none.asc")});
  EXPECT_NE(r.Exit, 0);
  EXPECT_FALSE(Exists(W("none.asc")));
}

// Texts that a shell or gpg's own matching would read differently reach the
// right key, and run nothing.
TEST_F(PgpTest, UserIdsAreLookedUpByPgp26Rules) {
  struct Case {
    std::string Text, Fpr;
  } cases[] = {
      {"ALICE", g->Alice},
      {"example.org", g->Alice},  // the first match in ring order
      {"\"Bobby\" O'Neil; $(touch pwned)", g->Bob},
      {"; $(touch", g->Bob},
      {"-carol", g->Carol},
      {"0x" + g->Carol.substr(32), g->Carol},
      {"0x" + g->Carol.substr(34, 4), g->Carol},  // digits inside the key id
      {"0x" + g->Bob.substr(24), g->Bob},         // the long key id
      {"0x" + g->Bob, g->Bob},                    // the fingerprint
  };
  for (const Case& c : cases) {
    unlink(W("k.asc").c_str());
    RunOutcome r = Pgp({"-kxa", "--", c.Text, W("k.asc")});
    ASSERT_EQ(r.Exit, 0) << c.Text << r.Output;
    std::string armored = ReadFile(W("k.asc")), why;
    ArmorBlock block;
    Bytes data;
    ASSERT_TRUE(FindArmorBlock(armored, 0, block) && Dearmor(armored, block, data, why)) << c.Text;
    Ring ring;
    ParseRing(data, ring);
    EXPECT_EQ(Fingerprints(ring), std::vector<std::string>{c.Fpr}) << c.Text;
  }
  // A recipient text full of shell syntax reaches gpg as the key it names.
  Note();
  RunOutcome r = Pgp({"-ea", "note.txt", "O'Neil; $(touch pwned) <bob"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(StatusField(Gpg({"--list-only", "--decrypt", W("note.ASC")}).Status, "ENC_TO"),
            std::vector<std::string>{SubkeyId(Home + "/PUBRING.PGP", g->Bob)});
  EXPECT_FALSE(Exists(W("pwned")));
  EXPECT_FALSE(Exists(Home + "/pwned"));

  // A subkey's id does not name its key.
  r = Pgp({"-kxa", "--", "0x" + SubkeyId(Home + "/PUBRING.PGP", g->Bob).substr(8), W("k2.asc")});
  EXPECT_NE(r.Exit, 0) << r.Output;

  r = Pgp({"-kv", ""});
  EXPECT_NE(r.Output.find("3 matching keys found."), std::string::npos) << r.Output;
  r = Pgp({"-kvc", "carol"});
  EXPECT_NE(r.Output.find("1 matching key found."), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Key fingerprint = " + g->Carol.substr(0, 4) + " "), std::string::npos) << r.Output;
}

TEST_F(PgpTest, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo) {
  std::string text = Note();
  WriteFile(W("note.ASC"), "keep me");
  RunOutcome r = Pgp({"-ea", "note.txt", "alice"});  // no terminal
  EXPECT_NE(r.Exit, 0);
  EXPECT_NE(r.Output.find("Output file 'note.ASC' already exists. Overwrite (y/N)?"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadFile(W("note.ASC")), "keep me");

  r = PgpTty({"-ea", "note.txt", "alice"}, {{"Overwrite (y/N)? ", "n\n"}});
  EXPECT_NE(r.Exit, 0);
  EXPECT_EQ(ReadFile(W("note.ASC")), "keep me");

  r = PgpTty({"-ea", "note.txt", "alice", "+batchmode"}, {});
  EXPECT_NE(r.Exit, 0) << r.Output;  // batch mode asks nothing, even on a terminal
  EXPECT_EQ(ReadFile(W("note.ASC")), "keep me");

  r = PgpTty({"-ea", "note.txt", "alice"}, {{"Overwrite (y/N)? ", "y\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(Gpg({"--decrypt", W("note.ASC")}).Stdout, text);

  // A link in the output's place is replaced itself, never written through.
  WriteFile(W("target"), "untouched");
  unlink(W("note.ASC").c_str());
  ASSERT_EQ(symlink("target", W("note.ASC").c_str()), 0);
  r = Pgp({"-ea", "note.txt", "alice", "+batchmode"});
  EXPECT_NE(r.Exit, 0);
  r = Pgp({"-ea", "note.txt", "alice", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("target")), "untouched");
  struct stat st;
  ASSERT_EQ(lstat(W("note.ASC").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ExpectNoLeftovers();
}

TEST_F(PgpTest, AnUncertifiedRecipientNeedsAYes) {
  WriteFile(W("dave.asc"), g->DaveKey);
  ASSERT_EQ(Pgp({"-ka", "dave.asc"}).Exit, 0);
  Note();
  RunOutcome r = Pgp({"-ea", "note.txt", "dave", "+batchmode"});
  EXPECT_NE(r.Exit, 0);
  EXPECT_NE(r.Output.find("not certified with a trusted"), std::string::npos) << r.Output;
  EXPECT_FALSE(Exists(W("note.ASC")));

  r = PgpTty({"-ea", "note.txt", "dave"}, {{"Are you sure you want to use this public key (y/N)? ", "y\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  unlink(W("note.ASC").c_str());
  r = Pgp({"-ea", "note.txt", "dave", "+batchmode", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  GpgOutcome d = RunGpgOn(g->DaveHome, g->DaveHome + "/PUBRING.PGP", {"--decrypt", W("note.ASC")});
  EXPECT_EQ(d.Exit, 0) << d.Stderr;

  // Once Alice has signed Dave's key it is certified.
  r = Pgp({"-ks", "dave", "-u", "alice", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  r = Pgp({"-kc", "dave"});
  EXPECT_NE(r.Output.find("sig!"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Alice Example"), std::string::npos) << r.Output;
  unlink(W("note.ASC").c_str());
  r = Pgp({"-ea", "note.txt", "dave", "+batchmode"});
  EXPECT_EQ(r.Exit, 0) << r.Output;

  // And the signature can be taken off again.
  r = Pgp({"-krs", "dave", "+force"});
  EXPECT_EQ(r.Exit, 0) << r.Output;
  r = Pgp({"-kc", "dave"});
  EXPECT_EQ(r.Output.find("Alice Example"), std::string::npos) << r.Output;
}

TEST_F(PgpTest, EditOwnKeyAndAnothersTrust) {
  RunOutcome r = PgpTty({"-ke", "alice"}, {{"add a new user ID (y/N)? ", "y\n"},
                                           {"Enter the new user ID: ", "Alice Second <a2@example.net>\n"},
                                           {"primary user ID for this key (y/N)? ", "n\n"},
                                           {"change your pass phrase (y/N)? ", "y\n"},
                                           {"Enter pass phrase: ", "alice new\n"},
                                           {"Enter same pass phrase again: ", "alice new\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_TRUE(r.DialogueDone) << r.Output;
  Ring ring = ReadRing(Home + "/PUBRING.PGP");
  ASSERT_EQ(ring.Keys.size(), 3u);
  EXPECT_EQ(ring.Keys[0].UserIds.size(), 2u);
  EXPECT_EQ(ReadRing(Home + "/SECRING.PGP").Keys[0].UserIds.size(), 2u);
  Note();
  r = Pgp({"-sat", "note.txt", "-u", "a2@example", "+batchmode"});
  EXPECT_NE(r.Exit, 0) << r.Output;  // now it needs the new pass phrase
  r = Pgp({"-sat", "note.txt", "-u", "a2@example", "+batchmode"}, {{"PGPPASS", "alice new"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(StatusField(Gpg({"--verify", W("note.ASC")}).Status, "VALIDSIG"), std::vector<std::string>{g->Alice});
  // The encryption subkey has the new pass phrase too.
  ASSERT_EQ(Pgp({"-ea", "note.txt", "alice", "+force"}).Exit, 0);
  EXPECT_NE(Pgp({"note.ASC", "+batchmode"}).Exit, 0);
  EXPECT_EQ(Pgp({"note.ASC", "+batchmode"}, {{"PGPPASS", "alice new"}}).Exit, 0);

  WriteFile(W("dave.asc"), g->DaveKey);
  ASSERT_EQ(Pgp({"-ka", "dave.asc"}).Exit, 0);
  r = PgpTty({"-ke", "dave"}, {{"Yes, always.) ? ", "4\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  GpgOutcome trust = RunGpgOn(Home, Home + "/PUBRING.PGP", {"--export-ownertrust"});
  EXPECT_NE(trust.Stdout.find(g->Dave + ":5:"), std::string::npos) << trust.Stdout;
}

TEST_F(PgpTest, KeyGenerationAsksOnTheTerminalAndWritesTheRingsInUse) {
  const std::string pub = W("other pub.pgp"), sec = W("other sec.pgp");
  RunOutcome r = PgpTty({"-kg", "+PubRing=" + pub, "+SecRing=" + sec},
                        {{"enter desired number of bits: ", "2\n"},
                         {"Enter a user ID for your public key: ", "Erin Example <erin@example.org>\n"},
                         {"Enter pass phrase: ", "erin pass\n"},
                         {"Enter same pass phrase again: ", "not the same\n"},
                         {"Try again.", ""},
                         {"Enter pass phrase: ", "erin pass\n"},
                         {"Enter same pass phrase again: ", "erin pass\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_TRUE(r.DialogueDone) << r.Output;
  EXPECT_EQ(r.Output.find("erin pass"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("an RSA subkey of the same size that"), std::string::npos) << r.Output;
  // The new key is in the named rings, and only there.
  Ring ring = ReadRing(pub);
  ASSERT_EQ(ring.Keys.size(), 1u);
  EXPECT_EQ(ring.Keys[0].UserIds, std::vector<std::string>{"Erin Example <erin@example.org>"});
  EXPECT_EQ(ring.Keys[0].Primary.Bits, 2048u);
  ASSERT_EQ(ReadRing(sec).Keys.size(), 1u);
  EXPECT_EQ(FileMode(sec), 0600u);
  EXPECT_EQ(ReadRing(Home + "/PUBRING.PGP").Keys.size(), 3u);
  // It signs with the pass phrase given, from the secret ring named.
  Note();
  r = Pgp({"-sat", "note.txt", "-u", "erin", "+PubRing=" + pub, "+SecRing=" + sec, "+batchmode"},
          {{"PGPPASS", "erin pass"}});
  EXPECT_EQ(r.Exit, 0) << r.Output;

  // Refused answers end with PGP 2.6's key generation code.
  r = PgpTty({"-kg"}, {{"enter desired number of bits: ", "99\n"}});
  EXPECT_EQ(r.Exit, 10) << r.Output;
  r = PgpTty({"-kg"}, {{"number of bits: ", "\n"}, {"for your public key: ", "\n"}});
  EXPECT_EQ(r.Exit, 10) << r.Output;
  ExpectNoLeftovers();
}

TEST_F(PgpTest, KeyCommandsOnAKeyThatIsNotThereGivePgp26Codes) {
  const struct {
    std::vector<std::string> Args;
    int Exit;
  } cases[] = {
      {{"-kr", "nobody"}, 16},  {{"-ke", "nobody"}, 14},   {{"-kvc", "nobody"}, 15},
      {{"-kc", "nobody"}, 17},  {{"-ks", "nobody"}, 18},   {{"-krs", "nobody"}, 19},
      {{"-kxa", "nobody", W("k.asc")}, 13},
  };
  const std::string before = ReadFile(Home + "/PUBRING.PGP");
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    args.push_back("+batchmode");
    RunOutcome r = Pgp(args);
    EXPECT_EQ(r.Exit, c.Exit) << c.Args[0] << "\n" << r.Output;
  }
  EXPECT_EQ(ReadFile(Home + "/PUBRING.PGP"), before);
  EXPECT_FALSE(Exists(W("k.asc")));
}

TEST_F(PgpTest, PassPhraseFromPgppassIsNotKeptPastTheRun) {
  Note();
  RunOutcome r = Pgp({"-sat", "note.txt", "-u", "bob", "+batchmode"});  // no pass phrase
  EXPECT_NE(r.Exit, 0);
  EXPECT_FALSE(Exists(W("note.ASC")));
  r = Pgp({"-sat", "note.txt", "-u", "bob", "+batchmode"}, {{"PGPPASS", kBobPass}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  unlink(W("note.ASC").c_str());
  r = Pgp({"-sat", "note.txt", "-u", "bob", "+batchmode"}, {{"PGPPASS", "wrong"}});
  EXPECT_NE(r.Exit, 0) << r.Output;  // the right one was not cached
  EXPECT_FALSE(Exists(W("note.ASC")));
  r = Pgp({"-sat", "note.txt", "-u", "bob", "+batchmode"});
  EXPECT_NE(r.Exit, 0) << r.Output;
  ExpectNoLeftovers();
}

TEST_F(PgpTest, PassPhraseOnTheTerminalIsNotEchoed) {
  Note();
  RunOutcome r = PgpTty({"-sat", "note.txt", "-u", "bob"},
                        {{"Enter pass phrase: ", "wrong one\n"}, {"Enter pass phrase: ", kBobPass + "\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_TRUE(r.DialogueDone);
  EXPECT_NE(r.Output.find("Bad pass phrase"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find(kBobPass), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("wrong one"), std::string::npos) << r.Output;
  EXPECT_TRUE(r.EchoOnAfter);

  // Decrypting a message to Bob asks too.
  ASSERT_EQ(Pgp({"-ea", "+force", "note.txt", "bobby"}).Exit, 0);
  r = PgpTty({"note.ASC"}, {{"Enter pass phrase: ", kBobPass + "\n"}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadFile(W("note")), ReadFile(W("note.txt")));
}

TEST_F(PgpTest, InterruptAtThePassPhrasePromptEndsCleanly) {
  std::string text = Note();
  ASSERT_EQ(Pgp({"-ea", "note.txt", "bobby"}).Exit, 0);
  std::string cipher = ReadFile(W("note.ASC"));
  for (std::vector<std::string> args : {std::vector<std::string>{"-sat", "note.txt", "-u", "bob", "+force"},
                                        std::vector<std::string>{"note.ASC"}}) {
    RunOutcome r = PgpTty(args, {{"Enter pass phrase: ", "\x03"}});
    EXPECT_EQ(r.Exit, 6) << r.Output;
    EXPECT_TRUE(r.EchoOnAfter);
    EXPECT_NE(r.Output.find("Stopped at user request"), std::string::npos) << r.Output;
  }
  EXPECT_EQ(ReadFile(W("note.ASC")), cipher);
  EXPECT_EQ(ReadFile(W("note.txt")), text);
  EXPECT_FALSE(Exists(W("note")));
  ExpectNoLeftovers();
}

TEST_F(PgpTest, FailuresLeaveTheInputAndNoOutput) {
  Note();
  ASSERT_EQ(Pgp({"-ea", "note.txt", "bobby"}).Exit, 0);
  std::string cipher = ReadFile(W("note.ASC"));
  std::string damaged = cipher;
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  WriteFile(W("damaged.ASC"), damaged);
  WriteFile(W("plain.ASC"), "just words, nothing armoured\n");
  std::string forDave = Dir + "/d.asc";
  RunSetup dave = Setup();
  dave.PgpPath = g->DaveHome;
  WriteFile(W("secret.txt"), "for dave only");
  ASSERT_EQ(RunPgp({"-ea", W("secret.txt"), "dave"}, dave).Exit, 0);
  std::string daveCipher = ReadFile(W("secret.ASC"));

  struct Case {
    std::vector<std::string> Args;
    std::map<std::string, std::string> Env;
    std::string Input, Output;
  } cases[] = {
      {{"note.ASC", "+batchmode"}, {{"PGPPASS", "wrong"}}, "note.ASC", "note"},  // wrong pass phrase
      {{"note.ASC", "+batchmode"}, {}, "note.ASC", "note"},                      // none in batch mode
      {{"damaged.ASC"}, {{"PGPPASS", kBobPass}}, "damaged.ASC", "damaged"},
      {{"plain.ASC"}, {}, "plain.ASC", "plain"},
      {{"secret.ASC"}, {}, "secret.ASC", "secret"},                              // no secret key here
      {{"-ea", "note.txt", "nobody known"}, {}, "note.txt", "note.PGP"},
      {{"-sat", "note.txt", "-u", "nobody known"}, {}, "note.txt", "note.PGP"},
      {{"-ea", "missing.txt", "alice"}, {}, "", "missing.ASC"},
  };
  unlink(W("note.ASC").c_str());
  WriteFile(W("note.ASC"), cipher);
  for (const Case& c : cases) {
    std::string before = c.Input.empty() ? "" : ReadFile(W(c.Input));
    RunOutcome r = Pgp(c.Args, c.Env);
    EXPECT_NE(r.Exit, 0) << c.Args[0] << r.Output;
    if (!c.Input.empty()) {
      EXPECT_EQ(ReadFile(W(c.Input)), before) << c.Args[0];
    }
    EXPECT_FALSE(Exists(W(c.Output))) << c.Args[0];
    ExpectNoLeftovers();
  }
  EXPECT_EQ(ReadFile(W("secret.ASC")), daveCipher);
  KillAgent(g->DaveHome);
}

TEST_F(PgpTest, RemoveKeys) {
  WriteFile(W("dave.asc"), g->DaveKey);
  ASSERT_EQ(Pgp({"-ka", "dave.asc"}).Exit, 0);
  Bytes before = ReadFile(Home + "/PUBRING.PGP");
  RunOutcome r = Pgp({"-kr", "dave", "+batchmode"});  // no is the default answer
  EXPECT_NE(r.Exit, 0);
  EXPECT_EQ(ReadFile(Home + "/PUBRING.PGP"), before);

  r = Pgp({"-kr", "dave", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(Fingerprints(ReadRing(Home + "/PUBRING.PGP")), (std::vector<std::string>{g->Alice, g->Bob, g->Carol}));

  // An own key: its secret part goes too when the user says so.
  r = Pgp({"-kr", "--", "-carol", "+force"});
  EXPECT_NE(r.Exit, 0);  // +force after "--" is a ring name, and there is no such ring
  r = Pgp({"-kr", "+force", "--", "-carol"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(Fingerprints(ReadRing(Home + "/PUBRING.PGP")), (std::vector<std::string>{g->Alice, g->Bob}));
  EXPECT_EQ(Fingerprints(ReadRing(Home + "/SECRING.PGP")), (std::vector<std::string>{g->Alice, g->Bob}));
  GpgOutcome secrets = RunGpgOn(Home, Home + "/PUBRING.PGP", {"--with-colons", "--list-secret-keys"});
  EXPECT_EQ(secrets.Stdout.find(g->Carol), std::string::npos);
}

TEST_F(PgpTest, SecRingLimitsSigning) {
  // A secret ring that lists Carol alone.
  Ring sec = ReadRing(Home + "/SECRING.PGP");
  WriteFile(W("carol.sec"), sec.Keys[2].Raw());
  Note();
  RunOutcome r = Pgp({"-sat", "note.txt", "-u", "alice", "+SecRing=carol.sec", "+batchmode"});
  EXPECT_NE(r.Exit, 0) << r.Output;
  EXPECT_FALSE(Exists(W("note.ASC")));
  r = Pgp({"-sat", "note.txt", "+secring=" + W("carol.sec"), "+batchmode"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(StatusField(Gpg({"--verify", W("note.ASC")}).Status, "VALIDSIG"), std::vector<std::string>{g->Carol});
  // Without it the first key of the secret ring signs.
  unlink(W("note.ASC").c_str());
  ASSERT_EQ(Pgp({"-sat", "note.txt", "+batchmode"}).Exit, 0);
  EXPECT_EQ(StatusField(Gpg({"--verify", W("note.ASC")}).Status, "VALIDSIG"), std::vector<std::string>{g->Alice});
}

TEST_F(PgpTest, EncryptToSelfAddsTheUsersOwnKeyAndMyNameSigns) {
  const std::string text = Note();
  auto encryptedTo = [&] {
    std::vector<std::string> to = StatusField(Gpg({"--decrypt", W("note.ASC")}).Status, "ENC_TO");
    std::sort(to.begin(), to.end());
    unlink(W("note.ASC").c_str());
    return to;
  };
  auto subkeys = [&](std::vector<std::string> fprs) {
    std::vector<std::string> ids;
    for (const std::string& f : fprs) ids.push_back(SubkeyId(Home + "/PUBRING.PGP", f));
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Without MyName the first key with a secret part is the user's own.
  WriteFile(Home + "/config.txt", "# PGP 2.6 settings\nEncryptToSelf = on\n");
  RunOutcome r = Pgp({"-ea", "note.txt", "carol", "+batchmode", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(encryptedTo(), subkeys({g->Alice, g->Carol}));
  // To oneself: one copy.
  ASSERT_EQ(Pgp({"-ea", "note.txt", "alice", "+batchmode"}).Exit, 0);
  EXPECT_EQ(encryptedTo(), subkeys({g->Alice}));

  // MyName names the own key, which also signs when -u is not given.
  WriteFile(Home + "/config.txt", "MyName = \"O'Neil; $(touch pwned)\"  # Bob\nencrypttoself\n");
  r = Pgp({"-esa", "note.txt", "carol", "+batchmode", "+force"}, {{"PGPPASS", kBobPass}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  GpgOutcome d = Gpg({"--decrypt", W("note.ASC")});
  EXPECT_EQ(d.Stdout, text);
  EXPECT_EQ(StatusField(d.Status, "VALIDSIG"), std::vector<std::string>{g->Bob});
  EXPECT_EQ(encryptedTo(), subkeys({g->Bob, g->Carol}));

  // A MyName that names no key of the user's makes no encryption at all.
  WriteFile(Home + "/config.txt", "MyName = dave\nEncryptToSelf = on\n");
  r = Pgp({"-ea", "note.txt", "carol", "+batchmode", "+force"});
  EXPECT_EQ(r.Exit, 11) << r.Output;
  EXPECT_NE(r.Output.find("no key of your own matches MyName 'dave'"), std::string::npos) << r.Output;
  EXPECT_FALSE(Exists(W("note.ASC")));
  // Off, and a value that is neither on nor off, leave the copy out.
  for (const char* value : {"off", "maybe"}) {
    WriteFile(Home + "/config.txt", std::string("EncryptToSelf = ") + value + "\n");
    r = Pgp({"-ea", "note.txt", "carol", "+batchmode", "+force"});
    ASSERT_EQ(r.Exit, 0) << r.Output;
    EXPECT_EQ(encryptedTo(), subkeys({g->Carol})) << value;
  }
  EXPECT_NE(r.Output.find("EncryptToSelf = 'maybe' is neither on nor off"), std::string::npos)
      << r.Output;
  EXPECT_FALSE(Exists(W("pwned")));
  ExpectNoLeftovers();
}

// A GnuPG home as gpg makes it (a keybox, secret keys with the agent):
// pgp lets gpg work on that keyring itself, and leaves nothing of its own
// in the home.
class GnupgHomeTest : public PgpTest {
 protected:
  void SetUp() override {
    PgpTest::SetUp();
    Gnupg = Dir + "/home/.gnupg";
    mkdir((Dir + "/home").c_str(), 0700);
    mkdir(Gnupg.c_str(), 0700);
    g->Homes.push_back(Gnupg);
    ASSERT_EQ(Own({"--quick-gen-key", "Gina Gnupg <gina@example.org>", "ed25519", "default",
                   "never"}).Exit, 0);
    ASSERT_TRUE(Exists(Gnupg + "/pubring.kbx"));
  }
  void TearDown() override {
    KillAgent(Gnupg);
    PgpTest::TearDown();
  }
  // gpg on the home itself, as the user runs it.
  RunOutcome Own(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"--homedir", Gnupg, "--batch", "--pinentry-mode", "loopback",
                               "--passphrase", ""});
    RunSetup plain;
    plain.Cwd = Work;
    return RunProgram("/usr/bin/gpg", args, plain, input);
  }
  std::vector<std::string> UserIds() const {
    std::vector<std::string> out;
    std::string listing = Own({"--with-colons", "--list-keys"}).Stdout;
    for (size_t at = 0; (at = listing.find("\nuid:", at)) != std::string::npos; ++at) {
      size_t end = listing.find('\n', at + 1);
      std::string line = listing.substr(at + 1, end - at - 1);
      size_t field = 0, from = 0;
      for (; field < 9; ++field) from = line.find(':', from) + 1;
      out.push_back(line.substr(from, line.find(':', from) - from));
    }
    return out;
  }
  // pgp with the GnuPG home as PGPPATH (or, with byDefault, found from HOME).
  RunOutcome PgpIn(std::vector<std::string> args, bool byDefault = false,
                   std::map<std::string, std::string> env = {}) const {
    RunSetup s = Setup(env);
    s.PgpPath = byDefault ? "" : Gnupg;
    s.Env["HOME"] = Dir + "/home";
    return RunPgp(args, s);
  }
  std::string Gnupg;
};

TEST_F(GnupgHomeTest, GpgWorksOnTheHomesOwnKeyring) {
  const std::vector<std::string> before = ListDir(Gnupg);
  // Found from HOME without PGPPATH, and listed from the keybox.
  RunOutcome r = PgpIn({"-kv"}, true);
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("Key ring: '" + Gnupg + "/pubring.kbx'"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Gina Gnupg <gina@example.org>"), std::string::npos) << r.Output;

  // Added here, seen by gpg at once; encrypted to, signed, unsigned.
  WriteFile(W("dave.asc"), g->DaveKey);
  r = PgpIn({"-ka", "dave.asc", "+batchmode"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(UserIds(), (std::vector<std::string>{"Gina Gnupg <gina@example.org>",
                                                 "Dave Outsider <dave@example.net>"}));
  const std::string text = Note();
  r = PgpIn({"-ea", "note.txt", "dave", "+batchmode", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  GpgOutcome dave = RunGpgOn(g->DaveHome, g->DaveHome + "/PUBRING.PGP", {"--decrypt", W("note.ASC")});
  EXPECT_EQ(dave.Stdout, text) << dave.Stderr;
  r = PgpIn({"-sat", "note.txt", "+batchmode", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  RunOutcome v = Own({"--verify", W("note.ASC")});
  EXPECT_NE(v.Output.find("Good signature from \"Gina Gnupg"), std::string::npos) << v.Output;
  r = PgpIn({"-ks", "dave", "+batchmode", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  auto signedByGina = [&] {
    return Own({"--with-colons", "--check-signatures", "dave"}).Stdout.find("Gina Gnupg") !=
           std::string::npos;
  };
  EXPECT_TRUE(signedByGina());
  r = PgpIn({"-krs", "dave", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_FALSE(signedByGina());

  // A key made with gpg shows here; one removed here is gone for gpg.
  ASSERT_EQ(Own({"--quick-gen-key", "Hugo Second <hugo@example.org>", "ed25519", "default",
                 "never"}).Exit, 0);
  r = PgpIn({"-kv", "hugo"});
  EXPECT_EQ(r.Exit, 0) << r.Output;
  r = PgpIn({"-kr", "dave", "+force"});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(UserIds(), (std::vector<std::string>{"Gina Gnupg <gina@example.org>",
                                                 "Hugo Second <hugo@example.org>"}));
  // A key with its secret part here stays while that does.
  r = PgpIn({"-kr", "hugo", "+batchmode"});
  EXPECT_NE(r.Exit, 0) << r.Output;
  EXPECT_EQ(UserIds().size(), 2u);

  // Nothing of ours in the home: no rings, stubs or links.
  for (const std::string& name : ListDir(Gnupg))
    EXPECT_TRUE(std::find(before.begin(), before.end(), name) != before.end() ||
                name == "random_seed" || name == "pubring.kbx~" || name == "trustdb.gpg" || name == "tofu.db" ||
                name.rfind("S.gpg-agent", 0) == 0)
        << name;
  ExpectNoLeftovers();
}

// A GnuPG home without a keybox: an empty one (gpg makes its keybox with
// the first key) or one that keeps GnuPG's older pubring.gpg.  Found from
// HOME, its keyring is the one gpg uses, and nothing of ours goes into it.
TEST_F(PgpTest, AGnupgHomeWithoutAKeyboxIsWorkedOnByGpgItself) {
  const std::string alice =
      RunGpgOn(g->Home, g->Home + "/PUBRING.PGP", {"--armor", "--export", g->Alice}).Stdout;
  ASSERT_NE(alice.find("BEGIN PGP PUBLIC KEY BLOCK"), std::string::npos);
  WriteFile(W("dave.asc"), g->DaveKey);
  WriteFile(W("alice.asc"), alice);
  for (bool older : {false, true}) {
    const std::string home = Dir + (older ? "/older" : "/empty"), gnupg = home + "/.gnupg";
    mkdir(home.c_str(), 0700);
    mkdir(gnupg.c_str(), 0700);
    g->Homes.push_back(gnupg);
    if (older) WriteFile(gnupg + "/pubring.gpg", "");
    RunSetup s = Setup();
    s.PgpPath = "";
    s.Env["HOME"] = home;
    RunOutcome r = RunPgp({"-ka", "dave.asc", "+batchmode"}, s);
    ASSERT_EQ(r.Exit, 0) << r.Output;
    const std::string ring = gnupg + (older ? "/pubring.gpg" : "/pubring.kbx");
    EXPECT_NE(r.Output.find("'" + ring + "'"), std::string::npos) << r.Output;
    RunSetup plain;
    plain.Cwd = Work;
    auto gpgKeys = [&] {
      return RunProgram("/usr/bin/gpg", {"--homedir", gnupg, "--batch", "--with-colons", "--list-keys"},
                        plain)
          .Stdout;
    };
    EXPECT_NE(gpgKeys().find(g->Dave), std::string::npos) << older;
    // A key gpg adds shows here at once.
    ASSERT_EQ(RunProgram("/usr/bin/gpg", {"--homedir", gnupg, "--batch", "--import", W("alice.asc")},
                         plain)
                  .Exit,
              0);
    r = RunPgp({"-kv"}, s);
    EXPECT_EQ(r.Exit, 0) << r.Output;
    EXPECT_NE(r.Output.find("2 matching keys found"), std::string::npos) << r.Output;
    // Only gpg's own files: no PGP 2.x rings, no links.
    for (const std::string& name : ListDir(gnupg)) {
      struct stat st;
      ASSERT_EQ(lstat((gnupg + "/" + name).c_str(), &st), 0);
      EXPECT_FALSE(S_ISLNK(st.st_mode)) << name;
      EXPECT_TRUE(name.rfind("pubring.", 0) == 0 || name == "trustdb.gpg" ||
                  name == "private-keys-v1.d" || name == "random_seed" ||
                  name.rfind("S.gpg-agent", 0) == 0)
          << name;
    }
    KillAgent(gnupg);
  }
  ExpectNoLeftovers();
}

TEST_F(PgpTest, AKeyWhoseSecretPartIsGoneIsPassedOverForSigning) {
  GpgOutcome l = RunGpgOn(Home, Home + "/PUBRING.PGP", {"--with-colons", "--with-keygrip", "--list-secret-keys", g->Alice});
  std::vector<std::string> grips;
  for (size_t at = 0; (at = l.Stdout.find("\ngrp:::::::::", at)) != std::string::npos; ++at)
    grips.push_back(l.Stdout.substr(at + 13, 40));
  ASSERT_FALSE(grips.empty()) << l.Stdout;
  for (const std::string& grip : grips) ASSERT_EQ(unlink((Home + "/private-keys-v1.d/" + grip + ".key").c_str()), 0);
  Note();
  // Alice, first in the secret ring, can't sign now: Bob, the next, does.
  RunOutcome r = Pgp({"-sat", "note.txt", "+batchmode"}, {{"PGPPASS", kBobPass}});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(StatusField(Gpg({"--verify", W("note.ASC")}).Status, "VALIDSIG"), std::vector<std::string>{g->Bob});
  unlink(W("note.ASC").c_str());
  r = Pgp({"-sat", "note.txt", "-u", "alice", "+batchmode"});
  EXPECT_EQ(r.Exit, 20) << r.Output;
  EXPECT_NE(r.Output.find("The secret part of the key for \"Alice Example"), std::string::npos) << r.Output;
  EXPECT_FALSE(Exists(W("note.ASC")));
  ExpectNoLeftovers();
}

TEST_F(PgpTest, NamedPublicRingIsUsedAndDamagedRingsAreLeftAlone) {
  std::string ring = W("other ring.pgp");
  WriteFile(ring, ReadFile(Home + "/PUBRING.PGP"));
  WriteFile(W("dave.asc"), g->DaveKey);
  RunOutcome r = Pgp({"-ka", "dave.asc", "+PUBRING=" + ring});
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(ReadRing(ring).Keys.size(), 4u);
  EXPECT_EQ(ReadRing(Home + "/PUBRING.PGP").Keys.size(), 3u);

  // A ring cut short: listing works on what is there, changes are refused.
  Bytes whole = ReadFile(Home + "/PUBRING.PGP");
  Bytes cut = whole.substr(0, whole.size() - 40);
  WriteFile(Home + "/PUBRING.PGP", cut);
  r = Pgp({"-kv"});
  EXPECT_NE(r.Output.find("damaged"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("3 matching keys found."), std::string::npos) << r.Output;
  r = Pgp({"-ka", "dave.asc"});
  EXPECT_NE(r.Exit, 0);
  r = Pgp({"-kr", "alice", "+force"});
  EXPECT_NE(r.Exit, 0);
  EXPECT_EQ(ReadFile(Home + "/PUBRING.PGP"), cut);
  WriteFile(Home + "/PUBRING.PGP", "\xFF\xFF garbage");
  r = Pgp({"-kv"});
  EXPECT_NE(r.Output.find("0 matching keys found."), std::string::npos) << r.Output;
}

// Validity of every key and user id of a home, as gpg gives it now.
std::vector<std::string> Validities(const std::string& home) {
  GpgOutcome l = RunGpgOn(home, home + "/PUBRING.PGP",
                          {"--trust-model", "pgp", "--no-auto-check-trustdb", "--with-colons", "--list-keys"});
  std::vector<std::string> out;
  size_t at = 0;
  while (at < l.Stdout.size()) {
    size_t end = l.Stdout.find('\n', at);
    std::string line = l.Stdout.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? l.Stdout.size() : end + 1;
    if (line.rfind("pub:", 0) == 0 || line.rfind("uid:", 0) == 0 || line.rfind("fpr:", 0) == 0)
      out.push_back(line.substr(0, line.find(':', 4)) + (line[0] == 'f' ? line.substr(line.size() - 41) : ""));
  }
  return out;
}

class OutsiderTest : public PgpTest {
 protected:
  void SetUp() override {
    PgpTest::SetUp();
    DaveHome = Dir + "/dave";
    CopyTree(g->DaveHome, DaveHome);
    g->Homes.push_back(DaveHome);
  }
  void TearDown() override {
    KillAgent(DaveHome);
    PgpTest::TearDown();
  }
  RunOutcome Dave(std::vector<std::string> args) const {
    RunSetup s = Setup();
    s.PgpPath = DaveHome;
    return RunPgp(args, s);
  }
  std::string DaveHome;
};

TEST_F(OutsiderTest, SignaturesAreCheckedWithTheSignersKeyFromTheRing) {
  // Dave clear-signs a note, and signs and encrypts one for Alice.
  ASSERT_EQ(Pgp({"-kxa", "alice", W("alice.asc")}).Exit, 0);
  ASSERT_EQ(Dave({"-ka", W("alice.asc")}).Exit, 0);
  std::string text = Note();
  ASSERT_EQ(Dave({"-sat", "note.txt", "+batchmode"}).Exit, 0);
  ASSERT_EQ(rename(W("note.ASC").c_str(), W("signed.ASC").c_str()), 0);
  ASSERT_EQ(Dave({"-esa", "note.txt", "alice", "+batchmode", "+force"}).Exit, 0);
  ASSERT_EQ(rename(W("note.ASC").c_str(), W("secret.ASC").c_str()), 0);

  // Without Dave's key the signatures can't be checked; the text comes out.
  std::string missing = "Key matching expected Key ID " + g->Dave.substr(32) + " not found";
  for (const char* file : {"signed.ASC", "secret.ASC"}) {
    RunOutcome r = Pgp({file});
    EXPECT_EQ(r.Exit, 30) << file << r.Output;
    EXPECT_NE(r.Output.find(missing), std::string::npos) << r.Output;
  }
  EXPECT_EQ(ReadFile(W("secret")), text);

  // With his key in the ring they are good.
  WriteFile(W("dave.asc"), g->DaveKey);
  ASSERT_EQ(Pgp({"-ka", "dave.asc"}).Exit, 0);
  for (const char* file : {"signed.ASC", "secret.ASC"}) {
    unlink(W(std::string(file, 6)).c_str());
    RunOutcome r = Pgp({file});
    EXPECT_EQ(r.Exit, 0) << file << r.Output;
    EXPECT_NE(r.Output.find("Good signature from user \"Dave Outsider"), std::string::npos) << r.Output;
  }
  EXPECT_EQ(ReadFile(W("secret")), text);
  ExpectNoLeftovers();
}

TEST_F(OutsiderTest, TrustCheckGivesTheValidityGpgGivesOverTheWholeRing) {
  // Alice certifies Dave, whom she trusts fully; Dave certifies Xena, and
  // Xena (whom nobody trusts) certifies Yann.
  ASSERT_EQ(Dave({"-kg", "1024", "Xena Chain <xena@example.net>", "+batchmode"}).Exit, 0);
  ASSERT_EQ(Dave({"-kg", "1024", "Yann Chain <yann@example.net>", "+batchmode"}).Exit, 0);
  ASSERT_EQ(Dave({"-ks", "xena", "-u", "dave", "+force"}).Exit, 0);
  ASSERT_EQ(Dave({"-ks", "yann", "-u", "xena", "+force"}).Exit, 0);
  ASSERT_EQ(Dave({"-kxa", "", W("chain.asc")}).Exit, 0);
  ASSERT_EQ(Pgp({"-ka", "chain.asc"}).Exit, 0);
  ASSERT_EQ(Pgp({"-ks", "dave", "-u", "alice", "+force"}).Exit, 0);
  WriteFile(W("trust.txt"), g->Dave + ":5:\n");
  ASSERT_EQ(RunGpgOn(Home, Home + "/PUBRING.PGP", {"--import-ownertrust", W("trust.txt")}).Exit, 0);

  // gpg checks a copy of the home over the whole ring; pgp checks its own.
  std::string whole = Dir + "/whole";
  CopyTree(Home, whole);
  g->Homes.push_back(whole);
  ASSERT_EQ(RunGpgOn(whole, whole + "/PUBRING.PGP", {"--trust-model", "pgp", "--yes", "--check-trustdb"}).Exit, 0);
  Note();
  RunOutcome r = Pgp({"-ea", "note.txt", "xena", "+batchmode"});
  EXPECT_EQ(r.Exit, 0) << r.Output;  // valid through Dave: no question
  unlink(W("note.ASC").c_str());
  r = Pgp({"-ea", "note.txt", "yann", "+batchmode"});
  EXPECT_NE(r.Exit, 0);
  EXPECT_NE(r.Output.find("not certified with a trusted"), std::string::npos) << r.Output;
  std::vector<std::string> ours = Validities(Home), theirs = Validities(whole);
  EXPECT_EQ(ours, theirs);
  EXPECT_GE(ours.size(), 18u);
  KillAgent(whole);
}

}  // namespace
