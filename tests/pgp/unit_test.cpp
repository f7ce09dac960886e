// The pgp command's parts on their own: output names, armour, packets and
// rings (also damaged ones), key lookup, the command line.
#include <gtest/gtest.h>

#include <set>

#include "armor.h"
#include "files.h"
#include "lookup.h"
#include "options.h"
#include "packets.h"

namespace {

// Most significant byte first, as OpenPGP stores numbers: 1000001 is 0x000F4241 and becomes 00 0F
// 42 41.
Bytes Be32Bytes(uint32_t v) {
  return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A two-byte bit count, then the number in as few bytes as hold it. The first byte is overwritten
// so that its highest set bit agrees with the count: 1024 bits give 128 bytes starting with 0x81,
// and 1021 bits give 128 bytes starting with 0x11. bits must be at least 1, or there is no byte at
// index 2.
Bytes Mpi(unsigned bits, uint8_t fill) {
  Bytes out{char(bits >> 8), char(bits & 0xFF)};
  size_t n = (bits + 7) / 8;
  for (size_t i = 0; i < n; ++i) out += char(fill + i);
  out[2] = char(uint8_t(0x80 >> ((8 - bits % 8) % 8)) | 0x01);  // top bit where the count says
  return out;
}

// The fill and the time make keys differ, and equal arguments give equal bytes. The closing
// literal has the shape Mpi produces, a count of 17 bits and three bytes; its length is spelled
// out because it begins with a zero byte.
Bytes RsaKeyBody(uint32_t created, uint8_t fill) {
  return "\x04" + Be32Bytes(created) + "\x01" + Mpi(1024, fill) + Bytes("\x00\x11\x01\x00\x01", 5);
}

// Only the layout is real: the signature number is filler computed over nothing, so these packets
// can be parsed but would not verify. Bytes 4 and 5 hold the length of the hashed subpackets, here
// zero.
Bytes SigBody(uint8_t type, const Bytes& issuer) {
  // The 9 counts the type byte and the issuer, so the issuer must be an eight-byte key id.
  Bytes unhashed = Bytes("\x09\x10", 2) + issuer;
  Bytes b{4, char(type), 1, 8, 0, 0};
  b += char(0);
  b += char(unhashed.size());
  b += unhashed;
  return b + "\xAB\xCD" + Mpi(1021, 7);
}

// A key: primary key, user ids with a self-signature each, one subkey.
Bytes KeyBlockBytes(uint8_t fill, const std::vector<std::string>& uids) {
  Packet p;
  size_t next;
  Bytes primary = MakePacket(TagPublicKey, RsaKeyBody(1000000 + fill, fill));
  // The primary key is read back to have its key id worked out, which the signatures below then
  // name as their issuer.
  ReadPacket(primary, 0, p, next);
  KeyInfo k;
  ParseKeyPacket(p, k);
  Bytes out = primary;
  for (const std::string& u : uids) out += MakePacket(TagUserId, u) + MakePacket(TagSignature, SigBody(0x13, k.KeyId));
  // Another time and another fill than the primary key's, so the subkey gets a key id of its own.
  out += MakePacket(TagPublicSubkey, RsaKeyBody(2000000 + fill, uint8_t(fill + 100)));
  out += MakePacket(TagSignature, SigBody(0x18, k.KeyId));
  return out;
}

// Gives the same ring at each call, so tests can compare a changed key with a fresh one. The key
// at index 1 has two user ids and letters outside ASCII; the one at index 2 has shell characters
// in its name.
Ring ThreeKeys() {
  Bytes data = KeyBlockBytes(1, {"Alice Example <alice@example.org>"}) +
               KeyBlockBytes(2, {"J\xC3\xB6rg \xC3\x84rger <joerg@example.org>", "second id <x@example.net>"}) +
               KeyBlockBytes(3, {"Bob; $(rm -rf /) \"Q\" <bob@example.org>"});
  Ring ring;
  ParseRing(data, ring);
  return ring;
}

// A dot in a directory name doesn't count, nor does the dot that starts a hidden file's name:
// "/x/y.z/.q.tmp" loses only ".tmp", and ".profile" loses nothing.
TEST(PgpNames, ExtensionRunsFromTheLastDotOfTheLastComponent) {
  struct Case {
    const char *Path, *Asc, *Plain;
  } cases[] = {
      {"note.txt", "note.ASC", "note"},
      {"note", "note.ASC", "note"},
      {"a.b.c", "a.b.ASC", "a.b"},
      {".profile", ".profile.ASC", ".profile"},
      {"dir.d/file", "dir.d/file.ASC", "dir.d/file"},
      {"dir/.hidden", "dir/.hidden.ASC", "dir/.hidden"},
      {"/x/y.z/.q.tmp", "/x/y.z/.q.ASC", "/x/y.z/.q"},
      {"file.", "file.ASC", "file"},
      {"MSG.ASC", "MSG.ASC", "MSG"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.Path, ".ASC"), c.Asc) << c.Path;
    EXPECT_EQ(StripExtension(c.Path), c.Plain) << c.Path;
  }
}

TEST(PgpArmor, FirstBlockInTextIsFoundAndDecoded) {
  // The length is given because the data holds a zero byte, where a plain literal would be cut
  // off.
  Bytes data("\x01\x02\xFF binary \x00 data", 17);
  std::string text = "Hi,\r\nsome quoted text\r\n-----BEGIN PGP SIGNATURE-----x\r\n" + Armor("PGP MESSAGE", data) +
                     "trailing words\n" + Armor("PGP PUBLIC KEY BLOCK", "other");
  ArmorBlock b;
  // The signature line in the text has an "x" after its closing dashes, so it is no armour header
  // and the search must pass on to the message.
  ASSERT_TRUE(FindArmorBlock(text, 0, b));
  EXPECT_EQ(b.Kind, ArmorKind::Message);
  Bytes out;
  std::string why;
  ASSERT_TRUE(Dearmor(text, b, out, why)) << why;
  EXPECT_EQ(out, data);
  ASSERT_TRUE(FindArmorBlock(text, b.End, b));
  EXPECT_EQ(b.Kind, ArmorKind::PublicKey);
}

TEST(PgpArmor, DamageIsReported) {
  std::string good = Armor("PGP MESSAGE", "some data to armour");
  ArmorBlock b;
  Bytes out;
  std::string why;

  std::string badCrc = good;
  badCrc[badCrc.find('=') + 1] ^= 1;
  ASSERT_TRUE(FindArmorBlock(badCrc, 0, b));
  EXPECT_FALSE(Dearmor(badCrc, b, out, why));

  std::string badBody = good;
  // The blank line ends the armour headers, so this hits the second character of the body with one
  // that is outside the base64 alphabet.
  badBody[badBody.find("\n\n") + 3] = '!';
  ASSERT_TRUE(FindArmorBlock(badBody, 0, b));
  EXPECT_FALSE(Dearmor(badBody, b, out, why));

  // Without its END line the block is still found, but End is npos and decoding is refused.
  std::string cut = good.substr(0, good.find("-----END"));
  ASSERT_TRUE(FindArmorBlock(cut, 0, b));
  EXPECT_EQ(b.End, std::string::npos);
  EXPECT_FALSE(Dearmor(cut, b, out, why));

  ASSERT_TRUE(FindArmorBlock("-----BEGIN PGP MESSAGE, PART 01/02-----\n", 0, b));
  EXPECT_EQ(b.Kind, ArmorKind::Other);
  // The line has a leading space and only four dashes in front, so it doesn't count as a BEGIN
  // line.
  EXPECT_FALSE(FindArmorBlock("no armour\n ----BEGIN PGP MESSAGE-----\n", 0, b));
}

// The END line inside the signed text is dash-escaped with "- " and must not close the block. The
// block runs past the signature's own END line and its newline, which leaves "y\n".
TEST(PgpArmor, ClearSignedBlockRunsToTheSignatureEnd) {
  std::string text = "x\n-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n- -----END PGP SIGNATURE-----\n"
                     "text\n-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\ny\n";
  ArmorBlock b;
  ASSERT_TRUE(FindArmorBlock(text, 0, b));
  EXPECT_EQ(b.Kind, ArmorKind::Signed);
  EXPECT_EQ(text.substr(b.End), "y\n");
}

// The sizes lie on both sides of the points where a length needs a longer form: 191 and 8383 in
// new-format headers, 255 and 65535 in old-format ones. The two tags matter because an old-format
// header has four bits for the tag, too few for a user attribute's 17.
TEST(PgpPackets, HeadersOfEverySizeReadBack) {
  for (int tag : {TagUserId, TagUserAttribute})
    for (size_t n : {0, 1, 191, 192, 255, 256, 8383, 8384, 65535, 65536, 70000}) {
      Bytes body(n, 'x');
      Bytes packet = MakePacket(tag, body);
      Packet p;
      size_t next;
      ASSERT_TRUE(ReadPacket(packet, 0, p, next)) << tag << " " << n;
      EXPECT_EQ(p.Tag, tag);
      EXPECT_EQ(p.Body.size(), n);
      EXPECT_EQ(next, packet.size());
      if (n) {
        // A body one byte short of its stated length must be refused, not returned cut.
        EXPECT_FALSE(ReadPacket(packet.substr(0, packet.size() - 1), 0, p, next));
      }
    }
}

TEST(PgpPackets, RingIsReadAsKeyBlocks) {
  Ring ring = ThreeKeys();
  ASSERT_FALSE(ring.Damaged);
  // ASSERT rather than EXPECT, since the lines below index into the list.
  ASSERT_EQ(ring.Keys.size(), 3u);
  const KeyBlock& k = ring.Keys[1];
  ASSERT_EQ(k.UserIds.size(), 2u);
  EXPECT_EQ(k.UserIds[1], "second id <x@example.net>");
  EXPECT_TRUE(k.Primary.Known);
  EXPECT_EQ(k.Primary.Bits, 1024u);
  // KeyBlockBytes adds the fill, 2 for this key, to 1000000.
  EXPECT_EQ(k.Primary.Created, 1000002u);
  EXPECT_EQ(k.Primary.Fingerprint.size(), 20u);
  // A version 4 key id is the last eight of the fingerprint's twenty bytes.
  EXPECT_EQ(k.Primary.KeyId, k.Primary.Fingerprint.substr(12));
  ASSERT_EQ(k.Subkeys.size(), 1u);
  EXPECT_NE(k.Subkeys[0].KeyId, k.Primary.KeyId);
}

// Damaged rings of every kind: no crash, and what came before the damage
// stands whole.
TEST(PgpPackets, DamagedRingsKeepWhatCameBefore) {
  Bytes data = RingBytes(ThreeKeys().Keys);
  Bytes firstKey = ThreeKeys().Keys[0].Raw();
  std::set<size_t> boundaries;
  for (size_t pos = 0; pos < data.size();) {
    Packet p;
    // pos is both the place to read and the place of the next packet, so the loop steps through
    // the ring and records where each packet ends.
    ASSERT_TRUE(ReadPacket(data, pos, p, pos));
    boundaries.insert(pos);
  }
  for (size_t cut = 1; cut < data.size(); ++cut) {
    Ring ring;
    ParseRing(data.substr(0, cut), ring);
    // A ring cut between two packets is still well formed, even in the middle of a key; a cut
    // anywhere else must be reported.
    EXPECT_EQ(ring.Damaged, !boundaries.count(cut)) << cut;
    if (cut > firstKey.size()) {
      ASSERT_GE(ring.Keys.size(), 1u) << cut;
      EXPECT_EQ(ring.Keys[0].Raw(), firstKey);
    }
  }
  // A changed byte may hit a header or merely some key material, so damage can't be expected each
  // time. What must hold is that parsing returns and no key comes out without packets.
  for (size_t at = 0; at < data.size(); at += 7) {
    Bytes bad = data;
    bad[at] = char(bad[at] ^ 0xA5);
    Ring ring;
    ParseRing(bad, ring);
    for (const KeyBlock& k : ring.Keys) EXPECT_FALSE(k.Packets.empty());
  }
  Ring ring;
  // Each OpenPGP packet header has its top bit set, which the first letter here has not.
  ParseRing("this is not a key ring at all", ring);
  EXPECT_TRUE(ring.Damaged);
  EXPECT_TRUE(ring.Keys.empty());
}

TEST(PgpPackets, StubsHoldNoSecretAndKeepTheKey) {
  // A copy, because the ring it comes from is a temporary.
  const KeyBlock key = ThreeKeys().Keys[0];
  Bytes stub;
  ASSERT_TRUE(StubBlock(key, stub));
  Ring ring;
  ParseRing(stub, ring);
  ASSERT_EQ(ring.Keys.size(), 1u);
  const KeyBlock& s = ring.Keys[0];
  EXPECT_TRUE(s.Secret);
  EXPECT_EQ(s.Packets[0].Tag, TagSecretKey);
  EXPECT_FALSE(s.Primary.SecretMaterial);
  // The fingerprint covers the public part alone, so it must survive the change to a secret key
  // packet.
  EXPECT_EQ(s.Fpr(), key.Fpr());
  ASSERT_EQ(s.Subkeys.size(), 1u);
  EXPECT_FALSE(s.Subkeys[0].SecretMaterial);
  EXPECT_EQ(s.UserIds, key.UserIds);
  Bytes back;
  // Going back from the stub must give the original bytes, with user ids, signatures and subkey in
  // place.
  ASSERT_TRUE(PublicBlock(s, back));
  EXPECT_EQ(back, key.Raw());

  // A secret packet with real material is told apart from a stub.
  Packet p;
  size_t next;
  // The body of a secret key is the public body with more behind it: a zero byte, which says that
  // the secret part is not encrypted, and then the secret number.
  Bytes real = MakePacket(TagSecretKey, key.Packets[0].Body + Bytes("\x00", 1) + Mpi(1024, 9));
  ASSERT_TRUE(ReadPacket(real, 0, p, next));
  KeyInfo info;
  ASSERT_TRUE(ParseKeyPacket(p, info));
  EXPECT_TRUE(info.SecretMaterial);
}

TEST(PgpPackets, NonExportableSignaturesStayInTheRing) {
  KeyBlock key = ThreeKeys().Keys[0];
  Bytes local = SigBody(0x10, "12345678");
  // Byte 5 is the low byte of the hashed length. The 3 covers what is inserted behind it: a length
  // of 2, the type 4 and the value 0.
  local[5] = 3;  // hashed subpackets: exportable = 0
  local.insert(6, Bytes("\x02\x04\x00", 3));
  Packet p;
  size_t next;
  ReadPacket(MakePacket(TagSignature, local), 0, p, next);
  // Index 2 lies between the user id and its self-signature, so the export has to take out one
  // packet from the middle and keep its neighbours.
  key.Packets.insert(key.Packets.begin() + 2, p);
  SigInfo sig;
  ASSERT_TRUE(ParseSignature(p.Body, sig));
  EXPECT_FALSE(sig.Exportable);
  EXPECT_EQ(ExportableBlock(key), ThreeKeys().Keys[0].Raw());
}

// The rule Orvenix's key prompt keeps too: any user id, letters folded as
// code page 437 folds them; 0x digits anywhere in the eight-digit key id of
// the key itself; 0x and a long key id or fingerprint for that key alone.
TEST(PgpLookup, OneRuleWithTheKeyPrompt) {
  // The ids have to be known before the fourth key can quote them in its user id. As the key bytes
  // are fixed, the ids found here also hold in the larger ring, and short runs of digits match the
  // same keys in each run.
  Ring three = ThreeKeys();
  // KeyIdHex gives sixteen digits, so substr(8) below is the eight-digit id and substr(0, 8) the
  // high half. Mallory's user id holds the long id and the fingerprint as text, to show that such
  // a search goes to the key itself.
  std::string id1 = three.Keys[1].Primary.KeyIdHex(), fpr1 = three.Keys[1].Fpr();
  std::string sub2 = three.Keys[2].Subkeys[0].KeyIdHex();
  Ring ring;
  ParseRing(KeyBlockBytes(1, {"Alice Example <alice@example.org>"}) +
                KeyBlockBytes(2, {"J\xC3\xB6rg \xC3\x84rger <joerg@example.org>", "second id <x@example.net>"}) +
                KeyBlockBytes(3, {"Bob; $(rm -rf /) \"Q\" <bob@example.org>"}) +
                KeyBlockBytes(4, {"Mallory 0x" + id1 + " 0x" + fpr1, "Ch\xC3\xA2teau <c@x.fr>"}),
            ring);
  ASSERT_EQ(ring.Keys.size(), 4u);
  struct Case {
    std::string Text;
    std::vector<size_t> All;
  } cases[] = {
      {"alice", {0}},
      {"ALICE EXAMPLE", {0}},
      {"J\xC3\x96RG \xC3\xA4rger", {1}},  // accented letters fold to their capitals
      {"jorg", {}},                        // ... which are not the plain letters
      {"chateau", {3}},                    // where the code page has no capital, they are
      {"SECOND ID", {1}},                  // any user id, not only the first
      {"example.org", {0, 1, 2}},
      {"", {0, 1, 2, 3}},
      {"0x" + id1.substr(8), {1}},         // the key id
      {"0x" + id1.substr(8, 3), {1}},      // digits at its start,
      {"0x" + id1.substr(10, 4), {1}},     // in its middle,
      {"0x" + id1.substr(13), {1}},        // at its end
      {"0x" + ToUpperAscii(id1), {1}},     // the long key id: that key alone,
      {"0x" + fpr1, {1}},                  // and so is the fingerprint
      {"0X" + sub2.substr(10), {}},        // a subkey's id is not the key's
      {"0x" + id1.substr(0, 8), {3}},      // the high half is no key id, but Mallory holds it
      {"$(rm -rf /) \"Q\"", {2}},
      {"0x", {3}},  // no key id, but Mallory's user id
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindKeys(ring, c.Text, false), c.All) << c.Text;
    // With true at most one match comes back, and it must be the first of the full list:
    // "example.org" gives 0 instead of 0, 1 and 2.
    std::vector<size_t> first = FindKeys(ring, c.Text, true);
    EXPECT_EQ(first.size(), c.All.empty() ? 0u : 1u) << c.Text;
    if (!first.empty()) {
      EXPECT_EQ(first[0], c.All[0]) << c.Text;
    }
  }
}

