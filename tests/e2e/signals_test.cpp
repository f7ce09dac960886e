// Orvenix in a real terminal under signals, limits and misbehaving
// programs: stand-ins for PGP and the editor that ignore SIGTERM, leave the
// terminal raw or leave a swap file, signals sent to the real program.
// After each: the reply byte for byte under its given name, nothing of it
// left anywhere else, the terminal's mode as before, exit code 1.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "harness.h"
#include "residue.h"

namespace fs = std::filesystem;

namespace {

using e2e::Exists;
using e2e::Slurp;
using e2e::Spill;

const char Reply[] = "Dear Jo,\r\nthe plan stands: Thursday at ten.\r\n";

// A program of the test: a script run by its own path.
std::string Tool(const e2e::Session& s, const std::string& name, const std::string& body) {
  const std::string path = s.Root() + "/" + name;
  Spill(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0700);
  return path;
}

// The process whose id the stand-in wrote has ended (a zombie that the
// system has not reaped yet has ended too).
bool Gone(const std::string& pidFile) {
  std::string text = Slurp(pidFile);
  if (text.empty()) return false;
  pid_t pid = pid_t(std::stol(text));
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

class SignalsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }

  // The reply and the settings in a session: pgp and the editor as given.
  void Prepare(e2e::Session& s, const std::string& pgp, const std::string& editor = "/bin/true @F",
               const std::string& reply = Reply) {
    ASSERT_TRUE(s.Ok());
    Mail = s.Root() + "/mail";
    mkdir(Mail.c_str(), 0700);
    Message = Mail + "/REPLY.ASC";
    Text = reply;
    Spill(Message, Text);
    ConfigRecord r;
    std::memcpy(r.Bytes, ConfigHeaderText, ConfigHeaderSize);
    r.SetStoredSize(ConfigRecordSize);
    r.SetEditorCommand(editor);
    r.SetSpellCommand("/bin/true @F");
    r.SetPublicRing(s.PgpPath() + "/PUBRING.PGP");
    r.SetSecretRing(s.PgpPath() + "/SECRING.PGP");
    r.SetPgpCommand(pgp);
    r.SetScreenSaverDelay(0);
    r.SetSwapOnEditor(true);
    r.SetSwapOnPgp(true);
    r.SetSwapOnShell(true);
    r.SetShowClock(true);
    fs::create_directories(s.ConfigHome() + "/orvenix");
    Spill(s.ConfigHome() + "/orvenix/ORVENIX.CFG",
          std::string(reinterpret_cast<const char*>(r.Bytes), ConfigRecordSize));
  }
  bool Menu(e2e::Session& s, int timeoutMs = e2e::Session::DefaultTimeoutMs) {
    return s.WaitUntil(
        [&](const e2e::Screen& screen) {
          return screen.Contains(" Main Menu ") && screen.Contains("Quit and save") &&
                 !screen.Contains("Press any key") && s.PaneValue("#{alternate_on}") == "1";
        },
        timeoutMs);
  }
  bool Start(e2e::Session& s, const std::vector<std::string>& env = {}) {
    e2e::StartOptions options;
    options.Dir = Mail;
    options.Env = env;
    return s.Start({e2e::Program("orvenix"), "REPLY.ASC"}, options) && Menu(s, 20000);
  }
  void Choose(e2e::Session& s, int item) {
    s.Keys({"Home"});
    for (int i = 1; i < item; ++i) s.Keys({"Down"});
    s.Keys({"Enter"});
  }
  // How every run cut short must end.
  void ExpectHandedBack(e2e::Session& s, const e2e::ExitStatus& status) {
    EXPECT_EQ(status.Code, 1) << "signal " << status.Signal;
    EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    EXPECT_EQ(Slurp(Message), Text);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(Mail)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"REPLY.ASC"});
    EXPECT_TRUE(fs::is_empty(s.Temp()));
    EXPECT_EQ(PlaintextResidue({s.Temp(), Mail, s.PgpPath()}, Text, {Message}), "");
  }

  // Ends the run from outside, and checks that it ended as it must.
  void EndWith(e2e::Session& s, int sig, int timeoutMs = e2e::Session::DefaultTimeoutMs) {
    ASSERT_TRUE(s.Signal(sig));
    e2e::ExitStatus status;
    ASSERT_TRUE(s.WaitExit(status, timeoutMs)) << s.Describe();
    ExpectHandedBack(s, status);
  }

  std::string Mail, Message, Text;
};

