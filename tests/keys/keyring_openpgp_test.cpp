// The key-ring reader on OpenPGP packets made byte by byte, on damaged
// rings and on randomly mutated ones.
#include <random>

#include "keyring_support.h"

using namespace ring;

namespace {

// Must stay below 2^31, as the header test compares the creation time through int32_t(T).
const uint32_t T = 1700000000;

// Lays out the public part of a version 4 key: byte 0 the version, bytes 1 to 4 the creation time,
// byte 5 the algorithm, then the algorithm's own fields. V4(22, f) gives 04, the time, 16 hex and
// f. Unlike the version 3 head built further down, it has no two-byte validity period before the
// algorithm.
std::string V4(int algo, const std::string& fields, uint32_t created = T) {
  return std::string("\x04", 1) + Be(created, 4) + char(algo) + fields;
}
// Modulus and exponent, each number led by a two-byte bit count. With 2048 bits that is 2 + 256
// and 2 + 3 bytes, so the whole V4 body has 269 bytes, too many for a one-byte packet length.
std::string Rsa(int bits = 2048) { return Mpi(bits, "", 0x11) + Mpi(17); }
// The curve id carries its own size in a single byte in front, so an id must stay below 256 bytes.
std::string Oid(const std::string& oid) { return char(oid.size()) + oid; }
const std::string Ed25519Oid("\x2B\x06\x01\x04\x01\xDA\x47\x0F\x01", 9);
const std::string Cv25519Oid("\x2B\x06\x01\x04\x01\x97\x55\x01\x05\x01", 10);
const std::string Kdf("\x03\x01\x08\x07", 4);
// The point has 263 bits because a prefix byte of 7 significant bits precedes 32 bytes of 8: 7 +
// 256. With the curve id the V4 body comes to 6 + 10 + 35 = 51 bytes, short enough for every
// length form.
std::string EdDsa() { return Oid(Ed25519Oid) + Mpi(263, "", 0x42); }
// Secret parts after the public fields: usage 0 (not protected), d, check.
const std::string SecretTail = std::string("\x00", 1) + Mpi(256, "", 0x77) + Be(0xBEEF, 2);

// A key packet, its user id and a signature; the signature body is marked
// as passed over.
void AddV4(Ring& r, const std::string& body, const std::string& userId, int type = 6) {
  // The type changes the packet header only. A caller that passes 5 for a secret key has to put
  // the secret part into the body itself.
  r.Add(Old(type, body));
  r.Add(Old(13, userId));
  AddSig(r, 200, true);
}

// Falls back to an empty Key when the scan found too few, so that a comparison fails instead of
// reading past the vector. Where an empty Key might equal the expected value, the number of keys
// has to be checked as well.
Key Entry(const Scan& s, size_t i) { return i < s.Keys.size() ? s.Keys[i] : Key{}; }

}  // namespace

TEST_F(KeyRingTest, HeaderFormsAndLengthEncodingsDescribeTheSameKey) {
  std::string body = V4(1, Rsa(2048));
  std::string uid = "Ann <ann@example.org>";
  // The lengths suit the forms used below: 150 is under 192 and fits a one-byte new length, while
  // 300 needs the two-byte form, which covers 192 to 8383.
  std::string sig(150, char(0xA5)), longSig(300, char(0xA5));
  const std::string rings[] = {
      Old(6, body) + Old(13, uid) + Old(2, sig),
      New(6, body, 2) + New(13, uid, 1) + New(2, sig, 1),
      New(6, body, 5) + New(13, uid, 5) + New(2, sig, 5),
      Old(6, body, 2) + New(13, uid, 1) + New(2, longSig, 2) + Old(12, "\x01\x02\x03"),
  };
  // The first ring is checked against literal values and then serves as the measure for the
  // others, so an error common to all header forms still shows.
  Scan first = Read("", rings[0]);
  ASSERT_TRUE(first.Result);
  ASSERT_EQ(first.Keys.size(), 1u);
  EXPECT_EQ(first.Keys[0].UserId, uid);
  EXPECT_EQ(first.Keys[0].Bits, 2048);
  EXPECT_EQ(first.Keys[0].Created, int32_t(T));
  for (const std::string& bytes : rings) {
    Scan s = Read("", bytes);
    EXPECT_TRUE(s.Result);
    EXPECT_EQ(s.Keys, first.Keys);
  }
}

