// The key-ring reader on rings that GnuPG writes, checked against what gpg
// itself says of them.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gpg_tool.h"
#include "keyring_support.h"
#include "keys/keygrip.h"
#include "util/text.h"

namespace {

uint32_t LowId(const std::string& hex) {
  return uint32_t(std::stoul(hex.substr(hex.size() - 8), nullptr, 16));
}

// A key as gpg lists it.
struct GpgKey {
  uint32_t Id;
  uint16_t Bits;
  uint32_t Created;
  std::string UserId;  // UTF-8
  std::string Fingerprint;
};

// Signature bodies of a packet file, from gpg --list-packets.
std::vector<std::pair<size_t, size_t>> SignatureBodies(const std::string& listing) {
  std::vector<std::pair<size_t, size_t>> bodies;
  std::stringstream ss(listing);
  std::string line;
  while (std::getline(ss, line)) {
    unsigned long off, hlen, plen;
    int tag;
    unsigned ctb;
    if (sscanf(line.c_str(), "# off=%lu ctb=%x tag=%d hlen=%lu plen=%lu", &off, &ctb, &tag, &hlen,
               &plen) == 5 &&
        tag == 2) {
      bodies.push_back({off + hlen, off + hlen + plen});
    }
  }
  return bodies;
}

// Keys made once for the suite in a throwaway GnuPG home.
class GpgRingTest : public KeyRingTest {
 protected:
  static inline std::string Home, Pub, Sec;
  static inline std::vector<GpgKey> Listed;
  static inline std::vector<std::pair<size_t, size_t>> PubSignatures;

  static std::vector<std::string> Gpg(std::vector<std::string> args) {
    return GpgIn(Home, std::move(args));
  }

  static void SetUpTestSuite() {
    char templ[] = "/tmp/ok-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Home = templ;
    const std::pair<const char*, const char*> keys[] = {
        {"Ann Rsa <ann@example.org>", "rsa2048"},
        {"Bob Rsa <bob@example.org>", "rsa3072"},
        {"J\xC3\xB6rg \xC5\x81ukasz <jl@example.org>", "ed25519"},  // no L-stroke in 437
        {"\xC3\x87""elik Nist <cn@example.org>", "nistp256"},
        {"Pat Nist <pat@example.org>", "nistp521"},
        {"Bea Brainpool <bea@example.org>", "brainpoolP384r1"},
    };
    for (auto& k : keys) {
      ASSERT_TRUE(RunTool(Gpg({"--quick-gen-key", k.first, k.second, "default", "never"})))
          << k.first;
    }
    std::string colons;
    ASSERT_TRUE(RunTool(Gpg({"--with-colons", "--fixed-list-mode", "--list-keys"}), &colons));
    std::string jorgFpr;
    std::stringstream ss(colons);
    std::string line;
    bool wantFpr = false, wantUid = false;
    while (std::getline(ss, line)) {
      auto f = ColonFields(line);
      if (f.empty()) continue;
      if (f[0] == "pub") {
        Listed.push_back({LowId(f[4]), uint16_t(std::stoi(f[2])), uint32_t(std::stoul(f[5])), "", ""});
        wantFpr = wantUid = true;
      } else if (f[0] == "fpr" && wantFpr) {
        ASSERT_EQ(LowId(f[9]), Listed.back().Id);  // the low bits of the fingerprint
        Listed.back().Fingerprint = f[9];
        if (Listed.size() == 3) jorgFpr = f[9];
        wantFpr = false;
      } else if (f[0] == "uid" && wantUid) {
        Listed.back().UserId = f[9];
        wantUid = false;
      }
    }
    ASSERT_EQ(Listed.size(), std::size(keys));
    // A second user id for Ann and an encryption subkey for Jorg.
    ASSERT_TRUE(RunTool(Gpg({"--quick-add-uid", "ann@example.org", "Second Uid <second@example.org>"})));
    ASSERT_TRUE(RunTool(Gpg({"--quick-add-key", jorgFpr, "cv25519", "encr", "never"})));
    Pub = Home + "/PUBRING.PGP";
    Sec = Home + "/SECRING.PGP";
    ASSERT_TRUE(RunTool(Gpg({"--output", Pub, "--export"})));
    ASSERT_TRUE(RunTool(Gpg({"--output", Sec, "--export-secret-keys"})));
    std::string packets;
    ASSERT_TRUE(RunTool(Gpg({"--list-packets", Pub}), &packets));
    PubSignatures = SignatureBodies(packets);
    ASSERT_FALSE(PubSignatures.empty());
  }

