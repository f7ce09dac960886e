// The whole program in a real terminal against real GnuPG keys made by our
// pgp command: a mail reader's reply is encrypted, signed, decrypted and
// verified through the main menu and handed back under its own name; the
// files are checked with gpg itself.
#include "orvenix_fixture.h"

namespace {

// The recipient is picked here by search rather than by a full name. Choose(4) presses Home and
// then Down three times, landing on "Encrypt message", the fourth item in the list that Menu()
// checks.
TEST_F(OrvenixE2E, EncryptToAKeyPickedFromTheListAfterTypingPartOfIt) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(4);
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  // The question mark asks for a list instead of naming a key. The text after it narrows the list:
  // "bro" is found in "Bob Brown" whatever the case, and not in "Jane Doe", so Bob's entry shows
  // and Jane's does not.
  S.Type("?bro");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Please select a key to use")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Bob Brown <bob@example.org>")) << S.Describe();
  EXPECT_FALSE(S.Capture().Contains("Jane Doe")) << S.Describe();
  S.Keys({"Enter"});
  // Wait for the file before the menu: WorkingCopyHolds() allows PGP 30 seconds, and Menu() then
  // has only the redraw left to wait for.
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  std::string out;
  // Bob's key has no pass phrase, so the empty one that Gpg() passes by default is enough to open
  // the message.
  ASSERT_TRUE(Gpg({"--decrypt", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "the plan stands: Thursday at ten.")) << out;
  // With --list-only gpg names the recipients without decrypting, which shows that Jane was not
  // quietly added beside Bob.
  ASSERT_TRUE(Gpg({"--decrypt", "--list-only", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "bob@example.org")) << out;
  EXPECT_FALSE(Contains(out, "jane@example.org")) << out;
  EXPECT_TRUE(TempEmpty());
  // No file is allowed to hold the text, not even the reply: it was handed back encrypted, so one
  // readable line anywhere is a failure.
  EXPECT_EQ(Residue(Reply), "");
}

TEST_F(OrvenixE2E, SignWithTheDefaultKeyAfterItsPassPhrase) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(5);
  // No user id is asked for first, because SetUp() wrote the settings with the private key
  // confirmation off. Jane's is the one key with a pass phrase, so this prompt also shows that
  // hers was taken as the default.
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  S.Type(JanePass);
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP SIGNATURE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  std::string out;
  ASSERT_TRUE(Gpg({"--verify", Message}, out)) << out;
  // gpg reports a signature in its messages, not in its output proper, so this relies on RunTool()
  // collecting both in out.
  EXPECT_TRUE(Contains(out, "Good signature from \"Jane Doe <jane@example.org>\"")) << out;
  EXPECT_TRUE(Contains(Slurp(Message), "the plan stands: Thursday at ten."));
  EXPECT_EQ(Residue(Reply, {Message}), "");  // clear-signed: the text stays readable
}