TEST_F(KeyRingTest, SecretKeyPacketSharesTheKeyIdAndOnlyItsPublicFieldsCount) {
  const std::string publicParts[] = {
      V4(1, Rsa(3072)),
      V4(17, Mpi(2048) + Mpi(256) + Mpi(2047) + Mpi(2046)),
      V4(22, EdDsa()),
      V4(18, Oid(Cv25519Oid) + Mpi(263) + Kdf),
      V4(27, std::string(32, '\x33')),
  };
  // A version 4 key id comes from a hash over the public fields alone, so the secret packet must
  // give the id of the public one. A reader that hashed the whole secret body, 37 bytes longer,
  // would get another id.
  for (const std::string& pub : publicParts) {
    // Byte 5 of the body is the algorithm number.
    SCOPED_TRACE(int(uint8_t(pub[5])));
    Scan p = Read("", Old(6, pub) + Old(13, "k"));
    Ring sec;
    std::string body = pub + SecretTail;
    // The range from pub.size() to body.size() is the secret tail, marked so that
    // ExpectSkippedUnused can check that the reader made no use of it.
    sec.Add(Old(5, body), body.size(), pub.size(), body.size());
    sec.Add(Old(13, "k"));
    Scan s = Read("", sec);
    ASSERT_EQ(p.Keys.size(), 1u);
    ASSERT_EQ(s.Keys.size(), 1u);
    EXPECT_TRUE(s.Keys[0].Secret);
    EXPECT_EQ(s.Keys[0].Id, p.Keys[0].Id);
    EXPECT_EQ(s.Keys[0].Bits, p.Keys[0].Bits);
    ExpectSkippedUnused(sec);
  }
}