  static void TearDownTestSuite() {
    RunTool({"gpgconf", "--homedir", Home, "--kill", "all"});
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }
};

}  // namespace

TEST_F(GpgRingTest, PublicRingListsEveryPrimaryKeyAsGpgDoes) {
  Scan s = ScanFile("", Pub);
  EXPECT_TRUE(s.Result);
  ASSERT_EQ(s.Keys.size(), Listed.size());  // no subkey, no second user id
  for (size_t i = 0; i < Listed.size(); ++i) {
    SCOPED_TRACE(Listed[i].UserId);
    EXPECT_EQ(s.Keys[i].Id, Listed[i].Id);
    EXPECT_EQ(s.Keys[i].Bits, Listed[i].Bits);
    EXPECT_EQ(s.Keys[i].Created, Listed[i].Created);
    EXPECT_FALSE(s.Keys[i].Secret);
  }
  std::vector<uint16_t> bits;
  for (const Key& k : s.Keys) bits.push_back(k.Bits);
  EXPECT_EQ(bits, (std::vector<uint16_t>{2048, 3072, 255, 256, 521, 384}));
  EXPECT_EQ(s.Keys[0].UserId, "Ann Rsa <ann@example.org>");
  EXPECT_EQ(s.Keys[2].UserId, "J\x94rg \xFEukasz <jl@example.org>");
  EXPECT_TRUE(s.Keys[2].Lost);
  EXPECT_EQ(s.Keys[3].UserId, "\x80""elik Nist <cn@example.org>");
  EXPECT_FALSE(s.Keys[3].Lost);
  ExpectSkippedUnused(ReadFile(Pub), PubSignatures);
}

TEST_F(GpgRingTest, TheExactTextOfAKeyIsItsFingerprint) {
  KeyList list;
  int32_t count = 0;
  ASSERT_TRUE(ReadKeyRing("", Pub, list, count));
  size_t i = 0;
  for (const KeyEntry* e = list.First; e; e = e->Next, ++i) {
    ASSERT_LT(i, Listed.size());
    EXPECT_EQ(ExactKeyText(*e), "0x" + Listed[i].Fingerprint);
  }
  EXPECT_EQ(i, Listed.size());
}

TEST_F(GpgRingTest, SecretRingGivesTheSameKeysAsSecret) {
  Scan pub = ScanFile("", Pub);
  Scan sec = ScanFile("", Sec);
  EXPECT_TRUE(sec.Result);
  ASSERT_EQ(sec.Keys.size(), pub.Keys.size());
  for (size_t i = 0; i < pub.Keys.size(); ++i) {
    Key want = pub.Keys[i];
    want.Secret = true;
    EXPECT_EQ(sec.Keys[i], want);
  }
}

TEST_F(GpgRingTest, SearchesByNameAndByKeyId) {
  struct Case {
    std::string Search;
    std::vector<size_t> Keys;
  };
  std::string bobHex = HexText(Listed[1].Id, 8);
  const std::string& pat = Listed[4].Fingerprint;
  const Case cases[] = {
      {"ann", {0}},
      {"second uid", {0}},  // Ann's second user id
      {"NIST", {3, 4}},
      {"j\x94rg", {2}},  // the converted user id, any case
      {"0x" + bobHex.substr(2, 5), {1}},
      {"0x" + LowerStr(HexText(Listed[5].Id, 8)), {5}},
      {"0x" + pat, {4}},                       // the fingerprint
      {"0x" + LowerStr(pat.substr(24)), {4}},  // the long key id
      {"0x" + pat.substr(0, 16), {}},          // 16 digits are a long key id only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Search);
    Scan s = ScanFile(c.Search, Pub);
    EXPECT_EQ(s.Result, !c.Keys.empty());
    std::vector<uint32_t> got, want;
    for (const Key& k : s.Keys) got.push_back(k.Id);
    for (size_t i : c.Keys) want.push_back(Listed[i].Id);
    EXPECT_EQ(got, want);
  }
}

