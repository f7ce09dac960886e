// The spelling check with a fake spell checker that corrects the message
// and leaves its backups beside it.
#include "keys/spelling.h"

#include <algorithm>
#include <filesystem>

#include "config/config.h"
#include "run/runstate.h"
#include "screen_support.h"

namespace {

class SpellingTest : public KeysScreenTest {
 protected:
  void SetUp() override {
    KeysScreenTest::SetUp();
    std::filesystem::create_directory(Path("bin"));
    std::filesystem::create_directory(Path("work"));
    WriteFile(Path("bin/speller"), "");
    ::Run.WorkDir = Path("work") + "/";
    // @F stands for the message's path, so a run should get two arguments: -x and that path.
    Config.SetSpellCommand(Path("bin/speller") + " -x @F");
  }

  // Puts the message at dir/name (dir made); the run state follows.
  void Message(const std::string& dir, const std::string& name, const std::string& ext) {
    std::filesystem::create_directories(Path(dir));
    ::Run.MessageDir = Path(dir) + "/";
    ::Run.MessageName = name;
    ::Run.MessageExt = ext;
    ::Run.MessageFile = ::Run.MessageDir + name + ext;
    ::Run.GivenMessageFile = ::Run.MessageFile;
    WriteFile(::Run.MessageFile, "Teh message\r\n");
  }
};

}  // namespace

TEST_F(SpellingTest, CheckerRunsOnTheMessageAndItsBackupsAreWiped) {
  // The second directory has a blank in its name, so a path split at blanks would fail the
  // argument check.
  for (const char* dir : {"mail", "my mail"}) {
    SCOPED_TRACE(dir);
    Message(dir, "REPLY", ".TMP");
    const std::string d = ::Run.MessageDir;
    // This has a backup's extension but another base name, so the wiping must leave it alone.
    WriteFile(d + "OTHER.BAK", "not ours");
    ::Run.SpellingChecked = false;
    const auto before = Mach.Video();
    // Recorded calls pile up, so they are cleared for the count of 1 to hold on the second pass
    // too.
    Mach.Programs.clear();
    // The lambda refers to d, which ends with this pass. A new function must be set before
    // CheckSpelling runs again, as the next pass and the code after the loop do.
    Mach.OnProgram = [&](const ProgramCall& call) {
      EXPECT_EQ(call.Args, (std::vector<std::string>{"-x", ::Run.MessageFile}));
      EXPECT_EQ(call.Dir, Path("bin"));  // the checker's own directory
      EXPECT_FALSE(call.Swapped);
      // Three ways to name a backup: extension replaced, tilde added, and .bak added in lower
      // case.
      WriteFile(d + "REPLY.BAK", "Teh message\r\n");
      WriteFile(d + "REPLY.TMP~", "Teh message\r\n");
      WriteFile(d + "reply.tmp.bak", "Teh message\r\n");
      WriteFile(::Run.MessageFile, "The message\r\n");
      return 0;
    };
    CheckSpelling();  // no pause: nothing queued
    EXPECT_EQ(Mach.Programs.size(), 1u);
    EXPECT_TRUE(::Run.SpellingChecked);
    EXPECT_EQ(ReadFile(::Run.MessageFile), "The message\r\n");
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(d)) left.push_back(e.path().filename());
    // Directory iteration has no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"OTHER.BAK", "REPLY.TMP"}));
    EXPECT_EQ(Mach.Video(), before);
  }

  // Swapping as the setting says.
  Config.SetSwapOnSpell(true);
  Mach.OnProgram = [&](const ProgramCall& call) {
    EXPECT_TRUE(call.Swapped);
    return 0;
  };
  CheckSpelling();
  // One call is left from the loop's last pass and this is the second. SpellingChecked was still
  // true, so it does not keep the checker from running again.
  EXPECT_EQ(Mach.Programs.size(), 2u);
}

// The message's own extension is .BAK, so wiping by extension alone would destroy the text being
// checked.
TEST_F(SpellingTest, MessageNamedLikeABackupSurvives) {
  Message("mail", "NOTES", ".BAK");
  Mach.OnProgram = [&](const ProgramCall&) {
    WriteFile(::Run.MessageDir + "NOTES.BAK~", "backup");
    return 0;
  };
  CheckSpelling();
  EXPECT_EQ(ReadFile(::Run.MessageFile), "Teh message\r\n");
  EXPECT_FALSE(Exists(::Run.MessageDir + "NOTES.BAK~"));
}

TEST_F(SpellingTest, WithoutACheckerSetABoxSaysSo) {
  Message("mail", "REPLY", ".TMP");
  // A command of blanks counts as none.
  for (const char* command : {"", "   "}) {
    SCOPED_TRACE(command);
    Config.SetSpellCommand(command);
    const auto before = Mach.Video();
    std::string box;
    // The capture has to be queued before the key, since the key closes the box it reads.
    Capture(box, 12, 12, 60);
    Mach.QueueKeys(" ");
    CheckSpelling();
    EXPECT_EQ(box, "No spelling checker is set; choose one in the configuration.");
    EXPECT_TRUE(Mach.Programs.empty());
    EXPECT_FALSE(::Run.SpellingChecked);
    EXPECT_TRUE(Mach.ScriptDone());
    EXPECT_EQ(Mach.Video(), before);
  }
}
