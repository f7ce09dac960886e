/*
 * Runs child programs in a built-up environment and collects their output and exit status, with
 * file and directory helpers for the tests beside it. RunProgram is the core: it forks, joins the
 * child to three pipes or to one pseudo-terminal, polls until the output ends or a deadline
 * passes, then reaps the child. RunPgp, RunGpgOn and KillAgent differ in the program and arguments
 * they hand to it. CopyTree and RemoveTree recurse over ListDir and decide by lstat, so a symbolic
 * link is never followed into another tree.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

[[noreturn]] void Die(const char* what) {
  perror(what);
  abort();
}

// Starts from an empty map, so PATH is the one variable taken over from the parent. setup.Env goes
// in last and can therefore replace any default, PGPPATH and HOME included.
std::vector<std::string> Environment(const RunSetup& setup) {
  std::map<std::string, std::string> env;
  const char* path = getenv("PATH");
  env["PATH"] = path ? path : "/usr/bin:/bin";
  env["HOME"] = setup.Cwd.empty() ? "/tmp" : setup.Cwd;
  env["LANG"] = "C.UTF-8";
  if (!setup.PgpPath.empty()) env["PGPPATH"] = setup.PgpPath;
  if (!setup.TmpDir.empty()) env["TMPDIR"] = setup.TmpDir;
  for (const auto& [k, v] : setup.Env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The monotonic clock is not moved by changes to the wall time, so a deadline built from it keeps
// its length.
double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

std::string PgpBinary() {
  const char* bin = getenv("ORVENIX_BIN");
  return std::string(bin ? bin : "build/bin") + "/pgp";
}

// With setup.Tty the dialogue is the only input and stdinData is not used; without it, stdinData
// goes to the child's standard input.
RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& args, const RunSetup& setup,
                      const std::string& stdinData) {
  RunOutcome out;
  std::vector<std::string> env = Environment(setup);
  int master = -1, slave = -1;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
  std::string slaveName;
  if (setup.Tty) {
    // O_NOCTTY keeps the pty from becoming the test process's own terminal, and O_CLOEXEC keeps
    // the master out of the program that is started.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Die("pty");
    slaveName = ptsname(master);
    slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // kept to read its settings
  } else {
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
      Die("pipe");
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal unless the pty becomes it
    if (setup.Tty) {
      // Opened without O_NOCTTY and after setsid, since on Linux a session leader with no terminal
      // takes the one it opens.
      int fd = open(slaveName.c_str(), O_RDWR);  // the session's terminal now
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      if (fd > 2) close(fd);
    } else {
      // dup2 leaves close-on-exec off on the copies, so descriptors 0 to 2 survive execve while
      // the original pipe ends close there.
      dup2(inPipe[0], 0);
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
    }
    // _exit leaves without running the exit handlers or flushing the stdio buffers that fork
    // copied from the test process.
    if (!setup.Cwd.empty() && chdir(setup.Cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int readFd, errFd = -1;
  if (setup.Tty) {
    readFd = master;
  } else {
    // The parent has to drop its copies of the write ends, or its reads would never reach end of
    // file.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    ssize_t ignored = write(inPipe[1], stdinData.data(), stdinData.size());
    (void)ignored;
    // Closing gives the child end of file, also when stdinData is empty.
    close(inPipe[1]);
    readFd = outPipe[0];
    errFd = errPipe[0];
  }
  size_t step = 0, searchFrom = 0;
  double deadline = Now() + 120;
  for (;;) {
    if (setup.Tty && step < setup.Dialogue.size()) {
      size_t at = out.Output.find(setup.Dialogue[step].Expect, searchFrom);
      if (at != std::string::npos) {
        // The next search starts behind this match. If two steps both expect "Pass: " and the
        // first is found at offset 0, the second is sought from offset 6 and waits for a new
        // prompt.
        searchFrom = at + setup.Dialogue[step].Expect.size();
        const std::string& send = setup.Dialogue[step].Send;
        ssize_t ignored = write(master, send.data(), send.size());
        (void)ignored;
        ++step;
        // Output already read may satisfy the next step as well, so look again before waiting in
        // poll.
        continue;
      }
    }
    struct pollfd p = {readFd, POLLIN, 0};
    if (!setup.Tty) {
      if (readFd < 0 && errFd < 0) break;
      // poll ignores an entry with a negative descriptor, so a stream that has ended drops out
      // while the other is still read.
      struct pollfd two[2] = {{readFd, POLLIN, 0}, {errFd, POLLIN, 0}};
      if (poll(two, 2, 200) > 0)
        for (int i = 0; i < 2; ++i) {
          if (!two[i].revents) continue;
          char buf[4096];
          // A reference, so that the -1 below lands in readFd or errFd and the loop can end once
          // both are gone.
          int& fd = i == 0 ? readFd : errFd;
          ssize_t k = read(fd, buf, sizeof buf);
          if (k <= 0) {
            close(fd);
            fd = -1;
            continue;
          }
          out.Output.append(buf, size_t(k));
          if (i == 0) out.Stdout.append(buf, size_t(k));
        }
      if (Now() > deadline) {
        kill(pid, SIGKILL);
        break;
      }
      continue;
    }
    int n = poll(&p, 1, 200);
    if (n > 0) {
      char buf[4096];
      ssize_t k = read(readFd, buf, sizeof buf);
      if (k <= 0) break;  // EIO once the terminal's last user is gone
      out.Output.append(buf, size_t(k));
    } else if (n == 0 && setup.Tty) {
      int st;
      // The parent's own slave descriptor keeps the terminal in use after the child has exited, so
      // the reads alone do not show the end. A quiet 200 ms is the cue to ask for the child's
      // status.
      if (waitpid(pid, &st, WNOHANG) == pid) {
        // drain what is left
        while (poll(&p, 1, 50) > 0) {
          char buf[4096];
          ssize_t k = read(readFd, buf, sizeof buf);
          if (k <= 0) break;
          out.Output.append(buf, size_t(k));
        }
        out.Exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        // Marks the child as reaped, so the waitpid after the loop is skipped.
        pid = -1;
        break;
      }
    }
    if (Now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  if (pid > 0) {
    int st;
    waitpid(pid, &st, 0);
    // An exit with 2 gives 2; a child killed at the deadline by SIGKILL, signal 9, gives 137.
    out.Exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  // True for an empty dialogue; false if the run ended while a step was still waiting for its
  // text.
  out.DialogueDone = step == setup.Dialogue.size();
  if (setup.Tty) {
    struct termios t;
    if (tcgetattr(slave, &t) == 0) out.EchoOnAfter = (t.c_lflag & ECHO) != 0;
    close(slave);
    close(master);
  } else {
    if (readFd >= 0) close(readFd);
    if (errFd >= 0) close(errFd);
  }
  return out;
}

RunOutcome RunPgp(const std::vector<std::string>& args, const RunSetup& setup) {
  return RunProgram(PgpBinary(), args, setup);
}

// mkdtemp writes the chosen name over the X's in place, hence the writable, null-terminated copy.
std::string MakeTempDir(const std::string& pattern) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) Die("mkdtemp");
  return name.data();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

// A file that can't be opened reads as an empty string, the same as an empty file; Exists tells
// the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A directory that can't be opened gives an empty list. Sorting is needed because readdir promises
// no order.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The parent of the target must exist, as mkdir makes one level. Directories are created with 0700
// whatever the source has, while files get their permission bits by chmod, which the umask does
// not touch.
void CopyTree(const std::string& from, const std::string& to) {
  mkdir(to.c_str(), 0700);
  for (const std::string& name : ListDir(from)) {
    std::string a = from + "/" + name, b = to + "/" + name;
    struct stat st;
    if (lstat(a.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      CopyTree(a, b);
    } else if (S_ISREG(st.st_mode)) {
      WriteFile(b, ReadFile(a));
      chmod(b.c_str(), st.st_mode & 0777);
    }
  }
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A missing path gives 0, which can't be told from a file with no permission bits.
unsigned FileMode(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

GpgOutcome RunGpgOn(const std::string& home, const std::string& ring, const std::vector<std::string>& args,
                    const std::string& stdinData) {
  // gpg gets a copy of the ring so it never writes to the one under test.
  std::string copy = home + "/gpg-check-ring.gpg";
  WriteFile(copy, ring.empty() ? "" : ReadFile(ring));
  std::string status = home + "/gpg-check-status.txt";
  std::vector<std::string> all = {"--homedir", home, "--batch", "--no-tty", "--no-options",
                                  "--pinentry-mode", "loopback", "--no-default-keyring",
                                  "--keyring", "gnupg-ring:" + copy, "--status-file", status,
                                  "--trust-model", "always"};
  // The caller's arguments follow the fixed options, so they can hold further options, then the
  // command and its operands.
  all.insert(all.end(), args.begin(), args.end());
  RunSetup setup;
  setup.Cwd = home;
  RunOutcome r = RunProgram("/usr/bin/gpg", all, setup, stdinData);
  GpgOutcome g;
  g.Exit = r.Exit;
  g.Stdout = r.Stdout;
  // RunOutcome has no field for the error stream alone, so Stderr here carries both streams as
  // they were read.
  g.Stderr = r.Output;
  g.Status = ReadFile(status);
  unlink(status.c_str());
  unlink(copy.c_str());
  unlink((copy + "~").c_str());
  return g;
}

void KillAgent(const std::string& home) {
  RunSetup setup;
  RunProgram("/usr/bin/gpgconf", {"--homedir", home, "--kill", "all"}, setup);
}
