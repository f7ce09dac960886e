// The whole program in a real terminal against real GnuPG keys made by our
// pgp command: a mail reader's reply is encrypted, signed, decrypted and
// verified through the main menu and handed back under its own name; the
// files are checked with gpg itself.
#include "orvenix_fixture.h"

namespace {

TEST_F(OrvenixE2E, EncryptToAKeyPickedFromTheListAfterTypingPartOfIt) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(4);
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  S.Type("?bro");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Please select a key to use")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Bob Brown <bob@example.org>")) << S.Describe();
  EXPECT_FALSE(S.Capture().Contains("Jane Doe")) << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  std::string out;
  ASSERT_TRUE(Gpg({"--decrypt", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "the plan stands: Thursday at ten.")) << out;
  ASSERT_TRUE(Gpg({"--decrypt", "--list-only", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "bob@example.org")) << out;
  EXPECT_FALSE(Contains(out, "jane@example.org")) << out;
  EXPECT_TRUE(TempEmpty());
}

TEST_F(OrvenixE2E, SignWithTheDefaultKeyAfterItsPassPhrase) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(5);
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  S.Type(JanePass);
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP SIGNATURE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  std::string out;
  ASSERT_TRUE(Gpg({"--verify", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "Good signature from \"Jane Doe <jane@example.org>\"")) << out;
  EXPECT_TRUE(Contains(Slurp(Message), "the plan stands: Thursday at ten."));
}

TEST_F(OrvenixE2E, SignAndEncryptToThreeRecipients) {
  WriteSettings(true);  // the user's own key is asked for
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(10);
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  S.Type("carol");
  S.Keys({"Enter"});
  int person = 0;
  for (const char* who : {"jane", "bob brown", "carol"}) {
    ASSERT_TRUE(S.WaitFor("Person #" + std::to_string(++person) + ":")) << S.Describe();
    S.Type(who);
    S.Keys({"Enter"});
  }
  ASSERT_TRUE(S.WaitFor("Person #4:")) << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Do you wish to proceed to sign & encrypt?")) << S.Describe();
  e2e::Screen list = S.Capture();
  EXPECT_TRUE(list.Contains("List of message recipients:") && list.Contains("Jane") &&
              list.Contains("Bob Brown") && list.Contains("Carol"))
      << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  std::string out;
  ASSERT_TRUE(Gpg({"--decrypt", "--list-only", Message}, out)) << out;
  for (const char* who : {"jane@example.org", "bob@example.org", "carol@example.org"})
    EXPECT_TRUE(Contains(out, who)) << who << "\n" << out;
  ASSERT_TRUE(Gpg({"--decrypt", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "the plan stands: Thursday at ten.")) << out;
  EXPECT_TRUE(Contains(out, "Good signature from \"Carol White <carol@example.org>\"")) << out;
}

TEST_F(OrvenixE2E, DecryptAQuotedReplyPutsTheQuotesBackAndWarnsOnQuit) {
  std::string out;
  ASSERT_TRUE(Gpg({"--armor", "--encrypt", "--recipient", "jane@example.org"}, out, "",
                  "Meet me at noon.\nBring the papers.\n"));
  const std::string block = Block(out, "-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----");
  Spill(Message, "Jo wrote:\r\n" + Quote(" JD> ", block));
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"d"});
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  S.Type(JanePass);
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds(" JD> Meet me at noon.")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply! Do you still wish to exit? No"))
      << S.Describe();
  S.Keys({"Enter"});  // No: back to the menu
  ASSERT_TRUE(Menu()) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply!")) << S.Describe();
  S.Keys({"y"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  const std::string back = Slurp(Message);
  EXPECT_TRUE(Contains(back, " JD> Meet me at noon.")) << back;
  EXPECT_TRUE(Contains(back, " JD> Bring the papers.")) << back;
  EXPECT_FALSE(Contains(back, "BEGIN PGP")) << back;
  EXPECT_FALSE(Exists(Mail + "/REPLY"));
  EXPECT_TRUE(TempEmpty());
}

TEST_F(OrvenixE2E, VerifyAQuotedSignedMessageLeavesItAsItWas) {
  std::string out;
  ASSERT_TRUE(Gpg({"--clearsign", "--local-user", "bob@example.org"}, out, "",
                  "I, Bob, wrote this.\n"));
  const std::string quoted =
      "Bob wrote:\r\n" +
      Quote(" > ", Block(out, "-----BEGIN PGP SIGNED MESSAGE-----", "-----END PGP SIGNATURE-----"));
  Spill(Message, quoted);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"v"});
  ASSERT_TRUE(S.WaitFor("Press any key..", 30000)) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Good signature from user \"Bob Brown <bob@example.org>\""))
      << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_TRUE(NoWorkFiles());  // the unquoted copy and PGP's text of it are gone
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), quoted);
}