// A PGP that ignores SIGTERM and the hang-up, with a child of its own that
// does too: after a few seconds the whole group is killed and the run ends.
TEST_F(SignalsE2E, APgpThatIgnoresSigtermCannotKeepTheRunAlive) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    e2e::Session s;
    const std::string pgp = Tool(s, "stand-in-pgp",
                                 "trap '' TERM HUP INT QUIT\n"
                                 "echo $$ >\"$HOME/pgp.pid\"\n"
                                 "sleep 300 &\n"
                                 "echo $! >\"$HOME/sleep.pid\"\n"
                                 "echo 'stubborn pgp: ready'\n"
                                 "wait\n");
    Prepare(s, pgp);
    ASSERT_TRUE(Start(s)) << s.Describe();
    Choose(s, 5);  // sign: the stand-in runs at once
    ASSERT_TRUE(s.WaitFor("stubborn pgp: ready")) << s.Describe();
    EndWith(s, sig, 20000);
    EXPECT_TRUE(Gone(s.Home() + "/pgp.pid"));
    EXPECT_TRUE(Gone(s.Home() + "/sleep.pid"));
  }
}

// An editor that puts the terminal in raw mode, keeps a swap file of the
// text beside the message and ignores SIGTERM.
TEST_F(SignalsE2E, SigtermWhileARawEditorRunsRestoresTheTerminalAndWipesItsSwapFile) {
  e2e::Session s;
  const std::string editor = Tool(s, "editor",
                                  "stty raw -echo\n"
                                  "cp \"$1\" \"$(dirname \"$1\")/.$(basename \"$1\").swp\"\n"
                                  "echo $$ >\"$HOME/editor.pid\"\n"
                                  "echo 'raw editor: ready'\n"
                                  "trap '' TERM\n"
                                  "sleep 300\n");
  Prepare(s, "/bin/true", editor + " @F");
  ASSERT_TRUE(Start(s)) << s.Describe();
  Choose(s, 1);
  ASSERT_TRUE(s.WaitFor("raw editor: ready")) << s.Describe();
  ASSERT_TRUE(Exists(Mail + "/.REPLY.TMP.swp"));
  EndWith(s, SIGTERM, 20000);
  EXPECT_TRUE(Gone(s.Home() + "/editor.pid"));
}

// The state letter of a process ('T' stopped), 0 when it is not there.
char ProcessState(int pid) {
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : 0;
}

// Ctrl-Z in an editor stops it and Orvenix with it, as one job for the
// shell; when the job goes on, the editor has the terminal again.
TEST_F(SignalsE2E, AnEditorStoppedWithCtrlZStopsTheRunAndBothGoOn) {
  e2e::Session s;
  const std::string editor = Tool(s, "editor",
                                  "echo 'editor: ready'\n"
                                  "read line\n"
                                  "echo \"editor got: $line\" >>\"$1\"\n");
  Prepare(s, "/bin/true", editor + " @F");
  ASSERT_TRUE(Start(s)) << s.Describe();
  Choose(s, 1);
  ASSERT_TRUE(s.WaitFor("editor: ready")) << s.Describe();
  ASSERT_TRUE(s.Keys({"C-z"}));
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen&) { return ProcessState(s.Pid()) == 'T'; }))
      << s.Describe();
  // The shell's fg: the job goes on.
  ASSERT_TRUE(s.Signal(SIGCONT));
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen&) { return ProcessState(s.Pid()) != 'T'; }));
  ASSERT_TRUE(s.Type("hello") && s.Keys({"Enter"}));
  ASSERT_TRUE(Menu(s)) << s.Describe();
  s.Keys({"Escape"});
  ASSERT_TRUE(s.WaitFor("Do you wish to save your message and quit?")) << s.Describe();
  s.Keys({"Enter"});
  e2e::ExitStatus status;
  ASSERT_TRUE(s.WaitExit(status)) << s.Describe();
  EXPECT_EQ(status.Code, 0);
  EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
  EXPECT_EQ(Slurp(Message), std::string(Reply) + "editor got: hello\n");
}

