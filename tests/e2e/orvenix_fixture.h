// The fixtures of the whole program in a real terminal: the mail reader's
// reply and settings (ReplyE2E), and keys made once by our pgp command
// (Jane with a pass phrase, Bob and Carol without), a copy of them for each
// test (OrvenixE2E).  Test files derive a fixture of their own name from
// one of them.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "harness.h"
#include "residue.h"

namespace fs = std::filesystem;

namespace {

using e2e::Exists;
using e2e::RunTool;
using e2e::Slurp;
using e2e::Spill;

inline bool Contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

inline std::string PathEnv() {
  const char* p = getenv("PATH");
  return std::string("PATH=") + (p ? p : "/usr/bin:/bin");
}

// The armoured block of gpg's output.
inline std::string Block(const std::string& out, const std::string& begin, const std::string& end) {
  size_t from = out.find(begin);
  size_t to = out.find(end, from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos) return out;
  return out.substr(from, to + end.size() - from);
}

// Every line with the prefix in front, CR LF ends.
inline std::string Quote(const std::string& prefix, const std::string& text) {
  std::string out, line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += prefix + line + "\r\n";
  }
  return out;
}

const char Jane[] = "Jane Doe <jane@example.org>";
const char Bob[] = "Bob Brown <bob@example.org>";
const char Carol[] = "Carol White <carol@example.org>";
const char JanePass[] = "jane pass";
const char Reply[] = "Dear Jo,\r\nthe plan stands: Thursday at ten.\r\n";

