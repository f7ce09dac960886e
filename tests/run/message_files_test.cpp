/*
 * Checks that the message file can be exchanged without losing the old text on failure, that a
 * run's outputs are told from files that were there before, and that editor backups are wiped. Run
 * names the message that the calls work on, while Rec logs file operations and can make a rename
 * fail. An exchange sets the old message aside, moves the new one in and only then wipes the old.
 * Outputs have to be noted before the run that writes them, as they are judged against that
 * earlier state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "run/message_files.h"
#include "../control/control_fixture.h"

class MessageFilesTest : public ControlTest {
 protected:
  // mail starts with the message alone and work starts empty, so tests can compare whole directory
  // listings and notice a stray copy.
  void SetUp() override {
    ControlTest::SetUp();
    mkdir(Path("mail").c_str(), 0700);
    mkdir(Path("work").c_str(), 0700);
    ::Run.MessageFile = Path("mail/REPLY.TMP");
    WriteFile(::Run.MessageFile, "plain text");
  }
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MessageFilesTest, ReplaceFromTheSameDirectoryWipesTheOldMessage) {
  WriteFile(Path("mail/REPLY.ASC"), "armoured");
  Rec.Events.clear();
  ASSERT_TRUE(ReplaceMessage(Path("mail/REPLY.ASC")));
  EXPECT_EQ(ReadFile(::Run.MessageFile), "armoured");
  EXPECT_EQ(Names(Path("mail")), std::vector<std::string>{"REPLY.TMP"});
  // The old text stays whole under its aside name until the new file is in place. The write of 10
  // is the wipe: "plain text" has 10 bytes.
  std::vector<std::string> expected = {"rename REPLY.TMP REPLY.TMP.orvenix-old",
                                       "rename REPLY.ASC REPLY.TMP", "write 10"};
  // Stops the test before begin() + 3 could run past the end of a shorter list.
  ASSERT_GE(Rec.Events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(Rec.Events.begin(), Rec.Events.begin() + 3), expected);
}

TEST_F(MessageFilesTest, ReplaceFromElsewhereCopiesNextToTheMessage) {
  WriteFile(Path("work/Orvenix"), "decrypted");
  ASSERT_TRUE(ReplaceMessage(Path("work/Orvenix")));
  EXPECT_EQ(ReadFile(::Run.MessageFile), "decrypted");
  EXPECT_EQ(Names(Path("mail")), std::vector<std::string>{"REPLY.TMP"});
  EXPECT_TRUE(Names(Path("work")).empty());  // the source went too
  struct stat st;
  ASSERT_EQ(stat(::Run.MessageFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MessageFilesTest, AFailedReplacementPutsTheMessageBack) {
  // One source lies beside the message and can be renamed, the other has to be copied first; both
  // ways must be undone.
  for (const char* from : {"mail/REPLY.ASC", "work/Orvenix"}) {
    SCOPED_TRACE(from);
    WriteFile(Path(from), "new");
    // Set again in each round because one failed rename uses it up. The old message can therefore
    // return to the same name afterwards.
    Rec.FailRenameTo = ::Run.MessageFile;
    EXPECT_FALSE(ReplaceMessage(Path(from)));
    EXPECT_EQ(ReadFile(::Run.MessageFile), "plain text");
    EXPECT_EQ(ReadFile(Path(from)), "new");
    std::vector<std::string> left = Names(Path("mail"));
    // The first source lives in mail itself and rightly survives the failure. Taking it off the
    // list lets one expectation serve both rounds.
    left.erase(std::remove(left.begin(), left.end(), "REPLY.ASC"), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"REPLY.TMP"});
    std::filesystem::remove(Path(from));
  }
  Rec.FailRenameTo.clear();
  EXPECT_FALSE(ReplaceMessage(Path("work/missing")));
  EXPECT_FALSE(ReplaceMessage(Path("work")));
  EXPECT_EQ(ReadFile(::Run.MessageFile), "plain text");
  // Setting the message aside first would take away the source, so this case has to be noticed
  // before anything moves.
  EXPECT_TRUE(ReplaceMessage(::Run.MessageFile));  // already in place
  EXPECT_EQ(ReadFile(::Run.MessageFile), "plain text");
}

TEST_F(MessageFilesTest, ReplaceWithoutAMessageOrOverALeftAside) {
  // The aside name is already taken here. That must neither stop the exchange nor leave the older
  // copy behind.
  WriteFile(MessageAsideName(::Run.MessageFile), "older copy");
  WriteFile(Path("mail/NEW"), "one");
  ASSERT_TRUE(ReplaceMessage(Path("mail/NEW")));
  EXPECT_EQ(ReadFile(::Run.MessageFile), "one");
  EXPECT_EQ(Names(Path("mail")), std::vector<std::string>{"REPLY.TMP"});

  // With no message there is nothing to set aside, and the new file must still go in.
  std::filesystem::remove(::Run.MessageFile);
  WriteFile(Path("mail/NEW"), "two");
  ASSERT_TRUE(ReplaceMessage(Path("mail/NEW")));
  EXPECT_EQ(ReadFile(::Run.MessageFile), "two");
}

TEST_F(MessageFilesTest, ExpectedOutputsAreJudgedByWhatWasThereBefore) {
  WriteFile(Path("work/old.asc"), "from an earlier run");
  WriteFile(Path("work/rewritten.asc"), "from an earlier run");
  WriteFile(Path("work/replaced.asc"), "from an earlier run");
  ExpectedOutput absent = NoteExpectedOutput(Path("work/new.asc"));
  ExpectedOutput missing = NoteExpectedOutput(Path("work/never.asc"));
  ExpectedOutput old = NoteExpectedOutput(Path("work/old.asc"));
  ExpectedOutput rewritten = NoteExpectedOutput(Path("work/rewritten.asc"));
  ExpectedOutput replaced = NoteExpectedOutput(Path("work/replaced.asc"));
  // The run:
  WriteFile(Path("work/new.asc"), "output");
  WriteFile(Path("work/rewritten.asc"), "this run's output");
  // The replacement has the same bytes as the file it replaces, so neither size nor content can
  // show that it is new.
  WriteFile(Path("work/tmp"), "from an earlier run");
  std::filesystem::rename(Path("work/tmp"), Path("work/replaced.asc"));

  EXPECT_TRUE(IsNewOutput(absent));
  // A noted file that never appeared is no output.
  EXPECT_FALSE(IsNewOutput(missing));
  EXPECT_FALSE(IsNewOutput(old));
  EXPECT_TRUE(IsNewOutput(rewritten));
  EXPECT_TRUE(IsNewOutput(replaced));

  // The terminate hook wipes the new ones only, until they are forgotten.
  WipeNewOutputs();
  EXPECT_EQ(Names(Path("work")), std::vector<std::string>{"old.asc"});
  WriteFile(Path("work/kept.asc"), "x");
  // The result is not needed: the call also puts the path on the list that WipeNewOutputs goes
  // through.
  NoteExpectedOutput(Path("work/later.asc"));
  WriteFile(Path("work/later.asc"), "x");
  ForgetExpectedOutputs();
  WipeNewOutputs();
  EXPECT_TRUE(Exists(Path("work/later.asc")));
}

TEST_F(MessageFilesTest, EditorLeftoversBesideTheMessageAreWiped) {
  ::Run.MessageFile = Path("mail/Reply.TMP");
  ::Run.GivenMessageFile = Path("mail/Reply.ASC");
  WriteFile(::Run.MessageFile, "text");
  WriteFile(::Run.GivenMessageFile, "given");
  // Names match in any case, whether the ending replaces the message's extension or follows its
  // full name.
  const char* gone[] = {"Reply.BAK",      "REPLY.bak",     "Reply.TMP.bak", "reply.tmp.BAK",
                        "Reply.TMP~",     "Reply.TMP.save", "#Reply.TMP#",  ".Reply.TMP.swp",
                        ".reply.tmp.SWO"};
  // Near misses: another ending, another base name, an extra first letter, a swap name without its
  // leading dot, and the two message files themselves.
  const char* kept[] = {"Reply.TMP.orig", "Other.BAK", "xReply.TMP~", "Reply.TMP.swp",
                        "Reply.ASC",      "Reply.TMP", "REPLY.TMP.orvenix-old"};
  for (const char* name : gone) WriteFile(Path(std::string("mail/") + name), "backup");
  // Files already there are skipped, so the message keeps the text that is checked at the end.
  for (const char* name : kept)
    if (!Exists(Path(std::string("mail/") + name))) WriteFile(Path(std::string("mail/") + name), "k");
  mkdir(Path("mail/Reply.TMP.save.d").c_str(), 0700);
  WriteFile(Path("elsewhere"), "behind a link");
  std::filesystem::remove(Path("mail/Reply.BAK"));
  // A link now stands under a name that is wiped. The link must go, but overwriting through it
  // would destroy the file it leads to.
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("mail/Reply.BAK").c_str()), 0);

  WipeEditorLeftovers(::Run.MessageFile);
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.push_back("Reply.TMP.save.d");
  expected.push_back("REPLY.TMP");  // the fixture's message, another file here
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(Path("mail")), expected);
  EXPECT_EQ(ReadFile(Path("elsewhere")), "behind a link");
  EXPECT_EQ(ReadFile(::Run.MessageFile), "text");

  // A message whose own name is NAME.BAK is not its own backup.
  ::Run.MessageFile = Path("mail/Other.BAK");
  WipeEditorLeftovers(::Run.MessageFile);
  EXPECT_TRUE(Exists(Path("mail/Other.BAK")));
}
