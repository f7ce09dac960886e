// The configuration screen on the scripted machine: a patterned full
// screen, default settings from an empty PATH, and the configuration file
// ORVENIX.CFG in the test's directory (not there until a save).
//
//   Choose(1);               // the bar to item 1, Enter
//   Type("/bin/ed @F");      // the field emptied, the text, Enter
//   Leave();                 // Esc: leaves, saving
//   RunScreen();
#pragma once

#include <string>

#include "../tui/tui_fixture.h"
#include "config/config.h"
#include "config/config_screen.h"
#include "run/runstate.h"

class ConfigScreenTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    Mach.Env["PATH"] = Path("bin");
    ::Run.PgpPath = Dir + "/pgp/";
    ::Run.HomeDir = Dir + "/home/";
    ::Run.ConfigFileName = Path("ORVENIX.CFG");
    SetConfigDefaults(Config, Colors);
  }

  // Lets windows finish opening before the next step looks at the screen.
  void Settle() { Mach.QueuePause(600); }
  void Choose(int item) {
    Settle();
    Mach.QueueExtKey(ScanHome);
    for (int i = 1; i < item; ++i) Mach.QueueExtKey(ScanDown);
    Mach.QueueKey(13);
  }
  // Empties the field (Ctrl-Y), types the text and Enter.
  void Type(const std::string& text) {
    Settle();
    Mach.QueueKey(25);
    Mach.QueueKeys(text);
    Mach.QueueKey(13);
  }
  void Key(uint8_t k) {
    Settle();
    Mach.QueueKey(k);
  }
  void Grab(std::string& into, int y) {
    Settle();
    Mach.QueueCall([this, &into, y] { into = Mach.RowText(y); });
  }
  void Leave() { Key(27); }
  void RunScreen() {
    ConfigScreen();
    EXPECT_TRUE(Mach.ScriptDone()) << Mach.ScriptLeft() << " steps left";
  }

  // What a save of the settings in memory writes.
  static std::string Settings() {
    return std::string(reinterpret_cast<const char*>(Config.Bytes), ConfigRecordSize) +
           std::string(reinterpret_cast<const char*>(Colors.Slots), ColorTableSize);
  }
  std::string File() const { return ReadFile(::Run.ConfigFileName); }
};

inline bool Has(const std::string& row, const std::string& text) {
  return row.find(text) != std::string::npos;
}
