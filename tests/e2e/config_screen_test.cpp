// The configuration screen in a real terminal: settings changed there are
// in effect at once, saved, and in effect again after a restart; an abort
// leaves the file on disk as it was.
#include "orvenix_fixture.h"

namespace {

class ConfigScreenE2E : public ReplyE2E {
 protected:
  void SetUp() override {
    ReplyE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Spill(Mail + "/REPLY.MSG", "Dear Jo,\r\n");
    // An editor of the user's own: it leaves its mark on the message.
    Editor = S.Root() + "/bin/myeditor";
    fs::create_directories(S.Root() + "/bin");
    Spill(Editor, "#!/bin/sh\nprintf 'edited by myeditor\\r\\n' >> \"$1\"\n");
    chmod(Editor.c_str(), 0700);

    PgpProgram = "/bin/true";
    WriteSettings();
    CfgFile = SettingsFile();
    // Colours as the defaults: the clock white on black.
    const uint8_t colours[ColorTableSize] = {
        0x0F, 0x0F, 0x09, 0x3B, 0xB0, 0x1B, 0x1B, 0x1F, 0x01, 0x1B, 0x1F, 0x1B, 0x1F, 0x70, 0x71, 0x01,
        0x1B, 0x1F, 0x1B, 0x1F, 0x70, 0x71, 0x01, 0x1B, 0x01, 0x1F, 0x1B, 0x70, 0x1E, 0x1A, 0x1B, 0x1F};
    Spill(CfgFile, Slurp(CfgFile) + std::string(reinterpret_cast<const char*>(colours), ColorTableSize));
  }

  bool StartOrvenix() { return ReplyE2E::StartOrvenix({}, "REPLY.MSG"); }
  bool ConfigOpen() { return S.WaitFor(" Configuration ") && S.WaitStable(); }
  // The clock's date on the top border, from its first letter.
  static bool ClockShown(const e2e::Screen& s) { return s.Row(1).find("day ") != std::string::npos; }
  std::string Editor, CfgFile;
};

TEST_F(ConfigScreenE2E, ChangesAreInEffectAtOnceSavedAndInEffectAfterARestart) {
  const std::string original = Slurp(CfgFile);
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(S.WaitUntil(ClockShown)) << S.Describe();

  // Alt-C: the clock turned off goes at once; "Abort - do not save" leaves
  // the file as it was.
  S.Keys({"M-c"});
  ASSERT_TRUE(ConfigOpen()) << S.Describe();
  // Inside itself Alt-C rings the bell and changes nothing.
  EXPECT_EQ(S.PaneValue("#{window_bell_flag}"), "0");
  S.Keys({"M-c"});
  EXPECT_TRUE(S.WaitUntil([&](const e2e::Screen&) {
    return S.PaneValue("#{window_bell_flag}") == "1";
  })) << S.Describe();
  EXPECT_EQ(S.Capture().Row(4, 4, 29), "\u2502 Text editor               \u2502");
  Choose(11);
  ASSERT_TRUE(S.WaitFor("Show updating clock: Yes")) << S.Describe();
  S.Keys({"n"});
  ASSERT_TRUE(S.WaitUntil([](const e2e::Screen& s) { return !ClockShown(s); })) << S.Describe();
  S.Keys({"End", "Up", "Enter"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(Slurp(CfgFile), original);

  // Main-menu item 16: the editor, the clock back on, its colour and the
  // screen saver delay; Esc saves.
  Choose(16);
  ASSERT_TRUE(ConfigOpen()) << S.Describe();
  Choose(1);
  ASSERT_TRUE(S.WaitFor("Ie: ")) << S.Describe();
  S.Keys({"C-y"});
  S.Type(Editor + " @F");
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitForGone("Ie: ")) << S.Describe();
  Choose(11);
  ASSERT_TRUE(S.WaitFor("Show updating clock: No")) << S.Describe();
  S.Keys({"y"});
  ASSERT_TRUE(S.WaitUntil(ClockShown)) << S.Describe();
  Choose(24);
  ASSERT_TRUE(S.WaitFor(" Color Configuration ") && S.WaitStable()) << S.Describe();
  S.Keys({"Enter"});  // "Clock"
  ASSERT_TRUE(S.WaitFor("Choose color from chart") && S.WaitStable()) << S.Describe();
  S.Keys({"Down", "Enter"});  // white on blue
  ASSERT_TRUE(S.WaitForGone("Choose color from chart")) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitForGone(" Color Configuration ") && S.WaitStable()) << S.Describe();
  Choose(9);
  ASSERT_TRUE(S.WaitFor("Screen saver delay: 0")) << S.Describe();
  S.Keys({"C-y"});
  S.Type("3");
  S.Keys({"Enter", "Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  // The new clock colour is drawn at once.
  ASSERT_TRUE(S.WaitUntil([](const e2e::Screen& s) {
    return ClockShown(s) && s.At(4, 1).Fg == 15 && s.At(4, 1).Bg == 4;
  })) << S.Describe();

  const std::string saved = Slurp(CfgFile);
  ASSERT_EQ(saved.size(), 777u);
  ConfigRecord r;
  std::memcpy(r.Bytes, saved.data(), ConfigRecordSize);
  EXPECT_EQ(r.EditorCommand(), Editor + " @F");
  EXPECT_EQ(r.ScreenSaverDelay(), 3);
  EXPECT_TRUE(r.ShowClock());
  EXPECT_EQ(uint8_t(saved[ConfigRecordSize]), 0x1F);
  struct stat st;
  ASSERT_EQ(stat(CfgFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(QuitAndSave(), 0);

  // Again: the clock in its colour, the new editor, and the screen saver
  // after three idle seconds.
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  ASSERT_TRUE(S.WaitUntil([](const e2e::Screen& s) {
    return ClockShown(s) && s.At(4, 1).Fg == 15 && s.At(4, 1).Bg == 4;
  })) << S.Describe();
  Choose(1);
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) {
    return Slurp(Mail + "/REPLY.MSG").find("edited by myeditor") != std::string::npos;
  })) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  ASSERT_TRUE(S.WaitUntil(
      [](const e2e::Screen& s) { return s.Text().find_first_not_of(" \n") == std::string::npos; },
      10000))
      << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  EXPECT_EQ(Slurp(Mail + "/REPLY.MSG"), "Dear Jo,\r\nedited by myeditor\r\n");
}

}  // namespace