TEST_F(OrvenixE2E, SignAndEncryptToThreeRecipients) {
  // This replaces the whole settings file that SetUp() wrote, so it has to come before the program
  // is started.
  WriteSettings(true);  // the user's own key is asked for
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(10);
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  // The first question is for the signer, not for a recipient. Carol's key has no pass phrase, so
  // the recipients are asked for next, and the signature checked at the end must be hers.
  S.Type("carol");
  S.Keys({"Enter"});
  int person = 0;
  for (const char* who : {"jane", "bob brown", "carol"}) {
    // Waiting for the number keeps a name from being typed into the field before it. The counter
    // is raised before use, so jane goes to "Person #1:", bob brown to #2 and carol to #3.
    ASSERT_TRUE(S.WaitFor("Person #" + std::to_string(++person) + ":")) << S.Describe();
    S.Type(who);
    S.Keys({"Enter"});
  }
  ASSERT_TRUE(S.WaitFor("Person #4:")) << S.Describe();
  // An empty entry ends the list; the fourth prompt gives no fourth recipient.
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
  // One usable key is enough to open the message. Jane's would need her pass phrase, but Bob's and
  // Carol's open with the empty one given here.
  ASSERT_TRUE(Gpg({"--decrypt", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "the plan stands: Thursday at ten.")) << out;
  EXPECT_TRUE(Contains(out, "Good signature from \"Carol White <carol@example.org>\"")) << out;
  EXPECT_EQ(Residue(Reply), "");
}

TEST_F(OrvenixE2E, DecryptAQuotedReplyPutsTheQuotesBackAndWarnsOnQuit) {
  const std::string quoted = QuotedForJane("Meet me at noon.\nBring the papers.\n");
  // QuotedForJane() returns an empty string when gpg fails; stop here rather than run the program
  // on an empty reply.
  ASSERT_FALSE(quoted.empty());
  // This replaces the plain reply that SetUp() left under the same name, and must be done before
  // the start, when the program takes the file over under its working name.
  Spill(Message, quoted);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(DecryptAsJane()) << S.Describe();  // PGP's verdict waits
  S.Keys({"Space"});
  ASSERT_TRUE(WorkingCopyHolds(" JD> Meet me at noon.")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  // QuitAndSave() is no use while the reply holds decrypted text: it waits for the ordinary save
  // question and would return -2 when this warning comes up in its place.
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply! Do you still wish to exit? No"))
      << S.Describe();
  S.Keys({"Enter"});  // No: back to the menu
  ASSERT_TRUE(Menu()) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply!")) << S.Describe();
  // The warning stands on No, so Enter would only lead back to the menu again; leaving takes an
  // explicit y.
  S.Keys({"y"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  const std::string back = Slurp(Message);
  // The comparison is exact. The two lines were encrypted with LF ends and come back with CR LF
  // and the " JD> " prefix of the block they replace, while "Jo wrote:", which was outside the
  // block, is unchanged.
  EXPECT_EQ(back, "Jo wrote:\r\n JD> Meet me at noon.\r\n JD> Bring the papers.\r\n");
  EXPECT_FALSE(Exists(Mail + "/REPLY"));
  EXPECT_TRUE(TempEmpty());
  // The reply itself is allowed to hold the lines, since it was knowingly saved in plain; no other
  // file may.
  EXPECT_EQ(Residue("Meet me at noon.\nBring the papers.\n", {Message}), "");
}

// A reply that quotes a signed and encrypted block and a clear-signed one:
// the signature's verdict stays on the screen until a key, and the plain
// text takes the place of its block alone.
TEST_F(OrvenixE2E, DecryptInPlaceShowsTheVerdictAndKeepsTheRestOfTheReply) {
  std::string out;
  // Bob signs because his key needs no pass phrase, so the only prompt in the run is the one for
  // Jane's key, which DecryptAsJane() answers.
  ASSERT_TRUE(Gpg({"--armor", "--sign", "--local-user", "bob@example.org", "--encrypt",
                   "--recipient", "jane@example.org"},
                  out, "", "Meet me at noon.\nBring the papers.\n"));
  const std::string secret = Block(out, "-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----");
  ASSERT_TRUE(Gpg({"--clearsign", "--local-user", "carol@example.org"}, out, "", "Carol says hi.\n"));
  const std::string carol =
      Block(out, "-----BEGIN PGP SIGNED MESSAGE-----", "-----END PGP SIGNATURE-----");
  const std::string before = "Hi Jo,\r\n\r\nOn Monday, Jo Doe <jo@example.org> wrote:\r\n";
  // The tail is made of things a careless rewrite would damage: a bare quote mark, a second
  // armoured block, an empty line and a "-- " line whose last space counts.
  const std::string after = " JD>\r\n" + Quote(" JD> ", carol) + "\r\nMy own answer.\r\n-- \r\nJane\r\n";
  Spill(Message, before + Quote(" JD> ", secret) + after);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(DecryptAsJane()) << S.Describe();
  // Look before pressing Space, which closes the pause and takes the verdict off the screen.
  EXPECT_TRUE(S.Capture().Contains("Good signature from user \"Bob Brown <bob@example.org>\""))
      << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  // The run is still going, so the text is under its working name. Menu() has returned by now,
  // which means that the program is done with the file and the whole of it can be compared.
  EXPECT_EQ(Slurp(Mail + "/REPLY.TMP"),
            before + " JD> Meet me at noon.\r\n JD> Bring the papers.\r\n" + after);
  EXPECT_TRUE(NoWorkFiles());
  EXPECT_EQ(Residue("Meet me at noon.\nBring the papers.\n", {Mail + "/REPLY.TMP"}), "");
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply!")) << S.Describe();
  S.Keys({"y"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  EXPECT_FALSE(Exists(Mail + "/REPLY"));
}

// A clear-signed text that was changed: PGP's verdict, a bad signature and
// its exit code, waits for a key; the text is taken all the same.
TEST_F(OrvenixE2E, ABadSignatureIsShownUntilAKeyIsPressed) {
  std::string out;
  ASSERT_TRUE(Gpg({"--clearsign", "--local-user", "bob@example.org"}, out, "",
                  "I, Bob, owe Jo ten pounds.\n"));
  std::string forged = Block(out, "-----BEGIN PGP SIGNED MESSAGE-----", "-----END PGP SIGNATURE-----");
  // The first "ten" in the block is the one in the sentence, so "Jo ten pounds" becomes "Jo
  // tenthousand pounds" under a signature made for the old words. If the word were not there,
  // replace() would throw std::out_of_range.
  forged.replace(forged.find("ten"), 3, "tenthousand");
  Spill(Message, "Bob wrote:\r\n" + Quote(" > ", forged));
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  // DecryptAsJane() does not fit here: a clear-signed text needs no secret key, so its wait for a
  // pass phrase prompt would time out.
  S.Keys({"d"});
  ASSERT_TRUE(S.WaitFor("Press any key..", 30000)) << S.Describe();
  e2e::Screen verdict = S.Capture();
  EXPECT_TRUE(verdict.Contains("Bad signature from user \"Bob Brown <bob@example.org>\""))
      << S.Describe();
  EXPECT_TRUE(verdict.Contains("Error #30 during shell")) << S.Describe();
  ASSERT_TRUE(S.WaitStable(500));
  EXPECT_TRUE(S.Capture().Contains("Bad signature from user")) << S.Describe();  // it stays
  S.Keys({"Space"});
  // The changed wording is what must arrive, with the reply's own " > " prefix put back.
  ASSERT_TRUE(WorkingCopyHolds(" > I, Bob, owe Jo tenthousand pounds.")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply!")) << S.Describe();
  S.Keys({"y"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
}

// A key added from a hostile mail, first in the ring, copies Bob's user id
// as its second: picking the real Bob from the list encrypts to Bob alone,
// without a question about several keys.
TEST_F(OrvenixE2E, TheKeyPickedIsTheKeyUsed) {
  std::string out;
  // The ring has to be altered before the start. The hostile key's bytes go in front of the
  // existing ring, so any lookup by user id that stops at the first match would find Mallory.
  ASSERT_TRUE(HostileKeyFirst(out)) << out;

  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(4);
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  // "bob" fits both keys, Mallory's through its second user id, so the list has two entries in
  // ring order: Mallory, then the real Bob. One Down therefore reaches Bob.
  S.Type("?bob");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Please select a key to use")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Mallory <mallory@evil.example>")) << S.Describe();
  S.Keys({"Down", "Enter"});  // Bob Brown, second
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  // The status lines on descriptor 1 go into out along with the rest; gpg writes one ENC_TO line
  // for each key the message is encrypted to.
  ASSERT_TRUE(Gpg({"--decrypt", "--list-only", "--status-fd", "1", Message}, out)) << out;
  size_t encTo = 0;
  // Counts the matches by searching on from one place past the last. With a single line at
  // position 40 the count becomes 1, the next search starts at 41, finds nothing and ends the
  // loop.
  for (size_t at = 0; (at = out.find("ENC_TO ", at)) != std::string::npos; ++at) ++encTo;
  EXPECT_EQ(encTo, 1u) << out;
  EXPECT_TRUE(Contains(out, "Bob Brown")) << out;
  EXPECT_FALSE(Contains(out, "Mallory")) << out;
}

// A reply that quotes a key block: PGP asks, adds the key, and Orvenix
// says which key the ring gained; the reply stays as it was.
TEST_F(OrvenixE2E, AddingAKeySaysWhichAndLeavesTheReply) {
  // The new key is made in a home apart from the session's, so the ring the program uses does not
  // know it until PGP adds it.
  const std::string other = NewHome("other");
  std::string out;
  ASSERT_TRUE(GpgIn(other, {"--quick-gen-key", "Dave Outsider <dave@example.net>", "ed25519",
                            "default", "never"}, out)) << out;
  ASSERT_TRUE(GpgIn(other, {"--armor", "--export"}, out)) << out;
  const std::string key = Block(out, "-----BEGIN PGP PUBLIC KEY BLOCK-----", "-----END PGP PUBLIC KEY BLOCK-----");
  ASSERT_TRUE(GpgIn(other, {"--with-colons", "--list-keys"}, out)) << out;
  // The record is looked for with the newline in front, so that "pub:" is matched only at the
  // start of a line.
  const size_t pub = out.find("\npub:");
  ASSERT_NE(pub, std::string::npos) << out;
  std::vector<std::string> fields;
  // Cuts out the one line without its newlines. With pub at 20 and the next newline at 90, it
  // starts at 21 and takes 90 - 20 - 1 = 69 characters, up to 89.
  std::stringstream line(out.substr(pub + 1, out.find('\n', pub + 1) - pub - 1));
  for (std::string f; std::getline(line, f, ':');) fields.push_back(f);
  // The key id is the fifth field, fields[4], and is read further down; a shorter line must stop
  // the test here.
  ASSERT_GT(fields.size(), 4u);
  const std::string reply = "Dave wrote:\r\n" + Quote(" > ", key);
  Spill(Message, reply);

  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"d"});
  ASSERT_TRUE(S.WaitFor("Do you want to add this keyfile", 30000)) << S.Describe();
  // PGP's own question reads a line, so y needs an Enter after it, unlike the yes or no boxes of
  // Orvenix, which close on the letter alone.
  S.Type("y");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Key added to the public ring:", 30000)) << S.Describe();
  // gpg lists the key id with sixteen hex digits and the box shows the last eight:
  // 0123456789ABCDEF would appear as 0x89ABCDEF.
  EXPECT_TRUE(S.Capture().Contains("0x" + fields[4].substr(8) + " Dave Outsider <dave@example.net>"))
      << S.Describe();
  // Adding a key yields no plain text, and that must not be reported as a decrypted message that
  // can't be found.
  EXPECT_FALSE(S.Capture().Contains("can't find")) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), reply);
  // gpg fails when no key matches, so its success alone shows that the ring gained Dave's key.
  ASSERT_TRUE(Gpg({"--with-colons", "--list-keys", "dave@example.net"}, out)) << out;
}

// A pgp killed with SIGKILL after it wrote the plain text: nothing of it is
// left anywhere, the reply comes back whole, and the exit code waits.
TEST_F(OrvenixE2E, APgpKilledAfterWritingLeavesNothingBehind) {
  const std::string quoted = QuotedForJane("Meet me at noon.\n");
  ASSERT_FALSE(quoted.empty());
  Spill(Message, quoted);
  const std::string bin = S.Root() + "/bin";
  mkdir(bin.c_str(), 0700);
  Spill(bin + "/gpg",
        "#!/bin/sh\n/usr/bin/gpg \"$@\"\nrc=$?\n"
        "for a in \"$@\"; do [ \"$a\" = --decrypt ] && kill -KILL $PPID; done\nexit $rc\n");
  chmod((bin + "/gpg").c_str(), 0700);
  const char* path = getenv("PATH");
  // The script's directory goes first in PATH, ahead of the real gpg's; the rest is kept so that
  // the other programs are still found.
  ASSERT_TRUE(StartOrvenix({"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")})) << S.Describe();
  ASSERT_TRUE(DecryptAsJane()) << S.Describe();
  // 137 is 128 + 9, the usual shell code for a process ended by signal 9, SIGKILL.
  EXPECT_TRUE(S.Capture().Contains("Error #137 during shell")) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(S.WaitFor("Error! I can't find the decrypted message!")) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  // With no plain text to put in, the working copy must still be the armoured reply, byte for
  // byte.
  EXPECT_EQ(Slurp(Mail + "/REPLY.TMP"), quoted);
  EXPECT_EQ(Residue("Meet me at noon.\n"), "");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(Mail)) left.push_back(e.path().filename().string());
  // Comparing the whole listing also catches leftovers under names this test does not foresee.
  EXPECT_EQ(left, std::vector<std::string>{"REPLY.TMP"});
  EXPECT_TRUE(NoWorkFiles());
  // The ordinary save question comes up here, not the warning about an unencrypted reply, because
  // nothing was decrypted into it; otherwise this would return -2.
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), quoted);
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
  // The working copy is allowed because a clear-signed text can be read in the reply itself; the
  // unquoted copies made for PGP are not.
  EXPECT_EQ(Residue("I, Bob, wrote this.\n", {Mail + "/REPLY.TMP"}), "");
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), quoted);
}