TEST_F(KeyRingTest, KeySizeIsTheFirstNumberOrTheCurve) {
  struct Case {
    int Algo;
    std::string Fields;
    uint16_t Bits;
  };
  // The length is passed along because some curve ids contain a zero byte: 2B 81 04 00 22 as a
  // plain C string would end after three bytes. The point has 515 bits for every curve, right only
  // for a 256-bit one, so an expected 384 or 521 can come from the curve id alone.
  auto ecdsa = [](const char* oid, size_t len) {
    return Oid(std::string(oid, len)) + Mpi(515);
  };
  const Case cases[] = {
      {1, Rsa(4096), 4096},
      {3, Rsa(1023), 1023},
      {17, Mpi(3072) + Mpi(256) + Mpi(3072) + Mpi(3072), 3072},  // DSA
      {16, Mpi(2048) + Mpi(2) + Mpi(2047), 2048},                // ElGamal
      {20, Mpi(1024) + Mpi(2) + Mpi(1000), 1024},
      {19, ecdsa("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8), 256},
      {19, ecdsa("\x2B\x81\x04\x00\x22", 5), 384},
      {19, ecdsa("\x2B\x81\x04\x00\x23", 5), 521},
      {19, ecdsa("\x2B\x24\x03\x03\x02\x08\x01\x01\x07", 9), 256},
      {19, ecdsa("\x2B\x24\x03\x03\x02\x08\x01\x01\x0B", 9), 384},
      {19, ecdsa("\x2B\x24\x03\x03\x02\x08\x01\x01\x0D", 9), 512},
      {19, ecdsa("\x2B\x81\x04\x00\x0A", 5), 256},
      {19, ecdsa("\x2B\x06\x01\x04\x01\x01", 6), 0},  // a curve we do not know
      {22, EdDsa(), 255},
      {22, Oid(std::string("\x2B\x65\x71", 3)) + Mpi(463), 448},
      {18, Oid(Cv25519Oid) + Mpi(263) + Kdf, 255},
      {18, Oid(std::string("\x2B\x24\x03\x03\x02\x08\x01\x01\x0D", 9)) + Mpi(1031) + Kdf, 512},
      {25, std::string(32, 'x'), 255},
      {26, std::string(56, 'x'), 448},
      {27, std::string(32, 'x'), 255},
      {28, std::string(57, 'x'), 448},
      {99, "anything at all", 0},  // unknown algorithm, public: listed
  };
  Ring r;
  for (const Case& c : cases) AddV4(r, V4(c.Algo, c.Fields), "k");
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  // Stops the test before the loop indexes s.Keys. Keys are matched to cases by position, as they
  // all share one user id; those with size 0 must therefore be listed too.
  ASSERT_EQ(s.Keys.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(s.Keys[i].Bits, cases[i].Bits) << "case " << i;
  }
  ExpectSkippedUnused(r);
}

TEST_F(KeyRingTest, AfterAVersion4KeySubkeysAttributesAndTrustAreSkipped) {
  Ring r;
  AddV4(r, V4(22, EdDsa()), "Primary <p@x>");
  r.Add(Old(13, "Second <s@x>"));
  r.Add(New(17, std::string(300, 'J')));             // a photo
  r.Add(Old(12, std::string("\x00\x01\x02\x03", 4)));  // trust of any length
  AddSig(r, 120);
  r.Add(Old(14, V4(18, Oid(Cv25519Oid) + Mpi(263) + Kdf)));  // subkey
  AddSig(r, 120, true);
  r.Add(New(7, V4(18, Oid(Cv25519Oid) + Mpi(263) + Kdf) + SecretTail));
  r.Add(New(12, "t"));
  AddV4(r, V4(1, Rsa()), "Next <n@x>");
  // Two entries for two primary keys: the subkeys of types 14 and 7 and the attribute packet
  // neither add a key nor end the scan.
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  ASSERT_EQ(s.Keys.size(), 2u);
  EXPECT_EQ(s.Keys[0].UserId, "Primary <p@x>");
  EXPECT_EQ(s.Keys[1].UserId, "Next <n@x>");
  ExpectSkippedUnused(r);
  // The second user id counts; the key is listed by its first.
  Scan second = Read("second", r);
  ASSERT_EQ(second.Keys.size(), 1u);
  EXPECT_EQ(second.Keys[0].UserId, "Primary <p@x>");
}

TEST_F(KeyRingTest, SubkeyAttributeAndCommentTypesOutsideAVersion4KeyFail) {
  Ring v3;
  AddV3Key(v3, John.Created, John.Bits, John.Id, false);
  AddUserId(v3, John.UserId);
  // A version 4 key followed by a version 3 key: the latest key decides, so the permission to skip
  // these types must end when the version 3 key begins.
  Ring v4ThenV3;
  AddV4(v4ThenV3, V4(1, Rsa()), "Four");
  AddV3Key(v4ThenV3, John.Created, John.Bits, John.Id, false);
  AddUserId(v4ThenV3, John.UserId);
  for (int type : {14, 7, 17}) {
    SCOPED_TRACE(type);
    // The body is the same well-formed key for all three types, so that only the type and its
    // place in the ring can make the scan fail.
    std::string packet = Old(type, V4(22, EdDsa()));
    EXPECT_FALSE(Read("", packet + v3.Bytes).Result);
    Scan afterV3 = Read("", v3.Bytes + packet);
    EXPECT_FALSE(afterV3.Result);
    // A failed scan still keeps the keys listed before the packet that ended it.
    EXPECT_EQ(afterV3.Keys, std::vector<Key>{John});
    Scan after = Read("", v4ThenV3.Bytes + packet);
    EXPECT_FALSE(after.Result);
    EXPECT_EQ(after.Keys.size(), 2u);
  }
}

TEST_F(KeyRingTest, PartialLengthEndsTheScanAsAnUnknownPacket) {
  Ring r;
  AddV4(r, V4(22, EdDsa()), "First");
  // C2 is a new-format signature header, and E0 announces a partial chunk of 2^0 = 1 byte. The
  // reader does not follow chunks, so the key after it is not reached.
  r.Add(std::string("\xC2\xE0", 2) + std::string(64, 'p'));  // a partial-length signature
  AddV4(r, V4(1, Rsa()), "Second");
  Scan s = Read("", r);
  EXPECT_FALSE(s.Result);
  ASSERT_EQ(s.Keys.size(), 1u);
  EXPECT_EQ(s.Keys[0].UserId, "First");
}

TEST_F(KeyRingTest, UserIdsOfVersion4KeysAreConvertedFromUtf8) {
  struct Case {
    std::string Utf8, Cp437;
    bool Lost;
  };
  const Case cases[] = {
      {"J\xC3\xB6rg \xCE\xA9mega", "J\x94rg \xEAmega", false},
      {"\xC5\x81ukasz \xE2\x82\xAC", "\xFEukasz \xFE", true},  // no L-stroke, no euro sign
      {"bad \xC3 byte", "bad \xFE byte", true},
      {std::string(300, 'A'), std::string(255, 'A'), false},  // cut to 255
      {[] { std::string s; for (int i = 0; i < 300; ++i) s += "\xC3\xA9"; return s; }(),
       std::string(255, '\x82'), false},
  };
  // The limit of 255 applies after the conversion. The 300 accented letters take 600 bytes in
  // UTF-8 and 300 in code page 437, of which 255 remain; cutting the UTF-8 first would leave only
  // 127 whole letters. Being cut does not count as Lost, which stands for characters replaced by
  // FE.
  for (const Case& c : cases) {
    Ring r;
    r.Add(Old(6, V4(22, EdDsa())));
    r.Add(New(13, c.Utf8));
    AddSig(r);
    AddV4(r, V4(1, Rsa()), "After");  // found past a long user id
    Scan s = Read("", r);
    ASSERT_EQ(s.Keys.size(), 2u);
    EXPECT_EQ(s.Keys[0].UserId, c.Cp437);
    EXPECT_EQ(s.Keys[0].Lost, c.Lost);
    EXPECT_FALSE(s.Keys[1].Lost);
  }
  // Matching works on the converted text: JÖRG in code page 437.
  Ring r;
  AddV4(r, V4(22, EdDsa()), "J\xC3\xB6rg");
  // The ring's letter converts to 94 and the search has its capital, 99, so case must be folded
  // beyond ASCII.
  EXPECT_TRUE(Read("J\x99RG", r).Result);
  // A PGP 2.x key's user id is taken as it stands.
  Ring old;
  AddV3Key(old, 0, 512, 1, false);
  AddUserId(old, "J\xC3\xB6rg");
  EXPECT_EQ(Entry(Read("", old), 0).UserId, "J\xC3\xB6rg");
}

TEST_F(KeyRingTest, LargeRingIsReadInBlocksWithPacketsAcrossTheirEdges) {
  // About 1.5 MB of keys of varied sizes, so that block edges fall inside
  // every kind of packet somewhere.
  Ring r;
  std::vector<std::string> userIds;
  std::vector<uint16_t> bits;
  for (int i = 0; i < 3000; ++i) {
    std::string uid = "User " + std::to_string(i) + " " + std::string(size_t(i * 7 % 90), 'x');
    if (i % 3 == 0) {
      r.Add(Old(6, V4(1, Rsa(1024 + 8 * (i % 64)))));
      bits.push_back(uint16_t(1024 + 8 * (i % 64)));
    } else {
      r.Add(New(6, V4(22, EdDsa()), i % 2 ? 1 : 5));
      bits.push_back(255);
    }
    r.Add(i % 5 ? Old(13, uid) : New(13, uid, 5));
    AddSig(r, 100 + size_t(i * 37 % 600), i % 2);
    if (i % 4 == 0) r.Add(Old(14, V4(18, Oid(Cv25519Oid) + Mpi(263) + Kdf)));
    userIds.push_back(uid);
  }
  // Guards the premise of the test: if the loop were changed to make much smaller packets, the
  // ring might no longer cross the block edges it is meant to cross.
  ASSERT_GT(r.Bytes.size(), 1000000u);
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  ASSERT_EQ(s.Keys.size(), userIds.size());
  for (size_t i = 0; i < userIds.size(); ++i) {
    EXPECT_EQ(s.Keys[i].UserId, userIds[i]) << i;
    EXPECT_EQ(s.Keys[i].Bits, bits[i]) << i;
  }
  ExpectSkippedUnused(r);
  // Number 2999 gets 2999 * 7 % 90 = 23 letters x after its blank, so this text fits that user id
  // and no other.
  EXPECT_EQ(Read("user 2999 x", r).Keys.size(), 1u);
}

TEST_F(KeyRingTest, SecretKeyOfAnUnknownAlgorithmIsNotListed) {
  Ring r;
  // With an unknown algorithm nobody can tell where the public fields end and the secret ones
  // begin, so no key id can be worked out. A public packet of algorithm 99 is all public fields
  // and is listed, with size 0.
  AddV4(r, V4(99, "opaque public and secret parts"), "Odd", 5);
  AddV4(r, V4(1, Rsa() + SecretTail), "Known", 5);
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  ASSERT_EQ(s.Keys.size(), 1u);
  EXPECT_EQ(s.Keys[0].UserId, "Known");
}

TEST_F(KeyRingTest, LaterKeyVersionsAreSkippedWithTheirPackets) {
  Ring r;
  std::string v6 = std::string("\x06", 1) + Be(T, 4) + "\x1B" + Be(32, 4) + std::string(32, 'k');
  AddV4(r, v6, "Six <six@x>");
  // A subkey after a version 6 key is passed over with it, whereas one after a version 3 key makes
  // the scan fail.
  r.Add(New(14, std::string("\x06", 1) + Be(T, 4) + "\x19" + Be(32, 4) + std::string(32, 's')));
  AddSig(r);
  AddV4(r, V4(22, EdDsa()), "Four <four@x>");
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  ASSERT_EQ(s.Keys.size(), 1u);
  EXPECT_EQ(s.Keys[0].UserId, "Four <four@x>");
}

namespace {

// Checks what holds for any file: the scan ends, reads stay inside the
// file and are bounded by its size, and the list is whole.
void ExpectSoundScan(const ReadRecordingMachine& rec, const Scan& s) {
  int64_t size = rec.LastSize;
  for (auto& r : rec.Reads) {
    EXPECT_GE(r.first, 0);
    EXPECT_LE(r.second, size);
  }
  EXPECT_FALSE(rec.Runaway);
  EXPECT_EQ(s.Count, int32_t(s.Keys.size()));
  // Holds one way only: success means at least one key, but a failed scan may have listed keys as
  // well.
  if (s.Result) {
    EXPECT_GT(s.Count, 0);
  }
  for (const Key& k : s.Keys) EXPECT_LE(k.UserId.size(), 255u);
}

}  // namespace

TEST_F(KeyRingTest, DamagedRingsEndTheScanAsFarAsTheyCan) {
  Ring good;
  AddV4(good, V4(1, Rsa()), "Good");
  // Put before the damage, this ring gives the one key that must survive; put after it, it shows
  // whether the scan went on. Equal keys are not merged, as the case of the zero-length user id
  // counts two, so a count of 1 means that the second copy was not reached.
  const std::string g = good.Bytes;
  std::string rsaBody = V4(1, Rsa());
  std::string v3Head = std::string("\x03", 1) + Be(0, 4) + Be(0, 2) + "\x01";
  // A version 3 key id is the low end of the modulus, here only AB CD, so the id must be 0000ABCD.
  // Taking the last four bytes blindly would pull in the bit count in front and give 0010ABCD.
  std::string shortModulus = v3Head + Be(16, 2) + "\xAB\xCD" + Mpi(17);
  std::string noModulus = v3Head + Be(0, 2) + Mpi(17);
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Result;
    int Count;
    int64_t FirstId = -1;  // -1: not checked
  };
  const Case cases[] = {
      {"v4 key shorter than its header", New(6, std::string("\x04\x00\x00", 3)) + Old(13, "x"),
       false, 0},
      {"v4 number past its packet", g + Old(6, rsaBody.substr(0, 100)) + Old(13, "Cut") + g,
       true, 1},
      {"v4 key past the end of the file", Old(6, rsaBody).substr(0, 120), false, 0},
      {"v4 curve id past its packet", g + Old(6, V4(22, "\xFF" + std::string(20, 'c'))) + g,
       true, 1},
      {"key length past the end", g + "\x9A" + Be(0x7FFFFFFF, 4) + rsaBody + Old(13, "Lost"), true,
       1},
      {"huge old length", g + std::string("\x8A\xFF\xFF\xFF\xFB", 5) + g, true, 1},
      {"huge new length", g + std::string("\xC2\xFF\xFF\xFF\xFF\xFF", 6) + g, true, 1},
      {"huge user id length", Old(6, rsaBody) + std::string("\xCD\xFF\xFF\xFF\xFF\xF0", 6) + "x",
       false, 0},
      {"zero-length user id", Old(6, rsaBody) + Old(13, "") + g, true, 2},
      {"v3 modulus of two bytes", Old(6, shortModulus) + Old(13, "short"), true, 1, 0xABCD},
      {"v3 modulus of no bytes", Old(6, noModulus) + Old(13, "none"),
       true, 1, 0},
      {"random bytes", "\x99\x01\x0F\xB4\x11\x00\x00\x00\xFF\xC0\xB4\x00\x01\x02\x03\xC4", false, 0},
      {"lone CTB", g + "\x99", true, 1},
  };
  // The huge lengths probe the arithmetic. FFFFFFFB read as a signed 32-bit number is -5, which
  // added to the five header bytes would bring the scan back to the same packet for ever.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Scan s = Read("", c.Bytes);
    EXPECT_EQ(s.Result, c.Result);
    EXPECT_EQ(s.Count, c.Count);
    // The 64-bit field keeps -1 apart from every 32-bit id, so an expected id of 0 is still
    // checked.
    if (c.FirstId >= 0) {
      EXPECT_EQ(Entry(s, 0).Id, uint32_t(c.FirstId));
    }
    ExpectSoundScan(Rec, s);
  }
}

