// The key utility menu reached from the main menu, on the scripted machine,
// which plays PGP.
#include <gtest/gtest.h>

#include "../control/screen_fixture.h"

namespace {

using Args = std::vector<std::string>;

const char KeyBlock[] =
    "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQENBGV\n-----END PGP PUBLIC KEY BLOCK-----\n";

class KeyMenuTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PlayPgp = [&](const ProgramCall&) { return 0; };
  }
  void Item(int n) {
    Settle();
    Rec.QueueExtKey(ScanHome);
    for (int i = 1; i < n; ++i) Rec.QueueExtKey(ScanDown);
    Rec.QueueKey(13);
  }
  void Retype(const std::string& text) {
    Settle();
    Rec.QueueKey(25);
    Type(text);
  }
  // The pauses after PGP runs, counted in what went to the console.
  int Pauses() const {
    int n = 0;
    for (size_t at = 0; (at = Rec.Transcript.find("Press any key..", at)) != std::string::npos; ++at)
      ++n;
    return n;
  }
  std::string Keys() const { return ::Run.WorkDir + "Orvenix.ASC"; }
};

TEST_F(KeyMenuTest, EachCommandNamesItsKeyAndTheRingsInUse) {
  Config.SetConfirmPrivateKey(true);
  WriteFile(Path("other.pgp"), Fixture(false).Bytes);
  Start();
  Choose(12);
  Item(1);  // Generate key pair: no key asked for
  Item(2);
  Type("jane");
  Item(3);
  Type("");  // the prompt keeps Jane
  Item(4);   // View: no look-up, so anything goes
  Retype("nobody at all");
  Settle();
  Rec.QueueKey(' ');  // the pause
  Item(4);
  Retype("");
  Settle();
  Rec.QueueKey(' ');
  Item(5);
  Retype("john smith");
  Settle();
  Rec.QueueKey(' ');
  Item(6);  // the user's own key, then the key to sign
  Type("john");
  Retype("jane");
  Item(7);
  Type("");
  Item(2);  // an emptied prompt runs nothing
  Retype("");
  Settle();
  Rec.QueueCall([&] { ::Run.PubRingPath = Path("other.pgp"); });
  Item(7);
  Type("jane");
  Settle();
  Rec.QueueKey(27);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  std::vector<Args> args;
  for (const ProgramCall& c : PgpCalls()) args.push_back(c.Args);
  const std::vector<Args> expected = {
      // A key the prompt checked goes to PGP as that key.
      {"-kg"},
      {"-kr", JaneKey},
      {"-ke", JaneKey},
      {"-kvc", "Nobody At All"},
      {"-kvc", ""},
      {"-kc", JohnKey},
      {"-ks", JaneKey, "-u", JohnKey},
      {"-krs", JaneKey},
      {"-krs", JaneKey, "+PubRing=" + Path("other.pgp")},
  };
  EXPECT_EQ(args, expected);
  EXPECT_EQ(Pauses(), 3);  // view twice, check once
}

TEST_F(KeyMenuTest, ExtractedKeysEndUpAtTheEndOfTheMessageAndTheFileIsWiped) {
  WriteFile(::Run.MessageFile, "Dear Jo,\r\nmy key:");  // no line end at its end
  std::string extractedTo, question, failed;
  bool leftAfterFirst = true;
  PlayPgp = [&](const ProgramCall& c) {
    extractedTo = c.Args.at(2);
    WriteFile(extractedTo, KeyBlock);
    return 0;
  };
  Start();
  Choose(12);
  Item(8);
  Type("john");
  Settle();
  Rec.QueueCall([&] { leftAfterFirst = Exists(Keys()); });
  Item(8);  // everything: the question first, No runs nothing
  Retype("");
  Grab(question, 11);
  Rec.QueueKey(13);
  Item(8);
  Type("");
  Settle();
  Rec.QueueKey('Y');
  Settle();
  Rec.QueueCall([&] {
    // PGP extracts nothing: the message stays as it is.
    PlayPgp = [&](const ProgramCall&) { return 0; };
    WriteFile(Keys(), "left from before\n");
  });
  Item(8);
  Type("jane");
  Grab(failed, 12);
  AnyKey();
  Settle();
  Rec.QueueKey(27);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  const std::string block =
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQENBGV\r\n-----END PGP PUBLIC KEY BLOCK-----\r\n";
  EXPECT_EQ(ReadFile(Asc()), "Dear Jo,\r\nmy key:\r\n" + block + block);
  ASSERT_EQ(PgpCalls().size(), 3u);
  // The keys file is Orvenix.ASC in the run's work directory.
  EXPECT_EQ(extractedTo.substr(0, Path("tmp/").size()), Path("tmp/"));
  EXPECT_EQ(extractedTo.substr(extractedTo.rfind('/')), "/Orvenix.ASC");
  EXPECT_EQ(PgpCalls()[0].Args, (Args{"-kxa", JohnKey, extractedTo}));
  EXPECT_EQ(PgpCalls()[1].Args, (Args{"-kxa", "", extractedTo}));
  EXPECT_EQ(PgpCalls()[2].Args, (Args{"-kxa", JaneKey, extractedTo}));
  EXPECT_FALSE(leftAfterFirst);
  EXPECT_TRUE(Has(question, "Extract ENTIRE public keyring to message? No")) << question;
  EXPECT_TRUE(Has(failed, "Error! The key(s) were not extracted!")) << failed;
  EXPECT_TRUE(Empty(Path("tmp")));
}

}  // namespace
