// The group menu reached from the main menu, on the scripted machine, which
// plays PGP; the group list file is read back as bytes.
#include <gtest/gtest.h>

#include <cstdio>

#include "../control/screen_fixture.h"
#include "groups/grouplist.h"

namespace {

const char Armoured[] = "-----BEGIN PGP MESSAGE-----\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n";

// One group of the file: its name and members.
std::string GroupBytes(const std::string& name, const std::vector<std::string>& members) {
  std::string out = char(name.size()) + name;
  for (const std::string& m : members) out += std::string("\x01") + char(m.size()) + m;
  return out + '\0';
}

class GroupMenuTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    File = Config.GroupListFile();
    ASSERT_EQ(File, Path("config/orvenix/GRPLIST.CFG"));
    PlayPgp = [&](const ProgramCall&) {
      WriteFile(Asc(), Armoured);
      return 0;
    };
  }
  // Item n of the group menu (the separator is item 3).
  void Item(int n) {
    Settle();
    Rec.QueueExtKey(ScanHome);
    for (int i = 1; i < n - (n > 3 ? 1 : 0); ++i) Rec.QueueExtKey(ScanDown);
    Rec.QueueKey(13);
  }
  void Leave() {
    Settle();
    Rec.QueueKey(27);
  }
  // Ctrl-Y empties the prompt's field, then the text and Enter.
  void Retype(const std::string& text) {
    Settle();
    Rec.QueueKey(25);
    Type(text);
  }

  std::string File;
};

TEST_F(GroupMenuTest, AGroupBuiltInTheMenuIsThereWhenItOpensAgain) {
  std::string listed[4], groups[2], again;
  Start();
  Choose(7);
  Item(6);  // Create new group
  Type("friends");
  Item(8);  // Add a user: the group prompt keeps Friends
  Type("");
  Type("jane");
  Item(8);
  Type("");
  Type("?smith");  // from the key list
  Settle();
  Rec.QueueExtKey(ScanDown);  // John, below Jane (whose second user id holds smith)
  Rec.QueueKey(13);
  Item(5);  // List users of a group, "?" first
  Retype("?");
  Grab(groups[0], 4);
  Grab(groups[1], 6);
  AnyKey();
  Retype("");  // back at the prompt with "?": emptied, it gives up
  Item(5);
  Retype("FRIENDS");
  for (int i = 0; i < 4; ++i) Grab(listed[i], 4 + i);
  AnyKey();
  Leave();
  Settle();
  Rec.QueueCall([&] { again = ReadFile(File); });
  Choose(7);
  Item(5);
  Type("friends");
  Grab(listed[3], 7);
  AnyKey();
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  const std::string expected = GroupBytes("Friends", {"Jane", "John Smith <js@smith.com>"});
  EXPECT_EQ(again, expected);
  EXPECT_EQ(ReadFile(File), expected);
  EXPECT_TRUE(Has(groups[0], "List of groups:")) << groups[0];
  EXPECT_TRUE(Has(groups[1], "Friends")) << groups[1];
  EXPECT_TRUE(Has(listed[0], "List of users in \"Friends\"")) << listed[0];
  EXPECT_TRUE(Has(listed[2], "Jane")) << listed[2];
  EXPECT_TRUE(Has(listed[3], "John Smith <js@smith.com>")) << listed[3];
  EXPECT_TRUE(PgpCalls().empty());
  EXPECT_EQ(GroupCount(), 0);  // freed when the menu closed
}

