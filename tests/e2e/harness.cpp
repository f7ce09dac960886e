/*
 * Runs a terminal program inside a private tmux server and reads back what it shows. Session makes
 * a temporary directory tree, starts the program through e2e_launch in a detached tmux session
 * with a cleared environment, sends it keys and captures its pane, which Screen::Parse turns into
 * a grid of cells with colours and attributes. Waiting is done by polling: captures tell what is
 * on the screen, and the launcher's status file tells the process id and the end. Start has to
 * come before keys, captures and waits. The destructor ends the program first, then the server,
 * then removes the tree.
 */
#include "harness.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

extern char** environ;

namespace e2e {

namespace {

// The pause between two looks at the screen or at the status file.
const int PollMs = 20;

// The monotonic clock keeps deadlines right when the wall clock is set during a test. 2 s and
// 5000000 ns give 2005.
uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

// nanosleep writes the time left back into ts when a signal interrupts it, so the loop sleeps the
// remainder and not the whole time again.
void SleepMs(int ms) {
  struct timespec ts {ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Runs a program by argument vector (never a shell) with the given
// environment; gives its standard output and whether it exited with 0.
bool Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         std::string* out) {
  int pipeFd[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on its standard
  // output lacks the flag and stays open.
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  // A tool that reads its input gets end of file at once and cannot wait on the test's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  // An empty env means the environment of the test itself, unlike RunTool, where it means no
  // variables.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                        env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end must go before the reading starts, or read would never report end of
  // file.
  close(pipeFd[1]);
  std::string got;
  if (rc == 0) {
    char buf[65536];
    for (;;) {
      ssize_t n = read(pipeFd[0], buf, sizeof buf);
      if (n > 0) {
        got.append(buf, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  close(pipeFd[0]);
  if (rc != 0) return false;
  int status = 0;
  // The child is reaped only after its output is read to the end; waiting first could hang once
  // the output filled the pipe.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The output is handed over even when the exit code is not 0, but out stays untouched when the
  // program could not be spawned.
  if (out) *out = got;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Called by nftw for each entry, contents before their directory. Returning 0 keeps the walk going
// past an entry that could not be removed.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  chmod(path, 0700);
  remove(path);
  return 0;
}

// The SGR state while a capture is read.
struct Pen {
  // -1 is the terminal's default colour, 0 to 255 a palette entry and 256 a direct colour.
  int Fg = -1, Bg = -1;
  bool Bold = false, Dim = false, Underline = false, Blink = false, Reverse = false;
};

// Codes apply from left to right, so "0;1;31" resets the pen, then sets bold, then makes Fg 1.
// Empty parameters count as a single 0 and reset everything.
void ApplySgr(Pen& pen, const std::string& params) {
  std::vector<int> v;
  std::string cur;
  // The semicolon added at the end closes the last number, so it needs no handling after the loop.
  for (char c : params + ";") {
    if (c == ';' || c == ':') {
      v.push_back(cur.empty() ? 0 : atoi(cur.c_str()));
      cur.clear();
    } else {
      cur += c;
    }
  }
  for (size_t i = 0; i < v.size(); ++i) {
    int p = v[i];
    if (p == 0) pen = Pen();
    else if (p == 1) pen.Bold = true;
    else if (p == 2) pen.Dim = true;
    else if (p == 4) pen.Underline = true;
    else if (p == 5 || p == 6) pen.Blink = true;
    else if (p == 7) pen.Reverse = true;
    else if (p == 22) pen.Bold = pen.Dim = false;
    else if (p == 24) pen.Underline = false;
    else if (p == 25) pen.Blink = false;
    else if (p == 27) pen.Reverse = false;
    else if (p >= 30 && p <= 37) pen.Fg = p - 30;
    else if (p == 39) pen.Fg = -1;
    else if (p >= 40 && p <= 47) pen.Bg = p - 40;
    else if (p == 49) pen.Bg = -1;
    else if (p >= 90 && p <= 97) pen.Fg = p - 90 + 8;
    else if (p >= 100 && p <= 107) pen.Bg = p - 100 + 8;
    else if ((p == 38 || p == 48) && i + 1 < v.size()) {
      // Advancing i steps over the arguments, so that they are not read as attributes: in
      // "38;5;208" Fg becomes 208 and the 5 does not switch blinking on. A form that is neither 5
      // nor 2, or is cut short, gives the default colour.
      int colour = -1;
      if (v[i + 1] == 5 && i + 2 < v.size()) {
        colour = v[i + 2];
        i += 2;
      } else if (v[i + 1] == 2 && i + 4 < v.size()) {
        colour = 256;  // a direct colour: not one of the palette
        i += 4;
      }
      (p == 38 ? pen.Fg : pen.Bg) = colour;
    }
  }
}

}  // namespace

std::string BinDir() {
  const char* dir = getenv("ORVENIX_BIN");
  return dir ? std::string(dir) : std::string(".");
}

std::string Program(const std::string& name) { return BinDir() + "/" + name; }

bool HaveTmux() {
  // tmux is asked once per process, and a negative answer is kept as well.
  static int have = -1;
  if (have < 0) {
    std::string out;
    have = Run({"tmux", "-V"}, {}, &out) ? 1 : 0;
  }
  return have == 1;
}

// A file that cannot be opened reads as empty, so a caller can poll one that has not been written
// yet.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// lstat does not follow links, so a symbolic link counts even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             std::string& out, const std::string& input) {
  // Files take the place of pipes here, so neither a large input nor a large output can block the
  // child or this process.
  char outName[] = "/tmp/oe-out-XXXXXX";
  char inName[] = "/tmp/oe-in-XXXXXX";
  int outFd = mkstemp(outName), inFd = mkstemp(inName);
  if (outFd < 0 || inFd < 0) return false;
  if (write(inFd, input.data(), input.size()) != ssize_t(input.size())) return false;
  // The child shares this descriptor's offset, which the write left at the end; without the rewind
  // it would read nothing.
  lseek(inFd, 0, SEEK_SET);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  // Both streams share one open file and its offset, so errors and output follow each other
  // without overwriting.
  posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  close(outFd);
  close(inFd);
  // Only the child's exit was awaited, not end of file, so a background process that still holds
  // the output open, such as a gpg-agent, causes no delay.
  out = Slurp(outName);
  unlink(outName);
  unlink(inName);
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Screen ---------------------------------------------------------------------

const ScreenCell& Screen::At(int x, int y) const {
  // Coordinates start at 1. One outside the grid gives this shared blank cell, static so that the
  // returned reference stays valid.
  static const ScreenCell blank;
  if (y < 1 || y > int(Cells.size()) || x < 1 || x > int(Cells[size_t(y - 1)].size()))
    return blank;
  return Cells[size_t(y - 1)][size_t(x - 1)];
}

std::string Screen::Row(int y) const { return Row(y, 1, Cols); }

std::string Screen::Row(int y, int x, int count) const {
  std::string out;
  for (int i = 0; i < count; ++i) out += At(x + i, y).Text;
  return out;
}

std::string Screen::Text() const {
  std::string out;
  for (int y = 1; y <= Rows; ++y) out += Row(y) + "\n";
  return out;
}

bool Screen::Contains(const std::string& text) const {
  int x, y;
  return Find(text, x, y);
}

// Gives the topmost, then leftmost match. Text that runs over from one row to the next is not
// found, and x and y stay as they were when there is no match.
bool Screen::Find(const std::string& text, int& x, int& y) const {
  for (int row = 1; row <= Rows; ++row) {
    // Search cell by cell, so that the column is known.
    for (int col = 1; col <= Cols; ++col) {
      // A byte offset would not do as a column: in "é Main" the M follows three bytes but stands
      // in column 3, as é takes two bytes and one cell.
      std::string rest = Row(row, col, Cols - col + 1);
      if (rest.compare(0, text.size(), text) == 0) {
        x = col;
        y = row;
        return true;
      }
    }
  }
  return false;
}

// A change of colour or attribute alone makes two screens differ, which WaitStable relies on.
bool Screen::operator==(const Screen& other) const {
  if (Cols != other.Cols || Rows != other.Rows) return false;
  for (int y = 1; y <= Rows; ++y)
    for (int x = 1; x <= Cols; ++x) {
      const ScreenCell &a = At(x, y), &b = other.At(x, y);
      if (a.Text != b.Text || a.Fg != b.Fg || a.Bg != b.Bg || a.Bold != b.Bold ||
          a.Dim != b.Dim || a.Underline != b.Underline || a.Blink != b.Blink ||
          a.Reverse != b.Reverse)
        return false;
    }
  return true;
}

Screen Screen::Parse(const std::string& captured, int cols, int rows) {
  Screen s;
  s.Cols = cols;
  s.Rows = rows;
  // The whole grid exists from the start, so short or absent lines leave default cells behind.
  s.Cells.assign(size_t(rows), std::vector<ScreenCell>(size_t(cols)));
  // The pen lives outside the line loop, since a newline does not reset colours or attributes.
  Pen pen;
  int x = 0, y = 0;
  size_t i = 0, n = captured.size();
  while (i < n && y < rows) {
    unsigned char c = captured[i];
    if (c == '\n') {
      ++y;
      x = 0;
      ++i;
      continue;
    }
    if (c == 0x1B) {
      size_t j = i + 1;
      if (j < n && captured[j] == '[') {
        size_t k = j + 1;
        while (k < n && !(captured[k] >= 0x40 && captured[k] <= 0x7E)) ++k;
        // The final byte of a control sequence lies between 0x40 and 0x7E. Only "m" changes the
        // pen; the others are skipped. An unfinished sequence puts i past n and ends the loop.
        if (k < n && captured[k] == 'm') ApplySgr(pen, captured.substr(j + 1, k - j - 1));
        i = k + 1;
      } else if (j < n && captured[j] == ']') {
        // An operating-system command: up to BEL or ST.
        size_t k = j + 1;
        while (k < n && captured[k] != 7 && !(captured[k] == 0x1B && k + 1 < n && captured[k + 1] == '\\')) ++k;
        // BEL is one byte and ST is two, an escape and a backslash, hence the different steps.
        i = k < n && captured[k] == 7 ? k + 1 : k + 2;
      } else {
        i = j + 1;
      }
      continue;
    }
    // The lead byte gives the UTF-8 length: 0xC3 masked with 0xE0 is 0xC0, so two bytes. A byte
    // that cannot lead a character is taken alone.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + len > n) len = n - i;
    // Characters beyond the width are dropped, yet still read, so that the next line starts in the
    // right place.
    if (x < cols) {
      ScreenCell& cell = s.Cells[size_t(y)][size_t(x)];
      cell.Text = captured.substr(i, len);
      cell.Fg = pen.Fg;
      cell.Bg = pen.Bg;
      cell.Bold = pen.Bold;
      cell.Dim = pen.Dim;
      cell.Underline = pen.Underline;
      cell.Blink = pen.Blink;
      cell.Reverse = pen.Reverse;
    }
    ++x;
    i += len;
  }
  return s;
}

// ---- Session --------------------------------------------------------------------------

Session::Session() {
  char templ[] = "/tmp/oe-XXXXXX";
  // Without a directory RootDir stays empty; Start then refuses and the destructor has nothing to
  // undo.
  if (!mkdtemp(templ)) return;
  RootDir = templ;
  // The unique directory name also names the tmux socket, which keeps this server apart from the
  // user's own and from those of other sessions.
  Socket = RootDir.substr(RootDir.rfind('/') + 1);
  for (const char* sub : {"/home", "/config", "/pgp", "/tmp"}) mkdir((RootDir + sub).c_str(), 0700);
  ConfigFile = RootDir + "/tmux.conf";
  StatusFile = RootDir + "/launch-status";
  std::ofstream conf(ConfigFile);
  // With the status line off the program gets every row. A pane that remains after exit keeps the
  // last screen readable and lets WaitExit ask for pane_dead; the empty format keeps tmux's own
  // notice off that screen. No escape time means a lone Escape is passed on without delay.
  conf << "set -g status off\n"
          "set -g remain-on-exit on\n"
          "set -g remain-on-exit-format ''\n"
          "set -g history-limit 1000\n"
          "set -g escape-time 0\n"
          "set -g default-terminal xterm-256color\n";
  const char* path = getenv("PATH");
  ClientEnv = {"HOME=" + Home(), "LANG=C.UTF-8", "PATH=" + std::string(path ? path : "/usr/bin:/bin")};
}

Session::~Session() {
  if (RootDir.empty()) return;
  if (Started) {
    EndProgram();
    Tmux({"kill-server"});
  }
  // gpg-agents started by the program in this environment.
  std::string out;
  // An agent may have been started in either home, so both are tried before the directories go.
  for (const std::string& home : {PgpPath(), Home() + "/.gnupg"}) {
    struct stat st;
    if (stat(home.c_str(), &st) == 0)
      Run({"gpgconf", "--homedir", home, "--kill", "all"}, ClientEnv, &out);
  }
  // Depth first, so directories are empty when their turn comes; symbolic links are not walked
  // into.
  nftw(RootDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A program still running gets its hang-up while its terminal and its
// launcher still stand.  Killing the server first orphans its process
// group, and the SIGCONT the kernel then sends can catch a sanitizer build
// in the leak check's stop-the-world at exit, which then spins for ever.
void Session::EndProgram() {
  if (!Running()) return;
  int pid = Pid();
  if (pid <= 0) return;
  // The negative number signals the whole process group, so children of the program get the
  // hang-up too.
  kill(-pid, SIGHUP);
  ExitStatus status;
  if (!WaitExit(status, 10000)) kill(-pid, SIGKILL);
}

bool Session::Tmux(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {"tmux", "-L", Socket, "-f", ConfigFile};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, ClientEnv, out);
}

bool Session::Start(const std::vector<std::string>& argv, const StartOptions& options) {
  if (RootDir.empty() || argv.empty()) return false;
  if (Started) {
    // A restart in the same environment: a new server, on a socket of its
    // own, for the new program (the old one may still be going away).
    EndProgram();
    Tmux({"kill-server"});
    Started = false;
    Closed = false;
    // Each restart lengthens the name by one letter, "oe-abc" to "oe-abcr", so the new server
    // never meets the old socket.
    Socket += "r";
  }
  std::vector<std::string> env = {"HOME=" + Home(),       "XDG_CONFIG_HOME=" + ConfigHome(),
                                  "PGPPATH=" + PgpPath(), "TEMP=" + Temp(),
                                  "TERM=" + options.Term};
  const char* path = getenv("PATH");
  env.push_back("PATH=" + std::string(path ? path : "/usr/bin:/bin"));
  // The leak check at exit stops the world with ptrace, which never ends
  // for a program whose terminal has gone; the programs run here without it.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    // The added option comes last and so overrides a detect_leaks already present in the variable.
    if (strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
      asan = std::string(*e) + ":detect_leaks=0";
    else if (strncmp(*e, "UBSAN_OPTIONS=", 14) == 0 || strncmp(*e, "LSAN_OPTIONS=", 13) == 0)
      env.push_back(*e);
  }
  env.push_back(asan);
  // The caller's variables come last because env lets a later assignment win; "PGPPATH=" in
  // options.Env replaces the path set above.
  env.insert(env.end(), options.Env.begin(), options.Env.end());

  // env -i drops what the tmux server would pass on, so the program sees only the variables listed
  // here. The command goes to tmux as separate arguments, which it runs without a shell.
  std::vector<std::string> args = {"new-session", "-d", "-s", "oe",
                                   "-x", std::to_string(options.Cols),
                                   "-y", std::to_string(options.Rows),
                                   "-c", options.Dir.empty() ? RootDir : options.Dir,
                                   "--", "env", "-i"};
  args.insert(args.end(), env.begin(), env.end());
  args.push_back(Program("e2e_launch"));
  args.push_back(StatusFile);
  args.insert(args.end(), argv.begin(), argv.end());
  // A status file from an earlier run would give the old process id and report the new program as
  // done.
  unlink(StatusFile.c_str());
  // Success means that tmux made the session, not that the program is up; Pid waits for that.
  Started = Tmux(args);
  return Started;
}

bool Session::Keys(std::initializer_list<std::string> names) {
  return Keys(std::vector<std::string>(names));
}

bool Session::Keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "oe"};
  args.insert(args.end(), names.begin(), names.end());
  return Tmux(args);
}

// The -l flag sends the text literally, so typing "Enter" gives five letters and not the key.
bool Session::Type(const std::string& text) { return Tmux({"send-keys", "-t", "oe", "-l", text}); }

bool Session::Bytes(const std::string& raw) {
  std::vector<std::string> args = {"send-keys", "-t", "oe", "-H"};
  char hex[4];
  // Unsigned, so a byte such as 0xC3 prints as "c3" without sign extension.
  for (unsigned char c : raw) {
    snprintf(hex, sizeof hex, "%02x", c);
    args.push_back(hex);
  }
  return Tmux(args);
}

// Sends an SGR mouse report with coordinates from 1; a final "M" is a press, and "m" in
// MouseRelease a release.
bool Session::MousePress(int x, int y, int button) {
  return Bytes("\033[<" + std::to_string(button) + ";" + std::to_string(x) + ";" +
               std::to_string(y) + "M");
}

bool Session::MouseRelease(int x, int y, int button) {
  return Bytes("\033[<" + std::to_string(button) + ";" + std::to_string(x) + ";" +
               std::to_string(y) + "m");
}

bool Session::MouseMove(int x, int y, int button) {
  // 32 marks motion and 3 means no button: a negative button gives 35, a drag with button 0 gives
  // 32.
  int b = 32 + (button < 0 ? 3 : button);
  return Bytes("\033[<" + std::to_string(b) + ";" + std::to_string(x) + ";" +
               std::to_string(y) + "M");
}

Screen Session::Capture() {
  std::string size, text;
  Tmux({"display-message", "-p", "-t", "oe", "#{pane_width} #{pane_height}"}, &size);
  // When tmux gives no size, these zeros yield an empty screen on which no text is found.
  int cols = 0, rows = 0;
  sscanf(size.c_str(), "%d %d", &cols, &rows);
  // The -e flag keeps the colours and -N the trailing spaces, so coloured blanks at the end of a
  // row survive.
  Tmux({"capture-pane", "-p", "-e", "-N", "-t", "oe"}, &text);
  return Screen::Parse(text, cols, rows);
}

bool Session::WaitUntil(const std::function<bool(const Screen&)>& done, int timeoutMs) {
  uint64_t end = NowMs() + uint64_t(timeoutMs);
  for (;;) {
    // The condition is tested before the deadline, so it gets at least one try even with a timeout
    // of 0.
    if (done(Capture())) return true;
    if (NowMs() >= end) return false;
    SleepMs(PollMs);
  }
}

bool Session::WaitFor(const std::string& text, int timeoutMs) {
  return WaitUntil([&](const Screen& s) { return s.Contains(text); }, timeoutMs);
}

bool Session::WaitForGone(const std::string& text, int timeoutMs) {
  return WaitUntil([&](const Screen& s) { return !s.Contains(text); }, timeoutMs);
}

bool Session::WaitStable(int quietMs, int timeoutMs) {
  uint64_t end = NowMs() + uint64_t(timeoutMs);
  Screen last = Capture();
  uint64_t since = NowMs();
  for (;;) {
    SleepMs(PollMs);
    Screen now = Capture();
    uint64_t t = NowMs();
    if (!(now == last)) {
      last = now;
      // Any difference restarts the quiet period; the screen must stay equal for quietMs without a
      // break.
      since = t;
    } else if (t - since >= uint64_t(quietMs)) {
      return true;
    }
    if (t >= end) return false;
  }
}

bool Session::Resize(int cols, int rows) {
  return Tmux({"resize-window", "-t", "oe", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string Session::PaneValue(const std::string& format) {
  std::string out;
  Tmux({"display-message", "-p", "-t", "oe", format}, &out);
  // tmux ends its answer with a newline, which must go before callers compare the value with "1".
  return Trim(out);
}

std::string Session::Status() {
  std::ifstream in(StatusFile);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int Session::Pid() {
  // The launcher writes its status some time after Start returns, so this waits up to five
  // seconds. Callers must check for 0, as kill with 0 would signal their own process group.
  uint64_t end = NowMs() + 5000;
  for (;;) {
    std::string status = Status();
    size_t at = status.find("pid ");
    if (at != std::string::npos) return atoi(status.c_str() + at + 4);
    if (NowMs() >= end) return 0;
    SleepMs(PollMs);
  }
}

bool Session::Signal(int sig) {
  int pid = Pid();
  // Goes to the one process, not to its group as in EndProgram.
  return pid > 0 && kill(pid, sig) == 0;
}

bool Session::CloseTerminal() {
  // Pid waits until the launcher has recorded the program, so the terminal does not vanish before
  // there is something to hang up.
  if (!Started || Pid() <= 0) return false;
  Closed = true;
  return Tmux({"kill-server"});
}

// Also true while the status file is still empty or absent.
bool Session::Running() { return Status().find("done") == std::string::npos; }

bool Session::WaitExit(ExitStatus& status, int timeoutMs) {
  uint64_t end = NowMs() + uint64_t(timeoutMs);
  std::string text;
  for (;;) {
    text = Status();
    // The newline is part of the match, so a line that is only partly written does not count.
    if (text.find("done\n") != std::string::npos) break;
    if (NowMs() >= end) return false;
    SleepMs(PollMs);
  }
  // The pane settles after the launcher has gone.
  uint64_t paneEnd = NowMs() + 5000;
  while (!Closed && PaneValue("#{pane_dead}") != "1" && NowMs() < paneEnd) SleepMs(PollMs);
  // Starts from defaults, so nothing of an earlier run stays in a status object used again.
  status = ExitStatus();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("exit ", 0) == 0) status.Code = atoi(line.c_str() + 5);
    if (line.rfind("signal ", 0) == 0) status.Signal = atoi(line.c_str() + 7);
    if (line.rfind("before ", 0) == 0) status.TtyBefore = line.substr(7);
    if (line.rfind("after ", 0) == 0) status.TtyAfter = line.substr(6);
  }
  return true;
}

std::string Session::Describe() {
  Screen s = Capture();
  std::string out = "screen " + std::to_string(s.Cols) + "x" + std::to_string(s.Rows) + ":\n";
  // The bars make trailing spaces visible in a failure message.
  for (int y = 1; y <= s.Rows; ++y) out += "|" + s.Row(y) + "|\n";
  std::string status = Status();
  if (!status.empty()) out += "launcher: " + status;
  return out;
}

}  // namespace e2e