// Ctrl-C and Ctrl-\ are keys on the full screen; the signals, sent from
// outside or arriving while the terminal is in its normal mode, end the run
// through the terminate hook, never by their default action.
TEST_F(SignalsE2E, SigquitAndSigintEndTheRunThroughTheTerminateHook) {
  for (int sig : {SIGQUIT, SIGINT}) {
    SCOPED_TRACE(sig);
    e2e::Session s;
    Prepare(s, "/bin/true");
    ASSERT_TRUE(Start(s)) << s.Describe();
    ASSERT_TRUE(s.Keys({"C-c"}) && s.Keys({"C-\\"}) && s.WaitStable());
    ASSERT_TRUE(Menu(s)) << s.Describe();
    EXPECT_TRUE(s.Running());
    EndWith(s, sig);
  }
}

// While a child runs they are the child's: sent to Orvenix they are let
// pass, and the run goes on when the child ends.
TEST_F(SignalsE2E, SigintAndSigquitWhileAChildRunsLeaveTheRunGoing) {
  e2e::Session s;
  const std::string pgp = Tool(s, "stand-in-pgp",
                               "echo 'waiting pgp: ready'\n"
                               "while [ ! -e \"$HOME/go\" ]; do sleep 0.05; done\n");
  Prepare(s, pgp);
  ASSERT_TRUE(Start(s)) << s.Describe();
  Choose(s, 5);
  ASSERT_TRUE(s.WaitFor("waiting pgp: ready")) << s.Describe();
  ASSERT_TRUE(s.Signal(SIGINT) && s.Signal(SIGQUIT));
  Spill(s.Home() + "/go", "");
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen& screen) {
    return screen.Contains("Error! I can't find") || screen.Contains(" Main Menu ");
  })) << s.Describe();
  EXPECT_TRUE(s.Running());
  EndWith(s, SIGTERM);
}

// Past a file-size limit a write fails: the operation says so and the run
// goes on, instead of SIGXFSZ ending it with the reply under its working
// name.
TEST_F(SignalsE2E, AFileSizeLimitFailsTheOperationInsteadOfEndingTheRun) {
  e2e::Session s;
  std::string big = Reply;
  while (big.size() < 200000) big += "> a long quoted line of the message that came before\r\n";
  Prepare(s, "/bin/true", "/bin/true @F", big);
  ASSERT_TRUE(Start(s, {"E2E_FILE_SIZE_LIMIT=65536"})) << s.Describe();
  s.Keys({"d"});
  ASSERT_TRUE(s.WaitFor("Error!")) << s.Describe();
  s.Keys({"Space"});
  ASSERT_TRUE(Menu(s)) << s.Describe();
  EXPECT_TRUE(s.Running());
  EndWith(s, SIGTERM);
}

// At the key wait after a paused run (the plain terminal), a hotkey that
// would draw a box is refused with the bell instead of opening a box nobody
// sees; the key after it ends the wait.
TEST_F(SignalsE2E, AHotkeyThatDrawsIsRefusedAtAKeyWaitInChildMode) {
  for (const char* hotkey : {"M-i", "M-c"}) {
    SCOPED_TRACE(hotkey);
    e2e::Session s;
    Prepare(s, Tool(s, "stand-in-pgp", "echo 'stand-in pgp'\n"));
    ASSERT_TRUE(Start(s)) << s.Describe();
    Choose(s, 3);  // verify: PGP's output, then "Press any key.."
    ASSERT_TRUE(s.WaitFor("Press any key..")) << s.Describe();
    EXPECT_EQ(s.PaneValue("#{window_bell_flag}"), "0");
    ASSERT_TRUE(s.Keys({hotkey}));
    ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen&) {
      return s.PaneValue("#{window_bell_flag}") == "1";
    })) << s.Describe();
    EXPECT_TRUE(s.Capture().Contains("Press any key..")) << s.Describe();
    ASSERT_TRUE(s.Keys({"Space"}));
    ASSERT_TRUE(Menu(s, 5000)) << s.Describe();
    EndWith(s, SIGTERM);
  }
}

}  // namespace
