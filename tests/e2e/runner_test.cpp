// The program runner and the PGP command lines in a real terminal, through
// the runner demo; PGP's results checked with gpg itself.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Exists;
using e2e::RunTool;
using e2e::Slurp;
using e2e::Spill;

// The demo shows this text once it takes keys. Start waits for it before recording the screen that
// later checks are compared with.
const char Ready[] = "Ready: 1-9 run";

// The armoured block of gpg's output, without what gpg said around it.
std::string Block(const std::string& out, const std::string& kind,
                  const std::string& begin = "") {
  // A clear-signed text opens with BEGIN PGP SIGNED MESSAGE but closes with END PGP SIGNATURE, so
  // its caller passes a begin line of its own. Searching by kind alone would start at the
  // signature and lose the signed text.
  size_t from = out.find(begin.empty() ? "-----BEGIN PGP " + kind : begin);
  std::string end = "-----END PGP " + kind + "-----\n";
  // The search starts at the opening line, so an earlier closing line can not be taken for this
  // block's end.
  size_t to = out.find(end, from == std::string::npos ? 0 : from);
  // With either line missing the whole output comes back, so gpg's own error text ends up in the
  // test's file instead of an empty string.
  if (from == std::string::npos || to == std::string::npos) return out;
  // The closing line counts with its newline: from 10, to 200 and the 26 bytes of the MESSAGE
  // closing line give 216 bytes.
  return out.substr(from, to + end.size() - from);
}

std::string PathEnv() {
  // getenv gives null for an unset variable, and a std::string must not be built from null, hence
  // the fallback path.
  const char* p = getenv("PATH");
  return std::string("PATH=") + (p ? p : "/usr/bin:/bin");
}

// ---- The runner in a window ------------------------------------------------

class RunnerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns from it at once and the test body is not run, so Demo may stay empty
    // then.
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Demo = e2e::Program("e2e_runner_demo");
  }

  // The demo with its commands 1 to 5, drawn and settled.
  bool Start(const std::vector<std::string>& env = {}) {
    e2e::StartOptions options;
    options.Env = env;
    // The order of these arguments fixes the number key of each command: the first runs on key 1,
    // the missing program on key 4 and the sleeper on key 5. Tests press the digits directly, so a
    // new command belongs at the end.
    std::vector<std::string> argv = {Demo, "screen",
                                      "pd:" + Demo + " child \"Hello, child\" 0",
                                      "s:" + Demo + " child Failing 3",
                                      "d:" + Demo + " child Direct 3",
                                      "nosuch REPLY.TMP",
                                      "s:" + Demo + " child Sleeper 0 sleep"};
    // The text may appear while the rest is still being drawn, so the screen must also settle
    // before it is recorded; a half-drawn one would make every later Back fail.
    if (!S.Start(argv, options) || !S.WaitFor(Ready) || !S.WaitStable()) return false;
    Before = S.Capture();
    Cursor = S.PaneValue("#{cursor_flag}");
    return true;
  }

  // The exact screen from before the run is back.
  bool Back() {
    // The screen is polled, as the redraw takes time after a key. Equal text is not enough: the
    // cursor must be shown or hidden as before, and the pane must be on the alternate screen
    // again.
    return S.WaitUntil([&](const e2e::Screen& s) { return s == Before; }) &&
           S.PaneValue("#{cursor_flag}") == Cursor && S.PaneValue("#{alternate_on}") == "1";
  }

  std::string Demo;
  e2e::Session S;
  e2e::Screen Before;
  std::string Cursor;
};