TEST_F(OrvenixE2E, AbortLeavesNoReplyUnderEitherName) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"a"});
  ASSERT_TRUE(S.WaitFor("Do you wish to delete your message and quit? Yes")) << S.Describe();
  // This question stands on Yes, so Enter deletes the reply, where the same key at the unencrypted
  // reply warning keeps the program running.
  S.Keys({"Enter"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  EXPECT_TRUE(status.TerminalRestored());
  EXPECT_FALSE(Exists(Message));
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  EXPECT_TRUE(fs::is_empty(Mail));
  EXPECT_EQ(Residue(Reply), "");
}

TEST_F(OrvenixE2E, RingPathsAreCheckedShownAndUsed) {
  const std::string ring = S.Root() + "/other.pgp";
  // The copy holds the same keys under another name, so Carol can still be found once the setting
  // points to it.
  fs::copy_file(S.PgpPath() + "/PUBRING.PGP", ring);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(14);
  ASSERT_TRUE(S.WaitFor("Current public keyring to use")) << S.Describe();
  // The field opens with the current path in it; Ctrl-Y empties it, or the new path would be added
  // to the old one.
  S.Keys({"C-y"});
  S.Type(ring);
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Current secret keyring to use")) << S.Describe();
  S.Keys({"C-y"});
  S.Type(S.Root() + "/nosuch.pgp");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("The secret key ring does not exist: " + S.Root() + "/nosuch.pgp"))
      << S.Describe();
  S.Keys({"Space"});
  // After the refusal the same question comes back, so a wrong path can't be left in the settings
  // by closing the box. The public ring entered before it is kept, as the Alt-I box shows below.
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
  // The box gives the working name, not the REPLY.ASC that the program was started with.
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

// The first report of the mouse is where the pointer is: a click on an
// item runs that item, not one counted from a parked pointer.
TEST_F(OrvenixE2E, AClickOnAMenuItemRunsThatItem) {
  const std::string shell = S.Root() + "/shell";
  Spill(shell, "#!/bin/sh\necho ran >\"$HOME/shell-ran\"\n");
  chmod(shell.c_str(), 0700);
  ASSERT_TRUE(StartOrvenix({"COMSPEC=" + shell})) << S.Describe();
  int x, y;
  ASSERT_TRUE(S.Capture().Find("Jump to dos", x, y)) << S.Describe();
  // Find() gives the start of the label, and three columns on is still within "Jump to dos". No
  // key or mouse movement comes before the press, so it is the first the program hears of the
  // pointer.
  ASSERT_TRUE(S.MousePress(x + 3, y) && S.MouseRelease(x + 3, y));
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return Exists(S.Home() + "/shell-ran"); }))
      << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), Reply);
}