// Orvenix on a mail reader's reply in a session of its own, with settings
// that use the PGP program and rings of PgpProgram and PGPPATH; the
// helpers every test of the whole program uses.  Test files that need no
// real keys derive from it directly.
class ReplyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(S.Ok());
    Mail = S.Root() + "/mail";
    mkdir(Mail.c_str(), 0700);
    Message = Mail + "/REPLY.ASC";
    Spill(Message, Reply);
    PgpProgram = e2e::Program("pgp");
  }

  // The settings: PgpProgram, the rings of PGPPATH, programs that exist,
  // no screen saver; more changes them further.
  void WriteSettings(bool confirmKey = false,
                     const std::function<void(ConfigRecord&)>& more = nullptr) {
    ConfigRecord r;
    std::memcpy(r.Bytes, ConfigHeaderText, ConfigHeaderSize);
    r.SetStoredSize(ConfigRecordSize);
    r.SetEditorCommand("/bin/true @F");
    r.SetSpellCommand("/bin/true @F");
    r.SetPublicRing(S.PgpPath() + "/PUBRING.PGP");
    r.SetSecretRing(S.PgpPath() + "/SECRING.PGP");
    r.SetPgpCommand(PgpProgram);
    r.SetGroupListFile(S.ConfigHome() + "/orvenix/GRPLIST.CFG");
    r.SetScreenSaverDelay(0);
    r.SetSwapOnEditor(true);
    r.SetSwapOnPgp(true);
    r.SetSwapOnShell(true);
    r.SetSwapOnSpell(true);
    r.SetShowClock(true);
    r.SetAppendBeforeSigning(true);
    r.SetLastEnterInSig(true);
    r.SetConfirmPrivateKey(confirmKey);
    if (more) more(r);
    fs::create_directories(S.ConfigHome() + "/orvenix");
    Spill(SettingsFile(), std::string(reinterpret_cast<const char*>(r.Bytes), ConfigRecordSize));
  }
  std::string SettingsFile() const { return S.ConfigHome() + "/orvenix/ORVENIX.CFG"; }

  // Orvenix on the reply (or another file of the mail directory), as a
  // mail reader starts it, up to its main menu.
  bool StartOrvenix(const std::vector<std::string>& env = {}, const std::string& name = "REPLY.ASC") {
    e2e::StartOptions options;
    options.Dir = Mail;
    options.Env = env;
    return S.Start({e2e::Program("orvenix"), name}, options) && Menu(20000);
  }
  // The main menu on the full screen, with nothing over it or beside it:
  // every item in sight (a box covers some) and no submenu open to its
  // left.  Either leaves the menu's title showing, and a key typed before
  // it has closed would follow its Esc as an Alt key.
  bool Menu(int timeoutMs = e2e::Session::DefaultTimeoutMs) {
    static const char* const items[] = {"Message editor",
                                        "Decrypt message/Add key",
                                        "Verify signed message",
                                        "Encrypt message",
                                        "Sign the message",
                                        "Sign and encrypt",
                                        "Group mangagement utility menu",
                                        "Check the message for spelling errors",
                                        "Encrypt to multiple people",
                                        "Sign and encrypt to multiple people",
                                        "Jump to dos",
                                        "Key management utility menu",
                                        "Look at the message",
                                        "Edit public & secret ring paths",
                                        "Utility function menu",
                                        "Setup configuration",
                                        "Abort message and quit",
                                        "Quit and save"};
    return S.WaitUntil(
        [&](const e2e::Screen& s) {
          if (!s.Contains(" Main Menu ") || s.Contains("Press any key")) return false;
          for (const char* item : items)
            if (!s.Contains(item)) return false;
          for (const char* submenu :
               {" Utility Menu ", " Key Utility Menu ", " Group Managment ", " Configuration "})
            if (s.Contains(submenu)) return false;
          return S.PaneValue("#{alternate_on}") == "1";
        },
        timeoutMs);
  }
  void Choose(int item) {
    S.Keys({"Home"});
    for (int i = 1; i < item; ++i) S.Keys({"Down"});
    S.Keys({"Enter"});
  }
  // Esc and Yes to the save question; the exit code.
  int QuitAndSave() {
    S.Keys({"Escape"});
    if (!S.WaitFor("Do you wish to save your message and quit?")) return -2;
    S.Keys({"Enter"});
    e2e::ExitStatus status;
    if (!S.WaitExit(status)) return -3;
    EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    return status.Code;
  }
  // The message under its working name holds what the test waits for.
  bool WorkingCopyHolds(const std::string& text) {
    return S.WaitUntil([&](const e2e::Screen&) { return Contains(Slurp(Mail + "/REPLY.TMP"), text); },
                       30000);
  }
  bool TempEmpty() { return fs::is_empty(S.Temp()); }
  // No file in the work directories (while the run goes on, its private
  // directory is there).  The screen comes back when a program ends, a
  // moment before its work files are wiped: this waits for them to go.
  bool NoWorkFiles() {
    return S.WaitUntil([&](const e2e::Screen&) {
      for (auto& e : fs::recursive_directory_iterator(S.Temp()))
        if (!e.is_directory()) return false;
      return true;
    }, 5000);
  }
  // The plaintext-residue check: no file under TEMP (the run's work
  // directory with PGP's inside it), the message's directory or PGPPATH
  // holds a line of plain, but the files named in allowed (the message
  // while it is plain).  After an abort nothing may.
  std::string Residue(const std::string& plain, const std::vector<std::string>& allowed = {}) {
    return PlaintextResidue({S.Temp(), Mail, S.PgpPath()}, plain, allowed);
  }

  e2e::Session S;
  std::string Mail, Message, PgpProgram;
};

// The whole program with real keys made once by our pgp command: Jane with
// a pass phrase, Bob and Carol without, a copy of them for each test.
class OrvenixE2E : public ReplyE2E {
 protected:
  // The keys are made once for the test program, into a home of their own;
  // each test works on a copy.
  static void SetUpTestSuite() {
    if (!e2e::HaveTmux() || !Exists(e2e::Program("pgp"))) return;
    KeyHome = new e2e::Session;
    const std::string pgp = e2e::Program("pgp");
    std::string out;
    const std::vector<std::pair<const char*, const char*>> keys = {
        {Jane, JanePass}, {Bob, ""}, {Carol, ""}};
    for (auto [who, pass] : keys) {
      std::vector<std::string> env = {"HOME=" + KeyHome->Home(), "PGPPATH=" + KeyHome->PgpPath(),
                                      std::string("PGPPASS=") + pass, PathEnv(), "LANG=C.UTF-8"};
      if (!RunTool({pgp, "-kg", "2048", who, "+batchmode"}, env, out)) {
        KeysFailed = out;
        return;
      }
    }
    RunTool({"gpgconf", "--homedir", KeyHome->PgpPath(), "--kill", "all"}, {PathEnv()}, out);
  }
  static void TearDownTestSuite() {
    delete KeyHome;
    KeyHome = nullptr;
  }