TEST_F(RunnerE2E, ExecutingLineOutputPauseAndTheExactScreenBack) {
  ASSERT_TRUE(Start()) << S.Describe();
  ASSERT_TRUE(S.Keys({"1"}) && S.WaitFor("Press any key..")) << S.Describe();
  e2e::Screen console = S.Capture();
  const std::string bin = e2e::BinDir();
  std::vector<std::string> rows;
  // Rows count from 1. Trailing blanks and empty rows are dropped, so the comparison depends on
  // the text and its order, not on where the console output begins.
  for (int y = 1; y <= console.Rows; ++y) {
    std::string row = console.Row(y);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (!row.empty()) rows.push_back(row);
  }
  std::string line;
  // The rule is 80 characters wide, but each one is three bytes in UTF-8, so the string holds 240
  // bytes.
  for (int i = 0; i < 80; ++i) line += "\u2500";
  std::vector<std::string> expected = {"Freeing extra heap space",
                                       "Changing directory to: " + bin + "/",
                                       "Executing: " + Demo + " child \"Hello, child\" 0",
                                       line,
                                       "child says: [Hello, child]",
                                       "child in: " + bin,
                                       line,
                                       "Press any key.."};
  EXPECT_EQ(rows, expected) << S.Describe();
  // The console output belongs on the normal screen, which leaves the program's full screen
  // untouched underneath.
  EXPECT_EQ(S.PaneValue("#{alternate_on}"), "0");
  // It waits for the key.
  ASSERT_TRUE(S.WaitStable(400));
  EXPECT_TRUE(S.Capture().Contains("Press any key..")) << S.Describe();
  ASSERT_TRUE(S.Keys({"Space"}));
  EXPECT_TRUE(Back()) << S.Describe();
  ASSERT_TRUE(S.Keys({"q"}));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  EXPECT_TRUE(status.TerminalRestored());
}

// Through the launcher an exit code of 3 is shown; run directly it is not
// looked at, and no key is waited for.
TEST_F(RunnerE2E, ExitCodeThreeAndAMissingProgram) {
  ASSERT_TRUE(Start()) << S.Describe();
  // Exit code 3 comes from the child's own argument, set in Start.
  ASSERT_TRUE(S.Keys({"2"}) && S.WaitFor("Error #3 during shell")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("child says: [Failing]"));
  ASSERT_TRUE(S.Keys({"Space"}));
  ASSERT_TRUE(Back()) << S.Describe();

  ASSERT_TRUE(S.Keys({"3"}));
  // A direct run leaves no text on the screen to wait for, so the child's entry in its log shows
  // that it ran. Without this wait, Back could succeed before the child had even started.
  ASSERT_TRUE(S.WaitUntil([&](const e2e::Screen&) {
    return Slurp(S.Temp() + "/children.log").find("Direct") != std::string::npos;
  })) << S.Describe();
  // Back without a key: a box would wait for one and keep the console.
  ASSERT_TRUE(S.WaitStable(400));
  EXPECT_TRUE(Back()) << S.Describe();

  ASSERT_TRUE(S.Keys({"4"}) && S.WaitFor("File nosuch does not exist!")) << S.Describe();
  // The box is on the full screen, over the window.
  EXPECT_EQ(S.PaneValue("#{alternate_on}"), "1");
  ASSERT_TRUE(S.Keys({"Space"}));
  EXPECT_TRUE(Back()) << S.Describe();
}

// Ctrl-C while a child runs reaches the child only.
TEST_F(RunnerE2E, CtrlCReachesTheChildOnly) {
  ASSERT_TRUE(Start()) << S.Describe();
  // Ctrl-C must wait until the child has reported itself; sent earlier, it could reach the demo
  // instead.
  ASSERT_TRUE(S.Keys({"5"}) && S.WaitFor("child: sleeping")) << S.Describe();
  // 130 is 128 plus 2, the number of SIGINT, the usual way to report a child ended by that signal.
  ASSERT_TRUE(S.Keys({"C-c"}) && S.WaitFor("Error #130 during shell")) << S.Describe();
  ASSERT_TRUE(S.Keys({"Space"}));
  EXPECT_TRUE(Back()) << S.Describe();
  EXPECT_TRUE(S.Running());
  ASSERT_TRUE(S.Keys({"q"}));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
}

// SIGTERM while a child runs ends the child and then the run, through the
// terminate hook, with the terminal restored.
TEST_F(RunnerE2E, SigtermWhileAChildRuns) {
  ASSERT_TRUE(Start()) << S.Describe();
  ASSERT_TRUE(S.Keys({"5"}) && S.WaitFor("child: sleeping")) << S.Describe();
  ASSERT_TRUE(S.Signal(SIGTERM));
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status, 10000)) << S.Describe();
  // An exit code of 1 shows an orderly end; a death by the signal itself would not give an exit
  // code of 1.
  EXPECT_EQ(status.Code, 1);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
  EXPECT_TRUE(Exists(S.Temp() + "/runner-terminated"));
}

