// Signatures and taglines in a real terminal: quitting with "Always add
// signature" and "Always add tagline" on, a signature menu file picked
// with the mouse, a tagline file with comments and a link to another file,
// searched, followed and picked from at random; and the bytes the message
// ends with.
#include "orvenix_fixture.h"

namespace {

class TaglinesE2E : public ReplyE2E {
 protected:
  void WriteSettings(bool lastEnter) {
    PgpProgram = "/bin/false";
    ReplyE2E::WriteSettings(false, [&](ConfigRecord& r) {
      r.SetSignatureFile(Mail + "/MY.SIG");
      r.SetTaglineFile(Mail + "/DEFAULT.TAG");
      r.SetAlwaysAddSignature(true);
      r.SetAlwaysAddTagline(true);
      r.SetLastEnterInSig(lastEnter);
    });
  }

  // Orvenix on the reply up to its main menu, then Esc and Yes.
  bool StartAndQuit(const std::string& name) {
    if (!StartOrvenix({}, name)) return false;
    S.Keys({"Escape"});
    if (!S.WaitFor("Do you wish to save your message and quit?")) return false;
    S.Keys({"Enter"});
    return true;
  }
  int ExitCode() {
    e2e::ExitStatus status;
    if (!S.WaitExit(status)) return -2;
    EXPECT_TRUE(status.TerminalRestored());
    return status.Code;
  }
  // The row of the screen that holds the text (0 when none does).
  int RowOf(const std::string& text) {
    int x, y;
    return S.Capture().Find(text, x, y) ? y : 0;
  }
};

TEST_F(TaglinesE2E, QuittingAddsThePickedSignatureAndTagline) {
  Spill(Mail + "/REPLY.ASC", "Dear Jo,\r\nthe plan stands.\r\n");
  Spill(Mail + "/MY.SIG", "[COMMENT]Choose one\r\n[ALTSIG]" + Mail + "/WORK.SIG At work\r\n" +
                              "[ALTSIG]" + Mail + "/HOME.SIG At home\r\n");
  Spill(Mail + "/WORK.SIG", "-- \r\nJo Smith, Example Ltd\r\n");
  Spill(Mail + "/HOME.SIG", "[COMMENT]mine\r\n-- \r\nJo (@P @V)\r\n");
  Spill(Mail + "/DEFAULT.TAG", "[COMMENT]My sayings\r\nFirst saying\r\nWhy is the sky blue?\r\n"
                               "; not shown\r\n[ALTLIST]" + Mail + "/FUNNY.TAG Funny ones\r\n");
  Spill(Mail + "/FUNNY.TAG", "[COMMENT]Funny\r\nThe cat ate my modem\r\nMy other disk is a tape\r\n");
  WriteSettings(true);
  ASSERT_TRUE(StartAndQuit("REPLY.ASC")) << S.Describe();

  // The signature menu: the bar follows the pointer; a click picks.
  ASSERT_TRUE(S.WaitFor("Please select signature file")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("At home")) << S.Describe();
  const int home = RowOf("At home");
  S.MouseMove(20, home);
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen& s) { return s.At(6, home).Bg == 7; }))
      << S.Describe();
  S.MousePress(20, home);
  S.MouseRelease(20, home);

  // The tagline selector: "w" searches, the link leads to the other file,
  // F9 picks one at random.
  ASSERT_TRUE(S.WaitFor(" Select tagline for message ")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Why is the sky blue?")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("F10 - Enter manual tagline")) << S.Describe();
  EXPECT_FALSE(S.Capture().Contains("not shown")) << S.Describe();
  S.Type("w");
  ASSERT_TRUE(S.WaitFor("Search for: W")) << S.Describe();
  S.Keys({"Enter"});
  const int why = RowOf("Why is the sky blue?");
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen& s) { return s.At(6, why).Bg == 7; }))
      << S.Describe();
  S.Keys({"End"});
  S.Keys({"Enter"});
  ASSERT_TRUE(S.WaitFor("The cat ate my modem")) << S.Describe();
  S.Keys({"F9"});
  EXPECT_EQ(ExitCode(), 0) << S.Describe();

  const std::string sent = Slurp(Mail + "/REPLY.ASC");
  const std::string start = "Dear Jo,\r\nthe plan stands.\r\n-- \r\nJo (Orvenix 1.22a)\r\n\r\n... ";
  EXPECT_TRUE(sent == start + "The cat ate my modem" || sent == start + "My other disk is a tape")
      << sent;
  EXPECT_FALSE(fs::exists(Mail + "/REPLY.TMP"));
}

TEST_F(TaglinesE2E, APlainSignatureAndAHandWrittenTaglineKeepUnixLineEnds) {
  Spill(Mail + "/reply.txt", "Hi Jo,\nsee you.\n");
  Spill(Mail + "/MY.SIG", "-- \r\nJo\r\n");
  Spill(Mail + "/DEFAULT.TAG", "Some saying\r\n");
  WriteSettings(false);
  ASSERT_TRUE(StartAndQuit("reply.txt")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Some saying")) << S.Describe();
  S.Keys({"F10"});
  ASSERT_TRUE(S.WaitFor("Tagline: Some saying")) << S.Describe();
  S.Keys({"C-y"});
  S.Type("Sent with @P");
  S.Keys({"Enter"});
  EXPECT_EQ(ExitCode(), 0) << S.Describe();
  EXPECT_EQ(Slurp(Mail + "/reply.txt"), "Hi Jo,\nsee you.\n-- \nJo\n... Sent with Orvenix");
}

}  // namespace