// Packets made byte by byte, of algorithms gpg does not make as primary
// keys: gpg gives each of them the key id we read.
TEST_F(KeyRingTest, KeyIdsOfMadeUpPacketsAgreeWithGpg) {
  using namespace ring;
  auto v4 = [](int algo, const std::string& fields) {
    return std::string("\x04", 1) + Be(1600000000, 4) + char(algo) + fields;
  };
  const std::string cv25519("\x0A\x2B\x06\x01\x04\x01\x97\x55\x01\x05\x01", 11);
  const std::string bodies[] = {
      v4(1, Mpi(2048, "", 0x21) + Mpi(17)),
      v4(17, Mpi(2048, "", 0x31) + Mpi(256) + Mpi(2047) + Mpi(2046)),  // DSA
      v4(16, Mpi(3072, "", 0x41) + Mpi(2) + Mpi(3071)),               // ElGamal
      v4(18, cv25519 + Mpi(263, "", 0x40) + std::string("\x03\x01\x08\x07", 4)),  // ECDH
  };
  Ring r;
  for (const std::string& b : bodies) r.Add(Old(6, b)).Add(Old(13, "k"));
  WriteFile(Path("MADE.PGP"), r.Bytes);
  std::string home = Path("home");
  std::filesystem::create_directory(home);
  std::string listing;
  ASSERT_TRUE(RunTool({"gpg", "--homedir", home, "--batch", "--list-packets", Path("MADE.PGP")},
                  &listing));
  RunTool({"gpgconf", "--homedir", home, "--kill", "all"});
  std::vector<uint32_t> gpgIds;
  for (size_t at = 0; (at = listing.find("keyid: ", at)) != std::string::npos; at += 7) {
    gpgIds.push_back(LowId(listing.substr(at + 7, 16)));
  }
  std::vector<uint32_t> ours;
  for (const Key& k : Read("", r).Keys) ours.push_back(k.Id);
  EXPECT_EQ(ours.size(), std::size(bodies));
  EXPECT_EQ(ours, gpgIds);
}

// The keygrip of every key and subkey, against gpg's own.
TEST_F(GpgRingTest, KeygripsAgreeWithGpg) {
  std::string colons;
  ASSERT_TRUE(RunTool(Gpg({"--with-colons", "--with-keygrip", "--list-keys"}), &colons));
  std::vector<std::string> expected;
  std::stringstream ss(colons);
  for (std::string line; std::getline(ss, line);) {
    auto f = ColonFields(line);
    if (!f.empty() && f[0] == "grp") expected.push_back(f.at(9));
  }
  // The public parts of the key and subkey packets of the exported ring.
  const std::string ring = ReadFile(Pub);
  std::vector<std::string> computed;
  for (size_t at = 0; at < ring.size();) {
    const uint8_t ctb = uint8_t(ring[at]);
    int tag;
    size_t len = 0, head;
    if (ctb & 0x40) {
      tag = ctb & 0x3F;
      const uint8_t b = uint8_t(ring[at + 1]);
      if (b < 192) {
        len = b;
        head = 2;
      } else if (b < 224) {
        len = (size_t(b - 192) << 8) + uint8_t(ring[at + 2]) + 192;
        head = 3;
      } else {
        len = size_t(uint8_t(ring[at + 2])) << 24 | size_t(uint8_t(ring[at + 3])) << 16 |
              size_t(uint8_t(ring[at + 4])) << 8 | uint8_t(ring[at + 5]);
        head = 6;
      }
    } else {
      tag = (ctb >> 2) & 0x0F;
      const int n = 1 << (ctb & 3);
      for (int i = 0; i < n; ++i) len = len << 8 | uint8_t(ring[at + 1 + size_t(i)]);
      head = 1 + size_t(n);
    }
    if (tag == 6 || tag == 14) {
      std::string grip;
      EXPECT_TRUE(KeygripOf(reinterpret_cast<const uint8_t*>(ring.data() + at + head), len, grip));
      computed.push_back(grip);
    }
    at += head + len;
  }
  EXPECT_EQ(computed.size(), std::size(Listed) + 1);  // Jorg's subkey
  EXPECT_EQ(computed, expected);
  // Cut short, a key has no keygrip.
  std::string grip;
  const uint8_t cut[] = {4, 0, 0, 0, 0, 1, 0x08, 0x00, 0xFF};
  EXPECT_FALSE(KeygripOf(cut, sizeof cut, grip));
}

