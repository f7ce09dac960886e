// Every message operation in a real terminal with a PGP, an editor and a
// spelling checker that misbehave (e2e_standin): missing, failing, killed
// by a signal, hanging while the run is ended by SIGTERM, by SIGHUP or by
// the terminal closing, and the run ended at the key wait after a failed or
// paused run.  Each time: the designed message on the screen, the reply
// byte for byte as it was (or as the finished operation left it), nothing
// of its plain text or of PGP's anywhere else, the terminal's mode as
// before, and the exit code.
#include "faults_fixture.h"

namespace {

const Operation Operations[] = {
    {"decrypt", true, true, "Error! I can't find the decrypted message!"},
    {"verify", true, true, ""},
    {"encrypt", false, false, "Error! I can't find @/REPLY.ASC"},
    {"sign", false, false, "Error! I can't find @/REPLY.ASC"},
    {"sign_and_encrypt", false, false, "Error! I can't find @/REPLY.ASC"},
    {"several", false, false, "Error! I can't find @/REPLY.ASC"},
    {"group", false, false, "Error! I can't find @/REPLY.ASC"},
    {"armour_file", false, false, "Error! The file was not armoured!"},
    {"armour_message", false, false, "Error! The file was not armoured!"},
    {"extract_key", false, false, "Error! The key(s) were not extracted!"},
};

std::string OperationName(const ::testing::TestParamInfo<Operation>& info) {
  return info.param.Name;
}

class PgpFaultsE2E : public FaultsE2E, public ::testing::WithParamInterface<Operation> {};

// PGP missing, then failing with half its output written, then killed by
// a signal after writing all of it: each time the designed messages, the
// message as it was and nothing left; then a run that works changes it.
TEST_P(PgpFaultsE2E, AMissingFailingOrKilledPgpGivesNoResult) {
  const Operation& op = GetParam();
  const std::string reply = op.Quoted ? QuotedBlock : Reply;
  Spill(Message, reply);
  const std::string working = Mail + "/REPLY.TMP";
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  const std::string hidden = PgpProgram + ".away";
  for (const std::string mode : {"missing", "fail", "killed"}) {
    SCOPED_TRACE(mode);
    Mode(mode);
    if (mode == "missing") {
      ASSERT_EQ(rename(PgpProgram.c_str(), hidden.c_str()), 0);
    }
    ASSERT_TRUE(Begin(op)) << S.Describe();
    if (mode == "missing") {
      ASSERT_TRUE(See("File " + PgpProgram + " does not exist!")) << S.Describe();
    } else {
      const std::string code = mode == "fail" ? "Error #1 during shell" : "Error #137 during shell";
      ASSERT_TRUE(S.WaitFor(code, 20000)) << S.Describe();
      EXPECT_TRUE(S.Capture().Contains(op.Pauses ? "Press any key.." : code)) << S.Describe();
      S.Keys({"Space"});
    }
    if (*op.NoResult) {
      ASSERT_TRUE(See(Designed(op.NoResult))) << S.Describe();
    }
    ASSERT_TRUE(Back(op)) << S.Describe();
    EXPECT_EQ(Slurp(working), reply);
    EXPECT_EQ(MailFiles(), (std::vector<std::string>{"KEY.TXT", "REPLY.TMP"}));
    EXPECT_TRUE(NoWorkFiles());
    EXPECT_EQ(Residue(standin::Secret), "");
    EXPECT_EQ(Residue(Reply, {working}), "");
    if (mode == "missing") {
      ASSERT_EQ(rename(hidden.c_str(), PgpProgram.c_str()), 0);
    }
  }

  Mode("ok");
  ASSERT_TRUE(Begin(op)) << S.Describe();
  if (op.Pauses) {
    ASSERT_TRUE(See("Press any key..")) << S.Describe();
  }
  ASSERT_TRUE(Back(op)) << S.Describe();
  const std::string name = op.Name;
  std::string result = reply;
  if (name == "decrypt")
    result =
        "Jo wrote:\r\n JD> Meet me under the clock at nine.\r\n JD> Bring the blue folder.\r\n";
  else if (name == "armour_file")
    result = reply +
             "-----BEGIN PGP MESSAGE-----\r\nVersion: stand-in\r\n\r\nkey data\r\n\r\n"
             "-----END PGP MESSAGE-----\r\n";
  else if (name == "extract_key")
    result = reply +
             "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQENBFstandin\r\n"
             "-----END PGP PUBLIC KEY BLOCK-----\r\n";
  else if (name != "verify")
    result = "-----BEGIN PGP MESSAGE-----\r\nVersion: stand-in\r\n\r\n" + reply +
             "\r\n-----END PGP MESSAGE-----\r\n";
  // The screen comes back a moment before the result takes the message's
  // place.
  EXPECT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return Slurp(working) == result; }))
      << Slurp(working);
  EXPECT_TRUE(NoWorkFiles());
  EXPECT_EQ(Residue(standin::Secret, {working}), "");
  EXPECT_EQ(MailFiles(), (std::vector<std::string>{"KEY.TXT", "REPLY.TMP"}));
  if (name == "decrypt") {
    S.Keys({"Escape"});
    ASSERT_TRUE(See("You have not encrypted the reply!", "y")) << S.Describe();
    e2e::ExitStatus status;
    ASSERT_TRUE(S.WaitExit(status)) << S.Describe();
    EXPECT_EQ(status.Code, 0);
    EXPECT_TRUE(status.TerminalRestored());
  } else {
    EXPECT_EQ(QuitAndSave(), 0);
  }
  EXPECT_EQ(Slurp(Message), result);
  EXPECT_TRUE(TempEmpty());
}

