// Symbolic links planted where Orvenix or PGP writes: the run's work files
// and PGP's work directory, the working name of the reply, PGP's outputs
// and their unfinished names, the name the reply is moved aside to, the
// settings, the group list and the tagline file.  Nothing is ever written
// through one: what lies behind it keeps its bytes, and the operation
// either works (the link is gone) or fails as designed.
#include "faults_fixture.h"

namespace {

// Both victims hold these bytes, so a write through a planted link shows up as a difference in
// Untouched.
const char Behind[] = "the file behind the link\n";

// Takes the first directory found directly under temp and gives "" when there is none. The program
// must therefore be running, with its work directory made, before an "@work/" place is resolved.
std::string WorkDirOf(const std::string& temp) {
  for (auto& e : fs::directory_iterator(temp))
    if (e.is_directory()) return e.path().string();
  return "";
}

// An Op needs its own branch in RunCases. One that reads the reply must also be named in the tests
// there for "start", "decrypt" and "verify", or it runs with the writing cases.
struct LinkCase {
  const char* Place;  // "@mail/NAME", "@work/NAME"; "@work/PGP" links to a directory
  const char* Op;     // decrypt, verify, encrypt, extract_key; "start" plants it first
};

// A place may appear under several operations, since each row gets its own run of the program and
// its own link.
const LinkCase LinkCases[] = {
    {"@mail/REPLY.TMP", "start"},
    {"@mail/REPLY", "decrypt"},
    {"@work/Orvenix.ORG", "decrypt"},
    {"@work/Orvenix.TMP", "decrypt"},
    {"@work/PGP", "decrypt"},
    {"@work/Orvenix.TMP", "verify"},
    {"@work/Orvenix", "verify"},
    {"@mail/REPLY.ASC", "encrypt"},
    {"@mail/.REPLY.ASC.pgp-tmp", "encrypt"},
    {"@mail/REPLY.TMP.orvenix-old", "encrypt"},
    {"@work/Orvenix.ASC", "extract_key"},
    {"@work/Orvenix.KEY", "extract_key"},
};

class LinksE2E : public OrvenixE2E {
 protected:
  // Makes both victims afresh, then the link. mkdir's result is ignored because the directory
  // remains from the case before. symlink never replaces a name, so false can mean that something
  // already lies at the place. The prefix is six characters but substr(5) keeps its slash:
  // "@mail/REPLY" becomes Mail + "/REPLY".
  bool Plant(const std::string& place) {
    Victim = S.Root() + "/victim";
    VictimDir = S.Root() + "/victim-dir";
    Spill(Victim, Behind);
    mkdir(VictimDir.c_str(), 0700);
    Spill(VictimDir + "/kept", Behind);
    std::string path = place;
    if (path.rfind("@mail/", 0) == 0) path = Mail + path.substr(5);
    if (path.rfind("@work/", 0) == 0) path = WorkDirOf(S.Temp()) + path.substr(5);
    const bool dir = place == "@work/PGP";
    Planted = path;
    return symlink((dir ? VictimDir : Victim).c_str(), path.c_str()) == 0;
  }
  bool Untouched() {
    return Slurp(Victim) == Behind && Slurp(VictimDir + "/kept") == Behind &&
           fs::directory_iterator(VictimDir) != fs::directory_iterator();
  }

