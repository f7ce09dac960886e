// The scripted machine of the tests: input from a script the test queues,
// video memory to read back, recorded beeps, console lines and programs,
// and a virtual clock that every wait advances at once.  Files are the real
// file system: tests work in temporary directories.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

// Thrown by ExitProgram so that a test can see the exit code.
struct ScriptedExit {
  int Code;
};

// Thrown when the code waits for input after the script has run dry for
// longer than StallMs of virtual time.
struct ScriptStall : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ProgramCall {
  std::string Path;
  std::vector<std::string> Args;
  std::string Dir;  // current directory when it was started
  bool Swapped = false;
  bool FullScreenDuring = false;  // the screen was on (not child mode)
};

class ScriptedMachine : public Machine {
 public:
  explicit ScriptedMachine(int cols = 80, int rows = 25);
  ~ScriptedMachine() override;

  // ---- Settings of the machine (before use) ----
  bool Color = true;
  bool MouseAttached = false;
  int StallMs = 30000;
  std::map<std::string, std::string> Env;  // GetEnv sees only these
  std::string OwnPath;                     // ProgramPath; empty: the real one
  int64_t FreeHeapValue = -1;              // FreeHeap; -1: the real one
  std::string ZoneText = "EST5EDT";        // LocalZoneText
  int TermCols = 0, TermRows = 0;          // TerminalSize; 0: the screen's

  // ---- The input script ----
  void QueueKey(uint8_t ch);
  void QueueKeys(const std::string& chars);
  void QueueExtKey(uint8_t scan);  // 0 then the scan code
  void QueueAltKey(char letter);   // Alt+letter
  void QueueMouseTo(int x, int y);          // absolute position
  void QueueMouseCell(int col, int row);    // onto a cell, 1-based
  void QueueMouseMove(int dx, int dy);      // relative to the pointer
  void QueueMouseButtons(int buttons);      // new button mask
  void QueuePause(int ms);                  // no input for ms of virtual time
  void QueueCall(std::function<void()> fn); // runs when the script gets there
  bool ScriptDone() const { return Script.empty(); }
  size_t ScriptLeft() const { return Script.size(); }
  void ClearScript() { Script.clear(); }

  // ---- The virtual clock ----
  void SetClock(const MachineTime& t);  // local time now
  void AdvanceClock(int ms);
  uint64_t VirtualMs() const { return NowMs; }

  // ---- What happened ----
  std::string Transcript;  // console lines outside the screen, as bytes
  struct Segment {
    std::string Text;
    uint8_t Attr;
  };
  std::vector<Segment> Segments;  // the same with their attributes
  int ClearScreens = 0;
  int Beeps = 0;
  int Presents = 0;
  int ChildModes = 0;
  std::vector<ProgramCall> Programs;
  // Runs instead of the program when set; gives the result Execute or
  // SwapSpawn returns.  Unset, programs run for real.
  std::function<int(const ProgramCall&)> OnProgram;
  // How a played program ends (LastChildExit), set by OnProgram; back to
  // exit code 0 after every program.  Unset, a swapped program's exit code
  // is the result OnProgram gives.
  int PlayedExitCode = 0;
  int PlayedSignal = 0;

  // ---- Reading the screen (1-based) ----
  uint8_t CharAt(int x, int y) const;
  uint8_t AttrAt(int x, int y) const;
  std::string RowText(int y) const;  // the row's characters as bytes
  std::string RowText(int y, int x, int count) const;
  int MouseX() const { return MX; }
  int MouseY() const { return MY; }
  int MouseButtons() const { return MB; }

  // ---- Machine ----
  bool GetEnv(const std::string& name, std::string& value) override;
  std::string ProgramPath() override;
  int64_t FreeHeap() override;
  std::string LocalZoneText() override { return ZoneText; }
  void TerminalSize(int& cols, int& rows) override {
    cols = TermCols > 0 ? TermCols : Cols;
    rows = TermRows > 0 ? TermRows : Rows;
  }
  void GetTime(MachineTime& now) override;
  uint64_t Ticks() override { return NowMs; }
  void Delay(int ms) override;
  bool IsColor() override { return Color; }
  void WaitRetrace() override;
  void Present() override { ++Presents; }
  void BeginFullScreen() override { FullScreen = true; }
  void EndFullScreen() override { FullScreen = false; }
  void BeginChildMode() override;
  void EndChildMode() override { ChildMode = false; }
  bool KeyAvailable() override;
  uint8_t ReadKey() override;
  void FlushTypeAhead() override;
  bool MouseReset() override { return MouseAttached; }
  void MouseRead(int& x, int& y, int& buttons) override;
  void MouseNow(int& x, int& y, int& buttons) override {
    x = MX;
    y = MY;
    buttons = MB;
  }
  void MouseSetPosition(int x, int y) override;
  void Beep() override { ++Beeps; }
  int Execute(const std::string& path, const std::vector<std::string>& args) override;
  int SwapSpawn(const std::string& path, const std::vector<std::string>& args) override;
  [[noreturn]] void ExitProgram(int code) override;

 protected:
  void LineOut(const std::string& text, uint8_t attr) override;
  void LineClearEol(uint8_t) override {}
  void LineClearScreen(uint8_t) override { ++ClearScreens; }

 private:
  struct Step {
    enum Kind { KeyPress, MouseAbs, MouseRel, Buttons, Pause, Call };
    Kind Type = KeyPress;
    uint8_t Key = 0;
    int A = 0, B = 0;
    std::function<void()> Fn;
    bool Started = false;
    uint64_t Until = 0;
  };
  // Runs calls and finished pauses at the front; true when a pause is on.
  bool Settle();
  void Idle(int ms);  // advances the clock while waiting for input
  ProgramCall Record(const std::string& path, const std::vector<std::string>& args, bool swap);
  int Play(const ProgramCall& call, bool swap);  // OnProgram in the program's place

  std::deque<Step> Script;
  uint64_t NowMs = 0;
  int64_t EpochAtZero = 0;  // local seconds since 1970 at NowMs 0
  uint64_t IdleSince = 0;
  int MX = 0, MY = 0, MB = 0;
};