  void SetUp() override {
    ReplyE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!KeyHome) GTEST_SKIP() << "the pgp command is not built";
    ASSERT_TRUE(KeysFailed.empty()) << KeysFailed;
    // The key home without the agent's sockets.
    for (auto& e : fs::directory_iterator(KeyHome->PgpPath())) {
      if (e.is_socket()) continue;
      fs::copy(e.path(), fs::path(S.PgpPath()) / e.path().filename(),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    WriteSettings();
  }

  void TearDown() override {
    std::string out;
    for (const std::string& home : Homes)
      RunTool({"gpgconf", "--homedir", home, "--kill", "all"}, {PathEnv()}, out);
  }

  // A home of its own for gpg under the session's root; its agent ends
  // with the test.
  std::string NewHome(const std::string& name) {
    std::string home = S.Root() + "/" + name;
    mkdir(home.c_str(), 0700);
    Homes.push_back(home);
    return home;
  }
  // gpg in such a home.
  bool GpgIn(const std::string& home, const std::vector<std::string>& args, std::string& out,
             const std::string& input = "", const std::string& pass = "") {
    std::vector<std::string> argv = {"gpg", "--homedir", home, "--batch", "--pinentry-mode",
                                     "loopback", "--passphrase", pass, "--trust-model", "always"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, {"HOME=" + S.Home(), PathEnv(), "LANG=C.UTF-8"}, out, input);
  }
  // A key added from a hostile mail: Mallory's, whose second user id is
  // Bob's, put first in the public ring.
  bool HostileKeyFirst(std::string& out) {
    const std::string evil = NewHome("evil");
    if (!GpgIn(evil, {"--quick-gen-key", "Mallory <mallory@evil.example>", "ed25519", "default",
                      "never"}, out) ||
        !GpgIn(evil, {"--quick-add-uid", "mallory@evil.example", Bob}, out) ||
        !GpgIn(evil, {"--export"}, out))
      return false;
    const std::string ring = S.PgpPath() + "/PUBRING.PGP";
    Spill(ring, out + Slurp(ring));
    return true;
  }

  // gpg on the session's key home.
  bool Gpg(const std::vector<std::string>& args, std::string& out, const std::string& pass = "",
           const std::string& input = "") {
    std::vector<std::string> argv = {"gpg",       "--homedir",     S.PgpPath(),
                                     "--no-default-keyring",       "--keyring",
                                     S.PgpPath() + "/PUBRING.PGP", "--batch",
                                     "--trust-model", "always",    "--pinentry-mode",
                                     "loopback",  "--passphrase",  pass};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, {"HOME=" + S.Home(), PathEnv(), "LANG=C.UTF-8"}, out, input);
  }

  // A reply that quotes a message encrypted to Jane: "Jo wrote:" and the
  // armoured block, every line of it behind " JD> ".  Empty when gpg fails.
  std::string QuotedForJane(const std::string& text) {
    std::string out;
    if (!Gpg({"--armor", "--encrypt", "--recipient", "jane@example.org"}, out, "", text)) return "";
    return "Jo wrote:\r\n" +
           Quote(" JD> ", Block(out, "-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----"));
  }

  // Decrypt message/Add key, Jane's pass phrase, up to the pause after PGP.
  bool DecryptAsJane() {
    S.Keys({"d"});
    if (!S.WaitFor("Enter pass phrase:", 30000)) return false;
    S.Type(JanePass);
    S.Keys({"Enter"});
    return S.WaitFor("Press any key..", 30000);
  }

  std::vector<std::string> Homes;
  static inline e2e::Session* KeyHome = nullptr;
  static inline std::string KeysFailed;
};

}  // namespace