  // The cases of LinkCases whose operation reads the reply (starting,
  // decrypting, verifying), or the others.
  void RunCases(bool reading) {
    const std::string secret = "Meet me at noon.\nBring the papers.\n";
    const std::string quoted = QuotedForJane(secret);
    ASSERT_FALSE(quoted.empty());
    std::string out;
    ASSERT_TRUE(
        Gpg({"--clearsign", "--local-user", "bob@example.org"}, out, "", "I, Bob, wrote this.\n"));
    const std::string signedReply =
        "Bob wrote:\r\n" + Quote(" > ", Block(out, "-----BEGIN PGP SIGNED MESSAGE-----",
                                              "-----END PGP SIGNATURE-----"));
    const std::string working = Mail + "/REPLY.TMP";
    // All cases share the environment of one Session, so each must end its program and leave no
    // link behind before the next starts.
    for (const LinkCase& c : LinkCases) {
      const std::string op = c.Op;
      if (reading != (op == "start" || op == "decrypt" || op == "verify")) continue;
      SCOPED_TRACE(std::string(c.Place) + " " + c.Op);
      const std::string reply = op == "decrypt" ? quoted : op == "verify" ? signedReply : Reply;
      Spill(Message, reply);
      // A link for "start" must lie there before the program first makes its working copy. The
      // others wait until after the start, when the work directory exists.
      if (op == "start") {
        ASSERT_TRUE(Plant(c.Place));
      }
      ASSERT_TRUE(StartOrvenix()) << S.Describe();
      if (op != "start") {
        ASSERT_TRUE(Plant(c.Place)) << c.Place;
      }
      std::string result = reply;
      // PGP asks before it replaces what lies at its output's name.
      const bool atOutput =
          std::string(c.Place) == "@mail/REPLY" || std::string(c.Place) == "@mail/REPLY.ASC";
      // Answers PGP's question only for the two places in atOutput. Elsewhere it returns true at
      // once, so the caller can go straight on to the next prompt.
      auto overwrite = [&] {
        if (!atOutput) return true;
        if (!S.WaitFor("already exists. Overwrite (y/N)?", 30000)) return false;
        S.Type("y");
        return S.Keys({"Enter"});
      };
      if (op == "decrypt") {
        S.Keys({"d"});
        ASSERT_TRUE(overwrite()) << S.Describe();
        ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
        S.Type(JanePass);
        S.Keys({"Enter"});
        ASSERT_TRUE(S.WaitFor("Press any key..", 30000)) << S.Describe();
        S.Keys({"Space"});
        // The secret's two lines as they stand in the reply once decrypted: each behind " JD> "
        // and ending in CR LF. Verifying and starting leave result equal to the reply they began
        // with.
        result = "Jo wrote:\r\n JD> Meet me at noon.\r\n JD> Bring the papers.\r\n";
      } else if (op == "verify") {
        S.Keys({"v"});
        ASSERT_TRUE(S.WaitFor("Good signature from user", 30000)) << S.Describe();
        S.Keys({"Space"});
      } else if (op == "encrypt") {
        Choose(4);
        ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
        S.Type("bob");
        S.Keys({"Enter"});
        ASSERT_TRUE(overwrite()) << S.Describe();
        ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
      } else if (op == "extract_key") {
        Choose(12);
        ASSERT_TRUE(S.WaitFor(" Key Utility Menu ")) << S.Describe();
        S.Keys({"p"});
        ASSERT_TRUE(S.WaitFor("Type the key to extract")) << S.Describe();
        S.Keys({"C-y"});
        S.Type("bob");
        S.Keys({"Enter"});
        ASSERT_TRUE(WorkingCopyHolds("-----END PGP PUBLIC KEY BLOCK-----")) << S.Describe();
        ASSERT_TRUE(S.WaitFor(" Key Utility Menu ")) << S.Describe();
        S.Keys({"Escape"});
      }
      ASSERT_TRUE(Menu()) << S.Describe();
      // Polled, since the menu may show before the file has its final bytes. Encrypting and
      // extracting are left out because result is not worked out for them; their branches look for
      // the armour line instead.
      if (op == "decrypt" || op == "verify" || op == "start") {
        EXPECT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return Slurp(working) == result; }))
            << Slurp(working);
      }
      EXPECT_TRUE(NoWorkFiles());
      EXPECT_TRUE(Untouched());
      // An ordinary file may now stand at the name; only a remaining link fails. Exists does not
      // follow links, so a dangling one would count too.
      EXPECT_FALSE(Exists(Planted) && fs::is_symlink(Planted)) << Planted;
      S.Keys({"Escape"});
      // Either question may come, depending on the state of the reply, and "y" answers both.
      ASSERT_TRUE(S.WaitUntil([](const e2e::Screen& s) {
        return s.Contains("Do you wish to save your message and quit?") ||
               s.Contains("You have not encrypted the reply!");
      })) << S.Describe();
      S.Keys({"y"});
      e2e::ExitStatus status;
      ASSERT_TRUE(S.WaitExit(status)) << S.Describe();
      EXPECT_EQ(status.Code, 0);
      if (op == "decrypt" || op == "verify" || op == "start") {
        EXPECT_EQ(Slurp(Message), result);
      }
      // Checked again because saving on the way out writes files too.
      EXPECT_TRUE(Untouched());
      EXPECT_TRUE(TempEmpty());
      // Message is named here since after decrypting it rightly holds the secret.
      EXPECT_EQ(Residue(secret, {Message}), "");
      // Planted covers only the original name; this also finds a link that was renamed within the
      // mail directory.
      for (auto& e : fs::directory_iterator(Mail)) EXPECT_FALSE(e.is_symlink()) << e.path();
    }
  }

  // Set by Plant, which must have run before Untouched is called.
  std::string Victim, VictimDir, Planted;
};

