/*
 * Checks the settings record and its colour table: the defaults SetConfigDefaults works out from
 * the paths in ::Run and the environment, the byte offsets of the fields, and what SaveConfig and
 * LoadConfig do with good, damaged and unreachable files. The tests share the globals Config and
 * Colors, which stay filled between calls, so a test that loads a file calls ResetConfig first.
 * SetUp points PATH, the PGP path, the home and the program path into the test's own directory.
 * The defaults therefore depend on the files a test makes there before it calls SetConfigDefaults.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "config/config.h"
#include "run/runstate.h"
#include "fixture.h"
#include "tui/dialogs.h"

class ConfigTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    Mach.Env["PATH"] = Path("bin");
    ::Run.PgpPath = Dir + "/pgp/";
    ::Run.HomeDir = Dir + "/home/";
    ::Run.ProgramPath = Dir + "/prog/orvenix";
  }
  // Makes one directory level only, so the parent must exist already. The result of mkdir is
  // ignored because several tools share bin. The chmod gives the file the execute bit a program
  // needs.
  void MakeTool(const std::string& relative) {
    std::string path = Path(relative);
    std::string dir = path.substr(0, path.rfind('/'));
    mkdir(dir.c_str(), 0700);
    WriteFile(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0700);
  }
  // A file with a valid header, the given stored size and size, every byte
  // behind the header 0xAA.
  std::string Damaged(int16_t stored, size_t size) {
    std::string bytes(size, char(0xAA));
    memcpy(&bytes[0], ConfigHeaderText, size < 86 ? size : 86);
    // The stored size takes bytes 86 and 87, low byte first: -5 is 0xFFFB and becomes FB FF. A
    // file under 88 bytes has no room for both, so neither is written.
    if (size >= 88) {
      bytes[86] = char(uint16_t(stored) & 0xFF);
      bytes[87] = char(uint16_t(stored) >> 8);
    }
    return bytes;
  }
  // The image a saved file must equal: the 745 record bytes and then the 32 colours, 777 in all.
  std::string Saved() {
    std::string bytes(reinterpret_cast<const char*>(Config.Bytes), ConfigRecordSize);
    return bytes + std::string(reinterpret_cast<const char*>(Colors.Slots), ColorTableSize);
  }
};

// The rings a home gives by default: a GnuPG home's own keyring for both
// (its keybox, the older pubring.gpg, or the keybox gpg is yet to make in
// the GnuPG home itself), PGP 2.x rings otherwise.
TEST_F(ConfigTest, AGnupgHomeDefaultsToItsOwnKeyringForBothRings) {
  struct Case {
    const char* files;  // made in the home: k pubring.kbx, g pubring.gpg,
                        // l pubring.gpg as a link, p PUBRING.PGP
    bool gnupgHome;
    const char* ring;
  };
  // PUBRING.PGP wins over both GnuPG files, and the keybox wins over pubring.gpg. The flag decides
  // for an empty home, but a pubring.gpg that is a link gives the PGP 2.x rings even with the flag
  // set.
  const Case cases[] = {
      {"k", false, "pubring.kbx"}, {"kg", true, "pubring.kbx"},  {"g", false, "pubring.gpg"},
      {"", true, "pubring.kbx"},   {"", false, "PUBRING.PGP"},   {"l", true, "PUBRING.PGP"},
      {"kp", true, "PUBRING.PGP"}, {"gp", false, "PUBRING.PGP"},
  };
  for (const Case& c : cases) {
    const std::string home = Dir + "/pgp/";
    // Without a fresh home the files of the case before would still be there and decide the
    // result.
    std::filesystem::remove_all(home);
    mkdir(home.c_str(), 0700);
    const std::string files = c.files;
    if (files.find('k') != std::string::npos) WriteFile(home + "pubring.kbx", "");
    if (files.find('g') != std::string::npos) WriteFile(home + "pubring.gpg", "");
    if (files.find('p') != std::string::npos) WriteFile(home + "PUBRING.PGP", "");
    if (files.find('l') != std::string::npos) {
      WriteFile(home + "elsewhere", "");
      // The link's target exists, so the file is passed over for being a link and not for being
      // missing.
      ASSERT_EQ(symlink("elsewhere", (home + "pubring.gpg").c_str()), 0);
    }
    ::Run.PgpPathIsGnupgHome = c.gnupgHome;
    SetConfigDefaults(Config, Colors);
    const std::string ring = home + c.ring;
    const bool pgp2 = ring == home + "PUBRING.PGP";
    EXPECT_EQ(Config.PublicRing(), ring) << c.files << " " << c.gnupgHome;
    EXPECT_EQ(Config.SecretRing(), pgp2 ? home + "SECRING.PGP" : ring) << c.files;
  }
}

TEST_F(ConfigTest, DefaultsAndFieldLayout) {
  SetConfigDefaults(Config, Colors);
  EXPECT_EQ(memcmp(Config.Bytes, ConfigHeaderText, 86), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ConfigHeaderText), 26),
            "Orvenix configuration file");
  EXPECT_EQ(ConfigHeaderText[85], 0x1A);
  // The size stays 0 in fresh defaults; saving fills in 745.
  EXPECT_EQ(Config.StoredSize(), 0);
  EXPECT_EQ(Config.EditorCommand(), "/usr/bin/vi @F");
  EXPECT_EQ(Config.SpellCommand(), "") << "no checker is installed";
  EXPECT_EQ(Config.PublicRing(), Dir + "/pgp/PUBRING.PGP");
  EXPECT_EQ(Config.SecretRing(), Dir + "/pgp/SECRING.PGP");
  // No pgp program has been made here, so the default falls back to the name it would have in the
  // PGP path.
  EXPECT_EQ(Config.PgpCommand(), Dir + "/pgp/pgp");
  EXPECT_EQ(Config.TaglineFile(), Dir + "/home/DEFAULT.TAG");
  EXPECT_EQ(Config.GroupListFile(), Dir + "/home/GRPLIST.CFG");
  EXPECT_EQ(Config.SignatureFile(), Dir + "/home/MY.SIG");
  EXPECT_EQ(Config.ScreenSaverDelay(), 120);
  // The low byte of the delay, which takes two bytes just ahead of the flags at 570.
  EXPECT_EQ(Config.Bytes[568], 120);
  // Flags in record order from SwapOnEditor (570) to EntryMode (744).
  const uint8_t flags[] = {1, 1, 1, 1, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Config.Bytes[570 + i], flags[i]) << 570 + i;
  EXPECT_EQ(Config.Bytes[658], 1);
  EXPECT_EQ(Config.Bytes[659], 0);
  const uint8_t tail[] = {0, 0, 0, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Config.Bytes[740 + i], tail[i]) << 740 + i;
  const uint8_t colours[32] = {0x0F, 0x0F, 0x09, 0x3B, 0xB0, 0x1B, 0x1B, 0x1F, 0x01, 0x1B, 0x1F,
                               0x1B, 0x1F, 0x70, 0x71, 0x01, 0x1B, 0x1F, 0x1B, 0x1F, 0x70, 0x71,
                               0x01, 0x1B, 0x01, 0x1F, 0x1B, 0x70, 0x1E, 0x1A, 0x1B, 0x1F};
  EXPECT_EQ(memcmp(Colors.Slots, colours, 32), 0);
  // Every flag reads any non-zero value as yes.
  Config.Bytes[FieldInfo(ConfigField::UseKeyId).Offset] = 7;
  EXPECT_TRUE(Config.UseKeyId());
  EXPECT_EQ(FieldInfo(ConfigField::EntryMode).Offset, 744);
  EXPECT_STREQ(FieldInfo(ConfigField::AlternateKeyrings).Label, "Specify default keyring");
}

TEST_F(ConfigTest, DefaultProgramsAreFoundAlongThePath) {
  MakeTool("bin/vim");
  // With both checkers present hunspell is taken. Once it is removed below, aspell follows, with
  // the -c it needs to check a file.
  MakeTool("bin/hunspell");
  MakeTool("bin/aspell");
  MakeTool("bin/DEFAULT.TAG");
  MakeTool("prog/pgp");
  SetConfigDefaults(Config, Colors);
  EXPECT_EQ(Config.EditorCommand(), Dir + "/bin/vim @F");
  EXPECT_EQ(Config.SpellCommand(), Dir + "/bin/hunspell @F");
  EXPECT_EQ(Config.PgpCommand(), Dir + "/prog/pgp");  // beside the program
  EXPECT_EQ(Config.TaglineFile(), Dir + "/bin/DEFAULT.TAG");

  // A pgp in the PGP path goes before the one beside the program, which is still there.
  MakeTool("pgp/pgp");
  MakeTool("bin/myed");
  // Only the first word is looked up along PATH; the -x is carried over in front of @F. VISUAL
  // also goes before the vim that is still in bin.
  Mach.Env["VISUAL"] = "myed -x";
  Mach.Env["EDITOR"] = "nano";
  std::filesystem::remove(Path("bin/hunspell"));
  SetConfigDefaults(Config, Colors);
  EXPECT_EQ(Config.EditorCommand(), Dir + "/bin/myed -x @F");
  EXPECT_EQ(Config.SpellCommand(), Dir + "/bin/aspell -c @F");
  EXPECT_EQ(Config.PgpCommand(), Dir + "/pgp/pgp");

  // Editors that are not found fall through; a path with a blank is quoted
  // for the command line.
  Mach.Env["VISUAL"] = "nosuch -x";
  Mach.Env["EDITOR"] = Path("bin/missing");
  Mach.Env["PATH"] = Path("my tools") + ":" + Path("bin");
  // Neither variable names nano now, so it is found as one of the built-in editor names, although
  // bin, later on the PATH, still holds vim.
  MakeTool("my tools/nano");
  SetConfigDefaults(Config, Colors);
  EXPECT_EQ(Config.EditorCommand(), "\"" + Dir + "/my tools/nano\" @F");
}

TEST_F(ConfigTest, DefaultsTooLongForTheirFieldAreLeftEmptyAndNamed) {
  ::Run.PgpPath = "/" + std::string(70, 'p') + "/";
  ::Run.HomeDir = "/short/";
  std::vector<ConfigField> tooLong;
  // The PGP path is 72 characters long. Either ring name adds 11 and makes 83, which does not fit,
  // while "pgp" makes 75.
  SetConfigDefaults(Config, Colors, &tooLong);
  EXPECT_EQ(Config.PublicRing(), "");
  EXPECT_EQ(Config.SecretRing(), "");
  EXPECT_EQ(Config.PgpCommand(), ::Run.PgpPath + "pgp");  // 75 characters fit
  EXPECT_EQ(Config.GroupListFile(), "/short/GRPLIST.CFG");
  // The order counts in this comparison: the secret ring is reported before the public one.
  std::vector<ConfigField> expected = {ConfigField::SecretRing, ConfigField::PublicRing};
  EXPECT_EQ(tooLong, expected);
  EXPECT_FALSE(Config.SetTaglineFile(std::string(80, 't')));
  EXPECT_TRUE(Config.SetTaglineFile(std::string(79, 't')));
}

TEST_F(ConfigTest, AWrittenFileIsExactly777BytesAndLoadsBackIdentical) {
  SetConfigDefaults(Config, Colors);
  // Bytes behind a text's length are kept as they are.
  Config.SetEditorCommand("/usr/bin/a-very-long-editor-name --with --options @F");
  Config.SetEditorCommand("/bin/ed @F");
  // A negative delay shows that the two bytes are read back with their sign.
  Config.SetScreenSaverDelay(-300);
  Config.SetEntryMode(2);
  // Offset 743, the last byte before EntryMode. It is set directly to show that a save does not
  // turn a flag of 9 into 1.
  Config.Bytes[ConfigRecordSize - 1 - 1] = 9;  // a flag of 9
  // Each slot gets a value of its own, 0x80 to 0x9F, so a shifted or swapped colour shows up.
  for (int i = 0; i < ColorTableSize; ++i) Colors.Slots[i] = uint8_t(0x80 + i);
  ASSERT_TRUE(SaveConfig(Path("ORVENIX.CFG")));
  std::string first = ReadFile(Path("ORVENIX.CFG"));
  ASSERT_EQ(first.size(), 777u);
  EXPECT_EQ(first.substr(0, 86), std::string(reinterpret_cast<const char*>(ConfigHeaderText), 86));
  EXPECT_EQ(uint8_t(first[86]) | uint8_t(first[87]) << 8, 745);
  // The file already holds 745 as its size, so this also shows that saving sets the size in Config
  // itself.
  EXPECT_EQ(first, Saved());
  struct stat st;
  ASSERT_EQ(stat(Path("ORVENIX.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ResetConfig();
  EXPECT_TRUE(ConfigHeaderValid(Path("ORVENIX.CFG")));
  ASSERT_TRUE(LoadConfig(Path("ORVENIX.CFG")));
  EXPECT_EQ(Saved(), first);
  EXPECT_EQ(Config.EditorCommand(), "/bin/ed @F");
  EXPECT_EQ(Config.ScreenSaverDelay(), -300);
  ASSERT_TRUE(SaveConfig(Path("again.cfg")));
  EXPECT_EQ(ReadFile(Path("again.cfg")), first);
}

TEST_F(ConfigTest, StoredSizesShorterLongerAndDamagedLoadWithinBounds) {
  ConfigRecord defaults;
  ColorTable defaultColours;
  SetConfigDefaults(defaults, defaultColours);
  // The record takes the smallest of stored size, 745 and file size. The colours start at the
  // stored size, and slots beyond the end of the file keep their defaults: with 800 and 815, slots
  // 0 to 14 come from the file and 15 to 31 do not. A stored size of 87 or less counts as damaged,
  // and 745 is used in its place.
  struct {
    int16_t stored;
    size_t size;
    int fromFile;      // record bytes taken from the file
    int coloursFrom;   // file offset of the colours, -1 for the defaults
  } cases[] = {
      {700, 777, 700, 700},   // older, shorter record
      {800, 832, 745, 800},   // newer, longer record
      {800, 815, 745, 800},   // colours cut short by the end of the file
      {745, 745, 745, -1},    // ends right after the record
      {745, 500, 500, -1},    // ends inside the record
      {30000, 777, 745, -1},  // huge
      {-5, 777, 745, 745},    // damaged: the file's own record length
      {0, 777, 745, 745},
      {87, 777, 745, 745},
      {50, 600, 600, -1},
      {745, 87, 87, -1},      // no room for a stored size at all
  };
  for (auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + ", size " + std::to_string(c.size));
    std::string bytes = Damaged(c.stored, c.size);
    WriteFile(Path("x.cfg"), bytes);
    ResetConfig();
    ASSERT_TRUE(LoadConfig(Path("x.cfg")));
    for (int i = 0; i < ConfigRecordSize; ++i) {
      uint8_t want = i < c.fromFile ? uint8_t(bytes[size_t(i)]) : defaults.Bytes[i];
      ASSERT_EQ(Config.Bytes[i], want) << "offset " << i;
    }
    for (int i = 0; i < ColorTableSize; ++i) {
      // With coloursFrom at -1 this offset is meaningless, so the next line tests coloursFrom
      // before it uses it.
      size_t at = size_t(c.coloursFrom + i);
      uint8_t want = c.coloursFrom >= 0 && at < c.size ? uint8_t(bytes[at]) : defaultColours.Slots[i];
      ASSERT_EQ(Colors.Slots[i], want) << "slot " << i;
    }
  }
}

TEST_F(ConfigTest, HeaderTestAndUnreadableFiles) {
  std::string good(reinterpret_cast<const char*>(ConfigHeaderText), 86);
  WriteFile(Path("good"), good);
  WriteFile(Path("short"), good.substr(0, 85));
  std::string bad = good;
  bad[3] = 'X';
  // The zeros make the file longer than a header, so only the changed byte can fail it.
  WriteFile(Path("bad"), bad + std::string(700, 0));
  EXPECT_TRUE(ConfigHeaderValid(Path("good")));
  EXPECT_FALSE(ConfigHeaderValid(Path("short")));
  EXPECT_FALSE(ConfigHeaderValid(Path("bad")));
  EXPECT_FALSE(ConfigHeaderValid(Path("missing")));
  EXPECT_FALSE(ConfigHeaderValid(Dir));

  ResetConfig();
  // A failed load still leaves a full set of defaults behind.
  EXPECT_FALSE(LoadConfig(Path("missing")));
  EXPECT_EQ(Config.ScreenSaverDelay(), 120);  // the defaults
  EXPECT_EQ(Colors.Slots[4], 0xB0);
}

TEST_F(ConfigTest, SaveFailureIsShownAndWritesNothing) {
  SetConfigDefaults(Config, Colors);
  WriteFile(Path("target"), "not a config");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link.cfg").c_str()), 0);
  // The error box waits for a key, so Enter is queued before the save; ScriptDone below shows that
  // it was used.
  Mach.QueueKey(13);
  // Saving through a symbolic link is refused, so the file it points to keeps its text.
  EXPECT_FALSE(SaveConfig(Path("link.cfg")));
  EXPECT_EQ(ReadFile(Path("target")), "not a config");
  EXPECT_NE(Mach.Transcript.find("Unable to save configuration file!"), std::string::npos);
  EXPECT_EQ(DialogColors.TextAttr, DialogColorsRed.TextAttr);
  EXPECT_TRUE(Mach.ScriptDone());

  Mach.QueueKey(13);
  EXPECT_FALSE(SaveConfig(Path("no/such/dir/ORVENIX.CFG")));
  // Missing directories are not created on the way to the file.
  EXPECT_FALSE(Exists(Path("no")));
}
