// Orvenix in a real terminal when the file system fails it: full while it
// copies the reply, appends to it, wipes it or saves the settings or the
// group file (small file systems the test fills, where it may mount them,
// else a limit on the size of the files the run writes), and a read-only
// reply and reply directory.  Each time: the designed message, the reply
// and the other files byte for byte as they were (or as the finished
// operation left them), nothing of the reply's text elsewhere, the exit
// code.
#include <sys/stat.h>

#include "faults_fixture.h"
#include "scratch_fs.h"

namespace {

// The text made up to size bytes with quoted lines of an older mail.
std::string Padded(std::string text, size_t size) {
  const std::string line = "> an older line of the thread, quoted as it came\r\n";
  while (text.size() + line.size() <= size) text += line;
  if (text.size() + 2 < size) text += std::string(size - text.size() - 2, 'x') + "\r\n";
  return text;
}

// A case on a full disk: what the test fills, how, and what the run does.
struct FullCase {
  const char* Name;
  const char* Fill;  // the file systems filled: m(ail), t(emp), c(onfiguration)
  size_t Room;       // bytes left free on them
  size_t Limit;      // the file-size limit when none can be mounted; 0: mounted only
  bool Quoted;       // the reply quotes a block, else it is plain
  size_t Size;       // the reply's size
};

const FullCase FullCases[] = {
    {"decrypt_copy", "mtc", 0, 4096, true, 8192},
    {"verify_copy", "mtc", 0, 4096, true, 8192},
    {"signature", "mtc", 0, 8192, false, 8192},
    {"tagline", "mtc", 0, 8192, false, 8192},
    {"extract_key", "mtc", 4096, 8192, false, 8192},
    {"settings", "mtc", 0, 512, false, 100},
    {"group_file", "mtc", 0, 10, false, 100},
    {"abort", "mtc", 0, 8192, false, 8192},
    // The reply's own directory full: its unquoted copy can not be put in
    // its place, nor the plain text beside it.
    {"decrypt_into_full_mail", "m", 0, 0, true, 8192},
};

class FullDiskE2E : public FaultsE2E {
 protected:
  void TearDown() override {
    for (int fd : Held) close(fd);
    Held.clear();
    // A case that failed half-way: the program leaves the small file
    // systems before they go.
    if (!Small.empty() && S.Running()) {
      S.Signal(SIGTERM);
      e2e::ExitStatus status;
      S.WaitExit(status);
    }
    Small.clear();
  }

  // dir on a small file system of its own, with the files it had.
  bool OnSmallFs(const std::string& dir) {
    const std::string kept = dir + ".kept";
    std::error_code ec;
    fs::rename(dir, kept, ec);
    if (ec) return false;
    Small.push_back(std::make_unique<scratch::ScratchFs>());
    if (!Small.back()->Tmpfs(dir, 1 << 20)) {
      Why = Small.back()->Why();
      Small.pop_back();
      fs::remove_all(dir, ec);
      fs::rename(kept, dir, ec);
      return false;
    }
    fs::copy(kept, dir, fs::copy_options::recursive, ec);
    fs::remove_all(kept);
    return !ec;
  }
  bool Fill(const std::string& dir, size_t room) {
    int fd = scratch::FillUp(dir, room);
    if (fd >= 0) Held.push_back(fd);
    return fd >= 0;
  }
  std::string ConfigDir() const { return S.ConfigHome() + "/orvenix"; }
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The case's operation, up to its designed message and back to the menu.
  bool Act(const std::string& name) {
    if (name == "decrypt_copy") {
      S.Keys({"d"});
      return See("Error! I can't make a work copy of the message!") && Menu();
    }
    if (name == "verify_copy") {
      S.Keys({"v"});
      return See("I can't find the file without the quotes! Report to author!") && Menu();
    }
    if (name == "signature" || name == "tagline") {
      Choose(15);
      if (!S.WaitFor(" Utility Menu ")) return false;
      S.Keys({"Home"});
      for (int i = 0; i < (name == "signature" ? 5 : 6); ++i) S.Keys({"Down"});
      S.Keys({"Enter"});
      if (name == "tagline" && !See("Words to live by", "Enter")) return false;
      if (!See(name == "signature" ? "Error adding signature to your message!"
                                   : "Error adding tagline to your message!"))
        return false;
      return S.WaitFor(" Utility Menu ") && S.Keys({"Escape"}) && Menu();
    }
    if (name == "extract_key") {
      const Operation extract = {"extract_key", false, false, ""};
      return Begin(extract) && See("Error! I can't add the key(s) to the message!") &&
             Back(extract);
    }
    if (name == "settings") {
      S.Keys({"M-c"});
      if (!S.WaitFor(" Configuration ") || !S.WaitStable()) return false;
      S.Keys({"Escape"});
      return See("Unable to save configuration file!") && Menu();
    }
    if (name == "group_file") {
      Choose(7);
      if (!S.WaitFor(" Group Managment ")) return false;
      S.Keys({"Escape"});
      return See("Unable to save group list file: " + ConfigDir().substr(0, 20)) && Menu();
    }
    if (name == "decrypt_into_full_mail") {
      S.Keys({"d"});
      return See("I can't find the file without the quotes! Report to author!") &&
             S.WaitFor("Error #2 during shell") && See("Press any key..") &&
             See("Error! I can't find the decrypted message!") && Menu();
    }
    return false;
  }

