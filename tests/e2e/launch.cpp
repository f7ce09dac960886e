// Runs a program on the terminal it was given and records, in a status
// file, the program's process id and then how it ended and in which mode it
// left the terminal.  The end-to-end harness starts every program through
// it, since a dead pane's terminal can no longer be asked.
//
//   e2e_launch STATUS-FILE PROGRAM [ARGUMENT...]
//
// E2E_FILE_SIZE_LIMIT=BYTES in its environment puts that limit on the files
// the program writes (ulimit -f); the program does not see the variable.
//
// A hang-up (the terminal closed) is passed on to the program's job, as a
// shell passes it on to its jobs, and the launcher stays to record how the
// program ended.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <errno.h>
#include <initializer_list>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile pid_t Job = 0;

void PassHangUp(int) {
  if (Job > 0) kill(-Job, SIGHUP);
}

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
  FILE* status = fopen(argv[1], "we");
  if (!status) return 2;
  TtyLine(status, "before");
  // The program runs as a job of its own in the foreground, as under a
  // shell with job control, so that it can be stopped.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  fflush(status);
  pid_t pid = fork();
  if (pid < 0) {
    fprintf(status, "error %s\ndone\n", strerror(errno));
    fclose(status);
    return 127;
  }
  if (pid == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU}) signal(sig, SIG_DFL);
    if (const char* limit = getenv("E2E_FILE_SIZE_LIMIT")) {
      struct rlimit r;
      r.rlim_cur = r.rlim_max = rlim_t(strtoull(limit, nullptr, 10));
      setrlimit(RLIMIT_FSIZE, &r);
      unsetenv("E2E_FILE_SIZE_LIMIT");
    }
    execv(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(pid, pid);
  Job = pid;
  struct sigaction hangUp = {};
  hangUp.sa_handler = PassHangUp;
  sigaction(SIGHUP, &hangUp, nullptr);
  tcsetpgrp(STDIN_FILENO, pid);
  fprintf(status, "pid %d\n", int(pid));
  fflush(status);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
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
