/*
 * Tries the machine layer's file, console, clock and text calls on the scripted machine of the
 * fixture. File calls work on real files, which the tests also prepare and inspect with plain
 * POSIX calls. Keys are queued and time is moved by the test itself, and what was written is read
 * back from screen cells or from a transcript.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/cp437.h"

class MachineTest : public ScriptedTest {};

TEST_F(MachineTest, OpenModesRefuseLinksAndReadOnlyFiles) {
  WriteFile(Path("a"), "abc");
  ASSERT_EQ(symlink(Path("a").c_str(), Path("link").c_str()), 0);
  int h;
  // The link leads to an ordinary file, so the refusal is due to the link alone. Create would
  // empty the target if it followed the link, which the content check below would show.
  EXPECT_EQ(M().FileOpen(Path("link"), OpenMode::ReadWrite, h), DosAccessDenied);
  EXPECT_EQ(M().FileOpen(Path("link"), OpenMode::Create, h), DosAccessDenied);
  EXPECT_EQ(ReadFile(Path("a")), "abc");
  ASSERT_EQ(M().FileOpen(Path("link"), OpenMode::Read, h), DosOk);
  M().FileClose(h);
  ASSERT_TRUE(M().SetAttributes(Path("a"), AttrReadOnly));
  EXPECT_EQ(M().FileOpen(Path("a"), OpenMode::ReadWrite, h), DosAccessDenied);
  uint8_t attr = 0;
  ASSERT_TRUE(M().GetAttributes(Path("a"), attr));
  EXPECT_EQ(attr & AttrReadOnly, AttrReadOnly);
  EXPECT_FALSE(M().SetAttributes(Path("link"), 0));
  EXPECT_EQ(M().FileOpen(Path("missing"), OpenMode::Read, h), DosFileNotFound);
  ASSERT_EQ(M().FileOpen(Path("new"), OpenMode::Create, h), DosOk);
  M().FileClose(h);
  struct stat st;
  ASSERT_EQ(stat(Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MachineTest, RenameNeverReplaces) {
  WriteFile(Path("a"), "A");
  WriteFile(Path("b"), "B");
  // A plain POSIX rename would silently replace b, so the refusal has to come from Rename itself.
  EXPECT_FALSE(M().Rename(Path("a"), Path("b")));
  EXPECT_EQ(ReadFile(Path("a")), "A");
  EXPECT_EQ(ReadFile(Path("b")), "B");
  EXPECT_TRUE(M().Rename(Path("a"), Path("c")));
  EXPECT_FALSE(Exists(Path("a")));
}

TEST_F(MachineTest, FindFirstLiteralThenWildcards) {
  FoundFile f;
  WriteFile(Path("x*y"), "1");
  WriteFile(Path("xaay"), "22");
  // As a pattern x*y matches xaay too, so getting the starred name back shows that the exact name
  // is tried first.
  ASSERT_TRUE(M().FindFirst(Path("x*y"), 0x27, f));
  EXPECT_EQ(f.Name, "x*y");
  ASSERT_TRUE(M().FindFirst(Path("xa*"), 0x27, f));
  EXPECT_EQ(f.Name, "xaay");
  EXPECT_FALSE(M().FindFirst(Dir, 0x27, f));  // a directory
  ASSERT_EQ(symlink(Path("gone").c_str(), Path("dangling").c_str()), 0);
  EXPECT_FALSE(M().FindFirst(Path("dangling"), 0x27, f));
}

TEST_F(MachineTest, MakeAbsolute) {
  ASSERT_TRUE(M().ChangeDir(Dir));
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  char real[4096];
  // The base is compared in its resolved form, since the test directory may itself be reached
  // through a link.
  ASSERT_NE(realpath(Dir.c_str(), real), nullptr);
  std::string base = real;
  EXPECT_EQ(M().MakeAbsolute("reply.msg"), base + "/reply.msg");
  EXPECT_EQ(M().MakeAbsolute("sub/../Reply.MSG"), base + "/Reply.MSG");
  // nodir does not exist, so the ".." has to be worked out on the text; resolving the path on disk
  // would fail.
  EXPECT_EQ(M().MakeAbsolute("nodir/../x"), base + "/x");
  EXPECT_EQ(M().MakeAbsolute("./"), base + "/");
  EXPECT_EQ(M().MakeAbsolute("/"), "/");
}

TEST_F(MachineTest, ConsoleScreenWritesWrapAndScroll) {
  Mach.BeginFullScreen();
  Mach.ConsoleWindow(1, 1, 80, 2);
  Mach.TextAttr = 0x1F;
  Mach.GotoXY(79, 2);
  // a and b fill columns 79 and 80 of row 2. c needs a new row, but the window ends there, so row
  // 2 moves up to row 1, c lands in column 1 and the cursor stops at column 2.
  Mach.ConsoleWrite("abc");
  EXPECT_EQ(Mach.CharAt(79, 1), 'a');  // scrolled up one row
  EXPECT_EQ(Mach.CharAt(80, 1), 'b');
  EXPECT_EQ(Mach.CharAt(1, 2), 'c');
  EXPECT_EQ(Mach.AttrAt(1, 2), 0x1F);
  EXPECT_EQ(Mach.WhereX(), 2);
  Mach.SetCell(80 * 25 + 5, MakeCell('x', 1));  // past the end: dropped
  EXPECT_TRUE(Mach.Transcript.empty());
}

TEST_F(MachineTest, ConsoleLinesOutsideTheScreen) {
  Mach.TextAttr = 12;
  Mach.ConsoleWriteLn("Warning");
  Mach.TextAttr = 7;
  Mach.ConsoleWrite("x");
  EXPECT_EQ(Mach.Transcript, "Warning\r\nx");
  ASSERT_EQ(Mach.Segments.size(), 2u);
  EXPECT_EQ(Mach.Segments[0].Attr, 12);
}

TEST_F(MachineTest, ScriptedInputAndClock) {
  Mach.QueueKeys("ab");
  Mach.QueueExtKey(0x48);
  EXPECT_TRUE(Mach.KeyAvailable());
  EXPECT_EQ(Mach.ReadKey(), 'a');
  EXPECT_EQ(Mach.ReadKey(), 'b');
  EXPECT_EQ(Mach.ReadKey(), 0);
  EXPECT_EQ(Mach.ReadKey(), 0x48);
  uint64_t t0 = Mach.Ticks();
  EXPECT_FALSE(Mach.KeyAvailable());
  // A poll that finds no key moves the clock by 10, so a polling loop sees time pass.
  EXPECT_EQ(Mach.Ticks(), t0 + 10);
  Mach.StallMs = 100;
  EXPECT_THROW(Mach.ReadKey(), ScriptStall);
  MachineTime t;
  t.Year = 2026;
  t.Month = 12;
  t.Day = 22;
  t.Hour = 23;
  t.Minute = 59;
  t.Second = 59;
  Mach.SetClock(t);
  Mach.Delay(1000);
  MachineTime now;
  Mach.GetTime(now);
  EXPECT_EQ(now.Year, 2026);
  EXPECT_EQ(now.Day, 23);
  EXPECT_EQ(now.Hour, 0);
  // The weekday was never set in t: it is worked out from the date, Wednesday counting as 3 from
  // Sunday as 0.
  EXPECT_EQ(now.DayOfWeek, 3);
}

TEST_F(MachineTest, Cp437Conversions) {
  EXPECT_EQ(Cp437ToUtf8(std::string("\xC9\xCD\xBB", 3)), "\u2554\u2550\u2557");
  bool lost = false;
  EXPECT_EQ(Utf8ToCp437("J\u00fcrgen", &lost), std::string("J\x81rgen"));
  EXPECT_FALSE(lost);
  EXPECT_EQ(Utf8ToCp437("\u4e2d", &lost), std::string("\xFE"));
  EXPECT_TRUE(lost);
  for (int c = 1; c < 256; ++c) {
    if (c == 0x20 || c == 0xFF) continue;
    EXPECT_EQ(UnicodeToCp437(Cp437Glyph(uint8_t(c))), c >= 0x20 ? c : c) << c;
  }
}

// The system's zone in POSIX form, from the C library's own zone files.
TEST_F(MachineTest, LocalZoneTextOfZoneNames) {
  if (access("/usr/share/zoneinfo/Japan", R_OK) != 0) GTEST_SKIP() << "no zone files";
  const char* kept = getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = kept ? kept : "";
  const struct {
    const char* Tz;
    const char* Text;
  } cases[] = {
      {"Japan", "JST-9"},          {"EST", "EST5"},   {"Europe/Paris", "CET-1CEST"},
      {"Singapore", "LCL-8"},      {":UTC", "UTC0"},  {"America/New_York", "EST5EDT"},
  };
  for (auto& c : cases) {
    setenv("TZ", c.Tz, 1);
    Mach.Env["TZ"] = c.Tz;
    // The qualified call runs Machine's own version even where the scripted class overrides it.
    EXPECT_EQ(Mach.Machine::LocalZoneText(), c.Text) << c.Tz;
  }
  // An unset TZ and an empty one mean different things to the C library, and saved alone cannot
  // tell them apart.
  if (kept)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
