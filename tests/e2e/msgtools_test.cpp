// The message viewer and the utility menu in a real terminal: the viewer's
// colours, search and Alt-A, switching to another message file, armouring a
// file into the message and the message itself with our pgp command, and
// gpg reading what came of it.
#include "orvenix_fixture.h"

namespace {

const char ViewedReply[] =
    "Hi Jo,\r\n"
    " JD> You wrote about smith.\r\n"
    "-----BEGIN PGP SIGNATURE-----\r\n"
    "iQEzBAEBCAAdFiEE\r\n"
    "-----END PGP SIGNATURE-----\r\n"
    "Mr SMITH came by.\r\n"
    "plain words\r\n"
    " ...  Be seeing you  \r\n";

class MsgToolsE2E : public ReplyE2E {
 protected:
  void SetUp() override {
    ReplyE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!Exists(PgpProgram)) GTEST_SKIP() << "the pgp command is not built";
    Tags = S.Home() + "/TAGS.TAG";
    Spill(Message, ViewedReply);
    WriteSettings(false, [&](ConfigRecord& r) { r.SetTaglineFile(Tags); });
  }

  // The utility menu from the main menu, or item n within it.
  bool Utility() {
    S.Keys({"u"});
    return S.WaitFor(" Utility Menu ");
  }
  bool UtilityItem(int n) {
    S.Keys({"Home"});
    for (int i = 1; i < n; ++i) S.Keys({"Down"});
    return S.Keys({"Enter"});
  }
  // The viewer's first text row starts with text.
  bool TopRow(const std::string& text) {
    return S.WaitUntil([&](const e2e::Screen& s) { return s.Row(2, 2, 78).rfind(text, 0) == 0; });
  }
  bool Holds(const std::string& file, const std::string& text) {
    return S.WaitUntil([&](const e2e::Screen&) { return Contains(Slurp(file), text); }, 30000);
  }
  // What gpg, in a home of its own (armour needs no keys), reads out of
  // the armoured input; its messages go to log.
  bool GpgDecrypt(const std::string& input, std::string& plain, std::string& log) {
    const std::string home = S.Root() + "/gpghome", out = S.Root() + "/gpg.out";
    mkdir(home.c_str(), 0700);
    std::remove(out.c_str());
    bool ok = e2e::RunTool({"gpg", "--homedir", home, "--batch", "--output", out, "--decrypt"},
                           {"HOME=" + S.Home(), PathEnv(), "LANG=C.UTF-8"}, log, input);
    plain = Slurp(out);
    return ok;
  }

  std::string Tags;
};

TEST_F(MsgToolsE2E, TheViewerColoursLinesSearchesAndTakesATagline) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  S.Keys({"l"});
  ASSERT_TRUE(S.WaitFor("Use arrow keys to scroll this message.")) << S.Describe();
  ASSERT_TRUE(TopRow("Hi Jo,")) << S.Describe();
  e2e::Screen view = S.Capture();
  // Quoted light cyan, armour markers light blue, the tagline light red,
  // plain text cyan; the clock on the top row.
  EXPECT_EQ(view.At(3, 3).Fg, 14) << S.Describe();
  EXPECT_EQ(view.At(2, 4).Fg, 12);
  EXPECT_EQ(view.At(2, 5).Fg, 6);
  EXPECT_EQ(view.At(2, 6).Fg, 12);
  EXPECT_EQ(view.At(2, 8).Fg, 6);
  EXPECT_EQ(view.At(3, 9).Fg, 6);  // " ..." does not begin with "..."
  EXPECT_TRUE(Contains(view.Row(1), "m ")) << view.Row(1);

  S.Keys({"F4"});
  ASSERT_TRUE(S.WaitFor("Search string:")) << S.Describe();
  S.Type("SMITH");
  S.Keys({"Enter"});
  ASSERT_TRUE(TopRow(" JD> You wrote about smith.")) << S.Describe();
  S.Keys({"F5"});
  ASSERT_TRUE(TopRow("Mr SMITH came by.")) << S.Describe();
  view = S.Capture();
  EXPECT_EQ(view.At(5, 2).Bg, 2) << "the found text is marked";
  EXPECT_EQ(view.At(9, 2).Bg, 2);
  EXPECT_NE(view.At(10, 2).Bg, 2);
  S.Keys({"F5"});  // no further one: the view stays
  ASSERT_TRUE(S.WaitStable());
  EXPECT_EQ(S.Capture().Row(2, 2, 17), "Mr SMITH came by.");

  S.Keys({"M-a"});
  ASSERT_TRUE(S.WaitFor("Tagline: Be seeing you")) << S.Describe();
  S.Type(", Jo");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitForGone("Tagline:")) << S.Describe();
  S.Keys({"End"});
  ASSERT_TRUE(TopRow("Hi Jo,")) << S.Describe();  // eight lines: all on the first page
  S.Keys({"Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Tags), "Be seeing you, Jo\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Tags.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(Message), ViewedReply);
}

