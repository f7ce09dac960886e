/*
 * Asks the user questions on /dev/tty, so standard input and output stay free for data, and turns
 * signals into an orderly exit. The signal handler only sets a flag; the terminal loops look at it
 * and call DieInterrupted, which does the real work outside the handler. Echo state, the running
 * child and the hook are kept in file-level variables so that DieInterrupted can undo them from
 * wherever it is called. InstallSignalHandlers must run first for any of this to take effect.
 */
#include "term.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "files.h"

namespace {

bool g_batch = false;
bool g_force = false;
int g_tty = -2;  // -2: not opened yet, -1: none
bool g_echoOff = false;
struct termios g_savedTermios;
pid_t g_child = 0;
void (*g_hook)() = nullptr;
volatile sig_atomic_t g_signal = 0;

void OnSignal(int sig) { g_signal = sig; }

// Opened at the first use and then kept; a failed open leaves -1, which is not tried again.
int Tty() {
  if (g_tty == -2) g_tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return g_tty;
}

void TtyWrite(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(Tty(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      if (g_signal) DieInterrupted();
      continue;
    }
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Does nothing unless echo was turned off, so both AskHidden and DieInterrupted may call it.
void RestoreEcho() {
  if (g_echoOff) {
    tcsetattr(g_tty, TCSAFLUSH, &g_savedTermios);
    g_echoOff = false;
  }
}

// Reads one line from the terminal, without its end; false at end of input.
bool TtyReadLine(std::string& line) {
  line.clear();
  // Up to this size the string does not reallocate, which would leave part of a pass phrase in
  // freed memory beyond ForgetSecret's reach.
  line.reserve(1024);
  for (;;) {
    // Waiting in short steps: a signal that came just before the wait is
    // seen at the next step.
    if (g_signal) DieInterrupted();
    struct pollfd p = {Tty(), POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return !line.empty();
    if (ready <= 0) continue;
    char c;
    ssize_t n = read(Tty(), &c, 1);
    if (n < 0 && errno == EINTR) {
      if (g_signal) DieInterrupted();
      continue;
    }
    if (g_signal) DieInterrupted();
    // Text cut off by end of input still counts as a line: "abc" without a newline is returned, an
    // empty one is a failure.
    if (n <= 0) return !line.empty();
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

void SetQuestionMode(bool batch, bool force) {
  g_batch = batch;
  g_force = force;
}
bool BatchMode() { return g_batch; }
bool ForceMode() { return g_force; }

bool CanAsk() { return !g_batch && Tty() >= 0; }

bool AskYesNo(const std::string& question, bool defaultYes) {
  if (g_force) {
    SayLine(question + "y");
    return true;
  }
  if (!CanAsk()) {
    SayLine(question + (defaultYes ? "y" : "n"));
    return defaultYes;
  }
  TtyWrite(question);
  std::string answer;
  if (!TtyReadLine(answer)) return defaultYes;
  // The first character that is not blank decides: "  Yes" is yes, while "maybe" is no even with
  // defaultYes. A blank line takes the default.
  size_t at = answer.find_first_not_of(" \t");
  if (at == std::string::npos) return defaultYes;
  char c = answer[at];
  return c == 'y' || c == 'Y';
}

bool AskLine(const std::string& prompt, std::string& answer) {
  answer.clear();
  if (!CanAsk()) return false;
  TtyWrite(prompt);
  return TtyReadLine(answer);
}

bool AskHidden(const std::string& prompt, std::string& answer) {
  answer.clear();
  if (!CanAsk()) return false;
  // Echo goes off before the prompt shows, so nothing typed after it echoes.
  struct termios t;
  if (tcgetattr(g_tty, &t) == 0) {
    g_savedTermios = t;
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
    if (tcsetattr(g_tty, TCSAFLUSH, &t) == 0) g_echoOff = true;
  }
  TtyWrite(prompt);
  bool ok = TtyReadLine(answer);
  RestoreEcho();
  TtyWrite("\n");
  return ok;
}

void ForgetSecret(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

void InstallSignalHandlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a waiting read or poll returns at once
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return g_signal != 0; }

void SetRunningChild(pid_t pid) { g_child = pid; }
void SetInterruptHook(void (*hook)()) { g_hook = hook; }

void DieInterrupted() {
  RestoreEcho();
  if (g_child > 0) {
    kill(g_child, SIGTERM);
    int status;
    while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;
  }
  if (g_hook) {
    void (*hook)() = g_hook;
    // Cleared before the call, so a second signal during the hook cannot run it again.
    g_hook = nullptr;
    g_signal = 0;  // the hook runs a program of its own
    hook();
  }
  // Comes after the child is reaped and the hook is done, as either may still use the work files.
  CleanupFiles();
  SayLine("\nStopped at user request");
  exit(ExitInterrupt);
}