  std::vector<std::unique_ptr<scratch::ScratchFs>> Small;
  std::vector<int> Held;
  std::string Why;
};

TEST_F(FullDiskE2E, EveryWriteToAFullDiskFailsAsDesignedAndChangesNothing) {
  Spill(ConfigDir() + "/MY.SIG", "-- \r\nJo\r\n");
  Spill(ConfigDir() + "/TAGS.TAG", "Words to live by\r\n");
  WriteSettings(false, [&](ConfigRecord& r) {
    r.SetEditorCommand("/bin/true @F");
    r.SetSpellCommand("/bin/true @F");
    r.SetSignatureFile(ConfigDir() + "/MY.SIG");
    r.SetTaglineFile(ConfigDir() + "/TAGS.TAG");
  });
  const std::string settings = Slurp(SettingsFile()), groups = Slurp(ConfigDir() + "/GRPLIST.CFG");
  const std::vector<std::string> configFiles = Names(ConfigDir());
  // Mounting is tried once; without it every case runs under a limit.
  bool mounting = true;
  for (const FullCase& c : FullCases) {
    SCOPED_TRACE(c.Name);
    const std::string name = c.Name;
    const std::string reply = Padded(c.Quoted ? QuotedBlock : Reply, c.Size);
    Spill(Message, reply);
    Mode("ok");
    std::vector<std::string> env;
    if (mounting) {
      for (const std::string& dir : {Mail, S.Temp(), ConfigDir()}) {
        if (!OnSmallFs(dir)) {
          mounting = false;
          break;
        }
      }
      if (!mounting) {
        Small.clear();
        std::cout << "No small file system (" << Why << "): a file-size limit instead\n";
      }
    }
    if (!mounting) {
      if (c.Limit == 0) continue;
      env.push_back("E2E_FILE_SIZE_LIMIT=" + std::to_string(c.Limit));
    }
    ASSERT_TRUE(StartOrvenix(env)) << S.Describe();
    if (mounting) {
      const std::string fill = c.Fill;
      const std::pair<char, std::string> dirs[] = {
          {'m', Mail}, {'t', S.Temp()}, {'c', ConfigDir()}};
      for (auto& [letter, dir] : dirs) {
        if (fill.find(letter) != std::string::npos) {
          ASSERT_TRUE(Fill(dir, c.Room)) << dir;
        }
      }
    }
    const std::string working = Mail + "/REPLY.TMP";
    if (name == "abort") {
      S.Keys({"a"});
      ASSERT_TRUE(See("Do you wish to delete your message and quit? Yes", "Enter")) << S.Describe();
      e2e::ExitStatus status;
      ASSERT_TRUE(S.WaitExit(status)) << S.Describe();
      EXPECT_EQ(status.Code, 0);
      EXPECT_FALSE(S.Capture().Contains("Unable to wipe")) << S.Describe();
      EXPECT_EQ(Names(Mail), std::vector<std::string>{"KEY.TXT"});
      EXPECT_EQ(Residue(reply), "");
    } else {
      ASSERT_TRUE(Act(name)) << S.Describe();
      EXPECT_EQ(Slurp(working), reply);
      EXPECT_EQ(Names(Mail), (std::vector<std::string>{"KEY.TXT", "REPLY.TMP"}));
      EXPECT_TRUE(NoWorkFiles());
      EXPECT_EQ(Residue(reply, {working}), "");
      EXPECT_EQ(Residue(standin::Secret), "");
      EXPECT_EQ(QuitAndSave(), 0);
      EXPECT_EQ(Slurp(Message), reply);
    }
    EXPECT_EQ(Slurp(SettingsFile()), settings);
    EXPECT_EQ(Slurp(ConfigDir() + "/GRPLIST.CFG"), groups);
    EXPECT_EQ(Names(ConfigDir()), configFiles);
    EXPECT_TRUE(TempEmpty());
    for (int fd : Held) close(fd);
    Held.clear();
    if (mounting) {
      // Back on the disk for the next case, the files as they are now.
      for (const std::string& dir : {Mail, S.Temp(), ConfigDir()})
        fs::copy(dir, dir + ".kept", fs::copy_options::recursive);
      S.CloseTerminal();
      for (auto& small : Small) ASSERT_TRUE(small->Unmount()) << small->Why();
      Small.clear();
      for (const std::string& dir : {Mail, S.Temp(), ConfigDir()}) {
        fs::remove_all(dir);
        fs::rename(dir + ".kept", dir);
      }
    }
  }
}

}  // namespace

