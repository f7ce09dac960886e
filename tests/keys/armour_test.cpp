// Armour repair and quoted messages: the line repair, the block and prefix
// search, and the files the quote functions write.
#include "keys/armour.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>

#include "run/message_files.h"
#include "run/runstate.h"
#include "recording_machine.h"
#include "screen_support.h"
#include "tui/dialogs.h"

namespace {

// A quoted, mangled clear-signed message as a reply editor leaves it.
const std::vector<std::string> QuotedSigned = {
    "Hi, you wrote:",
    "",
    " JD> ___--BEGIN PGP SIGNED MESSAGE-----",
    " JD> Hash: SHA256",
    " JD> ",
    " JD> Meet me at noon.",
    " JD> -!---BEGIN PGP SIGNATURE-----",
    " JD> ",
    " JD> iQEzBAEBCAAdFiEE",
    " JD> =abcd",
    " JD> -----END PGP SIGNATURE-----",
    "",
    "Bye",
};
const std::vector<std::string> Unquoted = {
    "Hi, you wrote:",
    "",
    "-----BEGIN PGP SIGNED MESSAGE-----",
    "Hash: SHA256",
    "",
    "Meet me at noon.",
    "-----BEGIN PGP SIGNATURE-----",
    "",
    "iQEzBAEBCAAdFiEE",
    "=abcd",
    "-----END PGP SIGNATURE-----",
    "",
    "Bye",
};

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

class ArmourTest : public KeysScreenTest {
 protected:
  void SetUp() override {
    KeysScreenTest::SetUp();
    ::Run.WorkDir = Path("work") + "/";
    std::filesystem::create_directory(Path("work"));
    ::Run.MessageDir = Dir + "/";
    ::Run.MessageName = "REPLY";
    ::Run.MessageExt = ".TMP";
    ::Run.MessageFile = Path("REPLY.TMP");
    ::Run.GivenMessageFile = Path("REPLY.ASC");
  }

  // Nothing is left in the work directory and beside the message.
  void ExpectNoLeftovers() {
    EXPECT_TRUE(std::filesystem::is_empty(Path("work")));
    for (auto& e : std::filesystem::directory_iterator(Dir)) {
      std::string name = e.path().filename();
      EXPECT_TRUE(name == "REPLY.TMP" || name == "work") << name;
    }
  }
};

}  // namespace

TEST_F(ArmourTest, RepairArmourLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"___--BEGIN PGP MESSAGE-----", "-----BEGIN PGP MESSAGE-----"},
      {"-!- Hash: SHA1", "--- Hash: SHA1"},
      {"a -!- b -!- c", "a --- b -!- c"},
      {"___--x___--", "-----x___--"},
      {"____--", "_-----"},    // the first "___--" starts at the second underscore
      {"___-!-", "___---"},    // no "___--" until "-!-" is repaired, which comes after
      {"___--!-", "-------"},  // the first repair makes the second
      {"-!-___--", "--------"},
      {"__--", "__--"},
      {"", ""},
      {"-!", "-!"},
  };
  for (auto& [in, want] : cases) {
    std::string line = in;
    RepairArmourLine(line);
    EXPECT_EQ(line, want) << in;
  }
}

TEST_F(ArmourTest, HasPgpBlock) {
  const std::pair<std::string, bool> cases[] = {
      {"text\r\n-----BEGIN PGP MESSAGE-----\r\n", true},
      {"text\n___--BEGIN PGP MESSAGE-----", true},  // repaired; no final line end
      {" JD> -----BEGIN PGP SIGNED MESSAGE-----\n", true},
      {std::string(300, 'x') + "-----BEGIN PGP MESSAGE-----\r\n", true},  // far into a long line
      {"-----begin pgp message-----\r\n", false},
      {"-----BEGIN PGP\r\n", false},  // the blank after PGP belongs to the marker
      {"----BEGIN PGP MESSAGE-----\r\n", false},
      {"", false},
  };
  for (auto& [bytes, want] : cases) {
    WriteFile(Path("M"), bytes);
    EXPECT_EQ(HasPgpBlock(Path("M")), want) << bytes;
  }
  EXPECT_FALSE(HasPgpBlock(Path("MISSING")));
}