// The run ended while PGP runs (it has written its output, under the name
// it writes it under until it is done and under its own, and a work file)
// by SIGTERM, SIGHUP or the terminal closing; and ended at the key wait
// after PGP's run (a failed run's exit code, or the pause after a
// decryption or a verification, with the output there).
TEST_P(PgpFaultsE2E, ASignalAtEachStageHandsTheReplyBack) {
  const Operation& op = GetParam();
  const std::string reply = op.Quoted ? QuotedBlock : Reply;
  const struct {
    const char* Stage;
    int Signal;  // 0: the terminal closes
  } cases[] = {
      {"running", SIGTERM}, {"running", SIGHUP}, {"running", 0},
      {"after", SIGTERM},   {"after", SIGHUP},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.Stage) + " " + std::to_string(c.Signal));
    Spill(Message, reply);
    const bool running = std::string(c.Stage) == "running";
    Mode(running ? "hang" : op.Pauses ? "ok" : "fail");
    ASSERT_TRUE(StartOrvenix()) << S.Describe();
    ASSERT_TRUE(Begin(op)) << S.Describe();
    ASSERT_TRUE(S.WaitFor(standin::Ready, 20000)) << S.Describe();
    if (!running) {
      ASSERT_TRUE(S.WaitFor(op.Pauses ? "Press any key.." : "Error #1 during shell"))
          << S.Describe();
    }
    ASSERT_TRUE(c.Signal ? S.Signal(c.Signal) : S.CloseTerminal());
    ExpectHandedBack(reply, c.Signal != 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Ops, PgpFaultsE2E, ::testing::ValuesIn(Operations), OperationName);

// The editor and the spelling checker, at work on the message with their
// backups and swap files beside it, when the run is ended.
TEST_F(FaultsE2E, ASignalWhileTheEditorOrSpellerRunsWipesWhatTheyLeft) {
  const Operation editor = {"editor", false, false, ""}, speller = {"spelling", false, false, ""};
  for (const Operation* op : {&editor, &speller}) {
    for (int sig : {SIGTERM, SIGHUP, 0}) {
      SCOPED_TRACE(std::string(op->Name) + " " + std::to_string(sig));
      Spill(Message, Reply);
      Mode("hang");
      ASSERT_TRUE(StartOrvenix()) << S.Describe();
      ASSERT_TRUE(Begin(*op)) << S.Describe();
      ASSERT_TRUE(S.WaitFor(standin::Ready, 20000)) << S.Describe();
      ASSERT_TRUE(sig ? S.Signal(sig) : S.CloseTerminal());
      ExpectHandedBack(Reply, sig != 0);
    }
  }
}

// The run ended at a key wait between the steps of an operation: at the
// recipient prompt, at the tagline offer after the signature was added on
// quitting, and in the menu after a decryption.  The reply goes back as
// the steps that were done left it.
TEST_F(FaultsE2E, ASignalBetweenStepsHandsBackWhatTheDoneStepsMade) {
  const std::string dir = S.ConfigHome() + "/orvenix";
  Spill(dir + "/MY.SIG", "Jo Smith, Example Ltd\r\n");
  Spill(dir + "/TAGS.TAG", "Words to live by\r\n");
  WriteSettings(false, [&](ConfigRecord& r) {
    r.SetSignatureFile(dir + "/MY.SIG");
    r.SetTaglineFile(dir + "/TAGS.TAG");
    r.SetAlwaysAddSignature(true);
    r.SetAlwaysAddTagline(true);
  });
  const struct {
    const char* Stage;
    int Signal;
  } cases[] = {{"recipient", SIGTERM}, {"tagline", SIGHUP}, {"decrypted", SIGTERM}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Stage);
    const std::string stage = c.Stage;
    std::string reply = Reply, result = Reply;
    Mode("ok");
    if (stage == "decrypted") {
      reply = QuotedBlock;
      result =
          "Jo wrote:\r\n JD> Meet me under the clock at nine.\r\n JD> Bring the blue folder.\r\n";
    }
    Spill(Message, reply);
    ASSERT_TRUE(StartOrvenix()) << S.Describe();
    if (stage == "recipient") {
      Choose(4);
      ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
    } else if (stage == "tagline") {
      S.Keys({"Escape"});
      ASSERT_TRUE(See("Do you wish to save your message and quit?", "Enter")) << S.Describe();
      ASSERT_TRUE(S.WaitFor("Words to live by")) << S.Describe();
      result += "Jo Smith, Example Ltd\r\n";
    } else {
      S.Keys({"d"});
      ASSERT_TRUE(See("Press any key..") && Menu()) << S.Describe();
      ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) {
        return Slurp(Mail + "/REPLY.TMP") == result;
      })) << S.Describe();
    }
    ASSERT_TRUE(S.Signal(c.Signal));
    e2e::ExitStatus status;
    ASSERT_TRUE(S.WaitExit(status, 20000)) << S.Describe();
    EXPECT_EQ(status.Code, 1);
    EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    EXPECT_EQ(Slurp(Message), result);
    EXPECT_EQ(MailFiles(), (std::vector<std::string>{"KEY.TXT", "REPLY.ASC"}));
    EXPECT_TRUE(TempEmpty());
    EXPECT_EQ(Residue(standin::Secret, {Message}), "");
  }
}

