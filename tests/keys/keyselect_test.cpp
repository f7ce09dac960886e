// The key prompts and the key list on a PGP 2.x ring and on rings made
// packet by packet.
#include <sys/stat.h>

#include "keyring_support.h"
#include "keys/ringfile.h"
#include "screen_support.h"
#include "util/text.h"

using namespace ring;

namespace {

const std::string Hint = "This is the user to encrypt to";

class KeyPromptTest : public KeySelectTest {
 protected:
  void SetUp() override {
    KeySelectTest::SetUp();
    ::Run.PubRingPath = Path("PUBRING.PGP");
    ::Run.SecRingPath = Path("SECRING.PGP");
    WriteFile(::Run.PubRingPath, Fixture(false).Bytes);
    WriteFile(::Run.SecRingPath, Fixture(true).Bytes);
  }

  // A ring of PGP 2.x keys with these user ids, key ids 0x1000 + i.
  std::string MakeRing(const std::vector<std::string>& userIds, const std::string& name) {
    Ring r;
    for (size_t i = 0; i < userIds.size(); ++i) {
      AddV3Key(r, 86400 * uint32_t(i), 1024, 0x1000 + uint32_t(i), false);
      AddUserId(r, userIds[i]);
      AddSig(r);
    }
    WriteFile(Path(name), r.Bytes);
    return Path(name);
  }
};

}  // namespace

TEST_F(KeyPromptTest, QuestionMarkListsEveryKeyWithItsDetailsAndPicksOne) {
  const auto before = Mach.Video();
  std::string prompt, hint, title;
  std::vector<std::string> items;
  Details first, second, third;
  Capture(prompt, PromptRow, 25, 8);
  Capture(hint, PromptRow + 1, 25, int(Hint.size()));
  Mach.QueueKeys("?\r");
  Later([&] {
    title = Mach.RowText(3, 4, 73);
    items = ReadItems(3);
    first = ReadDetails(3);
  });
  QueueDown(1);
  Later([&] { second = ReadDetails(3); });
  QueueDown(1);
  Later([&] { third = ReadDetails(3); });
  Mach.QueueExtKey(0x48);  // up, to John
  Mach.QueueKeys("\r");
  std::string key;
  ChoosePublicKey(Hint, key);

  EXPECT_EQ(prompt, "UserId: ");
  EXPECT_EQ(hint, Hint);
  EXPECT_NE(title.find(" Please select a key to use "), std::string::npos) << title;
  EXPECT_EQ(items, (std::vector<std::string>{Jane.UserId, John.UserId, Rene.UserId}));
  const std::string pad(40 - 25, ' ');
  EXPECT_EQ(first, (Details{"0x12ABC345", "1024 bits  ", "Public key  ",
                            "1995-03-07 at 9:05:02 UTC" + pad}));
  // Each key's texts overwrite what the one before left.
  EXPECT_EQ(second, (Details{"0x0000ABCD", "512 bits   ", "Public key  ",
                             "1970-01-01 at 0:00:00 UTC" + pad}));
  EXPECT_EQ(third, (Details{"0xFEDCBA98", "768 bits   ", "Public key  ",
                            "2001-09-09 at 1:46:40 UTC" + pad}));
  EXPECT_EQ(key, John.UserId);  // 25 characters: taken whole, then found once
  EXPECT_TRUE(Mach.ScriptDone());
  EXPECT_EQ(Mach.Video(), before);
}

TEST_F(KeyPromptTest, TypedTextIsLookedUpInTheRingAndNotesItsKey) {
  struct Case {
    std::string Typed, Start;
    std::string Result;  // what the prompt ends with
    std::string Chosen;  // the key noted for PGP
  };
  const std::string jane = "0x5A5A5A5A12ABC345", john = "0x5A5A5A5A0000ABCD";
  const Case cases[] = {
      {"john smith\r", "", "John Smith", john},  // words start upper-case
      {"at work\r", "", "At Work", jane},        // Jane's second user id
      {"\r", "JANE", "JANE", jane},              // the caller's text, taken as it stands
      {"\r", "0x12abc345", "0x12abc345", jane},
      {"\x19\r", "jane", "", ""},  // emptied: the user gave up
      {"\x1b", "jane", "", ""},    // Esc empties too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed + " on " + c.Start);
    std::string key = c.Start;
    ChosenKey chosen{"stale", "0x1"};
    Mach.QueueKeys(c.Typed);
    ChoosePublicKey(Hint, key, chosen);
    EXPECT_EQ(key, c.Result);
    EXPECT_EQ(chosen.Text, c.Chosen.empty() ? "" : c.Result);
    EXPECT_EQ(chosen.Id, c.Chosen);
    EXPECT_TRUE(Mach.ScriptDone());
  }
}