namespace {

class ReadOnlyE2E : public FaultsE2E {
 protected:
  void SetUp() override {
    FaultsE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Spill(ConfigDir() + "/MY.SIG", "Jo Smith, Example Ltd\r\n");
    Spill(ConfigDir() + "/TAGS.TAG", "Words to live by\r\n");
    const std::string standin = e2e::Program("e2e_standin");
    WriteSettings(false, [&](ConfigRecord& r) {
      r.SetEditorCommand(standin + " --edit @F");
      r.SetSpellCommand(standin + " --spell @F");
      r.SetSignatureFile(ConfigDir() + "/MY.SIG");
      r.SetTaglineFile(ConfigDir() + "/TAGS.TAG");
    });
  }
  std::string ConfigDir() const { return S.ConfigHome() + "/orvenix"; }
  // Utility menu item n, its designed message, back to the main menu.
  bool UtilityItem(int n, const std::string& designed, const char* first = nullptr) {
    Choose(15);
    if (!S.WaitFor(" Utility Menu ")) return false;
    S.Keys({"Home"});
    for (int i = 1; i < n; ++i) S.Keys({"Down"});
    S.Keys({"Enter"});
    if (first && !See(first, "Enter")) return false;
    return See(designed) && S.WaitFor(" Utility Menu ") && S.Keys({"Escape"}) && Menu();
  }
  mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

// A read-only reply left alone comes back as it was, still read-only.
// Worked on, it refuses every append and keeps its bytes; PGP's results
// take its place, as the wipe of the old message resets its attributes.
TEST_F(ReadOnlyE2E, AReadOnlyReplyRefusesAppendsAndTakesPgpsResults) {
  const std::string working = Mail + "/REPLY.TMP";
  Spill(Message, QuotedBlock);
  chmod(Message.c_str(), 0400);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), QuotedBlock);
  EXPECT_EQ(ModeOf(Message), 0400u);

  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  EXPECT_TRUE(UtilityItem(6, "Error adding signature to your message!")) << S.Describe();
  EXPECT_TRUE(UtilityItem(7, "Error adding tagline to your message!", "Words to live by"))
      << S.Describe();
  const Operation extract = {"extract_key", false, false, ""};
  ASSERT_TRUE(Begin(extract) && See("Error! I can't add the key(s) to the message!") &&
              Back(extract))
      << S.Describe();
  EXPECT_EQ(Slurp(working), QuotedBlock);
  EXPECT_EQ(ModeOf(working), 0400u);
  EXPECT_TRUE(NoWorkFiles());

  S.Keys({"d"});
  ASSERT_TRUE(See("Press any key..") && Menu()) << S.Describe();
  const std::string plain =
      "Jo wrote:\r\n JD> Meet me under the clock at nine.\r\n JD> Bring the blue folder.\r\n";
  EXPECT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return Slurp(working) == plain; }))
      << Slurp(working);
  const Operation encrypt = {"encrypt", false, false, ""};
  ASSERT_TRUE(Begin(encrypt) && Menu()) << S.Describe();
  const std::string armoured = "-----BEGIN PGP MESSAGE-----\r\nVersion: stand-in\r\n\r\n" + plain +
                               "\r\n-----END PGP MESSAGE-----\r\n";
  EXPECT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return Slurp(working) == armoured; }))
      << Slurp(working);
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), armoured);
  EXPECT_EQ(MailFiles(), (std::vector<std::string>{"KEY.TXT", "REPLY.ASC"}));
  EXPECT_TRUE(TempEmpty());
}

// A directory the reply can not be renamed or replaced in: it is worked on
// under its own name, and a decryption and an encryption fail as designed,
// leaving it as it was.
TEST_F(ReadOnlyE2E, AReplyInAReadOnlyDirectoryStaysAsItWas) {
  Spill(Message, QuotedBlock);
  scratch::ScratchFs small;
  const std::string kept = Mail + ".kept";
  if (small.Tmpfs(kept, 1 << 20)) {
    // Root writes into any directory: a file system mounted read-only
    // holds the reply instead.
    fs::copy(Mail, kept, fs::copy_options::recursive);
    ASSERT_TRUE(small.RemountReadOnly());
    Mail = kept;
    Message = Mail + "/REPLY.ASC";
  } else if (geteuid() == 0) {
    GTEST_SKIP() << "no read-only directory for root: " << small.Why();
  } else {
    chmod(Mail.c_str(), 0500);
  }
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"M-i"});
  ASSERT_TRUE(See("Message filename: " + Message)) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  S.Keys({"d"});
  ASSERT_TRUE(See("I can't find the file without the quotes! Report to author!")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Error #2 during shell") && See("Press any key..")) << S.Describe();
  ASSERT_TRUE(See("Error! I can't find the decrypted message!") && Menu()) << S.Describe();
  const Operation encrypt = {"encrypt", false, false, ""};
  ASSERT_TRUE(Begin(encrypt) && See("Error #2 during shell")) << S.Describe();
  ASSERT_TRUE(See("Error! I can't find " + Message) && Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Message), QuotedBlock);
  EXPECT_EQ(MailFiles(), (std::vector<std::string>{"KEY.TXT", "REPLY.ASC"}));
  EXPECT_TRUE(TempEmpty());
  EXPECT_EQ(Residue(standin::Secret), "");
  chmod(Mail.c_str(), 0700);
}

}  // namespace
