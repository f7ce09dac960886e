#include "launch/runner.h"

#include "config/config.h"
#include "run/runstate.h"
#include "platform/machine.h"
#include "tui/dialogs.h"
#include "tui/keyboard.h"
#include "tui/screen.h"
#include "util/cmdline.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

// A line across the screen, written at the cursor without a line end.
void Separator() {
  Machine& m = M();
  m.TextAttr = 1;
  m.ConsoleWrite(std::string(ScreenCols, char(0xC4)));
}

}  // namespace

void SplitCommand(const std::string& command, std::string& program, std::string& arguments) {
  size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) start = command.size();
  // The first word ends at the first blank outside double quotes.
  size_t end = start;
  bool quoted = false;
  while (end < command.size() && (quoted || command[end] != ' ')) {
    if (command[end] == '\\' && end + 1 < command.size() && command[end + 1] == '"')
      ++end;
    else if (command[end] == '"')
      quoted = !quoted;
    ++end;
  }
  std::vector<std::string> first = SplitCommandLine(command.substr(start, end - start));
  program = first.empty() ? std::string() : first[0];
  arguments = end < command.size() ? command.substr(end + 1) : std::string();
}

void RunProgram(const std::string& command, bool swap, bool pause, bool changeDir) {
  std::string program, arguments;
  SplitCommand(command, program, arguments);
  RunProgramArgs(program, SplitCommandLine(arguments), program + " " + arguments, swap, pause,
                 changeDir);
}

int RunProgramArgs(const std::string& program, const std::vector<std::string>& args,
                   const std::string& shown, bool swap, bool pause, bool changeDir,
                   bool checkExit) {
  Machine& m = M();
  if (!FileExists(program)) {
    DialogColors = DialogColorsRed;
    MessageBox(10, 10, "File " + program + " does not exist!");
    return DosFileNotFound;
  }
  std::string dir, name, ext;
  SplitPath(program, dir, name, ext);
  // The program keeps its place when the current directory changes.
  const std::string path = m.MakeAbsolute(program);

  Procedure keptIdle = IdleHook;
  IdleHook = nullptr;
  SavedScreen saved;
  ScreenSave(saved);
  RestoreCursor();
  // A shell started from the pause of another run is already on the
  // console; only the outer run leaves child mode.
  const bool ownChildMode = !m.InChildMode();
  if (ownChildMode) m.BeginChildMode();

  m.TextAttr = 7;
  m.ConsoleClearScreen();
  m.TextAttr = 14;
  m.ConsoleWriteLn("Freeing extra heap space");
  SetMemoryTop(nullptr);
  m.TextAttr = 7;

  std::string before;
  bool changed = false;
  if (changeDir) {
    m.ConsoleWriteLn("Changing directory to: " + dir);
    before = m.CurrentDir();
    // A program named without a directory runs where we are.
    if (!dir.empty()) {
      changed = m.ChangeDir(DirWithoutBackslash(dir));
      if (!changed) m.ConsoleWriteLn("Error changing directories?");
    }
  }
  m.ConsoleWriteLn("Executing: " + shown);

  // A terminate request that came meanwhile ends the run before a child
  // is started.
  m.CheckTerminate();
  int result;
  if (swap) {
    const std::string swapDir = DirWithoutBackslash(Run.WorkDir);
    m.ConsoleWriteLn("Initializing disk swap (if necessary) to " + swapDir);
    m.SwapInit(swapDir);
    m.ConsoleWriteLn("Swapping and executing program..");
    if (pause) Separator();
    result = m.SwapSpawn(path, args);
  } else {
    if (pause) Separator();
    result = m.Execute(path, args);
  }
  SetMemoryTop(nullptr);
  if (checkExit && m.LastChildExit().Ran) {
    const ChildExit& e = m.LastChildExit();
    result = e.Signal ? 128 + e.Signal : e.Code;
  }
  const std::string failure = "Error #" + NumberText(result) + " during shell";

  if (pause) {
    m.TextAttr = 7;
    m.ConsoleWriteLn();
    if (checkExit && result != 0) {
      m.TextAttr = 12;
      m.ConsoleWriteLn(failure);
    }
    Separator();
    m.TextAttr = 11;
    m.ConsoleWrite("Press any key..");
    WaitKeyOrClick();
  } else if (result != 0) {
    DialogColors = DialogColorsRed;
    MessageBox(53, 20, failure);
  }

  if (ownChildMode) m.EndChildMode();
  ScreenRestore(saved);
  IdleHook = keptIdle;
  if (changed) m.ChangeDir(before);
  return result;
}

std::string ShellProgram() {
  Machine& m = M();
  std::string value;
  if (m.GetEnv("COMSPEC", value)) return value;
  if (m.GetEnv("SHELL", value) && !value.empty()) return value;
  return "/bin/sh";
}

void DosShell() {
  const std::string shell = ShellProgram();
  RunProgramArgs(shell, {}, shell + " ", Config.SwapOnShell(), false, false);
}

void RegisterShellHotkeys() {
  // The shell runs from the console too (the pause after a run).
  HotkeyRegister(0x24, HotkeyExtended, DosShell, true);
  HotkeyRegister(0x20, HotkeyExtended, DosShell, true);
}