TEST_F(OrvenixE2E, SigtermInTheMenuHandsTheReplyBack) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGTERM));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  // Code 1 sets an end by signal apart from an ordinary quit, which gives 0; the reply is handed
  // back in both cases.
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
  EXPECT_EQ(Slurp(Message), Reply);
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  EXPECT_TRUE(TempEmpty());
  EXPECT_EQ(Residue(Reply, {Message}), "");
}

TEST_F(OrvenixE2E, HangUpWhilePgpAsksForThePassPhraseHandsTheQuotedReplyBack) {
  const std::string quoted = QuotedForJane("Meet me at noon.\n");
  ASSERT_FALSE(quoted.empty());
  Spill(Message, quoted);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"d"});
  // The prompt shows that PGP is running and waiting, so the signal arrives while Orvenix has a
  // child to deal with.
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
  // No exception is needed for the reply: the pass phrase was never given, so it is still
  // encrypted.
  EXPECT_EQ(Residue("Meet me at noon.\n"), "");
}

// PGP, in a process group of its own, owns the terminal while it asks:
// Ctrl-C at its prompt ends PGP, not Orvenix, and the reply stays.
TEST_F(OrvenixE2E, CtrlCAtThePassPhrasePromptReachesPgpOnly) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(5);
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  ASSERT_TRUE(S.Keys({"C-c"}));
  // Any of these may come first after Ctrl-C: the pause, an error box or the menu itself. The
  // exact order is not part of what is tested.
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen& s) {
    return s.Contains("Press any key") || s.Contains("Error") || s.Contains(" Main Menu ");
  })) << S.Describe();
  EXPECT_TRUE(S.Running());
  // PGP's failure is shown (a box or two); then the menu.
  for (int i = 0; i < 4 && !(S.WaitStable() && Menu(500)); ++i) S.Keys({"Space"});
  // The loop before this gives up quietly after four tries, so the menu is checked for here with
  // the full time allowed.
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), Reply);
  EXPECT_TRUE(TempEmpty());
}

