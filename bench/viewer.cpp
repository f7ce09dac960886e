// The message viewer against less on the same files, both in tmux at the
// same size, in one run: opening a 5 MiB message and going to its end, one
// Down key on a 5 KiB and on a 5 MiB message, and the peak memory of each
// program.  Then the viewer's own work without a terminal (the scripted
// machine, no animation waits): the same opening and End, and the cost of
// one Down key on both files.
//
//   bench_viewer [--runs N] [--mib SIZE] [--size COLSxROWS] [--keep]
//
// The programs are bench_viewer's neighbours: orvenix in the same directory.
// The files are mail-shaped (short lines, quoted lines, armour blocks,
// taglines; CR LF), made from a fixed seed.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "msgtools/viewer.h"
#include "msgtools/viewlines.h"
#include "platform/scripted_machine.h"
#include "summary.h"
#include "timing.h"
#include "tui/interface.h"

// Times two programs from the outside and one of them from the inside. main builds a scratch
// directory with settings and two generated messages, then RunOrvenix and RunLess each start a
// program through NewSession, type keys with Tmux and poll captured screens with WaitScreen until
// the expected text shows. ScriptedView repeats the viewer's part in this process, where no tmux
// time is mixed in. Dir, Socket, Cols, Rows and Seed are shared state that main settles before the
// helpers using them run. A figure that could not be taken is -1 and travels that way to the
// printed table and the summary rows.
extern char** environ;