TEST_F(OrvenixE2E, AbortLeavesNoReplyUnderEitherName) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"a"});
  ASSERT_TRUE(S.WaitFor("Do you wish to delete your message and quit? Yes")) << S.Describe();
  S.Keys({"Enter"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  EXPECT_TRUE(status.TerminalRestored());
  EXPECT_FALSE(Exists(Message));
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  EXPECT_TRUE(fs::is_empty(Mail));
}

TEST_F(OrvenixE2E, RingPathsAreCheckedShownAndUsed) {
  const std::string ring = S.Root() + "/other.pgp";
  fs::copy_file(S.PgpPath() + "/PUBRING.PGP", ring);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(14);
  ASSERT_TRUE(S.WaitFor("Current public keyring to use")) << S.Describe();
  S.Keys({"C-y"});
  S.Type(ring);
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Current secret keyring to use")) << S.Describe();
  S.Keys({"C-y"});
  S.Type(S.Root() + "/nosuch.pgp");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Specified secret key does not exist!")) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(S.WaitFor("Current secret keyring to use")) << S.Describe();
  S.Keys({"C-y"});
  S.Type(S.PgpPath() + "/SECRING.PGP");
  S.Keys({"Enter"});
  ASSERT_TRUE(Menu()) << S.Describe();
  S.Keys({"M-i"});
  ASSERT_TRUE(S.WaitFor("Current public key: " + ring)) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  // Encrypting now reads the other ring.
  Choose(4);
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  S.Type("carol");
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  std::string out;
  ASSERT_TRUE(Gpg({"--decrypt", "--list-only", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "carol@example.org")) << out;
}

TEST_F(OrvenixE2E, AltIShowsTheRunAndAKeyClosesIt) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  const e2e::Screen before = S.Capture();
  S.Keys({"M-i"});
  ASSERT_TRUE(S.WaitFor("Detailed debug information")) << S.Describe();
  e2e::Screen box = S.Capture();
  EXPECT_TRUE(box.Contains("Message filename: " + Mail + "/REPLY.TMP")) << S.Describe();
  EXPECT_TRUE(box.Contains("Security discrepency: False")) << S.Describe();
  EXPECT_TRUE(box.Contains("PGP.EXE setting: " + e2e::Program("pgp"))) << S.Describe();
  S.Keys({"M-i"});  // refused while open: the box stays
  ASSERT_TRUE(S.WaitStable());
  EXPECT_TRUE(S.Capture().Contains("Detailed debug information"));
  S.Keys({"Space"});
  ASSERT_TRUE(S.WaitForGone("Detailed debug information")) << S.Describe();
  EXPECT_TRUE(Menu());
  EXPECT_EQ(QuitAndSave(), 0);
}

TEST_F(OrvenixE2E, SigtermInTheMenuHandsTheReplyBack) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGTERM));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
  EXPECT_EQ(Slurp(Message), Reply);
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  EXPECT_TRUE(TempEmpty());
}

TEST_F(OrvenixE2E, HangUpWhilePgpAsksForThePassPhraseHandsTheQuotedReplyBack) {
  std::string out;
  ASSERT_TRUE(Gpg({"--armor", "--encrypt", "--recipient", "jane@example.org"}, out, "",
                  "Meet me at noon.\n"));
  const std::string quoted =
      "Jo wrote:\r\n" +
      Quote(" JD> ", Block(out, "-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----"));
  Spill(Message, quoted);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"d"});
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGHUP));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status, 20000)) << S.Describe();
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
  EXPECT_EQ(Slurp(Message), quoted);
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  EXPECT_FALSE(Exists(Mail + "/REPLY"));
  EXPECT_TRUE(TempEmpty());
}

TEST_F(OrvenixE2E, SigtermWhileAChildRunsWipesItsOutput) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(5);  // signing waits for Jane's pass phrase
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGTERM));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status, 20000)) << S.Describe();
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored());
  EXPECT_EQ(Slurp(Message), Reply);
  EXPECT_TRUE(fs::is_empty(S.Temp()));
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(Mail)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"REPLY.ASC"});
}

}  // namespace
