// The signature and the tagline that quitting and signing add when the
// settings say so: the signature first, the tagline after it, once.
#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

class AppendStepsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The tests expect @P to come out as "Orvenix", and the [COMMENT] line of the tagline file not
    // to reach the message.
    WriteFile(Path("my.sig"), "-- \r\nJo @P\r\n");
    WriteFile(Path("default.tag"), "[COMMENT]Mine\r\nWhy not?\r\n");
    Config.SetSignatureFile(Path("my.sig"));
    Config.SetTaglineFile(Path("default.tag"));
    Config.SetAlwaysAddSignature(true);
    Config.SetAlwaysAddTagline(true);
  }
  // The tagline selector: the second entry.
  void PickTagline() {
    Settle();
    Rec.QueueExtKey(ScanDown);
    Rec.QueueKey(13);
  }
};

TEST_F(AppendStepsTest, QuittingAddsTheSignatureAndThenTheTagline) {
  Start();
  // Quit and PickTagline only queue keys; RunScreen plays them, so they must be queued in the
  // order the screens ask for them.
  Quit();
  PickTagline();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(ReadFile(Asc()), Original + "-- \r\nJo Orvenix\r\n\r\n... Why not?");
}

TEST_F(AppendStepsTest, SigningAddsThemFirstAndQuittingNotAgain) {
  const char armoured[] = "-----BEGIN PGP SIGNED MESSAGE-----\r\n";
  std::string signedText;
  PlayPgp = [&](const ProgramCall& call) {
    // The text is read while PGP is being played, since the armoured result takes its place
    // afterwards.
    signedText = ReadFile(call.Args[1]);
    WriteFile(Asc(), armoured);
    return 0;
  };
  Start();
  Choose(5);
  // The selector opens before PGP runs, so its keys come between the menu choice and Quit. None
  // are queued after Quit, as nothing is added twice.
  PickTagline();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(signedText, Original + "-- \r\nJo Orvenix\r\n\r\n... Why not?");
  EXPECT_EQ(ReadFile(Asc()), armoured);
}

TEST_F(AppendStepsTest, WithoutAppendBeforeSigningTheyComeAtQuit) {
  Config.SetAppendBeforeSigning(false);
  // With the tagline off no selector opens, so this test queues no keys for one.
  Config.SetAlwaysAddTagline(false);
  std::string signedText;
  PlayPgp = [&](const ProgramCall& call) {
    signedText = ReadFile(call.Args[1]);
    WriteFile(Asc(), "armour\r\n");
    return 0;
  };
  Start();
  Choose(5);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(signedText, Original);
  // The signature lands below the armour, outside what was signed.
  EXPECT_EQ(ReadFile(Asc()), "armour\r\n-- \r\nJo Orvenix\r\n");
}

}  // namespace