TEST_F(GroupMenuTest, EncryptingToAGroupNamesEveryMemberOnce) {
  WriteFile(File, GroupBytes("Friends", {"Jane", "John Smith"}) + GroupBytes("Empty", {}));
  Config.SetConfirmPrivateKey(true);
  std::string heading, first, second, question, declined, empty, none;
  Start();
  Choose(7);
  Item(1);
  Type("friends");
  Grab(heading, 4);
  Grab(first, 6);
  Grab(second, 7);
  Grab(question, 11);
  Rec.QueueKey('Y');
  Item(2);  // signing asks for the user's own key first
  Type("john");
  Type("");  // the group prompt keeps Friends
  Settle();
  Rec.QueueKey(13);
  Item(1);
  Type("");
  Settle();
  Rec.QueueKey('N');
  Grab(declined, 12);
  AnyKey();
  Item(2);
  Type("");
  Retype("empty");
  Grab(none, 6);
  Settle();
  Rec.QueueKey(13);
  Grab(empty, 12);
  AnyKey();
  Item(1);
  Retype("nosuch");  // no such group: back to the menu without a word
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  const std::string m = Path("REPLY.TMP");
  ASSERT_EQ(PgpCalls().size(), 2u);
  EXPECT_EQ(PgpCalls()[0].Args, (std::vector<std::string>{"-ea", m, JaneKey, JohnKey}));
  EXPECT_EQ(PgpCalls()[1].Args,
            (std::vector<std::string>{"-esa", m, JaneKey, JohnKey, "-u", JohnKey}));
  EXPECT_TRUE(Said(" -ea " + m + " Jane \"John Smith\"")) << Rec.Transcript;
  EXPECT_EQ(::Run.RecipientArgs, "");  // the empty group's
  EXPECT_TRUE(Has(heading, "List of message recipients:")) << heading;
  EXPECT_TRUE(Has(first, "Jane") && Has(second, "John Smith")) << first << second;
  EXPECT_TRUE(Has(question, "Do you wish to proceed to encrypt? Yes")) << question;
  EXPECT_TRUE(Has(declined, "Encryption aborted!")) << declined;
  EXPECT_TRUE(Has(none, "(none)")) << none;
  EXPECT_TRUE(Has(empty, "Sign & Encrypt aborted!")) << empty;
  EXPECT_EQ(ReadFile(Asc()), Armoured);
  EXPECT_FALSE(::Run.MessageDecrypted);
}

// A ring of one key for each text.
std::string RingOf(const std::vector<std::string>& userIds) {
  ring::Ring r;
  for (size_t i = 0; i < userIds.size(); ++i) {
    ring::AddV3Key(r, 0, 1024, uint32_t(0x100 + i), false);
    ring::AddUserId(r, userIds[i]);
  }
  return r.Bytes;
}

// The id PGP is given for key i of RingOf.
std::string RingKey(size_t i) {
  char id[20];
  snprintf(id, sizeof id, "0x5A5A5A5A%08X", unsigned(0x100 + i));
  return id;
}

// Members that are keys' user ids go to PGP as those keys' ids; the
// command line shows them as they are; one that reads as an option is
// refused.
TEST_F(GroupMenuTest, MembersReachPgpAsSingleArgumentsWhateverTheyHold) {
  const std::vector<std::string> members = {"Jane Doe", "a \"quoted\" name", "$(rm -rf ~); `x` | &",
                                            "semi;colon", "*"};
  std::vector<std::string> userIds = members;
  userIds.insert(userIds.end(), {"-o", "+batchmode"});
  WriteFile(Path("pgp/PUBRING.PGP"), RingOf(userIds));
  WriteFile(File, GroupBytes("Odd", members) + GroupBytes("Dash", {"Jane", "-o", "x"}) +
                      GroupBytes("Plus", {"+batchmode"}));
  std::string refused[2];
  Start();
  Choose(7);
  Item(1);
  Type("odd");
  Settle();
  Rec.QueueKey('Y');
  Item(1);
  Retype("dash");
  Settle();
  Rec.QueueKey('Y');
  Grab(refused[0], 12);
  AnyKey();
  Item(1);
  Retype("plus");
  Settle();
  Rec.QueueKey('Y');
  Grab(refused[1], 12);
  AnyKey();
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(PgpCalls().size(), 1u);
  std::vector<std::string> expected = {"-ea", Path("REPLY.TMP")};
  for (size_t i = 0; i < members.size(); ++i) expected.push_back(RingKey(i));
  EXPECT_EQ(PgpCalls()[0].Args, expected);
  EXPECT_TRUE(Said(" -ea " + Path("REPLY.TMP") + " \"Jane Doe\" a \"quoted\" name "
                   "\"$(rm -rf ~); `x` | &\" semi;colon *"))
      << Rec.Transcript;
  EXPECT_TRUE(Has(refused[0], "Can not use: -o")) << refused[0];
  EXPECT_TRUE(Has(refused[1], "Can not use: +batchmode")) << refused[1];
}