TEST(PgpOptions, CommandLinesOfPgp26) {
  // args is taken by value so that argv can point at writable strings belonging to this call.
  auto parse = [](std::vector<std::string> args, Options& o, std::string& error) {
    std::vector<char*> argv{const_cast<char*>("pgp")};
    for (std::string& a : args) argv.push_back(a.data());
    return ParseOptions(int(argv.size()), argv.data(), o, error);
  };
  Options o;
  std::string error;
  // Covers letters joined in one argument, an option that takes the next argument as its value,
  // and settings whose names match in any case. A switch such as +BatchMode without a value means
  // on.
  ASSERT_TRUE(parse({"-esa", "msg.txt", "Jane Doe", "-u", "Me", "+PubRing=/r/p.pgp", "+secring=s.pgp", "+BatchMode"},
                    o, error));
  EXPECT_TRUE(o.Encrypt && o.Sign && o.Armor && !o.Text);
  EXPECT_EQ(o.Args, (std::vector<std::string>{"msg.txt", "Jane Doe"}));
  EXPECT_EQ(o.LocalUser, "Me");
  EXPECT_EQ(o.PubRing, "/r/p.pgp");
  EXPECT_EQ(o.SecRing, "s.pgp");
  EXPECT_TRUE(o.Batch);
  EXPECT_FALSE(o.Force);

  // The same Options object is used again, and Args must hold only the new words, so a parse may
  // not add to earlier results. "--" turns "-x" and "+y" into plain arguments, and the empty
  // argument keeps its place.
  ASSERT_TRUE(parse({"-kxa", "", "out file", "+force", "--", "-x", "+y"}, o, error));
  EXPECT_EQ(o.KeyCommand, "xa");
  EXPECT_EQ(o.Args, (std::vector<std::string>{"", "out file", "-x", "+y"}));
  EXPECT_TRUE(o.Force);

  ASSERT_TRUE(parse({"-kvc"}, o, error));
  EXPECT_EQ(o.KeyCommand, "vc");
  ASSERT_TRUE(parse({"-krs", "x"}, o, error));
  EXPECT_EQ(o.KeyCommand, "rs");

  // The first entry spells out its type so that the element type of the list can be deduced; the
  // bare braces after it convert to that type.
  for (std::vector<std::string> bad : {std::vector<std::string>{"-q", "f"}, {"-kz"}, {"-u"}, {"+nonsense"},
                                       {"+PubRing="}, {"-ke", "-e"}, {"+batchmode=maybe"}})
    EXPECT_FALSE(parse(bad, o, error)) << bad[0];
}

TEST(PgpText, OutsideTextIsShownSafely) {
  EXPECT_EQ(Shown("J\xC3\xB6rg"), "J\xC3\xB6rg");
  EXPECT_EQ(Shown("a\x1B]0;x\x07z"), "a\\x1B]0;x\\x07z");
  // Well-formed UTF-8 is not enough to pass: C2 9B encodes the control character U+009B, which
  // terminals may take as the start of a control sequence, so it is escaped like the stray FF.
  EXPECT_EQ(Shown("bad \xFF byte \xC2\x9B csi"), "bad \\xFF byte \\xC2\\x9B csi");
}

}  // namespace
