// The key-ring reader on PGP 2.x rings made byte by byte.
#include <sys/stat.h>

#include <algorithm>

#include "keyring_support.h"

using namespace ring;

namespace {

const std::string Comment = Old(14, "a comment");

}  // namespace

TEST_F(KeyRingTest, EmptySearchListsEveryKeyByItsFirstUserIdInRingOrder) {
  Ring r = Fixture(false);
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  EXPECT_EQ(s.Keys, (std::vector<Key>{Jane, John, Rene}));
  // Signature bodies, the bulk of each modulus and the exponents are
  // passed over.
  ExpectSkippedUnused(r);
}

TEST_F(KeyRingTest, SecretRingGivesTheSameKeysAsSecretPassingOverSecretParts) {
  Ring r = Fixture(true);
  Scan s = Read("", r);
  EXPECT_TRUE(s.Result);
  EXPECT_EQ(s.Keys, (std::vector<Key>{AsSecret(Jane), AsSecret(John), AsSecret(Rene)}));
  ExpectSkippedUnused(r);
}

TEST_F(KeyRingTest, SearchMatchesAnyUserIdAndKeyIds) {
  struct Case {
    std::string Search;
    std::vector<Key> Keys;
  };
  const Case cases[] = {
      {"JANE", {Jane}},
      {"smith", {Jane, John}},  // Jane's second user id, listed by her first
      {"at work", {Jane}},
      {"@", {Jane, John, Rene}},
      {"0xabc", {Jane, John, Rene}},  // 12ABC345, 0000ABCD, and Rene's user id
      {"0XBA9", {Rene}},
      {"0x", {Rene}},  // by Rene's user id only: "0x" alone matches no key id
      {"0x12abc345", {Jane}},
      {"ren\x82 l\x82vy", {Rene}},  // the code page's accented letters fold
      {"REN\x90 L\x90VY", {Rene}},
      {"nobody", {}},
  };
  Ring r = Fixture(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Search);
    Scan s = Read(c.Search, r);
    EXPECT_EQ(s.Keys, c.Keys);
    EXPECT_EQ(s.Result, !c.Keys.empty());
  }
}

// "0x" and a long key id names one key, whatever a user id holds; a key's
// exact text is that.
TEST_F(KeyRingTest, LongKeyIdNamesOneKeyWhateverUserIdsHold) {
  Ring r = Fixture(false);
  AddV3Key(r, 0, 1024, 0x11111111, false);
  AddUserId(r, "Mallory <0x5A5A5A5A0000ABCD@evil.example>");
  EXPECT_EQ(Read("0x5a5a5a5a0000abcd", r).Keys, std::vector<Key>{John});
  EXPECT_EQ(Read("0x5A5A5A5A12ABC345", r).Keys, std::vector<Key>{Jane});
  EXPECT_EQ(Read("0x5A5A5A5A0000ABC", r).Keys.size(), 1u);  // 15 digits: Mallory's user id

  WriteFile(Path("R.PGP"), r.Bytes);
  KeyList list;
  int32_t count = 0;
  ASSERT_TRUE(ReadKeyRing("john", Path("R.PGP"), list, count));
  EXPECT_EQ(ExactKeyText(*list.First), "0x5A5A5A5A0000ABCD");
}

TEST_F(KeyRingTest, HexSearchAloneMatchesNoKeyId) {
  Ring r;
  AddV3Key(r, 0, 1024, 0x00000000, false);
  AddUserId(r, "zero");
  Scan s = Read("0x", r);
  EXPECT_FALSE(s.Result);
  EXPECT_EQ(s.Count, 0);
  EXPECT_TRUE(Read("0x0", r).Result);
}