namespace {

using benchtiming::Median;

// None of the generated text contains this string, so finding it on the screen proves that the end
// of the message is shown. sizeof counts its terminating zero too: 37 for 36 characters.
const char LastLine[] = "=== the last line of the message ===";

// The monotonic clock, so setting the system time during a run cannot distort a difference;
// fractions of a millisecond are kept.
double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// ---- Files --------------------------------------------------------------------

uint64_t Seed = 0x9E3779B97F4A7C15ull;
// A xorshift step on the shared Seed, which must not be zero: shifts and xors would then give zero
// for ever. The result depends on how many calls went before, so main puts the seed back between
// the two files.
uint32_t Next() {
  Seed ^= Seed << 13;
  Seed ^= Seed >> 7;
  Seed ^= Seed << 17;
  return uint32_t(Seed >> 16);
}

// A mail-shaped text of about bytes bytes, ending in LastLine.
std::string MailText(size_t bytes) {
  static const char* const Words[] = {"the",   "plan",  "stands", "we",     "meet",  "at",
                                      "ten",   "on",    "Monday", "bring",  "keys",  "and",
                                      "paper", "later", "mail",   "reader", "quote", "reply"};
  static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes + 128);
  // Leaves room for LastLine and its CR LF, but checks only between blocks, so the text may end up
  // somewhat longer than asked. An armour block begun just under the limit can add up to 2309
  // bytes.
  while (out.size() + sizeof LastLine + 2 < bytes) {
    // Of 100 kinds, 0 and 1 give an armour block, 2 to 34 a quoted line, 35 to 97 a plain line,
    // and 98 and 99 a tagline.
    uint32_t kind = Next() % 100;
    if (kind < 2) {
      out += "-----BEGIN PGP MESSAGE-----\r\n\r\n";
      // 5 to 34 lines of 64 characters each.
      for (int i = 0, n = 5 + int(Next() % 30); i < n; ++i) {
        for (int c = 0; c < 64; ++c) out += B64[Next() % 64];
        out += "\r\n";
      }
      out += "=QZMc\r\n-----END PGP MESSAGE-----\r\n";
      continue;
    }
    std::string line;
    if (kind < 35) line = " JD> ";
    if (kind >= 98) line = "... ";
    // 0 to 72. The loop below stops at the first word reaching the width, so with the longest
    // words (six letters and a space) a line grows to at most 71 + 7 = 78 characters and still
    // fits a row of 80 columns.
    const size_t width = Next() % 73;
    while (line.size() < width) {
      line += Words[Next() % (sizeof Words / sizeof *Words)];
      line += ' ';
    }
    // About one line in nine becomes empty, its quote mark or tagline dots included.
    if (Next() % 9 == 0) line.clear();
    out += line + "\r\n";
  }
  out += std::string(LastLine) + "\r\n";
  return out;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- tmux ---------------------------------------------------------------------

std::string Socket;

// Runs tmux on our own server; its standard output into out.
bool Tmux(const std::vector<std::string>& args, std::string* out = nullptr) {
  // A socket name of our own keeps this server apart from any the user runs, and the empty
  // configuration keeps the user's key bindings and options out of the figures.
  std::vector<std::string> argv = {"tmux", "-L", Socket, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  // A command that starts the server must not hand it the pipe: its end
  // would never come.
  int fds[2];
  if (out) {
    if (pipe(fds) != 0) return false;
  } else {
    fds[0] = -1;
    fds[1] = open("/dev/null", O_WRONLY);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child needs only the writing end.
  if (fds[0] >= 0) posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> v;
  for (auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "tmux", &actions, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the writing end must go before the loop below: while it is open, read would wait
  // for more instead of reporting the end.
  close(fds[1]);
  std::string got;
  char buf[65536];
  // Read to the end before waitpid, since a child with more output than the pipe holds would block
  // in its write and never exit. Without a pipe, fds[0] is -1 and the loop does not run.
  for (ssize_t n; fds[0] >= 0 && (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buf, size_t(n));
  }
  if (fds[0] >= 0) close(fds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  if (out) *out = got;
  // True only when tmux was started and ended with exit code 0; the caller's string is filled
  // either way.
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pane's text, one string a row. A failed capture normally gives no rows, which RowHas and
// AnyRowHas treat as text not found.
std::vector<std::string> Screen() {
  std::string text;
  Tmux({"capture-pane", "-p", "-t", "bv"}, &text);
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// Rows count from 1 as on the terminal; a row outside the capture is simply false.
bool RowHas(const std::vector<std::string>& rows, size_t row, const std::string& text) {
  return row >= 1 && row <= rows.size() && rows[row - 1].find(text) != std::string::npos;
}

bool AnyRowHas(const std::vector<std::string>& rows, const std::string& text) {
  for (auto& r : rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// Polls the screen until done; the time it was first seen, or -1.
template <class F>
double WaitScreen(F done, double timeoutMs = 20000) {
  const double start = NowMs();
  for (;;) {
    // The time is taken after the capture that showed the result, so each figure includes at least
    // one run of tmux, for both programs alike. There is no pause between polls, and the timeout
    // is checked only after a capture, so the screen is looked at least once.
    if (done(Screen())) return NowMs();
    if (NowMs() - start > timeoutMs) return -1;
  }
}

// NewSession starts the program through env, which replaces itself with it, so the pane's process
// is the program itself and not a shell around it. No answer gives 0.
int PanePid() {
  std::string out;
  Tmux({"display-message", "-p", "-t", "bv", "#{pane_pid}"}, &out);
  return atoi(out.c_str());
}

// Peak resident memory of a process, in KiB.
long PeakKiB(int pid) {
  // The kernel keeps this high-water mark only while the process lives, so it must be read before
  // the session is killed. A line such as "VmHWM:  12345 kB" gives 12345: atol skips the blanks
  // and stops at the unit.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return atol(line.c_str() + 6);
  return -1;
}

// Each figure stays -1 until it has been measured, which is how a failed step is told from a fast
// one.
struct Figures {
  double OpenEnd = -1;  // ms from the opening keys to the last line shown
  double Down = -1;     // median ms of one Down, key to screen
  long PeakKiB = -1;
};

// Down, Down ... each timed until the screen changes.
double DownRoundTrips(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    // Captured before the clock starts, so only the key and the wait for its effect are timed.
    const std::vector<std::string> before = Screen();
    const double t0 = NowMs();
    Tmux({"send-keys", "-t", "bv", "Down"});
    double t1 = WaitScreen([&](const std::vector<std::string>& s) { return s != before; });
    // One key without a visible effect within the timeout fails the whole series, rather than
    // leaving a median of fewer keys.
    if (t1 < 0) return -1;
    times.push_back(t1 - t0);
  }
  return Median(times);
}

std::string Dir;
// The terminal's size, also used to work out on which row the last line must appear.
int Cols = 80, Rows = 25;

bool NewSession(const std::vector<std::string>& command) {
  // One server holds one session named "bv", so whatever the previous run left is ended first.
  // With no server running this fails, and the result is not looked at.
  Tmux({"kill-server"});
  // The session starts in the mail directory, which lets the viewer be given a bare file name. env
  // -i drops the caller's environment, so that personal settings such as options for less do not
  // count; the variables added below are all the program gets from here. PATH is passed on because
  // env looks the program up there.
  std::vector<std::string> args = {"new-session", "-d",         "-s", "bv", "-x",
                                   std::to_string(Cols),        "-y", std::to_string(Rows),
                                   "-c",         Dir + "/mail", "--", "env", "-i"};
  const char* path = getenv("PATH");
  for (std::string e : {"HOME=" + Dir + "/home", "XDG_CONFIG_HOME=" + Dir + "/cfg",
                        "PGPPATH=" + Dir + "/pgp", "TEMP=" + Dir + "/tmp",
                        std::string("TERM=xterm-256color"), std::string("LESSHISTFILE=-"),
                        std::string("LANG=C.UTF-8"),
                        std::string("PATH=") + (path ? path : "/usr/bin:/bin")})
    args.push_back(e);
  args.insert(args.end(), command.begin(), command.end());
  return Tmux(args);
}

// The viewer: from the main menu, "l" opens it and End goes to the end.
Figures RunOrvenix(const std::string& orvenix, const std::string& file, bool downs) {
  Figures f;
  if (!NewSession({orvenix, file})) return f;
  // The clock must not start before the menu is up and no "Press any key" is waiting, or the start
  // of the program would be timed and the first key could be swallowed.
  if (WaitScreen([](const std::vector<std::string>& s) {
        return AnyRowHas(s, "Quit and save") && !AnyRowHas(s, "Press any key");
      }) < 0)
    return f;
  const int pid = PanePid();
  const double t0 = NowMs();
  // Both keys go in one command, so the figure covers opening and End together, without a screen
  // poll in between.
  Tmux({"send-keys", "-t", "bv", "l", "End"});
  const double t1 = WaitScreen([](const std::vector<std::string>& s) {
    // The viewer's last text row: 22 on a screen of 25. Asking for this very row, and not just
    // any, means the view has come to rest at the end.
    return RowHas(s, size_t(Rows - 3), LastLine);
  });
  if (t1 > 0) f.OpenEnd = t1 - t0;
  if (downs) {
    // Back to the top, so that the Down keys have text below to move to. The wait keeps the first
    // of them from being timed while the end is still shown.
    Tmux({"send-keys", "-t", "bv", "Home"});
    WaitScreen([](const std::vector<std::string>& s) {
      return !RowHas(s, size_t(Rows - 3), LastLine);
    });
    f.Down = DownRoundTrips(15);
  }
  // Read while the program still runs, after all its work; killing the server ends the process.
  f.PeakKiB = PeakKiB(pid);
  Tmux({"kill-server"});
  return f;
}

// less: started on an empty file, ":e" opens the message and G goes to its
// end.
Figures RunLess(const std::string& file, bool downs) {
  Figures f;
  // Starting on an empty file keeps the start of less out of the figure, just as the viewer's is
  // kept out by waiting for its menu.
  if (!NewSession({"less", Dir + "/mail/empty.txt"})) return f;
  if (WaitScreen([](const std::vector<std::string>& s) { return AnyRowHas(s, "empty.txt"); }) < 0)
    return f;
  const int pid = PanePid();
  const double t0 = NowMs();
  Tmux({"send-keys", "-t", "bv", ":e " + file, "Enter", "G"});
  const double t1 = WaitScreen([](const std::vector<std::string>& s) {
    // less keeps only the bottom row for its prompt, so its last text row is 24 of 25.
    return RowHas(s, size_t(Rows - 1), LastLine);
  });
  if (t1 > 0) f.OpenEnd = t1 - t0;
  if (downs) {
    Tmux({"send-keys", "-t", "bv", "g"});
    WaitScreen([](const std::vector<std::string>& s) {
      return !RowHas(s, size_t(Rows - 1), LastLine);
    });
    f.Down = DownRoundTrips(15);
  }
  f.PeakKiB = PeakKiB(pid);
  Tmux({"kill-server"});
  return f;
}

// Must run before the first session, whose XDG_CONFIG_HOME points at this directory. The outside
// commands are all /bin/true, so no editor, speller or PGP can take part in the figures.
void WriteSettings() {
  ConfigRecord r;
  std::memcpy(r.Bytes, ConfigHeaderText, ConfigHeaderSize);
  r.SetStoredSize(ConfigRecordSize);
  r.SetEditorCommand("/bin/true @F");
  r.SetSpellCommand("/bin/true @F");
  r.SetPgpCommand("/bin/true");
  r.SetScreenSaverDelay(0);
  // DownRoundTrips takes any change of the screen as the answer to its key, and a clock moving on
  // would be such a change.
  r.SetShowClock(false);
  mkdir((Dir + "/cfg/orvenix").c_str(), 0700);
  WriteAll(Dir + "/cfg/orvenix/ORVENIX.CFG",
           std::string(reinterpret_cast<const char*>(r.Bytes), ConfigRecordSize));
}

// ---- The viewer without a terminal -----------------------------------------------

// Wall time of one ViewMessage on the scripted machine with moves keys
// (after End when end) and Esc.  The keys are Down and Up in turns from the
// first line, so that each one moves the view and redraws the page.
double ScriptedView(const std::string& file, bool end, int moves) {
  ScriptedMachine m(Cols, Rows);
  InstallMachine(&m);
  ResetInterfaceState();
  m.BeginFullScreen();
  ScreenInit();
  if (end) m.QueueExtKey(ScanEnd);
  if (moves > 0) m.QueueExtKey(ScanHome);
  // Taking turns keeps the view near the top, so the number of keys is not bound by the length of
  // the file: 100000 Downs would run out of a 5 KiB message.
  for (int i = 0; i < moves; ++i) m.QueueExtKey(i % 2 ? ScanUp : ScanDown);
  // Esc comes last and ends ViewMessage. All keys are queued before the clock starts, so queueing
  // them is not timed.
  m.QueueKey(27);
  const double t0 = NowMs();
  ViewMessage(file);
  const double t1 = NowMs();
  // The machine is a local object, so it is taken out before it goes away.
  InstallMachine(nullptr);
  return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
  // By lines even into a pipe or file, so that results show as they come during a long run.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int runs = 5;
  double mib = 5;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // At least one run, so text that is not a number (atoi gives 0) still leaves every list with a
    // figure.
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, atoi(argv[++i]));
    else if (a == "--mib" && i + 1 < argc)
      mib = atof(argv[++i]);
    else if (a == "--size" && i + 1 < argc)
      sscanf(argv[++i], "%dx%d", &Cols, &Rows);
    else if (a == "--keep")
      keep = true;
    else {
      fprintf(stderr, "usage: %s [--runs N] [--mib SIZE] [--size COLSxROWS] [--keep]\n", argv[0]);
      return 2;
    }
  }
  char self[4096];
  // readlink adds no terminating zero; one byte is kept back for the one set below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = 0;
  std::string bin = self;
  bin = bin.substr(0, bin.rfind('/'));
  const std::string orvenix = bin + "/orvenix";

  char templ[] = "/tmp/bv-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  Dir = templ;
  // The process id keeps two benchmarks running at once on separate tmux servers.
  Socket = "bv-" + std::to_string(getpid());
  for (const char* d : {"/home", "/cfg", "/pgp", "/tmp", "/mail"}) mkdir((Dir + d).c_str(), 0700);
  WriteSettings();
  const std::string big = Dir + "/mail/BIG.MSG", small = Dir + "/mail/SMALL.MSG";
  WriteAll(big, MailText(size_t(mib * 1048576)));
  // From the same seed again, the small message is the same whatever --mib says.
  Seed = 0x9E3779B97F4A7C15ull;
  WriteAll(small, MailText(5 * 1024));
  WriteAll(Dir + "/mail/empty.txt", "");
  // The real sizes, as MailText can overshoot; the memory ratios below divide by them.
  const size_t bigSize = ReadAll(big).size(), smallSize = ReadAll(small).size();
  printf("files: %zu bytes (%.2f MiB) and %zu bytes; terminal %dx%d; %d runs each\n", bigSize,
         double(bigSize) / 1048576, smallSize, Cols, Rows, runs);

  // In tmux, in turns.
  std::vector<double> oBig, oSmall, lBig, lSmall, oDownBig, oDownSmall, lDownBig, lDownSmall;
  long oPeakBig = 0, oPeakSmall = 0, lPeakBig = 0, lPeakSmall = 0;
  // The programs alternate within each round, so that a machine growing slower or busier affects
  // both.
  for (int r = 0; r < runs; ++r) {
    Figures f = RunOrvenix(orvenix, "BIG.MSG", true);
    oBig.push_back(f.OpenEnd);
    oDownBig.push_back(f.Down);
    // Starts at 0, so a run without a figure (-1) never counts as the largest.
    oPeakBig = std::max(oPeakBig, f.PeakKiB);
    f = RunLess(big, true);
    lBig.push_back(f.OpenEnd);
    lDownBig.push_back(f.Down);
    lPeakBig = std::max(lPeakBig, f.PeakKiB);
    f = RunOrvenix(orvenix, "SMALL.MSG", true);
    oSmall.push_back(f.OpenEnd);
    oDownSmall.push_back(f.Down);
    oPeakSmall = std::max(oPeakSmall, f.PeakKiB);
    f = RunLess(small, true);
    lSmall.push_back(f.OpenEnd);
    lDownSmall.push_back(f.Down);
    lPeakSmall = std::max(lPeakSmall, f.PeakKiB);
  }
  // One failed run makes the whole cell "failed"; a -1 sorted in with the times would pull the
  // median down unnoticed.
  auto ms = [](const std::vector<double>& v) {
    for (double x : v)
      if (x < 0) return std::string("failed");
    char b[32];
    snprintf(b, sizeof b, "%.1f ms", Median(v));
    return std::string(b);
  };
  printf("\nin tmux (medians; key sent to the screen showing it, screen polled with capture-pane)\n");
  printf("%-36s %14s %14s\n", "", "viewer", "less");
  printf("%-36s %14s %14s\n", "open and End, 5 MiB", ms(oBig).c_str(), ms(lBig).c_str());
  printf("%-36s %14s %14s\n", "open and End, 5 KiB", ms(oSmall).c_str(), ms(lSmall).c_str());
  printf("%-36s %14s %14s\n", "one Down, 5 MiB", ms(oDownBig).c_str(), ms(lDownBig).c_str());
  printf("%-36s %14s %14s\n", "one Down, 5 KiB", ms(oDownSmall).c_str(), ms(lDownSmall).c_str());
  printf("%-36s %11ld KiB %11ld KiB\n", "peak memory, 5 MiB", oPeakBig, lPeakBig);
  printf("%-36s %11ld KiB %11ld KiB\n", "peak memory, 5 KiB", oPeakSmall, lPeakSmall);
  // KiB to bytes first: a peak of 10240 KiB over a file of 5242880 bytes is 2.00x.
  printf("%-36s %13.2fx\n", "viewer's peak over the file's size", oPeakBig * 1024.0 / double(bigSize));
  // The difference cancels what the program takes whatever the file, leaving roughly what the
  // larger message costs.
  printf("%-36s %11ld KiB\n", "viewer's peak, 5 MiB less 5 KiB", oPeakBig - oPeakSmall);

  // Without a terminal: the viewer's own work.
  {
    ScriptedMachine m(Cols, Rows);
    InstallMachine(&m);
    ViewLines lines;
    lines.Load(big);
    InstallMachine(nullptr);
    printf("\nline list of the 5 MiB file: %zu bytes (%.2fx the file)\n", lines.BlockSize(),
           double(lines.BlockSize()) / double(bigSize));
  }
  const int moves = 100000;
  std::vector<double> openBig, openSmall, perBig, perSmall;
  for (int r = 0; r < runs; ++r) {
    openBig.push_back(ScriptedView(big, true, 0));
    openSmall.push_back(ScriptedView(small, true, 0));
    // The view without moves is subtracted, which removes opening and closing. With 350 ms against
    // 50 ms, 300 ms over 100000 keys, times 1000, is 3 us a key.
    perBig.push_back((ScriptedView(big, false, moves) - ScriptedView(big, false, 0)) / moves * 1000);
    perSmall.push_back((ScriptedView(small, false, moves) - ScriptedView(small, false, 0)) / moves *
                       1000);
  }
  printf("\nthe viewer on the scripted machine (no terminal, animation waits take no time)\n");
  printf("%-36s %11.2f ms\n", "open and End, 5 MiB", Median(openBig));
  printf("%-36s %11.2f ms\n", "open and End, 5 KiB", Median(openSmall));
  printf("%-36s %11.2f us\n", "one key (Down or Up) and its page, 5 MiB", Median(perBig));
  printf("%-36s %11.2f us\n", "one key (Down or Up) and its page, 5 KiB", Median(perSmall));

  // The goals, each against its peer from this run.
  namespace bs = benchsummary;
  auto failed = [](const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return x < 0; });
  };
  // Writes a row against less. One failed run on either side makes it a FAILED row without
  // figures; met counts only when judged is set, otherwise the verdict is "-".
  auto row = [&](const std::string& figure, const std::vector<double>& ours,
                 const std::vector<double>& theirs, const std::string& goal, bool met, bool judged) {
    if (failed(ours) || failed(theirs)) {
      bs::Row(figure, "-", "less", "-", -1, goal, bs::Verdict::Failed);
      return;
    }
    bs::Row(figure, bs::Ms(Median(ours)), "less", bs::Ms(Median(theirs)),
            Median(ours) / Median(theirs), goal, judged ? bs::Judge(met) : bs::Verdict::FiguresOnly);
  };
  // Failures are ruled out first, because a median of -1 would pass as under 100 ms. Both limits
  // must hold: 80 ms misses the goal when less takes 70.
  const bool openMet = !failed(oBig) && !failed(lBig) && Median(oBig) < 100 &&
                       Median(oBig) <= Median(lBig);
  // Near 1 when a key costs the same however long the message is; 3.0 us against 2.5 us is 1.20
  // and within the goal.
  const double keyRatio = Median(perBig) / Median(perSmall);
  const double peak = oPeakBig * 1024.0 / double(bigSize);
  const std::string bigLabel = bs::Format("%g MiB", mib);
  printf("\ngoals\n");
  printf("%-36s %s\n", "open and End under 100 ms, <= less", openMet ? "met" : "OVER");
  printf("%-36s %.2fx  (goal <= 1.25x: %s)\n", "one key, large file against 5 KiB", keyRatio,
         keyRatio <= 1.25 ? "met" : "OVER");
  printf("%-36s %.2fx  (goal < 3x: %s)\n", "peak memory over the file's size", peak,
         peak < 3 ? "met" : "OVER");
  row("viewer: open and End, " + bigLabel, oBig, lBig, "< 100 ms, <= 1x", openMet, true);
  row("viewer: open and End, 5 KiB", oSmall, lSmall, "-", false, false);
  // Not judged, since ours was taken without a terminal while the figure of less includes tmux and
  // the polling.
  bs::Row("viewer's own work, no terminal: open and End, " + bigLabel, bs::Ms(Median(openBig)),
          "less (in the terminal)", failed(lBig) ? "-" : bs::Ms(Median(lBig)),
          failed(lBig) ? -1 : Median(openBig) / Median(lBig), "-", bs::Verdict::FiguresOnly);
  row("viewer: one Down, " + bigLabel, oDownBig, lDownBig, "-", false, false);
  // The peer here is the viewer itself on the small file, so the row shows how the cost grows with
  // size.
  bs::Row("viewer: one key's own cost, " + bigLabel + " file", bs::Us(Median(perBig)), "the same, 5 KiB file",
          bs::Us(Median(perSmall)), keyRatio, "<= 1.25x", bs::Judge(keyRatio <= 1.25));
  bs::Row("viewer: peak memory, " + bigLabel, bs::KiB(double(oPeakBig)), "less", bs::KiB(double(lPeakBig)),
          double(oPeakBig) / double(lPeakBig), "-", bs::Verdict::FiguresOnly);
  bs::Row("viewer: peak memory over the file, " + bigLabel, bs::KiB(double(oPeakBig)), "the file's size",
          bs::KiB(double(bigSize) / 1024), peak, "< 3x", bs::Judge(peak < 3));

  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  } else {
    printf("\nkept: %s\n", Dir.c_str());
  }
  // Missed goals do not change the exit code; they show only in the printed verdicts and the
  // summary rows.
  return 0;
}
