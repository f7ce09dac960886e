// Runner tests: a scripted machine in full-screen output with a patterned
// screen, a work directory, and small programs written into the test's
// directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/runstate.h"
#include "fixture.h"
#include "tui/interface.h"

class LaunchTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    ::Run.WorkDir = Dir + "/work/";
    mkdir((Dir + "/work").c_str(), 0700);
    Home = Mach.CurrentDir();
  }
  void TearDown() override {
    if (chdir(Home.c_str()) != 0) ADD_FAILURE() << "cannot return to " << Home;
    ScriptedTest::TearDown();
  }

  void FullScreen() {
    Mach.BeginFullScreen();
    ScreenInit();
    const int cells = Mach.ScreenCols() * Mach.ScreenRows();
    for (int i = 0; i < cells; ++i)
      Mach.SetCell(i, MakeCell(uint8_t('!' + i % 90), uint8_t(i % 251)));
  }

  // An executable file with the given text.
  std::string Program(const std::string& name, const std::string& text = "#!/bin/sh\n") {
    std::string path = Path(name);
    WriteFile(path, text);
    chmod(path.c_str(), 0700);
    return path;
  }

  // Programs are played by the test: each call is kept, the result given.
  void Fake(int result = 0) {
    Mach.OnProgram = [result](const ProgramCall&) { return result; };
  }

  std::string Home;
};