TEST_F(RunnerE2E, AltJStartsTheShellAndComesBack) {
  ASSERT_TRUE(Start({"COMSPEC=/bin/sh"})) << S.Describe();
  // COMSPEC names the shell to start, so the test does not depend on the user's own.
  ASSERT_TRUE(S.Keys({"M-j"}) && S.WaitFor("Executing: /bin/sh")) << S.Describe();
  // The typed line is echoed as well, but it holds the sum, not its result. Only a shell that
  // worked out 6*7 can print shell-42.
  ASSERT_TRUE(S.Type("echo shell-$((6*7))") && S.Keys({"Enter"}) && S.WaitFor("shell-42"))
      << S.Describe();
  ASSERT_TRUE(S.Type("exit") && S.Keys({"Enter"}));
  EXPECT_TRUE(Back()) << S.Describe();
}

// A key text that begins like an option never reaches PGP.
TEST_F(RunnerE2E, OptionLikeKeyTextIsRefused) {
  const std::string m = S.Root() + "/REPLY.TMP";
  Spill(m, "text\r\n");
  // The demo is named as the PGP program too, since the refusal must come before anything is run.
  // This test therefore works without the pgp command.
  ASSERT_TRUE(S.Start({Demo, "--pgp", Demo, "--message", m, "pgp", "encrypt", "-kx"}));
  ASSERT_TRUE(S.WaitFor("Can not use: -kx")) << S.Describe();
  ASSERT_TRUE(S.Keys({"Space"}) && S.WaitFor("Result: refused")) << S.Describe();
  EXPECT_FALSE(S.Capture().Contains("Executing:"));
}

// ---- The PGP command lines against the pgp command --------------------------

class PgpCallsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Pgp = e2e::Program("pgp");
    if (!Exists(Pgp)) GTEST_SKIP() << "the pgp command is not built";
    Demo = e2e::Program("e2e_runner_demo");
  }

  // HOME and PGPPATH both point into the Keys session, which keeps the tools on the test's keys
  // and away from the user's own.
  std::vector<std::string> ToolEnv() const {
    return {"HOME=" + Keys.Home(), "PGPPATH=" + Keys.PgpPath(), "PGPPASS=", PathEnv(),
            "LANG=C.UTF-8"};
  }

  bool MakeKey(const std::string& userId) {
    std::string out;
    bool ok = RunTool({Pgp, "-kg", "2048", userId, "+batchmode"}, ToolEnv(), out);
    // ADD_FAILURE records the tool's output and carries on; the false result is what lets the
    // caller's ASSERT stop the test.
    if (!ok) ADD_FAILURE() << out;
    return ok;
  }

  // gpg on the rings of the pgp command; its output and error in out.
  bool Gpg(const std::vector<std::string>& args, std::string& out, const std::string& input = "") {
    // The named ring replaces gpg's default one, so only keys made by the pgp command are found.
    // Trust is set to always because nobody has certified these keys, and loopback with a given
    // passphrase keeps gpg from opening a prompt. The caller's arguments must follow these
    // options.
    std::vector<std::string> argv = {"gpg",      "--homedir",     Keys.PgpPath(),
                                     "--no-default-keyring",      "--keyring",
                                     Keys.PgpPath() + "/PUBRING.PGP", "--batch",
                                     "--trust-model", "always",   "--pinentry-mode",
                                     "loopback", "--passphrase",  ""};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, ToolEnv(), out, input);
  }

  // Runs the demo on one action in a terminal of its own; gives the result
  // line's text.  The session stays for a look at its files.
  std::string RunAction(e2e::Session& s, const std::vector<std::string>& options,
                        const std::vector<std::string>& action, bool pauses = false) {
    // Failures come back as text, since ASSERT macros can not be used in a function that returns a
    // value. The caller's comparison with the expected result line then fails and prints the
    // screen.
    e2e::StartOptions start;
    start.Env = {"PGPPATH=" + Keys.PgpPath(), "PGPPASS="};
    std::vector<std::string> argv = {Demo, "--pgp", Pgp};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("pgp");
    argv.insert(argv.end(), action.begin(), action.end());
    if (!s.Start(argv, start)) return "not started";
    if (pauses) {
      if (!s.WaitFor("Press any key..", 60000)) return "no pause: " + s.Describe();
      // The console text is kept before the key is sent, because the full screen replaces it
      // afterwards.
      Paused = s.Capture().Text();
      s.Keys({"Space"});
    }
    if (!s.WaitFor("Result: ", 60000)) return "no result: " + s.Describe();
    e2e::Screen screen = s.Capture();
    // The demo writes its result on the last row, and blanks up to the edge are cut so that
    // callers can compare the whole text.
    std::string row = screen.Row(screen.Rows);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    s.Keys({"q"});
    e2e::ExitStatus status;
    // Waiting for the end means the run is over before the caller looks at its files.
    s.WaitExit(status);
    return row.substr(row.find("Result: "));
  }

  // Called before the session is started, as the path goes on the demo's command line. The output
  // is expected beside it, as REPLY.ASC or, when decrypted, REPLY.
  std::string Message(e2e::Session& s, const std::string& text) {
    mkdir((s.Root() + "/mail").c_str(), 0700);
    std::string path = s.Root() + "/mail/REPLY.TMP";
    Spill(path, text);
    return path;
  }

  e2e::Session Keys;  // its PGPPATH holds the keys of every run
  // Paused is set only by a RunAction told to expect a pause; otherwise it keeps the text of an
  // earlier one.
  std::string Pgp, Demo, Paused;
};