TEST_F(KeyPromptTest, SeveralMatchesAskAndNoBringsTheListBack) {
  // 0xabc: Jane's and John's key ids, and Rene's user id.
  std::string question, answer, field, listTop, fieldAgain;
  Mach.QueueKeys("0xabc\r");
  Capture(question, 11, 7, 55);
  Capture(answer, 11, 5 + 57, 3);
  Mach.QueueKeys("n");
  Capture(field, PromptRow, PromptFieldX, 7);
  Mach.QueueKeys("\r");  // the list for 0xabc
  Capture(listTop, 4, 5, 23);
  Mach.QueueKeys("\x1b");  // cancelled: back to the prompt with the text
  Capture(fieldAgain, PromptRow, PromptFieldX, 7);
  Mach.QueueKeys("\x19\r");
  std::string key;
  ChoosePublicKey(Hint, key);
  EXPECT_EQ(question, "There are 3 keys that that have this string, continue? ");
  EXPECT_EQ(answer, "No ");  // the default
  EXPECT_EQ(field, "?0xabc ");
  EXPECT_EQ(listTop, Jane.UserId);
  EXPECT_EQ(fieldAgain, "?0xabc ");
  EXPECT_EQ(key, "");
  EXPECT_TRUE(Mach.ScriptDone());

  // Yes: PGP gets the first of them, as it would take it.
  ChosenKey chosen;
  Mach.QueueKeys("0xabc\ry");
  ChoosePublicKey(Hint, key, chosen);
  EXPECT_EQ(key, "0xabc");
  EXPECT_EQ(chosen.Id, "0x5A5A5A5A12ABC345");
  Mach.QueueKeys("0xabc\r\r");   // Enter takes the default, No
  Mach.QueueKeys("\r\x1b\x1b");  // the list, cancelled; Esc empties the prompt
  ChoosePublicKey(Hint, key);
  EXPECT_EQ(key, "");
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(KeyPromptTest, NoMatchIsToldAndTheTextAskedAgain) {
  struct Case {
    std::string Typed, Message, FieldAfter;
  };
  const Case cases[] = {
      {"zzz\r", "No public key matches entry. Use ? to view list.", "Zzz"},
      {"?zzz\r", "Unable to find matches in keyring!", "?  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    std::string message, field;
    uint8_t attr = 0;
    Mach.QueueKeys(c.Typed);
    Later([&] {
      message = Mach.RowText(12, 12, int(c.Message.size()));
      attr = Mach.AttrAt(12, 12);
    });
    Mach.QueueKeys(" ");
    Capture(field, PromptRow, PromptFieldX, 3);
    Mach.QueueKeys("\x19\r");
    std::string key;
    ChoosePublicKey(Hint, key);
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(attr, DialogColorsRed.TextAttr);
    EXPECT_EQ(field, c.FieldAfter);
    EXPECT_EQ(key, "");
    EXPECT_TRUE(Mach.ScriptDone());
  }
  // A ring that gives no keys says which file and what is wrong, at the
  // prompt and in the list; one the reader fails on after a key matches
  // nothing.
  mkdir(Path("DIR.PGP").c_str(), 0700);
  WriteFile(Path("EMPTY.PGP"), "");
  WriteFile(Path("ARMOUR.ASC"), "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n");
  WriteFile(Path("SIGS.PGP"), Old(2, "sig"));
  WriteFile(Path("COMMENT.PGP"), Fixture(false).Bytes + Old(14, "comment"));
  struct Ring {
    std::string File, Said;
  };
  const Ring rings[] = {
      {"MISSING.PGP", "The public key ring does not exist: "},
      {"DIR.PGP", "The public key ring is not a file: "},
      {"EMPTY.PGP", "The public key ring is empty: "},
      {"ARMOUR.ASC", "The public key ring is not a key ring: "},
      {"SIGS.PGP", "The public key ring is not a key ring: "},
      {"COMMENT.PGP", ""},
  };
  for (const Ring& r : rings) {
    SCOPED_TRACE(r.File);
    ::Run.PubRingPath = Path(r.File);
    // The path is shortened from the left to fit the box.
    const std::string path = Path(r.File);
    const size_t room = 66 - r.Said.size();
    const std::string said =
        r.Said.empty() ? "No public key matches entry. Use ? to view list."
        : path.size() <= room ? r.Said + path
                              : r.Said + "..." + path.substr(path.size() - (room - 3));
    const std::string listSaid = r.Said.empty() ? "Unable to find matches in keyring!" : said;
    std::string atPrompt, inList;
    std::string key = "jane";
    Mach.QueueKeys("\r");
    Capture(atPrompt, 12, 12, int(said.size()));
    Mach.QueueKeys(" \x19?\r");
    Capture(inList, 12, 12, int(listSaid.size()));
    Mach.QueueKeys(" \x19\r");
    ChoosePublicKey(Hint, key);
    EXPECT_EQ(atPrompt, said);
    EXPECT_EQ(inList, listSaid);
    EXPECT_EQ(key, "");
    EXPECT_TRUE(Mach.ScriptDone());
  }
}

TEST_F(KeyPromptTest, PickedKeyTexts) {
  // A version 4 key whose user id code page 437 cannot hold whole.
  const std::string v4 =
      std::string("\x04", 1) + Be(1700000000, 4) + char(1) + Mpi(2048, "", 0x11) + Mpi(17);
  const std::string ring = MakeRing(
      {"A user id of more than twenty-five characters", "?odd", "", "-dash", "plain"}, "PICK.PGP");
  WriteFile(ring, ReadFile(ring) + Old(6, v4) + Old(13, "J\xC3\xB6rg \xC5\x81ukasz <jl@x.org>"));
  KeyList keys;
  int32_t count = 0;
  ASSERT_TRUE(ReadKeyRing("", ring, keys, count));
  ASSERT_EQ(count, 6);
  const std::string lostId = KeyIdText(*keys.First->Next->Next->Next->Next->Next);

  struct Case {
    int Down;
    bool UseKeyId;
    std::string Result;
  };
  const Case cases[] = {
      {0, false, "A user id of more than tw"},  // cut to 25
      {0, true, "0x00001000"},
      {4, true, "0x00001004"},
      {4, false, "plain"},
      // User ids that cannot name their key give its key id.
      {1, false, "0x00001001"},
      {2, false, "0x00001002"},
      {3, false, "0x00001003"},
      {5, false, lostId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Result);
    Config.SetUseKeyId(c.UseKeyId);
    QueueDown(c.Down);
    Mach.QueueKeys("\r");
    EXPECT_EQ(PickKeyFromList("", ring), c.Result);
  }
  // Cancelled by Esc or by the right mouse button.
  Mach.QueueKeys("\x1b");
  EXPECT_EQ(PickKeyFromList("Pla", ring), "?Pla");
  Mach.MouseAttached = true;
  MouseInit();
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  EXPECT_EQ(PickKeyFromList("", ring), "?");
  EXPECT_TRUE(Mach.ScriptDone());
}

// A key picked from the list is the key PGP gets, whatever else the text
// it shows fits: here a key added from a hostile mail, first in the ring,
// whose second user id copies the real one.
TEST_F(KeyPromptTest, APickedKeyIsThatKeyWhateverElseItsTextFits) {
  Ring r;
  AddV3Key(r, 0, 1024, 0x0BAD0BAD, false);
  AddUserId(r, "Mallory <mallory@evil.example>");
  AddUserId(r, "Bob Smith <bob@example.org>");
  AddV3Key(r, 0, 1024, 0x00B0B000, false);
  AddUserId(r, "Bob Smith <bob@example.org>");
  ::Run.PubRingPath = Path("HOSTILE.PGP");
  WriteFile(::Run.PubRingPath, r.Bytes);
  const std::string bob = "0x5A5A5A5A00B0B000";
  for (bool byKeyId : {false, true}) {
    SCOPED_TRACE(byKeyId);
    Config.SetUseKeyId(byKeyId);
    std::string key;
    ChosenKey chosen;
    Mach.QueueKeys("?bob\r");
    QueueDown(1);           // the real Bob, second in the list
    Mach.QueueKeys("\r");  // no question about several keys
    ChoosePublicKey(Hint, key, chosen);
    EXPECT_EQ(key, byKeyId ? "0x00B0B000" : "Bob Smith <bob@example.or");
    EXPECT_EQ(chosen.Text, key);
    EXPECT_EQ(chosen.Id, bob);
    EXPECT_TRUE(Mach.ScriptDone());
  }
  // Typed, the text fits both keys: the user is asked, and Yes means the
  // first, which PGP would take too.
  Config.SetUseKeyId(false);
  std::string key, question;
  ChosenKey chosen;
  Mach.QueueKeys("bob@\r");
  Capture(question, 11, 7, 12);
  Mach.QueueKeys("y");
  ChoosePublicKey(Hint, key, chosen);
  EXPECT_EQ(question, "There are 2 ");
  EXPECT_EQ(chosen.Id, "0x5A5A5A5A0BAD0BAD");
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(KeyPromptTest, ListLayoutOnScreensOfTwoSizes) {
  std::vector<std::string> ids;
  for (int i = 0; i < 15; ++i) ids.push_back("Key number " + NumberText(i + 1));
  const std::string ring = MakeRing(ids, "MANY.PGP");
  for (int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    ScriptedMachine big(80, rows);
    InstallMachine(&big);
    ResetInterfaceState();
    StartScreen();
    const int height = rows == 25 ? 13 : 17;  // 11 keys shown, or all 15
    std::string menuBottom, detailsTop, labels[4], lastShown, afterEnd;
    Later([&] {
      menuBottom = big.RowText(3 + height - 1, 3, 1);
      detailsTop = big.RowText(height + 4, 3, 1);
      for (int i = 0; i < 4; ++i) labels[i] = big.RowText(height + 5 + i, 5, 19);
      lastShown = big.RowText(3 + height - 2, 5, 13);
    });
    big.QueueExtKey(0x4F);  // End
    Later([&] { afterEnd = big.RowText(height + 5, 25, 10); });
    big.QueueKeys("\r");
    Config.SetUseKeyId(true);
    EXPECT_EQ(PickKeyFromList("", ring), "0x0000100E");
    EXPECT_EQ(ListHeight(15), height);
    EXPECT_EQ(menuBottom, std::string(1, char(StyleChars(DialogColors.FrameStyle).BottomLeft)));
    EXPECT_EQ(detailsTop, std::string(1, char(StyleChars(2).TopLeft)));
    EXPECT_EQ(labels[0], "Key identification:");
    EXPECT_EQ(labels[1], "Key size in bits:  ");
    EXPECT_EQ(labels[2], "Key type:          ");
    EXPECT_EQ(labels[3], "Date generated:    ");
    EXPECT_EQ(lastShown, rows == 25 ? "Key number 11" : "Key number 15");
    EXPECT_EQ(afterEnd, "0x0000100E");
    InstallMachine(&Mach);
    ResetInterfaceState();
  }
}

TEST_F(KeyPromptTest, SecretKeyPromptAsksOnlyWhenConfirmationIsOn) {
  const auto before = Mach.Video();
  ::Run.SecretUserId = "earlier";
  Config.SetConfirmPrivateKey(false);
  ChooseSecretKey();  // nothing queued: it must not wait
  EXPECT_EQ(::Run.SecretUserId, "earlier");
  EXPECT_EQ(Mach.Video(), before);

  Config.SetConfirmPrivateKey(true);
  std::string hint, type, message;
  Capture(hint, PromptRow + 1, 25, 29);
  Mach.QueueKeys("\x19nobody\r");
  Capture(message, 12, 12, 48);
  Mach.QueueKeys(" \x19?\r");
  Later([&] { type = ReadDetails(3).Type; });
  Mach.QueueKeys("\r");
  ChooseSecretKey();
  EXPECT_EQ(hint, "This is your private key name");
  EXPECT_EQ(message, "No secret key matches entry. Use ? to view list.");
  EXPECT_EQ(type, "Private key ");
  EXPECT_EQ(::Run.SecretUserId, Jane.UserId);
  EXPECT_EQ(::Run.SecretKey.Text, Jane.UserId);
  EXPECT_EQ(::Run.SecretKey.Id, "0x5A5A5A5A12ABC345");
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(KeyPromptTest, AKeyboxIsARingForBothPromptsAndSaysWhenItHasNoKeys) {
  // A keybox of its header blob alone, as gpg starts one.
  const std::string header = std::string("\0\0\0\x20\x01\x01\0\x02KBXf", 12) + std::string(20, '\0');
  WriteFile(Path("pubring.kbx"), header);
  EXPECT_EQ(RingKindOf(Path("pubring.kbx")), RingFileKind::Keybox);
  EXPECT_EQ(RingTrouble(Path("pubring.kbx"), true, false), "");  // the ring-path item takes it
  const std::string pub = RingTrouble(Path("pubring.kbx"), false);
  const std::string sec = RingTrouble(Path("pubring.kbx"), true);
  EXPECT_EQ(pub.substr(0, pub.find(':')), "The public key ring holds no keys");
  EXPECT_EQ(sec.substr(0, sec.find(':')), "The secret key ring holds no key with a secret part");
}
