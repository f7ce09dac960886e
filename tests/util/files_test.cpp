/*
 * Runs the wiping, copying, appending, renaming and replacing of files against a real directory,
 * with a recording machine in between. The machine logs writes, syncs, truncations, renames and
 * erasures as text in `Events`, so a test can check their order as well as the result on disk. It
 * also makes chosen steps fail: a limit on bytes written, a file that won't open, a rename that is
 * refused. Common to these tests is that a failure must leave existing files whole and that
 * nothing is written through a link.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fixture.h"
#include "recording_machine.h"
#include "util/files.h"

class FilesTest : public ScriptedTest {
 protected:
  // The recording machine goes in after the base set-up, so that it is the one in force while the
  // test body runs.
  void SetUp() override {
    ScriptedTest::SetUp();
    InstallMachine(&Rec);
  }
  // Directory order is unspecified, so the names are sorted before they are compared. Links and
  // leftover temporary files show up too, which lets a test prove that nothing was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  RecordingMachine Rec;
};

TEST_F(FilesTest, WipeOverwritesInPlaceForcesItToDiskThenTruncatesRenamesAndErases) {
  std::string plain(5000, 'P');
  WriteFile(Path("secret.txt"), plain);
  ASSERT_TRUE(WipeFile(Path("secret.txt")));
  // 5000 bytes go out in pieces of at most 2048: 2048 + 2048 + 904. The sync has to come before
  // the truncation, or the old blocks could be released before the overwrite reached the disk. The
  // two renames hide the old name before the erase.
  std::vector<std::string> expected = {"write 2048",
                                       "write 2048",
                                       "write 904",
                                       "sync",
                                       "truncate",
                                       "rename secret.txt ~~~~~~~~.~~~",
                                       "rename ~~~~~~~~.~~~ ~",
                                       "erase ~"};
  EXPECT_EQ(Rec.Events, expected);
  EXPECT_EQ(Rec.LargestWritten, 5000);
  ASSERT_EQ(Rec.Written.size(), 5000u);
  // Bytes spread evenly over 256 values would hit 'P' about 20 times in 5000, so the bound leaves
  // room for chance while still ruling out the old text.
  EXPECT_LT(std::count(Rec.Written.begin(), Rec.Written.end(), 'P'), 100);
  EXPECT_TRUE(Names().empty());
}

// A work directory and what is in it go; a link in the directory's place
// or inside it goes, and what lies behind it stays as it was.
TEST_F(FilesTest, WipeTreeWipesWhatIsBelowAndNothingBehindALink) {
  std::filesystem::create_directories(Path("work/deep"));
  std::filesystem::create_directories(Path("other"));
  WriteFile(Path("work/deep/plain"), "plain text");
  WriteFile(Path("other/kept"), "kept");
  ASSERT_EQ(symlink(Path("other").c_str(), Path("work/to-other").c_str()), 0);
  ASSERT_EQ(symlink(Path("other").c_str(), Path("link").c_str()), 0);
  // With a slash at the end, a path lookup follows a link to its directory. The tree wipe has to
  // notice the link all the same, or it would empty `other`.
  WipeTree(Path("work") + "/");
  WipeTree(Path("link") + "/");
  EXPECT_EQ(Names(), std::vector<std::string>{"other"});
  EXPECT_EQ(ReadFile(Path("other/kept")), "kept");
}

TEST_F(FilesTest, WipeOfEmptyReadOnlyAndMissingFiles) {
  WriteFile(Path("empty"), "");
  EXPECT_TRUE(WipeFile(Path("empty")));
  // An empty file has nothing to overwrite, so not even a write of zero length may be issued.
  EXPECT_EQ(std::count(Rec.Events.begin(), Rec.Events.end(), "write 0"), 0);

  WriteFile(Path("ro"), "read only");
  // The owner has no write permission here, yet the wipe must still succeed.
  chmod(Path("ro").c_str(), 0400);
  EXPECT_TRUE(WipeFile(Path("ro")));

  EXPECT_FALSE(WipeFile(Path("missing")));
  EXPECT_FALSE(WipeFile(Dir));  // a directory is not wiped
  EXPECT_TRUE(Exists(Dir));
  EXPECT_TRUE(Names().empty());
}

TEST_F(FilesTest, WipeOfALinkRemovesOnlyTheLink) {
  ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0700), 0);
  WriteFile(Path("elsewhere/target"), "keep me");
  ASSERT_EQ(symlink(Path("elsewhere/target").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink(Path("gone").c_str(), Path("dangling").c_str()), 0);
  EXPECT_TRUE(WipeFile(Path("link")));
  EXPECT_TRUE(WipeFile(Path("dangling")));
  EXPECT_FALSE(Exists(Path("link")));
  EXPECT_FALSE(Exists(Path("dangling")));
  EXPECT_EQ(ReadFile(Path("elsewhere/target")), "keep me");
  // `rfind` with position 0 matches only at the start of the event, so this says that no write
  // took place. An overwrite through the link would have destroyed the target.
  for (auto& e : Rec.Events) EXPECT_EQ(e.rfind("write", 0), std::string::npos) << e;
}

TEST_F(FilesTest, WipeStillErasesWhenTheRenameNamesAreTaken) {
  // This is the first name the wipe renames to. Taking it beforehand makes that rename fail, and
  // the file already there must survive with its contents.
  WriteFile(Path("~~~~~~~~.~~~"), "stale");
  WriteFile(Path("a"), "abc");
  EXPECT_TRUE(WipeFile(Path("a")));
  EXPECT_FALSE(Exists(Path("a")));
  EXPECT_EQ(ReadFile(Path("~~~~~~~~.~~~")), "stale");

  // Found but not opened: nothing overwritten, still renamed and erased.
  WriteFile(Path("b"), "abc");
  Rec.FailOpenOf = Path("b");
  // The wipe of `a` has filled the log, so it is emptied to compare only the events of `b`.
  Rec.Events.clear();
  Rec.FailRenameTo.clear();
  // Frees the first rename name again, so that this time the rename succeeds.
  std::filesystem::remove(Path("~~~~~~~~.~~~"));
  EXPECT_TRUE(WipeFile(Path("b")));
  std::vector<std::string> expected = {"rename b ~~~~~~~~.~~~", "erase ~~~~~~~~.~~~"};
  EXPECT_EQ(Rec.Events, expected);
  EXPECT_TRUE(Names().empty());
}

TEST_F(FilesTest, WipeEndsTheOverwriteEarlyOnAWriteError) {
  WriteFile(Path("a"), std::string(5000, 'x'));
  // The limit covers the first piece of 2048 bytes but not the second, which would bring the total
  // to 4096. The file must be erased even though its overwrite was cut short.
  Rec.WritesAllowed = 3000;
  EXPECT_TRUE(WipeFile(Path("a")));
  EXPECT_EQ(Rec.LargestWritten, 5000);
  EXPECT_FALSE(Exists(Path("a")));
}

TEST_F(FilesTest, CopyMakesAnExactCopyAndOverwritesReadOnlyDestinations) {
  std::string bytes;
  // Since 7 is odd, the low byte of `i * 7` runs through all 256 values, among them zero, CR, LF
  // and 0x1A. A copy that treated the data as text would show up.
  for (int i = 0; i < 7000; ++i) bytes += char(i * 7);
  WriteFile(Path("src"), bytes);
  WriteFile(Path("dst"), "old and longer than nothing");
  chmod(Path("dst").c_str(), 0444);
  ASSERT_TRUE(CopyFile(Path("src"), Path("dst")));
  EXPECT_EQ(ReadFile(Path("dst")), bytes);
  struct stat st;
  ASSERT_EQ(stat(Path("dst").c_str(), &st), 0);
  // The read-only destination has not only been overwritten, its owner may write to it afterwards.
  EXPECT_TRUE(st.st_mode & S_IWUSR);

  ASSERT_TRUE(CopyFile(Path("src"), Path("fresh")));
  ASSERT_EQ(stat(Path("fresh").c_str(), &st), 0);
  // A destination that the copy creates itself is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, CopyAndAppendRefuseWhatTheyMustNotTouch) {
  WriteFile(Path("src"), "source");
  WriteFile(Path("target"), "behind the link");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  // A hard link is the same file under another name, so comparing paths would not catch it.
  // Opening it as an emptied destination would destroy the source before it was read.
  ASSERT_EQ(link(Path("src").c_str(), Path("hard").c_str()), 0);
  WriteFile(Path("ro"), "read only");
  chmod(Path("ro").c_str(), 0444);

  EXPECT_FALSE(CopyFile(Path("src"), Path("link")));
  EXPECT_FALSE(AppendFile(Path("src"), Path("link")));
  EXPECT_EQ(ReadFile(Path("target")), "behind the link");
  EXPECT_FALSE(CopyFile(Path("src"), Path("src")));
  EXPECT_FALSE(CopyFile(Path("src"), Path("hard")));
  EXPECT_FALSE(AppendFile(Path("src"), Path("hard")));
  EXPECT_EQ(ReadFile(Path("src")), "source");
  // Sources are opened for reading and writing.
  EXPECT_FALSE(CopyFile(Path("ro"), Path("copy")));
  EXPECT_FALSE(AppendFile(Path("ro"), Path("copy")));
  // The source is refused before a destination is created, so no empty file is left.
  EXPECT_FALSE(Exists(Path("copy")));
  // A copy to keep only reads it; links at the destination still refuse.
  EXPECT_TRUE(BackupCopy(Path("ro"), Path("kept")));
  EXPECT_EQ(ReadFile(Path("kept")), "read only");
  EXPECT_FALSE(BackupCopy(Path("src"), Path("link")));
  EXPECT_EQ(ReadFile(Path("target")), "behind the link");
  EXPECT_FALSE(CopyFile(Path("missing"), Path("copy")));
  // A FIFO neither hangs nor is read.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(CopyFile(Path("fifo"), Path("copy")));
  EXPECT_FALSE(AppendFile(Path("fifo"), Path("copy")));
  EXPECT_FALSE(CopyFile(Path("src"), Path("fifo")));
  EXPECT_FALSE(WipeFile(Path("fifo")));
  EXPECT_TRUE(Exists(Path("fifo")));
}

TEST_F(FilesTest, FailedCopyLeavesNothingAndFailedAppendCutsBack) {
  WriteFile(Path("src"), std::string(5000, 's'));
  Rec.WritesAllowed = 2500;
  EXPECT_FALSE(CopyFile(Path("src"), Path("copy")));
  EXPECT_FALSE(Exists(Path("copy")));

  WriteFile(Path("dst"), "former");
  // Set again so that the append, too, gets part of the 5000 bytes out before it fails.
  Rec.WritesAllowed = 2500;
  EXPECT_FALSE(AppendFile(Path("src"), Path("dst")));
  // Whatever was added before the failure has been cut off, back to the 6 bytes that were there.
  EXPECT_EQ(ReadFile(Path("dst")), "former");
}

TEST_F(FilesTest, AppendAddsToTheEndOrCreates) {
  WriteFile(Path("a"), "one\r\n");
  WriteFile(Path("b"), std::string(3000, 'b'));
  ASSERT_TRUE(AppendFile(Path("b"), Path("a")));
  // The bytes are joined as they are, with no line end added or converted; `AppendTextLines` is
  // the one that does that.
  EXPECT_EQ(ReadFile(Path("a")), "one\r\n" + std::string(3000, 'b'));
  ASSERT_TRUE(AppendFile(Path("b"), Path("new")));
  EXPECT_EQ(ReadFile(Path("new")), ReadFile(Path("b")));
}

TEST_F(FilesTest, ExistsRenameDeleteAndPathSearch) {
  WriteFile(Path(".hidden"), "h");
  WriteFile(Path("b1.tag"), "x");
  EXPECT_TRUE(FileExists(Path(".hidden")));
  // The name may hold wildcards, and hidden files count. Directories do not, as the next check
  // shows.
  EXPECT_TRUE(FileExists(Path("b?.tag")));
  EXPECT_FALSE(FileExists(Dir));
  EXPECT_FALSE(FileExists(Path("none")));
  // A POSIX rename would silently replace the destination; this one must refuse when the name is
  // taken.
  EXPECT_FALSE(RenameFile(Path("b1.tag"), Path(".hidden")));
  EXPECT_EQ(ReadFile(Path(".hidden")), "h");
  EXPECT_TRUE(RenameFile(Path("b1.tag"), Path("b2.tag")));
  EXPECT_TRUE(DeleteFile(Path("b2.tag")));
  EXPECT_FALSE(DeleteFile(Path("b2.tag")));

  ASSERT_EQ(mkdir(Path("bin1").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("bin2").c_str(), 0700), 0);
  WriteFile(Path("bin2/tool"), "#!");
  // The doubled colon in front and the one at the end give empty entries, which must not stop the
  // search. `bin1` has no such file, so the search has to go on to `bin2`.
  Rec.Env["PATH"] = "::" + Path("bin1") + ":" + Path("bin2") + ":";
  std::string hit;
  ASSERT_TRUE(SearchAlongPath("tool", hit));
  EXPECT_EQ(hit, M().MakeAbsolute(Path("bin2/tool")));
  EXPECT_FALSE(SearchAlongPath("nothing", hit));
}

TEST_F(FilesTest, ReplacingContentsWritesANewFileSyncsItAndRenamesItIntoPlace) {
  WriteFile(Path("settings"), "old");
  chmod(Path("settings").c_str(), 0644);
  const std::string bytes(777, 'n');
  ASSERT_TRUE(ReplaceFileContents(Path("settings"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                  long(bytes.size())));
  EXPECT_EQ(ReadFile(Path("settings")), bytes);
  // Exactly three steps, in this order. Were the new file renamed into place before the sync, a
  // crash could leave the name pointing at contents that never reached the disk.
  ASSERT_EQ(Rec.Events.size(), 3u);
  EXPECT_EQ(Rec.Events[0], "write 777");
  EXPECT_EQ(Rec.Events[1], "sync");
  // The middle of the temporary name is left open, so only its beginning and the destination after
  // it are compared; " settings" is 9 characters long.
  EXPECT_EQ(Rec.Events[2].rfind("replace .orvenix-", 0), 0u) << Rec.Events[2];
  EXPECT_EQ(Rec.Events[2].substr(Rec.Events[2].size() - 9), " settings");
  struct stat st;
  ASSERT_EQ(stat(Path("settings").c_str(), &st), 0);
  // The mode comes from the newly written file, not from the old one, which had 0644.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Names(), std::vector<std::string>{"settings"});
  // A name with nothing there yet.
  ASSERT_TRUE(ReplaceFileContents(Path("fresh"), reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_EQ(ReadFile(Path("fresh")), "x");
}

TEST_F(FilesTest, AFailedReplacementLeavesTheOldFileWholeAndNothingBeside) {
  // The text is 12 bytes without its terminating zero, which is the length passed below.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>("new contents");
  auto attempt = [&](const std::string& name) { return ReplaceFileContents(name, bytes, 12); };
  WriteFile(Path("settings"), "old");
  WriteFile(Path("target"), "behind the link");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);

  // Only 5 of the 12 bytes fit, so the failure comes while the temporary file is being written.
  Rec.WritesAllowed = 5;  // the disk fills up
  EXPECT_FALSE(attempt(Path("settings")));
  // -1 lifts the limit. The contents can now be written in full, and it is the last step, the
  // rename into place, that fails.
  Rec.WritesAllowed = -1;
  Rec.FailRenameTo = Path("settings");
  EXPECT_FALSE(attempt(Path("settings")));
  // A rename would replace the link itself with a plain file, so a link is refused outright, as is
  // a directory.
  EXPECT_FALSE(attempt(Path("link")));
  EXPECT_FALSE(attempt(Path("dir")));
  chmod(Path("settings").c_str(), 0400);
  EXPECT_FALSE(attempt(Path("settings")));
  EXPECT_FALSE(attempt(Path("no/such/dir/settings")));

  EXPECT_EQ(ReadFile(Path("settings")), "old");
  EXPECT_EQ(ReadFile(Path("target")), "behind the link");
  // After six failed attempts the directory holds just what the test put there, so each one
  // removed its temporary file.
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "link", "settings", "target"}));
}