// A key added from a hostile mail, first in the ring, whose second user id
// copies Bob's, so that Bob's 25-character cut fits both; and Carol.
class GroupKeysTest : public GroupMenuTest {
 protected:
  void SetUp() override {
    GroupMenuTest::SetUp();
    using namespace ring;
    Ring r;
    AddV3Key(r, 0, 1024, 0x0BAD0BAD, false);
    AddUserId(r, "Mallory <mallory@evil.example>");
    AddUserId(r, "Bob Brown <bob@example.org>");
    AddV3Key(r, 0, 1024, 0x00B0B000, false);
    AddUserId(r, "Bob Brown <bob@example.org>");
    AddV3Key(r, 0, 1024, 0x0CA20CA2, false);
    AddUserId(r, "Carol White <carol@example.org>");
    WriteFile(Path("pgp/PUBRING.PGP"), r.Bytes);
  }
  const std::string Mallory = "0x5A5A5A5A0BAD0BAD", Bob = "0x5A5A5A5A00B0B000",
                    Carol = "0x5A5A5A5A0CA20CA2";
};

// Each member names the one key the user checked or picked, and goes to
// PGP as that key's id.
TEST_F(GroupKeysTest, AMemberIsTheKeyChosenAndReachesPgpByItsId) {
  struct Case {
    std::string typed;
    int pick;  // the key list's line picked, 0 for a typed text
    bool several;  // the several-keys question comes (and is answered Yes)
    std::string stored, key;
  };
  const std::vector<Case> cases = {
      // The cut "Bob Brown <bob@example.or" fits Mallory too.
      {"?bob", 2, false, Bob, Bob},
      // "Mallory <mallory@evil.exa" fits Mallory alone.
      {"?bob", 1, false, "Mallory <mallory@evil.exa", Mallory},
      {"carol", 0, false, "Carol", Carol},
      // Yes to the question means the first key, as for one recipient.
      {"bob@", 0, true, Mallory, Mallory},
  };
  Start();
  Choose(7);
  Item(6);
  Type("friends");
  for (const Case& c : cases) {
    Item(8);
    Type("");
    Type(c.typed);
    Settle();
    for (int i = 1; i < c.pick; ++i) Rec.QueueExtKey(ScanDown);
    if (c.pick) Rec.QueueKey(13);
    if (c.several) Rec.QueueKey('Y');
  }
  std::string stored;
  Settle();
  Rec.QueueCall([&] { stored = GroupFileBytes(); });
  Item(1);
  Type("");
  Settle();
  Rec.QueueKey('Y');
  Item(9);  // picking the real Bob again erases his member
  Type("");
  Retype("?bob");
  Settle();
  Rec.QueueExtKey(ScanDown);
  Rec.QueueKey(13);
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  std::vector<std::string> members, keys;
  for (const Case& c : cases) {
    members.push_back(c.stored);
    keys.push_back(c.key);
  }
  EXPECT_EQ(stored, GroupBytes("Friends", members));
  members.erase(members.begin());
  EXPECT_EQ(ReadFile(File), GroupBytes("Friends", members));
  ASSERT_EQ(PgpCalls().size(), 1u);
  std::vector<std::string> args = {"-ea", Path("REPLY.TMP")};
  args.insert(args.end(), keys.begin(), keys.end());
  EXPECT_EQ(PgpCalls()[0].Args, args);
  // The command line shown names the members as they are kept.
  EXPECT_TRUE(Said(" -ea " + Path("REPLY.TMP") + " " + Bob + " \"Mallory <mallory@evil.exa\" Carol " +
                   Mallory))
      << Rec.Transcript;
  EXPECT_TRUE(Rec.ScriptDone());
}

// A member kept before a key that shares its text came, or whose key has
// gone, stops the encryption with a box naming it: no PGP runs.
TEST_F(GroupKeysTest, AMemberThatFitsSeveralKeysOrNoneEncryptsNothing) {
  WriteFile(File, GroupBytes("Old", {"Carol", "Bob Brown <bob@example.or"}) +
                      GroupBytes("Gone", {"Carol", "Dave Gray"}));
  std::string boxes[2];
  Start();
  Choose(7);
  Item(1);
  Type("old");
  Settle();
  Rec.QueueKey('Y');
  Grab(boxes[0], 12);
  AnyKey();
  Item(2);
  Retype("gone");
  Settle();
  Rec.QueueKey('Y');
  Grab(boxes[1], 12);
  AnyKey();
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(PgpCalls().empty());
  EXPECT_TRUE(Has(boxes[0], "Encryption aborted: 2 keys fit \"Bob Brown <bob@example.or\""))
      << boxes[0];
  EXPECT_TRUE(Has(boxes[1], "Sign & Encrypt aborted: no key fits \"Dave Gray\"")) << boxes[1];
  EXPECT_TRUE(Rec.ScriptDone());
}

