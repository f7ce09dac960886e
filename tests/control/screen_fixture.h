// A screen-phase test: the console phase on REPLY.ASC in the test's
// directory, settings whose programs are fake files there, a public ring of
// three keys, and the scripted machine playing the programs.
//
//   Start();            // the title screen and its pause
//   Choose(4);          // the bar to item 4, Enter
//   ...
//   Quit();             // Esc, Yes
//   EXPECT_EQ(RunScreen(), 0);
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../keys/keyring_support.h"
#include "control/main_menu.h"
#include "control/screen_phase.h"
#include "control_fixture.h"
#include "tui/interface.h"

class ScreenTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Pgp = Path("bin/pgp");
    std::filesystem::create_directories(Path("bin"));
    std::filesystem::create_directories(Path("pgp"));
    for (const char* p : {"bin/pgp", "bin/editor", "bin/speller"}) WriteFile(Path(p), "#!/bin/sh\n");
    WriteFile(Path("pgp/PUBRING.PGP"), Fixture(false).Bytes);
    WriteFile(Path("pgp/SECRING.PGP"), Fixture(true).Bytes);
    WriteConfig(ConfigPath());
    WriteFile(Path("REPLY.ASC"), Original);
    ASSERT_EQ(Console({"orvenix", "REPLY.ASC"}), -1);
    WorkDir = ::Run.WorkDir;
    Config.SetPgpCommand(Pgp);
    Config.SetEditorCommand(Path("bin/editor") + " @F");
    Config.SetSpellCommand(Path("bin/speller") + " @F");
    Config.SetShowClock(true);
    Config.SetScreenSaverDelay(0);
    Rec.StallMs = 120000;
    Rec.OnProgram = [this](const ProgramCall& call) {
      Calls.push_back(call);
      if (call.Path == Pgp && PlayPgp) return PlayPgp(call);
      if (call.Path == Path("bin/editor") && PlayEditor) PlayEditor(call);
      return 0;
    };
  }

  // The screen phase to its end: the exit code.
  int RunScreen() {
    try {
      ScreenPhase();
    } catch (const ScriptedExit& e) {
      return e.Code;
    }
    return -1;
  }

  // Past the title screen: keys typed during its pause would be swallowed.
  void Start() { Rec.QueuePause(2000); }
  // Lets windows finish opening before the next step looks at the screen.
  void Settle(int ms = 600) { Rec.QueuePause(ms); }
  void Choose(int item) {
    Rec.QueueExtKey(ScanHome);
    for (int i = 1; i < item; ++i) Rec.QueueExtKey(ScanDown);
    Rec.QueueKey(13);
  }
  void Type(const std::string& text) {
    Settle();
    Rec.QueueKeys(text);
    Rec.QueueKey(13);
  }
  // Esc in the menu and Yes to the save question.
  void Quit() {
    Settle();
    Rec.QueueKey(27);
    Settle();
    Rec.QueueKey('Y');
  }
  // Copies a screen row when the script gets here.
  void Grab(std::string& into, int y) {
    Settle();
    Rec.QueueCall([this, &into, y] { into = Rec.RowText(y); });
  }
  // A key for a message box or a pause.
  void AnyKey() {
    Settle();
    Rec.QueueKey(' ');
  }

  // A PGP run's arguments without the last one, the directory for PGP's
  // own work files, which is checked.
  std::vector<std::string> ArgsOf(const ProgramCall& c) const {
    std::vector<std::string> args = c.Args;
    EXPECT_FALSE(args.empty());
    if (!args.empty()) {
      EXPECT_EQ(args.back(), "+TMP=" + WorkDir + "PGP");
      args.pop_back();
    }
    return args;
  }
  // The PGP runs, each with its arguments as ArgsOf gives them.
  std::vector<ProgramCall> PgpCalls() const {
    std::vector<ProgramCall> out;
    for (auto c : Calls) {
      if (c.Path != Pgp) continue;
      c.Args = ArgsOf(c);
      out.push_back(c);
    }
    return out;
  }
  std::string Message() const { return ReadFile(::Run.MessageFile); }
  std::string Asc() const { return Path("REPLY.ASC"); }

  const std::string Original = "Dear Jo,\r\nthe plan stands.\r\n";
  // The keys of the fixture's ring as PGP is given them once chosen.
  const std::string JaneKey = "0x5A5A5A5A12ABC345", JohnKey = "0x5A5A5A5A0000ABCD";
  std::string Pgp;
  std::string WorkDir;  // the run's, kept past its end
  std::function<int(const ProgramCall&)> PlayPgp;
  std::function<void(const ProgramCall&)> PlayEditor;
  std::vector<ProgramCall> Calls;
};

inline bool Has(const std::string& row, const std::string& text) {
  return row.find(text) != std::string::npos;
}