TEST_F(ArmourTest, FindQuotePrefix) {
  const std::string marker = "-----BEGIN PGP MESSAGE-----";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {QuotedSigned, " JD> "},
      {{"JD> " + marker, "> " + marker}, "> "},      // the shortest wins
      {{"AB> " + marker, "CD> " + marker}, "AB> "},  // of equal ones the first
      {{marker, "> " + marker}, "> "},               // an empty prefix gives way to a later one
      {{"> " + marker, marker}, ""},                 // a marker at the start of a line wins
      {{"> ___--BEGIN PGP MESSAGE-----"}, "> "},
      {{"no marker here", "> quoted"}, ""},
      {{std::string(400, '>') + marker}, std::string(400, '>')},
      {{}, ""},
  };
  for (auto& [lines, want] : cases) {
    WriteFile(Path("M"), Lines(lines, "\n"));
    EXPECT_EQ(FindQuotePrefix(Path("M")), want) << Lines(lines, "|");
  }
  EXPECT_EQ(FindQuotePrefix(Path("MISSING")), "");
}

TEST_F(ArmourTest, CopyUnquotedKeepsLineEndsAndEveryLineWhole) {
  const std::string longLine = " JD> " + std::string(5000, 'L') + " end";
  struct Case {
    std::string Source, Destination, Prefix;
  };
  const Case cases[] = {
      {Lines(QuotedSigned), Lines(Unquoted), " JD> "},
      {Lines(QuotedSigned, "\n"), Lines(Unquoted, "\n"), " JD> "},
      // Lines that do not begin with the prefix exactly pass unchanged.
      {" JD> -----BEGIN PGP MESSAGE-----\n JD>x\n jd> y\nJD> z\n" + longLine + "\n",
       "-----BEGIN PGP MESSAGE-----\n JD>x\n jd> y\nJD> z\n" + longLine.substr(5) + "\n", " JD> "},
      // A last line without its line end gets one; a final 0x1A goes.
      {"> -----BEGIN PGP MESSAGE-----\r\n> abc", "-----BEGIN PGP MESSAGE-----\r\nabc\r\n", "> "},
      {"plain\r\nlast\x1A", "plain\r\nlast\r\n", ""},
      {"a\x1A"
       "b\n",
       "a\x1A"
       "b\n",
       ""},              // 0x1A inside the file is a character
      {"", "\r\n", ""},  // an empty file becomes one empty line
      {"\n\n", "\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source.substr(0, 60));
    WriteFile(Path("SRC"), c.Source);
    std::string prefix = "old";
    EXPECT_TRUE(CopyUnquoted(Path("SRC"), Path("DST"), prefix));
    EXPECT_EQ(prefix, c.Prefix);
    EXPECT_EQ(ReadFile(Path("DST")), c.Destination);
    EXPECT_EQ(ReadFile(Path("SRC")), c.Source);
  }
  // A source that cannot be read gives an empty destination and false.
  std::string prefix = "old";
  EXPECT_FALSE(CopyUnquoted(Path("MISSING"), Path("DST"), prefix));
  EXPECT_EQ(prefix, "");
  EXPECT_TRUE(Exists(Path("DST")));
  EXPECT_EQ(ReadFile(Path("DST")), "");
}

TEST_F(ArmourTest, StripAndRestoreGiveBackTheQuotedBlock) {
  // A decrypted block comes back quoted; lines with ">" near their start and
  // empty lines stay as they are.
  const std::string decrypted =
      "Dear J,\n\nthanks.\n> earlier quote\n     > late quote mark\n      > at seven\n";
  const std::string restored =
      " JD> Dear J,\n\n JD> thanks.\n> earlier quote\n     > late quote mark\n JD> "
      "      > at seven\n";
  WriteFile(::Run.MessageFile, Lines(QuotedSigned, "\n"));
  EXPECT_TRUE(StripQuotePrefix(::Run.MessageFile, ::Run.QuotePrefix));
  EXPECT_EQ(::Run.QuotePrefix, " JD> ");
  EXPECT_EQ(ReadFile(::Run.MessageFile), Lines(Unquoted, "\n"));
  ExpectNoLeftovers();

  WriteFile(::Run.MessageFile, decrypted);
  EXPECT_TRUE(RestoreQuotePrefix(::Run.MessageFile, ::Run.QuotePrefix));
  EXPECT_EQ(ReadFile(::Run.MessageFile), restored);
  ExpectNoLeftovers();

  // The prefix loses its outer blanks and gains one on each side.
  const std::pair<std::string, std::string> prefixes[] = {
      {"> ", " > x\r\n"}, {"JD>", " JD> x\r\n"}, {"   ", "  x\r\n"}};
  for (auto& [prefix, want] : prefixes) {
    WriteFile(::Run.MessageFile, "x");
    EXPECT_TRUE(RestoreQuotePrefix(::Run.MessageFile, prefix));
    EXPECT_EQ(ReadFile(::Run.MessageFile), want) << prefix;
  }
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(ArmourTest, RestoreWithoutPrefixLeavesTheMessageUntouched) {
  const std::string bytes = "no final line end\r\n" + std::string(3000, 'x');
  WriteFile(::Run.MessageFile, bytes);
  struct stat before, after;
  ASSERT_EQ(stat(::Run.MessageFile.c_str(), &before), 0);
  EXPECT_TRUE(RestoreQuotePrefix(::Run.MessageFile, ""));
  ASSERT_EQ(stat(::Run.MessageFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(::Run.MessageFile), bytes);
  ExpectNoLeftovers();
}

TEST_F(ArmourTest, StripAndRestoreLoseNoCharacter) {
  // Random messages of long and short lines, quoted whole with a prefix,
  // stripped and quoted again: the same bytes, but for the final line end.
  std::mt19937 rng(5);
  auto text = [&](size_t n) {
    std::string s;
    while (s.size() < n) {
      uint8_t c = uint8_t(rng() % 256);
      // No line ends, no quote marks, nothing the repair would touch.
      if (c == '\r' || c == '\n' || c == '>' || c == '-' || c == '_' || c == 0x1A) continue;
      s += char(c);
    }
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string end = round % 2 ? "\n" : "\r\n";
    std::vector<std::string> body;
    int count = 1 + int(rng() % 30);
    int markerAt = int(rng() % unsigned(count));
    for (int i = 0; i < count; ++i) {
      if (i == markerAt)
        body.push_back("-----BEGIN PGP MESSAGE-----");
      else
        body.push_back(text(rng() % 4 == 0 ? 300 + rng() % 3000 : 1 + rng() % 70));
    }
    std::string quoted;
    for (const std::string& line : body) quoted += " JD> " + line + end;
    if (round % 3 == 0) quoted.resize(quoted.size() - end.size());  // no final line end
    WriteFile(::Run.MessageFile, quoted);
    std::string prefix;
    ASSERT_TRUE(StripQuotePrefix(::Run.MessageFile, prefix));
    EXPECT_EQ(prefix, " JD> ");
    EXPECT_EQ(ReadFile(::Run.MessageFile), Lines(body, end));
    ASSERT_TRUE(RestoreQuotePrefix(::Run.MessageFile, prefix));
    std::string want = quoted;
    if (round % 3 == 0) want += end;
    EXPECT_EQ(ReadFile(::Run.MessageFile), want);
  }
  ExpectNoLeftovers();

  // Without a marker nothing changes but the final line end; an empty
  // message becomes one empty line.
  const std::pair<std::string, std::string> cases[] = {{"a\nb\n" + text(4000), "\n"}, {"", "\r\n"}};
  for (auto& [message, added] : cases) {
    WriteFile(::Run.MessageFile, message);
    std::string prefix = "x";
    EXPECT_TRUE(StripQuotePrefix(::Run.MessageFile, prefix));
    EXPECT_EQ(prefix, "");
    EXPECT_TRUE(RestoreQuotePrefix(::Run.MessageFile, prefix));
    EXPECT_EQ(ReadFile(::Run.MessageFile), message + added);
  }
}

TEST_F(ArmourTest, FailuresLeaveTheMessageAndNoWorkFile) {
  RecordingMachine rec;
  InstallMachine(&rec);
  ResetInterfaceState();
  StartScreen();
  const std::string message = Lines(QuotedSigned);
  const std::string without = "I can't find the file without the quotes! Report to author!";
  const std::string with = "I can't find the file with the quotes! Report to author!";
  auto box = [&](auto f, size_t length) {
    std::string text;
    Later([&] { text = rec.RowText(17, 7, int(length)); });
    rec.QueueKeys(" ");
    f();
    EXPECT_TRUE(rec.ScriptDone());
    return text;
  };
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
  };
  const Case cases[] = {
      {"unreadable message", [&] { rec.FailOpenOf = ::Run.MessageFile; }},
      {"disk full", [&] { rec.WritesAllowed = 100; }},
      {"no room for the work file", [&] { rec.WritesAllowed = 0; }},
      {"message cannot be moved aside",
       [&] { rec.FailRenameTo = MessageAsideName(::Run.MessageFile); }},
      {"new file cannot be moved in", [&] { rec.FailRenameTo = ::Run.MessageFile; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(::Run.MessageFile, message);
    c.Arrange();
    std::string prefix = "earlier";
    EXPECT_EQ(
        box([&] { EXPECT_FALSE(StripQuotePrefix(::Run.MessageFile, prefix)); }, without.size()),
        without);
    EXPECT_EQ(prefix, "");  // nothing to put back later
    EXPECT_EQ(ReadFile(::Run.MessageFile), message);
    ExpectNoLeftovers();
    rec.FailOpenOf.clear();
    rec.WritesAllowed = -1;
    rec.FailRenameTo.clear();

    c.Arrange();
    EXPECT_EQ(
        box([&] { EXPECT_FALSE(RestoreQuotePrefix(::Run.MessageFile, " JD> ")); }, with.size()),
        with);
    EXPECT_EQ(ReadFile(::Run.MessageFile), message);
    ExpectNoLeftovers();
    rec.FailOpenOf.clear();
    rec.WritesAllowed = -1;
    rec.FailRenameTo.clear();
  }
  InstallMachine(&Mach);
  ResetInterfaceState();
}

TEST_F(ArmourTest, SplicingKeepsEveryLineNextToALoneCarriageReturn) {
  // The file's first line ends in LF alone, so new lines end in LF; the
  // line before the block ends in a lone CR.  Each case: the text put in,
  // what comes after the block, and the file expected.
  struct Case {
    std::string Plain, After, Expected;
  };
  const Case cases[] = {
      {"\nx\n", "\nB\n", "A\nC\r\r\nx\n\nB\n"},
      {"", "\nB\n", "A\nC\r\n\nB\n"},
      {"x\n", "\nB\n", "A\nC\rx\n\nB\n"},
      {"\n", "B\n", "A\nC\r\r\nB\n"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("orig"), "A\nC\r-----BEGIN PGP MESSAGE-----\nZ\n-----END PGP MESSAGE-----\n" +
                                c.After);
    WriteFile(Path("plain"), c.Plain);
    ASSERT_TRUE(SpliceBlockText(Path("orig"), 2, 4, Path("plain"), "", Path("out")));
    EXPECT_EQ(ReadFile(Path("out")), c.Expected) << c.Plain << "|" << c.After;
  }
}