TEST_F(GroupMenuTest, ALongGroupIsShownPageByPageAndEncryptedToWhole) {
  std::vector<std::string> members;
  for (char c = 'A'; c <= 'Y'; ++c) members.push_back(std::string("Member ") + c);
  WriteFile(Path("pgp/PUBRING.PGP"), RingOf(members));
  std::string groups;
  for (int i = 1; i <= 30; ++i) groups += GroupBytes("G" + std::to_string(i), {});
  WriteFile(File, GroupBytes("Big", members) + groups);
  std::string page1[3], page2[3], back, lastList, listFooter;
  Start();
  Choose(7);
  Item(1);
  Type("big");
  // 14 members a page leave room for the question below the window.
  Grab(page1[0], 6);
  Grab(page1[1], 19);
  Grab(page1[2], 20);
  AnyKey();
  Grab(page2[0], 6);
  Grab(page2[1], 16);
  Grab(page2[2], 23);
  Rec.QueueKey('Y');
  // The 31 groups: 18 a page; Up goes back, the last page closes.
  Item(4);
  Grab(listFooter, 24);
  AnyKey();
  Settle();
  Rec.QueueExtKey(ScanUp);
  Grab(back, 6);
  AnyKey();
  Grab(lastList, 18);
  AnyKey();
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(page1[0], "Member A")) << page1[0];
  EXPECT_TRUE(Has(page1[1], "Member N")) << page1[1];
  EXPECT_TRUE(Has(page1[2], "1-14 of 25, any key for more")) << page1[2];
  EXPECT_TRUE(Has(page2[0], "Member O")) << page2[0];
  EXPECT_TRUE(Has(page2[1], "Member Y")) << page2[1];
  EXPECT_TRUE(Has(page2[2], "Do you wish to proceed to encrypt? Yes")) << page2[2];
  ASSERT_EQ(PgpCalls().size(), 1u);
  const std::vector<std::string> args = PgpCalls()[0].Args;
  ASSERT_EQ(args.size(), 27u);
  for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(args[2 + i], RingKey(i));
  EXPECT_TRUE(Has(listFooter, "1-18 of 31, any key for more")) << listFooter;
  EXPECT_TRUE(Has(back, "Big")) << back;
  EXPECT_TRUE(Has(lastList, "G30")) << lastList;
  EXPECT_TRUE(Rec.ScriptDone());
}

TEST_F(GroupMenuTest, NamesThatAreNotThereAreTold) {
  WriteFile(File, GroupBytes("Friends", {"Jane"}));
  std::string boxes[6];
  Start();
  Choose(7);
  Item(6);
  Type("friends");
  Grab(boxes[0], 12);
  AnyKey();
  int at = 1;
  for (int item : {5, 7, 8, 9}) {
    Item(item);
    Retype("nosuch");
    Grab(boxes[at++], 12);
    AnyKey();
  }
  Item(9);  // a key of the ring that is no member
  Retype("friends");
  Type("john");
  Grab(boxes[5], 12);
  AnyKey();
  Item(9);  // Jane goes
  Type("");
  Retype("jane");
  Item(7);  // and so does the group, without a question
  Type("");
  Leave();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(boxes[0], "That group already exists!")) << boxes[0];
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Has(boxes[i], "That group doesn't exist!")) << boxes[i];
  EXPECT_TRUE(Has(boxes[5], "That user doesn't exist!")) << boxes[5];
  EXPECT_EQ(ReadFile(File), "");
  EXPECT_TRUE(Rec.ScriptDone());
}

TEST_F(GroupMenuTest, AFileThatCannotBeReadOrWrittenIsTold) {
  std::string unreadable, notSaved, failed;
  std::filesystem::create_directories(File);  // a directory where the file should be
  Start();
  Choose(7);
  Grab(unreadable, 12);
  AnyKey();
  Item(6);
  Type("friends");
  Leave();
  Grab(notSaved, 12);
  AnyKey();
  Rec.QueueCall([&] { Config.SetGroupListFile(Path("nosuch/GRPLIST.CFG")); });
  Choose(7);
  Leave();
  Grab(failed, 12);
  AnyKey();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  // The boxes cut long names at the screen's edge.
  EXPECT_TRUE(Has(unreadable, "Unable to read group list file: " + Dir)) << unreadable;
  EXPECT_TRUE(Has(notSaved, "The group list file was not saved: " + Dir)) << notSaved;
  EXPECT_TRUE(Has(failed, "Unable to save group list file: " + Path("nosuch/"))) << failed;
  EXPECT_TRUE(std::filesystem::is_directory(File));
}

}  // namespace