TEST_F(OrvenixE2E, SigtermWhileAChildRunsWipesItsOutput) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(5);  // signing waits for Jane's pass phrase
  ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGTERM));
  e2e::ExitStatus status;
  // More time than usual is given, since the child has to be ended and its files wiped before
  // Orvenix can leave.
  ASSERT_TRUE(S.WaitExit(status, 20000)) << S.Describe();
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored());
  EXPECT_EQ(Slurp(Message), Reply);
  EXPECT_TRUE(fs::is_empty(S.Temp()));
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(Mail)) left.push_back(e.path().filename().string());
  // The reply is back under its own name and alone: neither the working copy nor a half-made
  // signature is beside it.
  EXPECT_EQ(left, std::vector<std::string>{"REPLY.ASC"});
  EXPECT_EQ(Residue(Reply, {Message}), "");
}

// Refused before anything is changed: no terminal mode, no file touched,
// one line on standard error, exit code 1.
TEST(OrvenixStartE2E, AnUnusableTerminalIsRefusedBeforeAnythingChanges) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // Three ways to be unusable: a known terminal without cursor movement, a name that terminfo does
  // not have, and an empty TERM, which counts as not set. Line is searched for as part of the
  // screen, so it may stop short of the full message.
  const struct {
    const char* Term;
    const char* Line;
  } cases[] = {
      {"dumb", "Orvenix can not use the terminal \"dumb\": it can not move the cursor."},
      {"no-such-terminal", "Orvenix can not use the terminal \"no-such-terminal\": it has no terminfo"},
      {"", "Orvenix needs a terminal it can draw on, and TERM is not set."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Term);
    // A fresh session for each case keeps files and screen text of one from passing for those of
    // the next. A failed ASSERT ends the whole test, not just its case.
    e2e::Session s;
    ASSERT_TRUE(s.Ok());
    const std::string message = s.Root() + "/REPLY.ASC";
    Spill(message, Reply);
    e2e::StartOptions options;
    options.Term = c.Term;
    ASSERT_TRUE(s.Start({e2e::Program("orvenix"), message}, options));
    e2e::ExitStatus status;
    ASSERT_TRUE(s.WaitExit(status)) << s.Describe();
    EXPECT_EQ(status.Code, 1);
    EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    EXPECT_TRUE(s.WaitFor(c.Line)) << s.Describe();
    EXPECT_EQ(Slurp(message), Reply);
    EXPECT_FALSE(Exists(s.Root() + "/REPLY.TMP"));
    EXPECT_TRUE(fs::is_empty(s.Temp()));
    // Not even the settings directory may be made; no fixture has written one here, so its
    // presence would be the program's doing.
    EXPECT_FALSE(Exists(s.ConfigHome() + "/orvenix"));
  }
}