// Our pgp over the real gpg: a gpg that fails at once, gpg failing on a
// wrong pass phrase, gpg killed by a signal after it wrote the plain text,
// and pgp waiting at its pass-phrase prompt when the terminal closes.
class RealPgpFaultsE2E : public OrvenixE2E {};

TEST_F(RealPgpFaultsE2E, GpgFailingKilledOrAskingWhenTheTerminalCloses) {
  const std::string secret = "Meet me at noon.\nBring the papers.\n";
  const std::string quoted = QuotedForJane(secret);
  ASSERT_FALSE(quoted.empty());
  const char* path = getenv("PATH");
  const std::string systemPath = path ? path : "/usr/bin:/bin";
  // A directory ahead of the system's in PATH with a gpg of its own.
  auto withGpg = [&](const std::string& name, const std::string& script) {
    const std::string dir = S.Root() + "/" + name;
    mkdir(dir.c_str(), 0700);
    Spill(dir + "/gpg", "#!/bin/sh\n" + script);
    chmod((dir + "/gpg").c_str(), 0700);
    return dir + ":" + systemPath;
  };
  const struct {
    const char* Case;
    std::string Path;
  } cases[] = {
      {"gpg fails", withGpg("broken", "echo 'gpg: out of order' >&2\nexit 2\n")},
      {"wrong pass phrase", systemPath},
      {"gpg killed", withGpg("killed",
                             "/usr/bin/gpg \"$@\"\nfor a in \"$@\"; do\n"
                             "  [ \"$a\" = --decrypt ] && kill -KILL $$\ndone\n")},
      {"terminal closes", systemPath},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string name = c.Case;
    Spill(Message, quoted);
    ASSERT_TRUE(StartOrvenix({"PATH=" + c.Path})) << S.Describe();
    S.Keys({"d"});
    if (name == "gpg fails") {
      ASSERT_TRUE(S.WaitFor("Error #", 30000)) << S.Describe();
    } else {
      ASSERT_TRUE(S.WaitFor("Enter pass phrase:", 30000)) << S.Describe();
      if (name == "terminal closes") {
        ASSERT_TRUE(S.CloseTerminal());
        e2e::ExitStatus status;
        ASSERT_TRUE(S.WaitExit(status, 20000));
        EXPECT_EQ(status.Code, 1);
        EXPECT_EQ(Slurp(Message), quoted);
        EXPECT_FALSE(Exists(Mail + "/REPLY.TMP"));
        EXPECT_TRUE(TempEmpty());
        EXPECT_EQ(Residue(secret), "");
        continue;
      }
      // A wrong pass phrase is asked for again, as PGP 2.6 did, until it
      // gives up.
      auto asked = [](const e2e::Screen& screen) {
        const std::string text = screen.Text();
        int n = 0;
        for (size_t at = text.find("Enter pass phrase:"); at != std::string::npos;
             at = text.find("Enter pass phrase:", at + 1))
          ++n;
        return n;
      };
      for (int tries = 1; !S.Capture().Contains("Press any key.."); ++tries) {
        ASSERT_LE(tries, 5) << S.Describe();
        S.Type(name == "wrong pass phrase" ? "not jane's" : JanePass);
        S.Keys({"Enter"});
        ASSERT_TRUE(S.WaitUntil(
            [&](const e2e::Screen& screen) {
              return screen.Contains("Press any key..") || asked(screen) > tries;
            },
            30000))
            << S.Describe();
      }
      EXPECT_TRUE(S.Capture().Contains("Error #")) << S.Describe();
    }
    ASSERT_TRUE(S.WaitFor("Press any key..")) << S.Describe();
    S.Keys({"Space"});
    ASSERT_TRUE(S.WaitFor("Error! I can't find the decrypted message!")) << S.Describe();
    S.Keys({"Space"});
    ASSERT_TRUE(Menu()) << S.Describe();
    EXPECT_EQ(Slurp(Mail + "/REPLY.TMP"), quoted);
    EXPECT_TRUE(NoWorkFiles());
    EXPECT_EQ(Residue(secret), "");
    EXPECT_EQ(QuitAndSave(), 0);
    EXPECT_EQ(Slurp(Message), quoted);
  }
}

}  // namespace