// These user IDs test quoting: double quotes here, shell commands in Bob's and letters outside
// ASCII in Jose's. If a shell ever expanded Bob's, a file named PWNED would appear.
const char Jane[] = "Jane \"JD\" Doe <jane@example.org>";
const char Bob[] = "Bob; rm -rf ~ $(touch PWNED) <bob@example.org>";
const char Jose[] = "Jos\u00e9 M\u00fcller <jose@example.org>";
const char Text[] = "Hello from the runner\r\nSecond line\r\n";

TEST_F(PgpCallsE2E, EveryKindOfCallDoesWhatItShould) {
  // The keys are made once and shared by all the blocks below, while each block has its own
  // session and mail directory.
  ASSERT_TRUE(MakeKey(Jane) && MakeKey(Bob) && MakeKey(Jose));
  std::string out;

  {
    SCOPED_TRACE("encrypt");
    e2e::Session s;
    const std::string m = Message(s, Text);
    EXPECT_EQ(RunAction(s, {"--message", m}, {"encrypt", "Jane \"JD\""}), "Result: new output");
    ASSERT_TRUE(Gpg({"--decrypt", s.Root() + "/mail/REPLY.ASC"}, out)) << out;
    EXPECT_NE(out.find("Hello from the runner"), std::string::npos) << out;
    EXPECT_NE(out.find("jane@example.org"), std::string::npos) << out;
    // Bob's address must be absent: gpg names the recipients it finds, so this shows that the
    // message went to the chosen key only.
    EXPECT_EQ(out.find("bob@example.org"), std::string::npos) << out;
  }
  {
    SCOPED_TRACE("sign");
    e2e::Session s;
    const std::string m = Message(s, Text);
    EXPECT_EQ(RunAction(s, {"--message", m, "--secret", "Bob; rm -rf ~"}, {"sign"}),
              "Result: new output");
    ASSERT_TRUE(Gpg({"--verify", s.Root() + "/mail/REPLY.ASC"}, out)) << out;
    EXPECT_NE(out.find("Good signature from \"Bob; rm -rf ~ $(touch PWNED)"), std::string::npos)
        << out;
    // The text must be readable in the signed file itself, not packed inside an armoured message.
    EXPECT_NE(Slurp(s.Root() + "/mail/REPLY.ASC").find("Hello from the runner"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("sign and encrypt to several, rings named, swapped");
    e2e::Session s;
    const std::string m = Message(s, Text);
    // Each recipient is given as a part of a user ID: the start of Jane's, the middle of Bob's,
    // and Jose's in lower case, which must still match his capitals.
    EXPECT_EQ(RunAction(s, {"--message", m, "--secret", "Jos\u00e9", "--rings", "--swap"},
                        {"signencryptmany", "Jane \"JD\" Doe", "rm -rf ~ $(touch PWNED)",
                         "jos\u00e9 m\u00fcller"}),
              "Result: new output");
    ASSERT_TRUE(Gpg({"--decrypt", s.Root() + "/mail/REPLY.ASC"}, out)) << out;
    EXPECT_NE(out.find("Hello from the runner"), std::string::npos) << out;
    for (const char* who : {"jane@example.org", "bob@example.org", "jose@example.org"})
      EXPECT_NE(out.find(std::string("<") + who + ">"), std::string::npos) << who << out;
    EXPECT_NE(out.find("Good signature from \"Jos\u00e9 M\u00fcller"), std::string::npos) << out;
    // A command run by a shell would leave its file in the working directory, so both the
    // session's root and the program's directory are checked.
    EXPECT_FALSE(Exists(s.Root() + "/PWNED") || Exists(e2e::BinDir() + "/PWNED"));
  }
  {
    SCOPED_TRACE("decrypt");
    e2e::Session s;
    ASSERT_TRUE(Gpg({"--armor", "--encrypt", "--recipient", "jane@example.org"}, out, Text));
    const std::string m = Message(s, Block(out, "MESSAGE"));
    EXPECT_EQ(RunAction(s, {"--message", m}, {"decrypt"}, true), "Result: new output");
    // The whole file is compared, so a changed line ending or an extra byte fails as well.
    EXPECT_EQ(Slurp(s.Root() + "/mail/REPLY"), Text);
  }
  {
    SCOPED_TRACE("verify pauses and shows the verdict");
    e2e::Session s;
    ASSERT_TRUE(Gpg({"--clearsign", "--local-user", "jane@example.org"}, out, Text));
    mkdir((s.Root() + "/work").c_str(), 0700);
    Spill(s.Root() + "/work/Orvenix.TMP", Block(out, "SIGNATURE", "-----BEGIN PGP SIGNED"));
    Message(s, "unused\r\n");
    // Verify reads Orvenix.TMP in the work directory, as the command line checked below shows; the
    // message file is only there to be named. It writes no file, hence the result without output.
    EXPECT_EQ(RunAction(s, {"--work", s.Root() + "/work", "--message", s.Root() + "/mail/REPLY.TMP"},
                        {"verify"}, true),
              "Result: no output");
    EXPECT_NE(Paused.find("Good signature from user \"Jane \"JD\" Doe"), std::string::npos)
        << Paused;
    EXPECT_NE(Paused.find("Executing: " + Pgp + " " + s.Root() + "/work/Orvenix.TMP"),
              std::string::npos)
        << Paused;
  }
  {
    SCOPED_TRACE("armour");
    e2e::Session s;
    const std::string m = Message(s, Text);
    EXPECT_EQ(RunAction(s, {"--message", m}, {"armour"}), "Result: new output");
    EXPECT_NE(Slurp(s.Root() + "/mail/REPLY.ASC").find("-----BEGIN PGP MESSAGE"),
              std::string::npos);
    // This message is only armoured, neither encrypted nor signed, yet gpg unpacks it with the
    // same command.
    ASSERT_TRUE(Gpg({"--decrypt", s.Root() + "/mail/REPLY.ASC"}, out)) << out;
    EXPECT_NE(out.find("Hello from the runner"), std::string::npos) << out;
  }
  {
    SCOPED_TRACE("extract every key");
    e2e::Session s;
    mkdir((s.Root() + "/work").c_str(), 0700);
    const std::string m = Message(s, Text);
    // An empty key text stands for every key here, and the result goes to the work directory, not
    // beside the message.
    EXPECT_EQ(RunAction(s, {"--work", s.Root() + "/work", "--message", m}, {"extract", ""}),
              "Result: new output");
    ASSERT_TRUE(Gpg({"--show-keys", s.Root() + "/work/Orvenix.ASC"}, out)) << out;
    for (const char* who : {"jane@example.org", "bob@example.org", "jose@example.org"})
      EXPECT_NE(out.find(who), std::string::npos) << who << out;
  }
  EXPECT_FALSE(Exists(Keys.PgpPath() + "/PWNED"));
}


}  // namespace