TEST(OrvenixStartE2E, HelpAndVersionNeedNoFileAndMakeNone) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* option : {"--help", "--version", "-h"}) {
    SCOPED_TRACE(option);
    e2e::Session s;
    ASSERT_TRUE(s.Ok());
    e2e::StartOptions options;
    options.Term = "dumb";  // no terminal is needed for these
    ASSERT_TRUE(s.Start({e2e::Program("orvenix"), option}, options));
    e2e::ExitStatus status;
    ASSERT_TRUE(s.WaitExit(status)) << s.Describe();
    EXPECT_EQ(status.Code, 0);
    EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    // Waiting for the banner first makes sure that the output has reached the screen before the
    // capture below looks for the usage text.
    EXPECT_TRUE(s.WaitFor("Orvenix v1.22a Gamma")) << s.Describe();
    // The usage text must be there for --help and -h and must be missing for --version. The option
    // is made a std::string because comparing the bare pointers would compare addresses, not text.
    EXPECT_EQ(s.Capture().Contains("Usage: "), std::string(option) != "--version") << s.Describe();
    // An option must not be taken for the name of a message, which would leave a file such as
    // "--help" or "--help.TMP" behind.
    EXPECT_FALSE(Exists(s.Root() + "/" + option));
    EXPECT_FALSE(Exists(s.Root() + "/" + option + ".TMP"));
    EXPECT_TRUE(fs::is_empty(s.Temp()));
  }
}

}  // namespace