TEST_F(MsgToolsE2E, ChangingTheMessageNameWithAndWithoutAppending) {
  Spill(Mail + "/OTHER.TXT", "Other text\n");
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(Utility()) << S.Describe();
  S.Keys({"c"});
  ASSERT_TRUE(S.WaitFor("New Filename: " + Mail + "/REPLY.TMP")) << S.Describe();
  S.Keys({"C-y"});
  S.Type("NEW.ASC");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Append old message to new file? No")) << S.Describe();
  S.Keys({"y"});
  ASSERT_TRUE(Holds(Mail + "/NEW.TMP", "Mr SMITH came by.")) << S.Describe();
  S.Keys({"c"});
  ASSERT_TRUE(S.WaitFor("New Filename: " + Mail + "/NEW.TMP")) << S.Describe();
  S.Keys({"C-y"});
  S.Type("OTHER.TXT");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("Append old message to new file? No")) << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitForGone("Append old message")) << S.Describe();
  S.Keys({"e"});
  ASSERT_TRUE(S.WaitFor("Message filename: " + Mail + "/OTHER.TXT")) << S.Describe();
  S.Keys({"Space"});
  S.Keys({"Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  // The file worked on last is handed back; the ones before stay under
  // their working names, whole.
  EXPECT_EQ(Slurp(Mail + "/OTHER.TXT"), "Other text\n");
  EXPECT_EQ(Slurp(Mail + "/NEW.TMP"), ViewedReply);
  EXPECT_EQ(Slurp(Mail + "/REPLY.TMP"), ViewedReply);
  EXPECT_FALSE(Exists(Mail + "/NEW.ASC"));
  EXPECT_FALSE(Exists(Message));
}

TEST_F(MsgToolsE2E, ArmouringAFileIntoTheMessageAndTheMessageItselfReadsBackWithGpg) {
  Spill(Mail + "/KEY.TXT", "key data\n");
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(Utility()) << S.Describe();
  UtilityItem(3);
  ASSERT_TRUE(S.WaitFor("Type in filename to Armour-import into message")) << S.Describe();
  S.Type("KEY.TXT");
  S.Keys({"Enter"});
  ASSERT_TRUE(Holds(Mail + "/REPLY.TMP", "-----END PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(S.WaitFor(" Utility Menu ", 30000)) << S.Describe();
  EXPECT_FALSE(Exists(Mail + "/KEY.ASC"));
  const std::string withArmour = Slurp(Mail + "/REPLY.TMP");
  EXPECT_EQ(withArmour.rfind(ViewedReply, 0), 0u) << withArmour;
  UtilityItem(4);
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) {
    return Slurp(Mail + "/REPLY.TMP").rfind("-----BEGIN PGP MESSAGE-----", 0) == 0;
  }, 30000)) << S.Describe();
  ASSERT_TRUE(S.WaitFor(" Utility Menu ", 30000)) << S.Describe();
  UtilityItem(8);
  ASSERT_TRUE(S.WaitFor("For further information please consult the manual")) << S.Describe();
  S.Keys({"Space"});
  S.Keys({"q"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);

  // The message was armoured as text: its lines come back with LF ends.
  std::string plain, log, lines;
  for (char c : withArmour)
    if (c != '\r') lines += c;
  ASSERT_TRUE(GpgDecrypt(Slurp(Message), plain, log)) << log;
  EXPECT_EQ(plain, lines);
  const size_t begin = plain.find("-----BEGIN PGP MESSAGE-----");
  ASSERT_NE(begin, std::string::npos) << plain;
  std::string inner;
  ASSERT_TRUE(GpgDecrypt(plain.substr(begin), inner, log)) << log;
  EXPECT_EQ(inner, "key data\n");
  EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
  EXPECT_TRUE(fs::is_empty(S.Temp()));
  EXPECT_EQ(PlaintextResidue({S.Temp(), Mail}, "key data\n", {Mail + "/KEY.TXT"}), "");
}

}  // namespace