// GnuPG's own keybox, read where gpg keeps it: the same keys as the packet
// file gpg exports, and as the secret ring those whose secret part is in
// the home.
TEST_F(GpgRingTest, TheKeyboxGivesTheKeysOfItsBlobs) {
  const std::string kbx = Home + "/pubring.kbx";
  Scan packets = ScanFile("", Pub), box = ScanFile("", kbx);
  EXPECT_TRUE(box.Result);
  EXPECT_EQ(box.Keys, packets.Keys);
  EXPECT_EQ(ScanFile("second uid", kbx).Keys, ScanFile("second uid", Pub).Keys);
  Scan sec = ScanFile("", kbx, true);
  ASSERT_EQ(sec.Keys.size(), packets.Keys.size());
  for (size_t i = 0; i < sec.Keys.size(); ++i) EXPECT_EQ(sec.Keys[i], AsSecret(packets.Keys[i]));

  // The keygrips of each key and its subkeys, as gpg gives them.
  std::string colons;
  ASSERT_TRUE(RunTool(Gpg({"--with-colons", "--with-keygrip", "--list-keys"}), &colons));
  std::vector<std::vector<std::string>> grips;
  std::stringstream ss(colons);
  for (std::string line; std::getline(ss, line);) {
    auto f = ColonFields(line);
    if (!f.empty() && f[0] == "pub") grips.emplace_back();
    if (!f.empty() && f[0] == "grp") grips.back().push_back(f.at(9));
  }
  ASSERT_EQ(grips.size(), Listed.size());
  // A home that holds the secret part of Bob's primary key, of Jorg's
  // subkey alone, and of no other key.
  const std::string other = Home + "/other";
  std::filesystem::create_directories(other + "/private-keys-v1.d");
  std::filesystem::copy_file(kbx, other + "/pubring.kbx");
  for (const std::string& grip : {grips[1][0], grips[2].at(1)})
    std::filesystem::copy_file(Home + "/private-keys-v1.d/" + grip + ".key",
                               other + "/private-keys-v1.d/" + grip + ".key");
  sec = ScanFile("", other + "/pubring.kbx", true);
  EXPECT_EQ(sec.Keys, (std::vector<Key>{AsSecret(packets.Keys[1]), AsSecret(packets.Keys[2])}));
  EXPECT_FALSE(ScanFile("ann", other + "/pubring.kbx", true).Result);
  // GnuPG's older keyring, packets in a file named pubring.gpg, the same way.
  std::filesystem::copy_file(Pub, other + "/pubring.gpg");
  EXPECT_EQ(ScanFile("", other + "/pubring.gpg", true).Keys, sec.Keys);
  EXPECT_FALSE(ScanFile("ann", other + "/pubring.gpg", true).Result);
  EXPECT_EQ(ScanFile("", other + "/pubring.gpg").Keys, packets.Keys);

  // Blobs by their lengths: the header blob, then one for each key.
  const std::string bytes = ReadFile(kbx);
  std::vector<size_t> starts;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    starts.push_back(at);
    at += size_t(uint8_t(bytes[at])) << 24 | size_t(uint8_t(bytes[at + 1])) << 16 |
          size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
  }
  ASSERT_EQ(starts.size(), Listed.size() + 1);
  // An ephemeral blob (gpg lists it not) is passed over.
  std::string ephemeral = bytes;
  ephemeral[starts[2] + 7] = char(ephemeral[starts[2] + 7] | 2);
  WriteFile(other + "/eph.kbx", ephemeral);
  Scan e = ScanFile("", other + "/eph.kbx");
  ASSERT_EQ(e.Keys.size(), Listed.size() - 1);
  EXPECT_EQ(e.Keys[1], packets.Keys[2]);
  // Cut in the middle of a blob: the keys before it stand, the scan fails.
  WriteFile(other + "/cut.kbx", bytes.substr(0, starts[4] + 40));
  Scan cut = ScanFile("", other + "/cut.kbx");
  EXPECT_FALSE(cut.Result);
  EXPECT_EQ(cut.Keys, std::vector<Key>(packets.Keys.begin(), packets.Keys.begin() + 3));
}
