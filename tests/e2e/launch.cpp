// Runs a program on the terminal it was given and records, in a status
// file, the program's process id and then how it ended and in which mode it
// left the terminal.  The end-to-end harness starts every program through
// it, since a dead pane's terminal can no longer be asked.
//
//   e2e_launch STATUS-FILE PROGRAM [ARGUMENT...]
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// The terminal's mode as one line: the flags a program changes for raw
// input.
void TtyLine(FILE* out, const char* label) {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  fprintf(out, "%s icanon=%d echo=%d isig=%d iexten=%d icrnl=%d ixon=%d vmin=%d\n", label,
          (t.c_lflag & ICANON) != 0, (t.c_lflag & ECHO) != 0, (t.c_lflag & ISIG) != 0,
          (t.c_lflag & IEXTEN) != 0, (t.c_iflag & ICRNL) != 0, (t.c_iflag & IXON) != 0,
          int(t.c_cc[VMIN]));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: e2e_launch STATUS-FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  FILE* status = fopen(argv[1], "w");
  if (!status) return 2;
  TtyLine(status, "before");
  // Keys that stop or interrupt reach the program alone.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTSTP);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[2], nullptr, &attr, argv + 2, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    fprintf(status, "error %s\ndone\n", strerror(rc));
    fclose(status);
    return 127;
  }
  fprintf(status, "pid %d\n", int(pid));
  fflush(status);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0) {
  }
  int code = 0;
  if (WIFEXITED(ws)) {
    code = WEXITSTATUS(ws);
    fprintf(status, "exit %d\n", code);
  } else if (WIFSIGNALED(ws)) {
    code = 128 + WTERMSIG(ws);
    fprintf(status, "signal %d\n", WTERMSIG(ws));
  }
  TtyLine(status, "after");
  fprintf(status, "done\n");
  fclose(status);
  return code;
}