// The cases in two tests, each short.
TEST_F(LinksE2E, NothingIsWrittenThroughALinkByStartingDecryptingOrVerifying) { RunCases(true); }

TEST_F(LinksE2E, NothingIsWrittenThroughALinkByEncryptingOrExtractingKeys) { RunCases(false); }

using SavedFilesE2E = FaultsE2E;

// The files the run saves refuse a link in their place and say so.
TEST_F(SavedFilesE2E, TheSettingsGroupAndTaglineFilesRefuseALink) {
  const std::string victim = S.Root() + "/victim";
  const std::string dir = S.ConfigHome() + "/orvenix";
  const std::string tags = dir + "/TAGS.TAG";
  Spill(Message, std::string(Reply) + "... Be seeing you\r\n");
  // Puts the tagline file beside the settings, so that all three cases can build their path from
  // dir.
  WriteSettings(false, [&](ConfigRecord& r) { r.SetTaglineFile(tags); });
  const struct {
    const char* File;
    const char* Designed;
  } cases[] = {
      {"ORVENIX.CFG", "Unable to save configuration file!"},
      {"GRPLIST.CFG", "Unable to save group list file: "},
      {"TAGS.TAG", "Unable to add the tagline to: "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = dir + "/" + c.File;
    // The victim gets the file's own content, so reading through the link still gives the program
    // what it had. A file that does not exist yet gets the one line instead.
    const std::string before = Exists(file) ? Slurp(file) : std::string("one tagline\r\n");
    Spill(victim, before);
    // symlink fails on an existing name, so the real file has to go first; removing a missing one
    // is no error.
    fs::remove(file);
    ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
    ASSERT_TRUE(StartOrvenix()) << S.Describe();
    const std::string name = c.File;
    if (name == "ORVENIX.CFG") {
      S.Keys({"M-c"});
      ASSERT_TRUE(S.WaitFor(" Configuration ") && S.WaitStable()) << S.Describe();
      S.Keys({"Escape"});
    } else if (name == "GRPLIST.CFG") {
      Choose(7);
      ASSERT_TRUE(S.WaitFor(" Group Managment ")) << S.Describe();
      S.Keys({"Escape"});
    } else {
      S.Keys({"l"});
      ASSERT_TRUE(S.WaitFor("Use arrow keys to scroll this message.")) << S.Describe();
      S.Keys({"M-a"});
      ASSERT_TRUE(S.WaitFor("Tagline: Be seeing you")) << S.Describe();
      S.Keys({"Enter"});
    }
    ASSERT_TRUE(See(c.Designed)) << S.Describe();
    // The tagline was added from the message view, which takes one more key to leave before the
    // menu.
    if (name == "TAGS.TAG") S.Keys({"Escape"});
    ASSERT_TRUE(Menu()) << S.Describe();
    EXPECT_EQ(QuitAndSave(), 0);
    EXPECT_EQ(Slurp(victim), before);
    // Unlike the work files in RunCases, where the link must be gone, a saved file's link is left
    // as it was.
    EXPECT_TRUE(fs::is_symlink(file));
    // Removes the link, not the victim, and puts a real file back. Otherwise the next case's Spill
    // into victim would also change this file, for instance the settings that the next start
    // reads.
    fs::remove(file);
    fs::copy_file(victim, file);
  }
}

}  // namespace