TEST_F(KeyRingTest, CommentPacketAnywhereFailsEverySearchButKeepsEarlierEntries) {
  Ring full = Fixture(false);
  Ring first;
  AddV3Key(first, Jane.Created, Jane.Bits, Jane.Id, false);
  AddUserId(first, Jane.UserId);
  struct Case {
    std::string Name, Bytes;
    std::vector<Key> All;
  };
  const Case cases[] = {
      {"start", Comment + full.Bytes, {}},
      {"middle", first.Bytes + Comment + full.Bytes, {Jane}},
      {"end", full.Bytes + Comment, {Jane, John, Rene}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Scan all = Read("", c.Bytes);
    EXPECT_FALSE(all.Result);
    EXPECT_EQ(all.Keys, c.All);
    EXPECT_FALSE(Read("jane", c.Bytes).Result);
  }
}

TEST_F(KeyRingTest, BadCtbAndUnknownTypesFailTheScan) {
  Ring r;
  AddV3Key(r, Jane.Created, Jane.Bits, Jane.Id, false);
  AddUserId(r, Jane.UserId);
  const std::string tails[] = {
      std::string("\x7F\x01\x00", 3),  // bit 7 clear
      Old(1, "session key"),           // any other type
      Old(3, "x"),
      Old(8, "compressed"),
  };
  for (const std::string& tail : tails) {
    Ring bad = r;
    bad.Add(tail);
    AddV3Key(bad, John.Created, John.Bits, John.Id, false);
    AddUserId(bad, John.UserId);
    Scan s = Read("", bad);
    EXPECT_FALSE(s.Result);
    EXPECT_EQ(s.Keys, std::vector<Key>{Jane});
  }
}

TEST_F(KeyRingTest, FixedFramingOfTrustAndUserIdPacketsAndLongLengthFields) {
  Ring r;
  AddV3Key(r, Jane.Created, Jane.Bits, Jane.Id, false);
  r.Add(std::string("\xB1\x01\x07", 3));  // trust: two bytes, whatever the code says
  r.Add(std::string("\xB5\x05Hello", 7));  // user id: one length byte, likewise
  // An 8-byte length field: its last four bytes count.
  r.Add(std::string("\x8B\x7F\x7F\x7F\x7F", 5) + Be(3, 4) + "sig");
  AddV3Key(r, John.Created, John.Bits, John.Id, false, 2);
  AddUserId(r, John.UserId);
  Key hello = Jane;
  hello.UserId = "Hello";
  EXPECT_EQ(Read("", r).Keys, (std::vector<Key>{hello, John}));
}

TEST_F(KeyRingTest, UserIdBeforeAnyKeyIsNotListed) {
  Ring r;
  AddUserId(r, "Early Bird");
  AddV3Key(r, John.Created, John.Bits, John.Id, false);
  AddUserId(r, John.UserId);
  EXPECT_EQ(Read("", r).Keys, std::vector<Key>{John});
  EXPECT_FALSE(Read("early", r).Result);
}

TEST_F(KeyRingTest, TruncatedRingKeepsTheKeysReadBeforeTheCut) {
  Ring r = Fixture(false);
  std::vector<Key> all = Read("", r).Keys;
  for (size_t cut = 0; cut < r.Bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    Scan s = Read("", r.Bytes.substr(0, cut));
    ASSERT_LE(s.Keys.size(), all.size());
    EXPECT_TRUE(std::equal(s.Keys.begin(), s.Keys.end(), all.begin()));
    EXPECT_EQ(s.Result, !s.Keys.empty());
  }
  // Cut inside John's user id: Jane only.
  size_t john = r.Bytes.find(John.UserId);
  EXPECT_EQ(Read("", r.Bytes.substr(0, john + 3)).Keys, std::vector<Key>{Jane});
}

TEST_F(KeyRingTest, RingsThatCannotBeReadGiveNothing) {
  WriteFile(Path("EMPTY.PGP"), "");
  mkfifo(Path("FIFO.PGP").c_str(), 0600);  // opening it would block
  for (const std::string name : {"EMPTY.PGP", "MISSING.PGP", "", "FIFO.PGP"}) {
    SCOPED_TRACE(name);
    Scan s = ScanFile("", name.empty() ? Dir : Path(name));
    EXPECT_FALSE(s.Result);
    EXPECT_EQ(s.Count, 0);
  }
}

TEST_F(KeyRingTest, ReadingAgainReleasesTheEarlierList) {
  WriteFile(Path("R.PGP"), Fixture(false).Bytes);
  KeyList list;
  int32_t count = 0;
  ASSERT_TRUE(ReadKeyRing("", Path("R.PGP"), list, count));
  EXPECT_FALSE(ReadKeyRing("nobody", Path("R.PGP"), list, count));
  EXPECT_EQ(list.First, nullptr);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(ReadKeyRing("john", Path("R.PGP"), list, count));
  EXPECT_EQ(count, 1);
  // The list is left to its destructor here.
}

TEST(KeyTexts, DetailTextsOfAnEntry) {
  KeyEntry k;
  k.KeyId = 0x0000ABCD;
  k.KeyBits = 1024;
  EXPECT_EQ(KeyIdText(k), "0x0000ABCD");
  EXPECT_EQ(KeySizeText(k), "1024 bits  ");
  EXPECT_EQ(KeyTypeText(k), "Public key ");
  k.IsSecret = true;
  EXPECT_EQ(KeyTypeText(k), "Private key ");
  EXPECT_EQ(KeyDateText(k, 30), "1970-01-01 at 0:00:00 UTC     ");
  EXPECT_EQ(KeyDateText(k, 10), "1970-01-01");
  k.Created = 794567102;
  EXPECT_EQ(KeyDateText(k, 25), "1995-03-07 at 9:05:02 UTC");
  // Creation times are unsigned: dates after January 2038 stay dates.
  k.Created = 0x80000000u;
  EXPECT_EQ(KeyDateText(k, 26), "2038-01-19 at 3:14:08 UTC ");
  k.Created = 0xFFFFFFFFu;
  EXPECT_EQ(KeyDateText(k, 25), "2106-02-07 at 6:28:15 UTC");
}
