// The real machine: POSIX services and the terminal through ncursesw.
#pragma once

#include "platform/machine.h"

class TerminalMachine : public Machine {
 public:
  TerminalMachine();
  ~TerminalMachine() override;

  void GetTime(MachineTime& now) override;
  uint64_t Ticks() override;
  void Delay(int ms) override;
  bool IsColor() override;
  void WaitRetrace() override;
  void Present() override;
  void BeginFullScreen() override;
  void EndFullScreen() override;
  void BeginChildMode() override;
  void EndChildMode() override;
  bool KeyAvailable() override;
  uint8_t ReadKey() override;
  void FlushTypeAhead() override;
  bool MouseReset() override;
  void MouseRead(int& x, int& y, int& buttons) override;
  void MouseSetPosition(int x, int y) override;
  void Beep() override;
  [[noreturn]] void ExitProgram(int code) override;

  // Puts the terminal back into its normal state; safe to call repeatedly
  // and from the exit paths.
  void RestoreTerminal();

 protected:
  void LineOut(const std::string& text, uint8_t attr) override;
  void LineClearEol(uint8_t attr) override;
  void LineClearScreen(uint8_t attr) override;

 private:
  bool PollInput(int timeoutMs);
  bool ReadByte(uint8_t& b, int timeoutMs);
  void Decode(uint8_t first);
  void KeysRaw(bool on);
  void PollSignals();

  struct Impl;
  Impl* P;
};
