/*
 * Runs one child process with pipes for the data it takes and gives, and finds programs along
 * PATH. RunProcess makes the pipes, forks, and lets ExecChild put each descriptor on the number
 * the child expects. The parent then feeds and drains all pipes from a single poll loop, so
 * neither side can block the other, and reaps the child once the pipes are closed. A descriptor of
 * -1 means closed or never made throughout, and the cleanup and the loop both rely on it.
 */
#include "proc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "term.h"

extern char** environ;

namespace {

struct Pipe {
  int Read = -1, Write = -1;
};

bool MakePipe(Pipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  p.Read = fds[0];
  p.Write = fds[1];
  return true;
}

// Resetting to -1 makes a second call harmless and takes the descriptor out of the poll loop,
// which skips negative ones.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

struct Mapping {
  int From, To;
};

// Runs in the forked child and must not return, or two processes would carry on in RunProcess.
// Each failure ends in exit code 127, which the parent tests for.
[[noreturn]] void ExecChild(const RunSpec& spec, std::vector<Mapping>& maps) {
  // Move every source out of the way first so no target clobbers a source.
  int highest = 2;
  for (Mapping& m : maps) {
    // F_DUPFD gives the lowest free number from 100 up, so target numbers have to stay below 100
    // for the copies to be out of their way.
    m.From = fcntl(m.From, F_DUPFD, 100);
    if (m.From < 0) _exit(127);
    if (m.To > highest) highest = m.To;
  }
  for (const Mapping& m : maps)
    if (dup2(m.From, m.To) < 0) _exit(127);
  for (const Mapping& m : maps) close(m.From);
  // With targets 0, 1, 2 and 5, everything from 6 up is closed; lower numbers that are not targets
  // depend on their close-on-exec flag.
  close_range(unsigned(highest) + 1, ~0U, 0);

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  // An ignored signal stays ignored across execve, so the defaults are restored by hand.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &sa, nullptr);

  std::vector<char*> argv;
  for (const std::string& a : spec.Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execve(argv[0], argv.data(), environ);
  _exit(127);
}

}  // namespace

std::string FindProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The last entry sets start to size + 1, which ends the loop: "/usr/bin:/bin" has 13 characters,
  // and start goes 0, 9, 14.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries would depend on the current directory, so they are passed over.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

bool RunProcess(const RunSpec& spec, RunResult& result) {
  result = RunResult();
  if (spec.Argv.empty()) return false;

  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return false;

  Pipe in, out, err, status;
  std::vector<Pipe> inputs(spec.Inputs.size());
  // Pipes are made just where the spec asks for them; the others keep -1, which later decides who
  // becomes a writer or reader.
  bool ok = (!spec.StdinFromData || MakePipe(in)) && (spec.StdoutFd >= 0 || MakePipe(out)) &&
            MakePipe(err) && (spec.StatusFd < 0 || MakePipe(status));
  for (Pipe& p : inputs) ok = ok && MakePipe(p);
  if (!ok) {
    close(devNull);
    for (Pipe* p : {&in, &out, &err, &status}) {
      CloseFd(p->Read);
      CloseFd(p->Write);
    }
    for (Pipe& p : inputs) {
      CloseFd(p.Read);
      CloseFd(p.Write);
    }
    return false;
  }

  std::vector<Mapping> maps;
  maps.push_back({spec.StdinFromData ? in.Read : spec.StdinFd >= 0 ? spec.StdinFd : devNull, 0});
  maps.push_back({spec.StdoutFd >= 0 ? spec.StdoutFd : out.Write, 1});
  maps.push_back({err.Write, 2});
  if (spec.StatusFd >= 0) maps.push_back({status.Write, spec.StatusFd});
  for (size_t i = 0; i < inputs.size(); ++i) maps.push_back({inputs[i].Read, spec.Inputs[i].ChildFd});

  pid_t pid = fork();
  if (pid == 0) ExecChild(spec, maps);
  close(devNull);
  // The parent has to drop its copies of the child's ends: with a write end still open here, the
  // reads below would never see end of file.
  CloseFd(in.Read);
  CloseFd(out.Write);
  CloseFd(err.Write);
  CloseFd(status.Write);
  for (Pipe& p : inputs) CloseFd(p.Read);
  if (pid < 0) {
    for (int* fd : {&in.Write, &out.Read, &err.Read, &status.Read}) CloseFd(*fd);
    for (Pipe& p : inputs) CloseFd(p.Write);
    return false;
  }
  SetRunningChild(pid);

  // Writers: the standard input and the further inputs; readers: the outputs.
  struct Writer {
    int Fd;
    const Bytes* Data;
    size_t Done;
  };
  struct Reader {
    int Fd;
    Bytes* Into;
  };
  std::vector<Writer> writers;
  std::vector<Reader> readers;
  if (in.Write >= 0) writers.push_back({in.Write, &spec.StdinData, 0});
  for (size_t i = 0; i < inputs.size(); ++i) writers.push_back({inputs[i].Write, &spec.Inputs[i].Data, 0});
  if (out.Read >= 0) readers.push_back({out.Read, &result.Stdout});
  readers.push_back({err.Read, &result.Stderr});
  if (status.Read >= 0) readers.push_back({status.Read, &result.Status});
  // A blocking write larger than the room in the pipe could stall here while the child waits for
  // its own output to be read.
  for (Writer& w : writers) fcntl(w.Fd, F_SETFL, O_NONBLOCK);

  for (;;) {
    if (Interrupted()) DieInterrupted();
    std::vector<struct pollfd> fds;
    for (Writer& w : writers)
      if (w.Fd >= 0) {
        // Closing is what tells the child its input has ended; empty data gets there on the first
        // round.
        if (w.Done >= w.Data->size()) {
          CloseFd(w.Fd);
          continue;
        }
        fds.push_back({w.Fd, POLLOUT, 0});
      }
    for (Reader& r : readers)
      if (r.Fd >= 0) fds.push_back({r.Fd, POLLIN, 0});
    if (fds.empty()) break;
    int n = poll(fds.data(), fds.size(), 100);  // short steps, so a signal is seen
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const struct pollfd& p : fds) {
      // Hang-ups and errors also set revents, so the read or write below runs and finds the end by
      // itself.
      if (!p.revents) continue;
      for (Writer& w : writers)
        if (w.Fd == p.fd) {
          ssize_t k = write(w.Fd, w.Data->data() + w.Done, w.Data->size() - w.Done);
          if (k > 0)
            w.Done += size_t(k);
          else if (k < 0 && errno != EAGAIN && errno != EINTR)
            CloseFd(w.Fd);  // the child does not read it (EPIPE)
        }
      for (Reader& r : readers)
        if (r.Fd == p.fd) {
          char buf[65536];
          ssize_t k = read(r.Fd, buf, sizeof buf);
          if (k > 0)
            r.Into->append(buf, size_t(k));
          else if (k == 0 || (errno != EAGAIN && errno != EINTR))
            CloseFd(r.Fd);
        }
    }
  }
  // After a failed poll some ends may still be open; closing them keeps the child from waiting on
  // them while waitpid waits for the child.
  for (Writer& w : writers) CloseFd(w.Fd);
  for (Reader& r : readers) CloseFd(r.Fd);

  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) break;
    if (Interrupted()) DieInterrupted();
  }
  SetRunningChild(0);
  if (Interrupted()) DieInterrupted();
  // Code 127 with nothing on stderr is taken as ExecChild having failed; a program that exits 127
  // with a message there counts as started.
  result.Started = !(WIFEXITED(st) && WEXITSTATUS(st) == 127 && result.Stderr.empty());
  result.ExitCode = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  return result.Started;
}
