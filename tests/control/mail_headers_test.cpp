// A reply that begins with the mail headers its mail client lets the user
// edit: the editor sees them, everything else sees the body, and they come
// back unchanged, also when the run is cut short.
#include <gtest/gtest.h>

#include <map>

#include "config/config.h"
#include "screen_fixture.h"

namespace {

const std::string Headers =
    "From: Jane Doe <jane@example.org>\n"
    "To: Bob <bob@example.org>\n"
    "Cc: \n"
    "Subject: Re: the plan\n"
    "\n";
const std::string Quoted =
    "Bob wrote:\n"
    "> -----BEGIN PGP MESSAGE-----\n"
    "> hQEMA\n"
    "> -----END PGP MESSAGE-----\n"
    "\n"
    "My answer.\n";

class HeadersTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteFile(::Run.MessageFile, Headers + "Dear Bob,\nyes.\n");
    auto played = Rec.OnProgram;
    Rec.OnProgram = [this, played](const ProgramCall& c) {
      Seen[c.Path.substr(c.Path.rfind('/') + 1)] = Message();
      return played(c);
    };
  }
  // What the message held when each program last ran.
  std::map<std::string, std::string> Seen;
};

TEST_F(HeadersTest, TheEditorSeesThemAndEveryOtherStepTheBody) {
  WriteFile(Path("my.sig"), "-- \nJane\n");
  Config.SetAppendBeforeSigning(true);
  Config.SetAlwaysAddSignature(true);
  Config.SetAlwaysAddTagline(false);
  PlayEditor = [&](const ProgramCall&) { WriteFile(::Run.MessageFile, Message() + "More.\n"); };
  std::string signedText;
  PlayPgp = [&](const ProgramCall& c) {
    signedText = ReadFile(c.Args.at(1));
    WriteFile(Asc(), "-----BEGIN PGP SIGNED MESSAGE-----\n" + signedText + "-----END\n");
    return 0;
  };
  Start();
  Choose(1);  // the editor
  Choose(8);  // the spell checker
  Choose(5);  // sign, the signature appended first
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(Seen["editor"], Headers + "Dear Bob,\nyes.\n");
  EXPECT_EQ(Seen["speller"], "Dear Bob,\nyes.\nMore.\n");
  EXPECT_EQ(signedText, "Dear Bob,\nyes.\nMore.\n-- \nJane\n");
  EXPECT_EQ(ReadFile(Asc()), Headers + "-----BEGIN PGP SIGNED MESSAGE-----\n" + signedText +
                                 "-----END\n");
  EXPECT_TRUE(Empty(Path("tmp")));
}

TEST_F(HeadersTest, DecryptedTextTakesTheBlocksPlaceBelowThem) {
  WriteFile(::Run.MessageFile, Headers + Quoted);
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Path("REPLY"), "Secret plan\n");
    return 0;
  };
  Start();
  Choose(2);
  AnyKey();  // the pause after PGP
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), Headers + "Bob wrote:\n > Secret plan\n\nMy answer.\n");
  });
  Choose(3);  // verify: PGP reads the body's block without its quotes
  AnyKey();
  Settle();
  Rec.QueueKey(27);
  Settle();
  Rec.QueueKey('Y');  // past the not-encrypted warning
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(Seen["pgp"], "Bob wrote:\n > Secret plan\n\nMy answer.\n");
  EXPECT_EQ(ReadFile(Asc()), Headers + "Bob wrote:\n > Secret plan\n\nMy answer.\n");
}

// A new message: the headers and an empty body.  What is appended goes
// below the headers in their line ends.
TEST_F(HeadersTest, AppendsToAnEmptyBodyFollowTheHeaders) {
  WriteFile(::Run.MessageFile, Headers);
  WriteFile(Path("my.sig"), "-- \r\nJane\r\n");
  Config.SetAlwaysAddSignature(true);
  Config.SetAlwaysAddTagline(false);
  PlayPgp = [&](const ProgramCall& c) {
    WriteFile(c.Args.at(2), "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\nmQENBGV\r\n");
    return 0;
  };
  Start();
  Choose(12);
  Settle();
  Rec.QueueExtKey(ScanHome);
  for (int i = 1; i < 8; ++i) Rec.QueueExtKey(ScanDown);
  Rec.QueueKey(13);  // extract keys
  Type("john");
  Settle();
  Rec.QueueKey(27);
  Quit();  // the signature
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(ReadFile(Asc()),
            Headers + "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQENBGV\n-- \nJane\n");
}

// SIGTERM or a closed terminal in the middle of an operation: the message
// goes back byte for byte, headers and all.
class CutShortTest : public HeadersTest {
 protected:
  void CutShort(int item, const std::string& message) {
    WriteFile(::Run.MessageFile, message);
    PlayPgp = [this, item](const ProgramCall&) {
      if (item == 4) WriteFile(Asc(), "-----BEGIN PGP MESSAGE-----\n");
      if (item == 2) WriteFile(Path("REPLY"), "Secret plan\n");
      EXPECT_EQ(Message().find("From:"), std::string::npos);
      Rec.RequestTerminate();
      return 0;
    };
    Start();
    Choose(item);
    if (item == 4) Type("jane");
    EXPECT_EQ(RunScreen(), 1);
    EXPECT_EQ(ReadFile(Asc()), message);
    EXPECT_FALSE(Exists(Path("REPLY")));
    EXPECT_FALSE(Exists(Path("REPLY.TMP")));
    EXPECT_TRUE(Empty(Path("tmp")));
  }
};

TEST_F(CutShortTest, WhileEncrypting) { CutShort(4, Headers + "Dear Bob,\nyes.\n"); }
TEST_F(CutShortTest, WhileDecrypting) { CutShort(2, Headers + Quoted); }

}  // namespace
