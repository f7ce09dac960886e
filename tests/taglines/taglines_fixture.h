// Signature and tagline tests: the full screen of a scripted machine that
// can also run out of disk room or memory, default settings, and a message
// REPLY.TMP in the test's directory.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "config/config.h"
#include "fixture.h"
#include "run/runstate.h"
#include "tui/interface.h"

// A full disk: no file grows past FileRoom bytes (writes inside a file
// still work).  Reads of the file named FailReadsOf fail from byte
// FailReadsFrom on; FreeHeap gives what FreeMemory says.
class TroubleMachine : public ScriptedMachine {
 public:
  int64_t FileRoom = -1;  // -1: no limit
  std::string FailReadsOf;
  int64_t FailReadsFrom = 0;
  std::function<int64_t()> FreeMemory;

  int FileOpen(const std::string& path, OpenMode mode, int& handle) override {
    int rc = ScriptedMachine::FileOpen(path, mode, handle);
    if (rc == DosOk && !FailReadsOf.empty() && path == FailReadsOf) BadHandle = handle;
    return rc;
  }
  bool FileClose(int handle) override {
    if (handle == BadHandle) BadHandle = -1;
    return ScriptedMachine::FileClose(handle);
  }
  long FileRead(int handle, void* buffer, long count) override {
    if (handle == BadHandle) {
      int64_t good = FailReadsFrom - FilePosition(handle);
      if (good <= 0) return -1;
      count = long(std::min<int64_t>(count, good));
    }
    return ScriptedMachine::FileRead(handle, buffer, count);
  }
  long FileWrite(int handle, const void* buffer, long count) override {
    if (FileRoom >= 0) {
      int64_t room = FileRoom - FilePosition(handle);
      if (room <= 0) return -1;
      count = long(std::min<int64_t>(count, room));
    }
    return ScriptedMachine::FileWrite(handle, buffer, count);
  }
  int64_t FreeHeap() override { return FreeMemory ? FreeMemory() : ScriptedMachine::FreeHeap(); }

 private:
  int BadHandle = -1;
};

class TaglinesTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    InstallMachine(&Mach2);
    ResetProgramState();
    MachineTime t;
    t.Year = 1995;
    t.Month = 3;
    t.Day = 7;
    t.Hour = 9;
    t.Minute = 5;
    t.Second = 7;
    Mach2.SetClock(t);
    ReadCurrentDateTime();
    SetConfigDefaults(Config, Colors);
    Config.SetSignatureFile(Path("MY.SIG"));
    Config.SetTaglineFile(Path("DEFAULT.TAG"));
    ::Run.MessageFile = Message();
    WriteFile(Message(), "Hi\r\n");
    Mach2.BeginFullScreen();
    ScreenInit();
  }

  std::string Message() const { return Path("REPLY.TMP"); }
  std::string Reply() const { return ReadFile(Message()); }

  // Lets windows finish opening before the next step.
  void Settle() { Mach2.QueuePause(600); }
  void Key(uint8_t k) {
    Settle();
    Mach2.QueueKey(k);
  }
  void Ext(uint8_t scan, int times = 1) {
    Settle();
    for (int i = 0; i < times; ++i) Mach2.QueueExtKey(scan);
  }
  void Type(const std::string& text) {
    Settle();
    Mach2.QueueKeys(text);
    Mach2.QueueKey(13);
  }
  // Copies a screen row when the script gets there.
  void Grab(std::string& into, int y) {
    Settle();
    Mach2.QueueCall([this, &into, y] { into = Mach2.RowText(y); });
  }
  // The attribute of a cell when the script gets there.
  void GrabAttr(uint8_t& into, int x, int y) {
    Settle();
    Mach2.QueueCall([this, &into, x, y] { into = Mach2.AttrAt(x, y); });
  }

  TroubleMachine Mach2;
};

inline bool Has(const std::string& row, const std::string& text) {
  return row.find(text) != std::string::npos;
}
