/*
 * Drives the program from its command line through startup, and in some tests on through EndRun,
 * against a scripted machine. A test fills Rec (environment, terminal size, clock, queued keys)
 * and puts real files under Dir, calls Console with the arguments, then checks the exit code, the
 * transcript, the globals Run and Config, and the files left on disk. Console gives -1 when
 * startup comes through without exiting; the run is then still open and EndRun can close it. Run
 * and Config outlive a Console call, so a test that starts the program twice calls
 * ResetProgramState in between.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "run/message_files.h"
#include "control_fixture.h"
#include "taglines/message_state.h"

namespace {

// Noon by default: with the 15th of January or July, as TimeZones uses it, the date is months away
// from a daylight changeover, so the expected zone name does not hang on the hour.
MachineTime Date(int year, int month, int day, int hour = 12) {
  MachineTime t;
  t.Year = uint16_t(year);
  t.Month = uint16_t(month);
  t.Day = uint16_t(day);
  t.Hour = uint16_t(hour);
  return t;
}

}  // namespace

using StartupTest = ControlTest;

TEST_F(StartupTest, NoArgumentShowsBannerAndUsageOnly) {
  EXPECT_EQ(Console({"orvenix"}), 1);
  // Position 0 means the transcript begins with the banner; a banner further down would fail as
  // well as a missing one.
  EXPECT_EQ(Rec.Transcript.find("\rOrvenix v1.22a Gamma"), 0u);
  EXPECT_TRUE(Said("\r\n\r\nUsage: orvenix (Filename) [configuration file]\r\n\r\n"
                   "The specification of a configuration file is not required, but can be used\r\n"
                   "to specify a differing default configuration file.\r\n"));
  EXPECT_FALSE(Said("Warning"));
  EXPECT_EQ(Rec.Segments.front().Attr, 11);
  EXPECT_TRUE(Empty(Path("tmp")));  // the work directory went with the run
  EXPECT_FALSE(Exists(Path("config")));
}

// An argument that begins with "-" is an option, never a message file.
TEST_F(StartupTest, OptionsGiveHelpOrTheVersionAndTouchNothing) {
  const struct {
    const char* Arg;
    int Code;
    bool Usage;
  } cases[] = {
      {"--help", 0, true}, {"-h", 0, true}, {"--version", 0, false},
      {"-x", 1, true},     {"-", 1, true},  {"--helpme", 1, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Arg);
    ResetProgramState();
    Rec.Transcript.clear();
    // The extra argument must make no difference: the option decides the outcome before a
    // configuration name is looked at.
    EXPECT_EQ(Console({"orvenix", c.Arg, "other.cfg"}), c.Code);
    EXPECT_EQ(Rec.Transcript.find("\rOrvenix v1.22a Gamma"), 0u);
    EXPECT_EQ(Said("Usage: orvenix (Filename) [configuration file]"), c.Usage);
    // Both sides are booleans, so this also demands that the complaint is absent when the code is
    // 0. For "-x" both are true, for "-h" both are false.
    EXPECT_EQ(Said("Unknown option: " + std::string(c.Arg)), c.Code == 1);
    // Only --version has Usage false; its output must then hold no blank line, which means the
    // banner is not followed by the usage block.
    EXPECT_TRUE(c.Usage || !Said("\r\n\r\n")) << Rec.Transcript;
    EXPECT_FALSE(Said("Warning"));
    EXPECT_TRUE(Empty(Path("tmp")));
    EXPECT_FALSE(Exists(Path(c.Arg)));
    EXPECT_FALSE(Exists(Path("config")));
  }
  // A file of that name is given with its directory.
  WriteConfig(ConfigPath());
  // "./--help" does not begin with "-", so it passes as a message file. It has no extension and
  // therefore gets .TMP, and the "./" is gone from the full path.
  WriteFile(Path("--help"), "text\r\n");
  ASSERT_EQ(Console({"orvenix", "./--help"}), -1);
  EXPECT_EQ(::Run.MessageFile, Path("--help.TMP"));
}

// The first run is below the limit both ways; the second has exactly 80 x 25, which must already
// count as large enough.
TEST_F(StartupTest, ATerminalSmallerThanTheScreenIsWarnedOf) {
  Rec.TermCols = 70;
  Rec.TermRows = 20;
  EXPECT_EQ(Console({"orvenix"}), 1);
  EXPECT_TRUE(Said("\r\nWarning: the terminal is only 70 x 20!\r\n"
                   "Orvenix needs 80 x 25; it shows the top-left part of its screen.\r\n"));
  ResetProgramState();
  Rec.Transcript.clear();
  Rec.TermCols = 80;
  Rec.TermRows = 25;
  EXPECT_EQ(Console({"orvenix"}), 1);
  EXPECT_FALSE(Said("terminal"));
}

TEST_F(StartupTest, MissingVariablesWarnWithShellAdviceAndFallBack) {
  // Replaces the whole environment, so PGPPATH, TZ, TEMP and TMP are all unset at once. The empty
  // ZoneText takes away the system's zone too; otherwise TZ would be filled from it without a
  // warning.
  Rec.Env = {{"HOME", Dir}};
  Rec.ZoneText = "";
  EXPECT_EQ(Console({"orvenix"}), 1);
  const char* lines[] = {
      "Warning: PGPPATH environmental variable is NOT set!\r\n\r\n"
      "Set it like this: export PGPPATH=$HOME/.pgp\r\n",
      "Warning: TZ environmental variable is NOT set!\r\n\r\n"
      "Examples: export TZ=AST4ADT (Atlantic time)\r\n"
      "          export TZ=EST5EDT (Eastern time)\r\n",
      "last three letters. Eg: export TZ=MST7 (Arizona never uses daylight savings time)\r\n",
      "Warning: TEMP or TMP environmental variable(s) are NOT set!\r\n\r\n"
      "Set it like this: export TEMP=/tmp or export TEMP=/dev/shm\r\n\r\n"
      "It is recommended you use a ram drive for extra security and speed\r\n",
  };
  // Each search starts where the last text was found, so the warnings must come in the order of
  // the array, not merely be present.
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = Rec.Transcript.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  bool red = false;
  // Colour and text must meet in the same segment: another message in attribute 12 does not
  // satisfy the check.
  for (auto& s : Rec.Segments) red = red || (s.Attr == 12 && s.Text.find("PGPPATH") != std::string::npos);
  EXPECT_TRUE(red);
  // The fallbacks are set although nothing was created for them: .pgp under HOME, Eastern time,
  // and the configuration directory under HOME.
  EXPECT_EQ(::Run.PgpPath, Dir + "/.pgp/");
  EXPECT_EQ(::Run.TzText, "EST5EDT");
  EXPECT_EQ(::Run.HomeDir, Dir + "/.config/orvenix/");
  // The work directory was made in the current directory and is gone.
  for (auto& e : std::filesystem::directory_iterator(Dir))
    EXPECT_EQ(e.path().filename().string().rfind("orvenix-", 0), std::string::npos) << e.path();
}

// An existing ~/.pgp wins over ~/.gnupg but still draws the warning, since PGPPATH itself is
// unset. A GNUPGHOME that names a missing directory does not fall back to ~/.gnupg: the result is
// .pgp/, with the warning.
TEST_F(StartupTest, NoPgppathAndNoDotPgpTakesTheGnupgHome) {
  struct Case {
    const char* Name;
    std::vector<std::string> Dirs;  // made in HOME
    std::string GnupgHome;          // GNUPGHOME, relative to HOME
    std::string PgpPath;            // relative to HOME
    bool Warned;
  };
  const Case cases[] = {
      {"neither", {}, "", ".pgp/", true},
      {"~/.gnupg", {".gnupg"}, "", ".gnupg/", false},
      {"GNUPGHOME", {".gnupg", "keys"}, "keys", "keys/", false},
      {"GNUPGHOME missing", {".gnupg"}, "none", ".pgp/", true},
      {"~/.pgp first", {".pgp", ".gnupg"}, "", ".pgp/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The index of the case gives it a home of its own (h-0, h-1 and so on), so directories made
    // for one case can not be found by the next.
    const std::string home = Path("h-" + std::to_string(&c - cases));
    std::filesystem::create_directories(home);
    for (const std::string& d : c.Dirs) std::filesystem::create_directories(home + "/" + d);
    ResetProgramState();
    Rec.Transcript.clear();
    // TZ and TEMP are given so that PGPPATH is the one variable of the three left to fall back.
    Rec.Env = {{"HOME", home}, {"TZ", "EST5EDT"}, {"TEMP", Path("tmp")}};
    // Left unset, not set to an empty string, when the case has no value for it.
    if (!c.GnupgHome.empty()) Rec.Env["GNUPGHOME"] = home + "/" + c.GnupgHome;
    EXPECT_EQ(Console({"orvenix"}), 1);
    EXPECT_EQ(::Run.PgpPath, home + "/" + c.PgpPath);
    EXPECT_EQ(Said("PGPPATH environmental variable is NOT set"), c.Warned);
  }
}

TEST_F(StartupTest, WorkDirIsPrivateAndInTheFirstUsableParent) {
  // TEMP is tried before TMP. A parent that can not be used costs a warning, not the run.
  Rec.Env["TEMP"] = Path("no/such/dir");
  Rec.Env["TMP"] = Path("tmp");
  WriteConfig(ConfigPath());
  ASSERT_EQ(Console({"orvenix", "REPLY.MSG"}), -1);
  EXPECT_TRUE(Said("Warning: unable to make a work directory in " + Path("no/such/dir")));
  // Only the start of the name is checked, as the part after "orvenix-" is not fixed.
  ASSERT_EQ(::Run.WorkDir.rfind(Dir + "/tmp/orvenix-", 0), 0u) << ::Run.WorkDir;
  EXPECT_EQ(::Run.WorkDir.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(::Run.WorkDir.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries; what remains must give access to
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A file, and a directory with a file in it, make EndRun clear the tree to its full depth:
  // removing a directory that still has entries would fail.
  WriteFile(::Run.WorkDir + "Orvenix.TMP", "plain text");
  mkdir((::Run.WorkDir + "sub").c_str(), 0700);
  WriteFile(::Run.WorkDir + "sub/x", "more");
  EXPECT_EQ(Call(EndRun), 0);
  EXPECT_TRUE(Empty(Path("tmp")));
}

// The offset is counted westward, as in POSIX: PST8PDT gives 8, CET-1CEST gives -1. The name
// follows the month (July PDT, January PST) and is three letters long, taken from the end of the
// daylight name, so CEST becomes EST. The text stops at a comma and after 12 characters;
// ABCDEFGHIJKLMNOP5 loses its digit that way and ends with offset 0.
TEST_F(StartupTest, TimeZones) {
  struct {
    const char* tz;  // nullptr: unset
    const char* zone;
    int month;
    const char* text;
    int offset;
    bool daylight;
    const char* name;
    bool warned;
  } cases[] = {
      {"PST8PDT", "", 7, "PST8PDT", 8, true, "PDT", false},
      {"PST8PDT", "", 1, "PST8PDT", 8, true, "PST", false},
      {"MST7", "", 7, "MST7", 7, false, "MST", false},
      {"CET-1CEST", "", 7, "CET-1CEST", -1, true, "EST", false},
      {"XYZ-10", "", 1, "XYZ-10", -10, false, "XYZ", false},
      {"UTC+0", "", 1, "UTC+0", 0, false, "UTC", false},
      {"est5edt", "", 7, "est5edt", 5, true, "edt", false},
      {"EST5EDT,M3.2.0,M11.1.0", "", 7, "EST5EDT", 5, true, "EDT", false},
      {"ABCDEFGHIJKLMNOP5", "", 1, "ABCDEFGHIJKL", 0, false, "ABC", false},
      // Zone names, unset or empty: the system's zone in POSIX form.
      {nullptr, "CET-1CEST", 1, "CET-1CEST", -1, true, "CET", false},
      {"", "CET-1CEST", 1, "CET-1CEST", -1, true, "CET", false},
      {"Europe/Berlin", "CET-1CEST", 1, "CET-1CEST", -1, true, "CET", false},
      {":/etc/localtime", "LCL0", 1, "LCL0", 0, false, "LCL", false},
      {"EST", "EST5", 7, "EST5", 5, false, "EST", false},
      {"Japan", "JST-9", 7, "JST-9", -9, false, "JST", false},
      {"Singapore", "LCL-8", 1, "LCL-8", -8, false, "LCL", false},
      {"<+03>-3", "LCL-3", 1, "LCL-3", -3, false, "LCL", false},
      {"AB5", "UTC0", 1, "UTC0", 0, false, "UTC", false},
      {"1234567890123", "UTC0", 1, "UTC0", 0, false, "UTC", false},
      // No zone at all.
      {nullptr, "", 1, "EST5EDT", 5, true, "EST", true},
      {"Japan", "", 1, "EST5EDT", 5, true, "EST", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.tz ? c.tz : "(unset)");
    ResetProgramState();
    Rec.Transcript.clear();
    if (c.tz)
      Rec.Env["TZ"] = c.tz;
    else
      Rec.Env.erase("TZ");
    // The zone the system would report. It matters only where TZ can not be used as it stands;
    // PST8PDT never needs it, while Japan takes JST-9 from it.
    Rec.ZoneText = c.zone;
    // Must come before Console, because startup chooses between the standard and the daylight name
    // by this date.
    Rec.SetClock(Date(1996, c.month, 15));
    EXPECT_EQ(Console({"orvenix"}), 1);
    EXPECT_EQ(::Run.TzText, c.text);
    EXPECT_EQ(::Run.TzOffsetHours, c.offset);
    EXPECT_EQ(::Run.TzHasDaylight, c.daylight);
    EXPECT_EQ(::Run.TzName, c.name);
    // The warning is due only when both sources fail. Japan with a system zone is silent; Japan
    // without one warns and falls back to EST5EDT.
    EXPECT_EQ(Said("Warning: TZ environmental variable is NOT set!"), c.warned);
  }
}

TEST_F(StartupTest, ConfigurationNotFoundAsksOnce) {
  Rec.QueueKey('n');
  EXPECT_EQ(Console({"orvenix", "REPLY.MSG"}), 1);
  EXPECT_TRUE(Said("\r\nUnable to find ORVENIX.CFG!\r\n\nNote: Orvenix searches for the specified"));
  EXPECT_TRUE(Said("the file ORVENIX.CFG.\r\n\nA new configuration file is written to " +
                   ConfigPath() + "\r\n\nDo you wish to create a new configuration file "
                   "[Y,n]? No\r\n"));
  EXPECT_FALSE(Said("was written"));
  // A refusal leaves nothing behind. REPLY.MSG is not created either, so the configuration must be
  // settled before the message file is touched.
  EXPECT_FALSE(Exists(Path("config")));
  EXPECT_FALSE(Exists(Path("REPLY.MSG")));

  // Enter, Esc and an extended key are taken as Yes, like y itself; of the keys tried here n alone
  // refuses.
  for (int key : {int('y'), 13, 27, 0}) {
    SCOPED_TRACE(key);
    ResetProgramState();
    // The previous pass wrote a configuration here. Left in place it would be found, and the
    // question would not be asked again.
    std::filesystem::remove_all(Path("config"));
    Rec.Transcript.clear();
    Rec.QueueKey(uint8_t(key));
    // Such a key arrives as two codes, 0 and then a second one. The ScriptDone check below fails
    // if the second is left over, where it would answer the next question.
    if (key == 0) Rec.QueueKey(0x48);  // an extended key
    ASSERT_EQ(Console({"orvenix", "REPLY.MSG"}), -1);
    EXPECT_TRUE(Said("[Y,n]? Yes\r\nThe configuration was written to " + ConfigPath() + "\r\n"));
    // No spelling checker is installed here: the setting is empty, and the
    // console says so.
    EXPECT_EQ(Config.SpellCommand(), "");
    EXPECT_TRUE(Said("Warning: no spelling checker was found (ispell, hunspell or aspell)!\r\n"
                     "The setting is left empty; set it on the configuration screen.\r\n"));
    EXPECT_EQ(::Run.ConfigFileName, ConfigPath());
    EXPECT_EQ(ReadFile(ConfigPath()).size(), 777u);
    EXPECT_TRUE(Rec.ScriptDone());
    struct stat st;
    ASSERT_EQ(stat(Path("config/orvenix").c_str(), &st), 0);
    // The directory made for the configuration is private to its owner, like the work directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Config.PublicRing(), Dir + "/pgp/PUBRING.PGP");
    EXPECT_EQ(::Run.PubRingPath, Dir + "/pgp/PUBRING.PGP");
    EXPECT_EQ(::Run.SecRingPath, Dir + "/pgp/SECRING.PGP");
  }
}

// The name on the command line is only searched for, not used as a place to write: both the
// console text and the new file keep to the standard name and directory.
TEST_F(StartupTest, ANamedConfigurationThatIsMissingCreatesTheHomeOne) {
  Rec.QueueKey('Y');
  ASSERT_EQ(Console({"orvenix", "REPLY.MSG", Path("other.cfg")}), -1);
  EXPECT_TRUE(Said("Unable to find ORVENIX.CFG!"));
  EXPECT_EQ(::Run.ConfigFileName, ConfigPath());
  EXPECT_FALSE(Exists(Path("other.cfg")));
}

// The files are added from the weakest place to the strongest and none is removed, so each new one
// has to win over all those already there.
TEST_F(StartupTest, ConfigurationSearchOrder) {
  WriteConfig(Path("bin/ORVENIX.CFG"));
  ASSERT_EQ(Console({"orvenix", "R.MSG"}), -1);
  EXPECT_EQ(::Run.ConfigFileName, Path("bin/ORVENIX.CFG"));  // along PATH

  WriteConfig(Path("ORVENIX.CFG"));
  ResetProgramState();
  ASSERT_EQ(Console({"orvenix", "R.MSG"}), -1);
  EXPECT_EQ(::Run.ConfigFileName, Path("ORVENIX.CFG"));  // the current directory

  WriteConfig(ConfigPath());
  ResetProgramState();
  ASSERT_EQ(Console({"orvenix", "R.MSG"}), -1);
  EXPECT_EQ(::Run.ConfigFileName, ConfigPath());  // the home directory first

  WriteConfig(Path("named.cfg"));
  ResetProgramState();
  // The name is given relative to the current directory, yet the stored name is the full path.
  ASSERT_EQ(Console({"orvenix", "R.MSG", "named.cfg"}), -1);
  EXPECT_EQ(::Run.ConfigFileName, Path("named.cfg"));
  EXPECT_EQ(Config.SignatureFile(), Path("my.sig"));
  EXPECT_FALSE(Said("Do you wish"));
}

TEST_F(StartupTest, CorruptConfigurationIsLoadedAnywayOrReplaced) {
  WriteConfig(Path("bad.cfg"));
  std::string bytes = ReadFile(Path("bad.cfg"));
  // One changed byte at the start spoils the header, while the settings behind it stay readable.
  // That is what lets the first run below still find my.sig.
  bytes[0] = 'X';
  WriteFile(Path("bad.cfg"), bytes);

  Rec.QueueKey('n');
  ASSERT_EQ(Console({"orvenix", "R.MSG", "bad.cfg"}), -1);
  EXPECT_TRUE(Said("\r\nThe file " + Path("bad.cfg") + " is corrupt!\r\n\nThis could be because"));
  EXPECT_TRUE(Said("\nA new configuration file is written to " + ConfigPath() + "\r\n\nDo you"));
  EXPECT_TRUE(Said("[Y,n]? No\r\n"));
  EXPECT_EQ(Config.SignatureFile(), Path("my.sig"));  // loaded anyway
  // The header in memory is the proper one again, so a later save would write a valid file; the
  // file on disk keeps its bad byte, as the next check shows.
  EXPECT_EQ(memcmp(Config.Bytes, ConfigHeaderText, 86), 0);
  EXPECT_EQ(ReadFile(Path("bad.cfg")), bytes);

  ResetProgramState();
  Rec.QueueKey('y');
  ASSERT_EQ(Console({"orvenix", "R.MSG", "bad.cfg"}), -1);
  EXPECT_EQ(::Run.ConfigFileName, ConfigPath());
  EXPECT_TRUE(ConfigHeaderValid(ConfigPath()));
  // The damaged record says my.sig, so this name proves that the fresh defaults are in use and not
  // the old settings.
  EXPECT_EQ(Config.SignatureFile(), Dir + "/config/orvenix/MY.SIG");
}

TEST_F(StartupTest, AConfigurationThatCannotBeSavedRunsOnTheDefaults) {
  // A regular file under this name makes it impossible to create the directory, so saving fails
  // even for a user with full rights.
  WriteFile(Path("config"), "a file where the directory should be");
  // Three rounds, each with y for the question and Enter for the error box. The box count and
  // ScriptDone below hold the program to exactly three before it gives up and runs on.
  Rec.QueueKeys("y\ry\ry\r");
  ASSERT_EQ(Console({"orvenix", "R.MSG"}), -1);
  size_t boxes = 0;
  // Moving one past each match keeps the same box from being counted again; the search then runs
  // on to the end of the transcript.
  for (size_t at = 0; (at = Rec.Transcript.find("Unable to save configuration file!", at)) !=
                      std::string::npos;
       ++at)
    ++boxes;
  EXPECT_EQ(boxes, 3u);
  EXPECT_FALSE(Said("was written"));
  EXPECT_TRUE(Said("is corrupt!"));
  EXPECT_TRUE(Rec.ScriptDone());
  EXPECT_EQ(Config.ScreenSaverDelay(), 120);
}

TEST_F(StartupTest, DefaultsThatDoNotFitAreNamedOnTheConsole) {
  // The 70 letters and the 12 of "/PUBRING.PGP" make 82 characters, over the limit of 79 whatever
  // the length of Dir.
  Rec.Env["PGPPATH"] = Path(std::string(70, 'p'));
  Rec.QueueKey('y');
  ASSERT_EQ(Console({"orvenix", "R.MSG"}), -1);
  const std::string warning = "Warning: the default Public key ring is longer than 79 characters!";
  size_t first = Rec.Transcript.find(warning);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(Rec.Transcript.find(warning, first + 1), std::string::npos);  // once
  EXPECT_TRUE(Said("Warning: the default Private key ring is longer than 79 characters!"));
  EXPECT_TRUE(Said("It is left empty; set it on the configuration screen."));
  // A path that does not fit is dropped whole: cut to 79 characters it would name some other file.
  EXPECT_EQ(Config.PublicRing(), "");
  EXPECT_EQ(::Run.PubRingPath, "");

  // Loaded from a file, only the fields its record does not reach take
  // their defaults: here the record ends at 600, before SecretRing.
  ResetProgramState();
  Rec.Transcript.clear();
  std::string bytes = ReadFile(ConfigPath());
  // The record's length follows the 86 header bytes, low byte first: 600 is 2 * 256 + 88, so byte
  // 86 becomes 88 and byte 87 becomes 2.
  bytes[86] = char(600 & 0xFF);
  bytes[87] = char(600 >> 8);
  WriteFile(ConfigPath(), bytes);
  ASSERT_EQ(Console({"orvenix", "R.MSG"}), -1);
  // The public ring lies within the 600 bytes, so its stored empty value stands and no default is
  // tried. The private ring lies beyond them, takes its default, and that is again too long.
  EXPECT_FALSE(Said("default Public key ring"));
  EXPECT_TRUE(Said("default Private key ring"));
  EXPECT_FALSE(Said("Do you wish"));
}

// .ASC in either case, a bare dot and no extension at all become .TMP, while .msg is kept. The dot
// of .hidden belongs to the name, so .TMP is added after it.
TEST_F(StartupTest, WorkingNameAndHandingTheMessageBack) {
  WriteConfig(ConfigPath());
  struct {
    const char* given;
    const char* working;
  } cases[] = {
      {"REPLY.ASC", "REPLY.TMP"}, {"reply.asc", "reply.TMP"}, {"REPLY.", "REPLY.TMP"},
      {"REPLY", "REPLY.TMP"},     {"reply.msg", "reply.msg"}, {".hidden", ".hidden.TMP"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.given);
    ResetProgramState();
    WriteFile(Path(c.given), "Dear Jo,\r\n");
    ASSERT_EQ(Console({"orvenix", c.given}), -1);
    EXPECT_EQ(::Run.GivenMessageFile, Path(c.given));
    EXPECT_EQ(::Run.MessageFile, Path(c.working));
    EXPECT_EQ(ReadFile(Path(c.working)), "Dear Jo,\r\n");
    // One side is made a std::string so that the characters are compared; two const char pointers
    // would compare addresses.
    bool renamed = std::string(c.given) != c.working;
    if (renamed) {
      EXPECT_FALSE(Exists(Path(c.given)));
    }
    EXPECT_EQ(Call(EndRun), 0);
    EXPECT_EQ(ReadFile(Path(c.given)), "Dear Jo,\r\n");
    if (renamed) {
      EXPECT_FALSE(Exists(Path(c.working)));
    }
    // Several cases share REPLY.TMP as working name, so a file left behind could pass for the next
    // case's message.
    std::filesystem::remove(Path(c.given));
  }
  EXPECT_EQ(::Run.MessageDir, Dir + "/");
  // The last case of the loop is still in Run: EndRun hands the file back but does not clear these
  // names.
  EXPECT_EQ(::Run.MessageName, ".hidden");
  EXPECT_EQ(::Run.MessageExt, ".TMP");
}

TEST_F(StartupTest, StaleCopiesAreWipedNotHandedBack) {
  WriteConfig(ConfigPath());
  // A .TMP left by an earlier run does not take this message's place.
  WriteFile(Path("REPLY.ASC"), "this reply");
  // With both files present the given name is the message and the .TMP is stale. Taking the .TMP
  // instead would open the old text and lose the new.
  WriteFile(Path("REPLY.TMP"), "an old one");
  ASSERT_EQ(Console({"orvenix", "REPLY.ASC"}), -1);
  EXPECT_EQ(ReadFile(Path("REPLY.TMP")), "this reply");
  // A file that took the given name meanwhile is wiped at the end.
  WriteFile(Path("REPLY.ASC"), "pgp output");
  // Drops what startup recorded, so that Events[0] below is the first thing EndRun does.
  Rec.Events.clear();
  EXPECT_EQ(Call(EndRun), 0);
  EXPECT_EQ(ReadFile(Path("REPLY.ASC")), "this reply");
  // "pgp output" is 10 bytes long, so the write covers the whole file. A rename alone would
  // replace the name and leave the old contents on the disk.
  EXPECT_EQ(Rec.Events[0], "write 10");  // overwritten before the rename
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));

  // Only the .TMP is there: it is the message, handed back at the end.
  std::filesystem::remove(Path("REPLY.ASC"));
  WriteFile(Path("REPLY.TMP"), "recovered");
  ResetProgramState();
  ASSERT_EQ(Console({"orvenix", "REPLY.ASC"}), -1);
  // MessageFile is the same as after a normal rename, so EndRun needs no special case to give
  // REPLY.ASC its name.
  EXPECT_EQ(::Run.MessageFile, Path("REPLY.TMP"));
  EXPECT_EQ(Call(EndRun), 0);
  EXPECT_EQ(ReadFile(Path("REPLY.ASC")), "recovered");
}

TEST_F(StartupTest, WhenTheRenameFailsTheMessageIsWorkedOnUnderItsName) {
  WriteConfig(ConfigPath());
  WriteFile(Path("REPLY.ASC"), "keep");
  // Makes the rename to this path fail, as it might on a real disk; startup must carry on, not
  // exit.
  Rec.FailRenameTo = Path("REPLY.TMP");
  ASSERT_EQ(Console({"orvenix", "REPLY.ASC"}), -1);
  EXPECT_EQ(::Run.MessageFile, Path("REPLY.ASC"));
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  // The working name and the given name are the same here, so there is nothing to hand back and
  // the end counts as a success.
  EXPECT_EQ(Call(EndRun), 0);
  EXPECT_EQ(ReadFile(Path("REPLY.ASC")), "keep");
}

TEST_F(StartupTest, EndRunReportsAMessageItCannotHandBack) {
  WriteConfig(ConfigPath());
  WriteFile(Path("REPLY.ASC"), "text");
  ASSERT_EQ(Console({"orvenix", "REPLY.ASC"}), -1);
  // Set only after startup, so the rename to REPLY.TMP has worked and just the way back fails.
  Rec.FailRenameTo = Path("REPLY.ASC");
  EXPECT_EQ(Call(EndRun), 1);
  EXPECT_TRUE(Said("Unable to give the message back its name: " + Path("REPLY.ASC")));
  // The text survives under the working name; the exit code and the console line are what tell the
  // user about it.
  EXPECT_EQ(ReadFile(Path("REPLY.TMP")), "text");
}

TEST_F(StartupTest, AMissingMessageIsCreatedEmpty) {
  WriteConfig(ConfigPath());
  ASSERT_EQ(Console({"orvenix", "NEW.ASC"}), -1);
  struct stat st;
  // The new file is made under the working name at once, empty and readable by the owner alone;
  // NEW.ASC appears only when EndRun renames it.
  ASSERT_EQ(stat(Path("NEW.TMP").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Call(EndRun), 0);
  EXPECT_TRUE(Exists(Path("NEW.ASC")));

  ResetProgramState();
  // Answers the wait after the error message, which would otherwise find no key in the script.
  Rec.QueueKey(13);
  EXPECT_EQ(Console({"orvenix", Path("nodir/NEW.ASC")}), 1);
  EXPECT_TRUE(Said("Unable to create: " + Path("nodir/NEW.TMP")));
  // The work directory already existed when the message could not be created, so the early exit
  // has to remove it too.
  EXPECT_TRUE(Empty(Path("tmp")));
}

TEST_F(StartupTest, BadArgumentsGetAClearMessageAndExitCodeOne) {
  WriteConfig(ConfigPath());
  mkdir(Path("adir").c_str(), 0700);
  // The check has to follow the link: dirlink itself is not a directory, but what it points to is.
  ASSERT_EQ(symlink(Path("adir").c_str(), Path("dirlink").c_str()), 0);
  // A FIFO has to be recognised before it is opened, because opening one for reading waits until
  // somebody writes to it.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string longName = Path(std::string(260, 'n'));
  // Dir, a slash and 254 - Dir.size() letters make 255 characters. The name has no extension, so
  // .TMP would bring it to 259: the limit applies to the working name as well.
  std::string almost = Dir + "/" + std::string(254 - Dir.size(), 'a');  // 255 with .TMP over
  struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"orvenix", "adir"}, "It is a directory"},
      {{"orvenix", "adir/"}, "It is a directory"},
      {{"orvenix", "dirlink"}, "It is a directory"},
      {{"orvenix", Dir}, "It is a directory"},
      {{"orvenix", "."}, "It is a directory"},
      {{"orvenix", "fifo"}, "It is not a regular file."},
      {{"orvenix", ""}, "The name is empty."},
      {{"orvenix", longName}, "longer than 255 characters"},
      {{"orvenix", almost}, "longer than 255 characters"},
      {{"orvenix", "R.MSG", Path(std::string(300, 'c'))}, "longer than 255 characters"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ResetProgramState();
    Rec.Transcript.clear();
    EXPECT_EQ(Console(c.args), 1);
    EXPECT_TRUE(Said("Can not use: ")) << Rec.Transcript;
    EXPECT_TRUE(Said(c.reason)) << Rec.Transcript;
    EXPECT_TRUE(Rec.ScriptDone());
  }
  EXPECT_TRUE(Empty(Path("tmp")));
  EXPECT_TRUE(Empty(Path("adir")));
  // Guards the arithmetic above; with another length the "almost" case would no longer sit on the
  // limit.
  ASSERT_EQ(almost.size(), 255u);
  EXPECT_FALSE(Exists(almost));
  // 255 characters that keep their name are fine.
  std::string whole = almost.substr(0, 251) + ".MSG";
  ResetProgramState();
  // 251 characters and ".MSG" make 255 again, but this extension is kept, so nothing is added and
  // the name just fits.
  EXPECT_EQ(Console({"orvenix", whole}), -1);
  EXPECT_EQ(::Run.MessageFile, whole);
}

// The signature is known by its first line of real text: the [comment] line, @D and the blank line
// are passed over, and the blanks at the end of the line are dropped. That text may stand anywhere
// within a message line. A tagline is a line that begins with exactly three dots and a blank.
TEST_F(StartupTest, TaglineAndSignatureOnTheMessage) {
  WriteConfig(ConfigPath());  // SignatureFile is my.sig
  WriteFile(Path("my.sig"),
            "[comment] the main one\r\n@D\r\n   \r\n  -- Jo Bloggs  \r\nsecond line\r\n");
  struct {
    const char* message;
    bool signature, tagline;
  } cases[] = {
      {"text\r\n  -- Jo Bloggs\r\n... A tagline\r\n", true, true},
      {"text\r\nsigned:  -- Jo Bloggs and more\r\n", true, false},
      {"text\r\n-- Jo Bloggs\r\n", false, false},    // the leading blanks count
      {"text\r\n  -- jo bloggs\r\n", false, false},  // and the case
      {"...no blank\r\n.... four dots\r\n", false, false},
      {"... \n", false, true},
      {"", false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile(Path("m.txt"), c.message);
    ResetProgramState();
    ASSERT_EQ(Console({"orvenix", "m.txt"}), -1);
    EXPECT_EQ(::Run.SignatureOnMessage, c.signature);
    EXPECT_EQ(::Run.TaglineOnMessage, c.tagline);
  }
}

TEST_F(StartupTest, AlternativeSignaturesAreFoundToo) {
  WriteFile(Path("work.sig"), "[COMMENT] no tag meaning here\r\n");
  WriteFile(Path("home.sig"), "Jo at home\r\n");
  WriteFile(Path("my.sig"), "[ALTSIG]" + Path("home.sig") + " Home\r\n[ALTSIG]" +
                                Path("work.sig") + "\r\nJo at large\r\n[ALTSIG]" +
                                Path("late.sig") + "\r\n");
  WriteFile(Path("late.sig"), "too late\r\n");
  ::Run.MessageFile = Path("m.txt");
  struct {
    const char* message;
    bool found;
  } cases[] = {
      {"hi\r\nJo at home\r\n", true},
      {"hi\r\n[COMMENT] no tag meaning here\r\n", true},
      {"hi\r\nJo at large\r\n", true},
      {"hi\r\ntoo late\r\n", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile(Path("m.txt"), c.message);
    ::Run.SignatureOnMessage = false;
    // Called directly, without Console, which is why MessageFile is set by hand above and the flag
    // is put back to false before each call.
    FindSignatureInMessage(Path("my.sig"), false);
    EXPECT_EQ(::Run.SignatureOnMessage, c.found);
  }
  ::Run.SignatureOnMessage = false;
  // A signature file that does not exist counts as no signature; the call returns normally and
  // leaves the flag false.
  FindSignatureInMessage(Path("none.sig"), false);
  EXPECT_FALSE(::Run.SignatureOnMessage);
}

TEST_F(StartupTest, TerminationDuringAQuestionCleansUp) {
  // The call takes the place of a key in the script, so the request arrives just when the question
  // is waiting for its answer.
  Rec.QueueCall([this] { Rec.RequestTerminate(); });
  EXPECT_EQ(Console({"orvenix", "REPLY.ASC"}), 1);
  EXPECT_TRUE(Said("Do you wish to create a new configuration file"));
  EXPECT_TRUE(Empty(Path("tmp")));
  EXPECT_FALSE(Exists(Path("config")));
}

TEST_F(StartupTest, TerminationHandsTheMessageBackAndWipesNewOutputs) {
  WriteConfig(ConfigPath());
  WriteFile(Path("REPLY.ASC"), "the reply");
  WriteFile(Path("there.before"), "untouched");
  ASSERT_EQ(Console({"orvenix", "REPLY.ASC"}), -1);
  // Copied now, because the directory is still to be looked for after the run has ended.
  std::string work = ::Run.WorkDir;
  // Both names are noted before the output is written. What matters is whether the file exists at
  // that moment: there.before does and is spared, REPLY.TMP.out does not and is wiped.
  NoteExpectedOutput(Path("REPLY.TMP.out"));
  NoteExpectedOutput(Path("there.before"));
  WriteFile(Path("REPLY.TMP.out"), "half an output");
  WriteFile(work + "Orvenix.TMP", "work copy");
  // This only leaves the request; the clean-up and the exit with code 1 happen in CheckTerminate.
  Rec.RequestTerminate();
  EXPECT_EQ(Call([] { M().CheckTerminate(); }), 1);
  EXPECT_FALSE(Exists(Path("REPLY.TMP.out")));
  EXPECT_EQ(ReadFile(Path("there.before")), "untouched");
  EXPECT_EQ(ReadFile(Path("REPLY.ASC")), "the reply");
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  EXPECT_FALSE(Exists(work));
}
