// The real machine: POSIX services and the terminal through ncursesw.
//
// Video memory is the screen; in the full screen outside child mode the
// terminal is brought up to date from it (only changed cells) whenever the
// program polls for input or waits.  Before the full screen and in child
// mode console output goes out as ordinary coloured lines.  Keys are read
// in raw mode and decoded to DOS codes; the terminal's mouse reports drive
// a virtual mouse pointer.  The terminal is put back on every way out.
#pragma once

#include "platform/machine.h"

class TerminalMachine : public Machine {
 public:
  // The terminal named by TERM can show the full screen: TERM is set, has a
  // terminfo entry, and can address the cursor.  Otherwise problem says
  // why, for standard error.  Looks only; changes nothing.
  static bool TerminalUsable(std::string& problem);

  TerminalMachine();
  ~TerminalMachine() override;

  void TerminalSize(int& cols, int& rows) override;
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
  int Execute(const std::string& path, const std::vector<std::string>& args) override;
  int SwapSpawn(const std::string& path, const std::vector<std::string>& args) override;
  [[noreturn]] void ExitProgram(int code) override;

  // Puts the terminal back into its normal state; safe to call repeatedly
  // and from the exit paths.
  void RestoreTerminal();

 protected:
  void LineOut(const std::string& text, uint8_t attr) override;
  void LineClearEol(uint8_t attr) override;
  void LineClearScreen(uint8_t attr) override;

 private:
  struct Impl;
  // Reads what the terminal sent within timeoutMs; with resolve, waits up
  // to 25 ms to complete a sequence and then takes it as it stands.
  void Pump(int timeoutMs, bool resolve);
  bool ReadSome(int timeoutMs);
  void TakeDecoded();
  void PollSignals();
  // CheckTerminate, once the keys read before an end of input are taken.
  void CheckEnd();
  void SetRaw();
  void CloseCurses();
  void SetNormal();
  void SizeScreen();
  void MouseReporting(bool on);
  void ShowCursor();
  bool BeforeChild();
  void AfterChild(bool implicitChildMode);

  Impl* P;
};
