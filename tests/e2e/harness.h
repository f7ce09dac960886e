// End-to-end harness: a program in a real terminal.
//
// A Session makes a throwaway environment under one short temporary path
// (/tmp/oe-XXXXXX with home/, config/, pgp/ and tmp/), starts a program
// there in a tmux server of its own at a given size with
// TERM=xterm-256color, sends it keys, text, raw bytes and mouse reports,
// waits for texts or for the screen to settle (polling, never sleeping a
// fixed time), reads the screen as text and colours, and sees how the
// program ended and in which mode it left the terminal.  The destructor
// hangs up a program still running and waits for it, ends the tmux server
// and any gpg-agent started in the environment, and removes it.
//
//   e2e::Session s;
//   ASSERT_TRUE(s.Start({e2e::Program("orvenix"), "REPLY.MSG"}));
//   ASSERT_TRUE(s.WaitFor("Main menu")) << s.Describe();
//   s.Keys({"Down", "Enter"});
//   e2e::Screen screen = s.Capture();
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

// The directory of the built programs (ORVENIX_BIN) and a program in it.
std::string BinDir();
std::string Program(const std::string& name);
// True when tmux can be run; tests skip without it.
bool HaveTmux();

// A file's bytes (empty when it cannot be read); writing one whole; whether
// a name exists (a link not followed).
std::string Slurp(const std::string& path);
void Spill(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Runs a program by argument vector with exactly the environment given;
// input is its standard input, out its standard output and error.  True
// for exit code 0.
bool RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             std::string& out, const std::string& input = "");

// One cell as the terminal shows it.  Colours are terminal colour numbers
// (0-7 the ANSI colours, 8-15 the bright ones, up to 255), -1 the default.
struct ScreenCell {
  std::string Text = " ";  // the character in UTF-8
  int Fg = -1, Bg = -1;
  bool Bold = false, Dim = false, Underline = false, Blink = false, Reverse = false;
};

struct Screen {
  int Cols = 0, Rows = 0;
  std::vector<std::vector<ScreenCell>> Cells;  // [row][column], 0-based

  // Positions are 1-based, as the program's own.
  const ScreenCell& At(int x, int y) const;
  std::string Row(int y) const;  // the row's characters, full width
  std::string Row(int y, int x, int count) const;
  std::string Text() const;  // all rows, each ending in "\n"
  bool Contains(const std::string& text) const;
  bool Find(const std::string& text, int& x, int& y) const;
  bool operator==(const Screen& other) const;

  // Builds a screen from the output of tmux capture-pane -p -e -N.
  static Screen Parse(const std::string& captured, int cols, int rows);
};

struct StartOptions {
  int Cols = 80, Rows = 25;
  std::string Term = "xterm-256color";
  // Further variables for the program, "NAME=value".  The program sees
  // only these, HOME, XDG_CONFIG_HOME, PGPPATH, TEMP, TERM, PATH and the
  // sanitizers' options.
  std::vector<std::string> Env;
  std::string Dir;  // the working directory; the environment's root if empty
};

struct ExitStatus {
  int Code = -1;    // the exit code, or -1 after a signal
  int Signal = 0;   // the signal that ended it, or 0
  std::string TtyBefore, TtyAfter;  // the terminal's mode before and after
  bool TerminalRestored() const { return !TtyAfter.empty() && TtyAfter == TtyBefore; }
};

class Session {
 public:
  static constexpr int DefaultTimeoutMs = 15000;

  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Ok() const { return !RootDir.empty(); }
  const std::string& Root() const { return RootDir; }
  std::string Home() const { return RootDir + "/home"; }
  std::string ConfigHome() const { return RootDir + "/config"; }
  std::string PgpPath() const { return RootDir + "/pgp"; }
  std::string Temp() const { return RootDir + "/tmp"; }

  // Starts argv[0] (a path) with its arguments in a new tmux server; once
  // more after the first program has ended, a restart in the same
  // environment.
  bool Start(const std::vector<std::string>& argv, const StartOptions& options = StartOptions());

  // tmux key names: "Enter", "Escape", "Up", "F1", "BSpace", "M-x", "C-c".
  bool Keys(std::initializer_list<std::string> names);
  bool Keys(const std::vector<std::string>& names);
  bool Type(const std::string& text);   // literal text (UTF-8)
  bool Bytes(const std::string& raw);   // bytes exactly as given
  // Mouse reports in SGR form at a 1-based cell; button 0 left, 1 middle,
  // 2 right.  A move with button -1 has no button held.
  bool MousePress(int x, int y, int button = 0);
  bool MouseRelease(int x, int y, int button = 0);
  bool MouseMove(int x, int y, int button = -1);

  Screen Capture();
  bool WaitFor(const std::string& text, int timeoutMs = DefaultTimeoutMs);
  bool WaitForGone(const std::string& text, int timeoutMs = DefaultTimeoutMs);
  bool WaitUntil(const std::function<bool(const Screen&)>& done,
                 int timeoutMs = DefaultTimeoutMs);
  // Until the screen has not changed for quietMs.
  bool WaitStable(int quietMs = 250, int timeoutMs = DefaultTimeoutMs);

  bool Resize(int cols, int rows);
  // A value of the pane by a tmux format: "#{alternate_on}",
  // "#{cursor_x}", "#{cursor_flag}", "#{mouse_sgr_flag}".
  std::string PaneValue(const std::string& format);

  int Pid();  // the program's process id, 0 before it is known
  bool Signal(int sig);
  // Closes the terminal, as when its window is closed: the tmux server
  // goes, the launcher passes the hang-up on to the program as a shell
  // does, and waits on to record its end (the screen can no longer be
  // read, nor the terminal's mode after).
  bool CloseTerminal();
  bool Running();
  bool WaitExit(ExitStatus& status, int timeoutMs = DefaultTimeoutMs);

  // The screen as text, for failure messages.
  std::string Describe();

 private:
  void EndProgram();
  bool Tmux(const std::vector<std::string>& args, std::string* out = nullptr);
  std::string Status();

  std::string RootDir, Socket, ConfigFile, StatusFile;
  std::vector<std::string> ClientEnv;
  bool Started = false;
  bool Closed = false;  // the terminal was closed
};

}  // namespace e2e
