// A console-phase test: a recording machine with a complete environment
// pointing into the test's directory, which is also the current directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "run/runstate.h"
#include "control/startup.h"
#include "fixture.h"
#include "recording_machine.h"

class ControlTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    InstallMachine(&Rec);
    char buf[4096];
    Saved = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir(Dir.c_str()), 0);
    mkdir(Path("tmp").c_str(), 0700);
    Rec.Env = {{"PGPPATH", Path("pgp")},    {"TZ", "EST5EDT"},
               {"TEMP", Path("tmp")},       {"PATH", Path("bin")},
               {"HOME", Dir},               {"XDG_CONFIG_HOME", Path("config")}};
    Rec.OwnPath = Path("prog/orvenix");
    Rec.ZoneText = "UTC0";
  }
  void TearDown() override {
    if (chdir(Saved.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << Saved;
    ScriptedTest::TearDown();
  }

  // The console phase; -1 when it returned, else the exit code.
  int Console(const std::vector<std::string>& args) {
    try {
      ConsolePhase(args);
    } catch (const ScriptedExit& e) {
      return e.Code;
    }
    return -1;
  }
  // The console phase and then the end of the run: the exit code.
  int WholeRun(const std::vector<std::string>& args) {
    try {
      ConsolePhase(args);
      EndRun();
    } catch (const ScriptedExit& e) {
      return e.Code;
    }
    return -1;
  }
  int Call(void (*fn)()) {
    try {
      fn();
    } catch (const ScriptedExit& e) {
      return e.Code;
    }
    return -1;
  }
  std::string ConfigPath() const { return Dir + "/config/orvenix/ORVENIX.CFG"; }
  // A valid settings file at path.
  void WriteConfig(const std::string& path) {
    ::Run.PgpPath = Dir + "/pgp/";
    ::Run.HomeDir = Dir + "/config/orvenix/";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SetConfigDefaults(Config, Colors);
    Config.SetSignatureFile(Path("my.sig"));
    ASSERT_TRUE(SaveConfig(path));
    ResetProgramState();
  }
  bool Said(const std::string& text) const {
    return Rec.Transcript.find(text) != std::string::npos;
  }
  bool Empty(const std::string& dir) const {
    std::error_code ec;
    return std::filesystem::is_empty(dir, ec);
  }

  RecordingMachine Rec;
  std::string Saved;
};