TEST_F(KeyRingTest, MutatedRingsNeverCrashLoopOrReadOutsideTheFile) {
  Ring v4;
  AddV4(v4, V4(1, Rsa(1024)), "Rsa <r@x>");
  v4.Add(Old(14, V4(18, Oid(Cv25519Oid) + Mpi(263) + Kdf)));
  AddSig(v4, 90);
  AddV4(v4, V4(17, Mpi(1024) + Mpi(160) + Mpi(1024) + Mpi(1024)) + SecretTail, "Dsa", 5);
  AddV4(v4, V4(22, EdDsa()), "Ed <e@x>");
  const std::string bases[] = {Fixture(false).Bytes, Fixture(true).Bytes, v4.Bytes};
  // The fixed seed makes the rounds repeat with the same standard library, so the round number in
  // the trace is enough to find a failing ring again.
  std::mt19937 rng(20240605);
  // Gives 0 to n - 1 and needs n above 0, since n - 1 would wrap round for 0.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 1500; ++round) {
    std::string bytes = bases[pick(std::size(bases))];
    for (int m = 0, edits = 1 + int(pick(4)); m < edits; ++m) {
      size_t at = pick(bytes.size());
      switch (pick(5)) {
        case 0: bytes[at] = char(pick(256)); break;
        case 1: bytes[at] = char(0xFF); break;
        case 2: bytes.resize(at); break;
        case 3: bytes.insert(at, std::string(1 + pick(8), char(pick(256)))); break;
        case 4: bytes.insert(at, bytes.substr(pick(bytes.size()), 1 + pick(64))); break;
      }
      // Cutting at position 0 empties the ring; the next edit's pick(bytes.size()) needs at least
      // one byte.
      if (bytes.empty()) bytes = "\x99";
    }
    SCOPED_TRACE(round);
    // Odd rounds list every key, even ones search, so the matching of user ids meets damaged data
    // too. Rec is passed by reference and Read has finished before the checks begin, so they see
    // the reads of this scan.
    ExpectSoundScan(Rec, Read(round % 2 ? "" : "x", bytes));
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}
