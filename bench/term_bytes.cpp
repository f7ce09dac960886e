// Counts the bytes a program writes to its terminal: it runs the program on
// a pseudo-terminal, waits until the output has settled, then for each step
// sends keys (or resizes the terminal) and counts what the program writes
// until its output has settled again.
//
//   bench_term_bytes [--size COLSxROWS] [--term TERM] [--quiet MS]
//                    [--key LABEL=KEYS] [--resize LABEL=COLSxROWS]
//                    [--goal LABEL=BYTES] [--record FILE] -- PROGRAM [ARGUMENT...]
//
// Steps run in the order given.  KEYS may hold \e, \r, \n, \t, \\ and \xHH.
// The start (until the first screen has settled) is counted as "start".
// With --goal, the exit code is 1 when a step wrote more than its goal.
// With --record, each step's label and count are also written to FILE, one
// "LABEL<tab>BYTES" line a step.
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Step {
  std::string Label;
  bool Resize = false;
  std::string Keys;
  int Cols = 0, Rows = 0;
};

uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'e': out += '\033'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x':
        if (i + 2 < s.size()) {
          out += char(strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
          i += 2;
        }
        break;
      default: out += c; break;
    }
  }
  return out;
}

bool ParseSize(const std::string& s, int& cols, int& rows) {
  return sscanf(s.c_str(), "%dx%d", &cols, &rows) == 2 && cols > 0 && rows > 0;
}

// Reads what the program writes until nothing came for quietMs (after at
// least one byte, or after waitMs with none); gives the count.
size_t Settle(int fd, int quietMs, int waitMs) {
  size_t total = 0;
  uint64_t last = NowMs();
  char buf[65536];
  for (;;) {
    int limit = total ? quietMs : waitMs;
    int left = int(int64_t(last) + limit - int64_t(NowMs()));
    if (left <= 0) return total;
    struct pollfd pfd {fd, POLLIN, 0};
    int rc = poll(&pfd, 1, left);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return total;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return total;
    total += size_t(n);
    last = NowMs();
  }
}

void Usage() {
  fprintf(stderr,
          "usage: bench_term_bytes [--size COLSxROWS] [--term TERM] [--quiet MS]\n"
          "                        [--key LABEL=KEYS] [--resize LABEL=COLSxROWS]\n"
          "                        [--goal LABEL=BYTES] [--record FILE] -- PROGRAM [ARGUMENT...]\n");
  exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int cols = 80, rows = 25, quietMs = 300;
  std::string term = "xterm-256color";
  std::string recordFile;
  std::vector<Step> steps;
  std::map<std::string, long> goals;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) Usage();
    std::string v = argv[++i];
    size_t eq = v.find('=');
    if (a == "--size") {
      if (!ParseSize(v, cols, rows)) Usage();
    } else if (a == "--term") {
      term = v;
    } else if (a == "--record") {
      recordFile = v;
    } else if (a == "--quiet") {
      quietMs = atoi(v.c_str());
    } else if ((a == "--key" || a == "--resize" || a == "--goal") && eq != std::string::npos) {
      Step s;
      s.Label = v.substr(0, eq);
      std::string rest = v.substr(eq + 1);
      if (a == "--goal") {
        goals[s.Label] = atol(rest.c_str());
        continue;
      }
      if (a == "--resize") {
        s.Resize = true;
        if (!ParseSize(rest, s.Cols, s.Rows)) Usage();
      } else {
        s.Keys = Unescape(rest);
      }
      steps.push_back(s);
    } else {
      Usage();
    }
  }
  if (i >= argc) Usage();

  FILE* record = nullptr;
  if (!recordFile.empty() && !(record = fopen(recordFile.c_str(), "we"))) {
    perror(recordFile.c_str());
    return 2;
  }

  struct winsize ws {};
  ws.ws_col = (unsigned short)cols;
  ws.ws_row = (unsigned short)rows;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    perror("forkpty");
    return 2;
  }
  if (pid == 0) {
    setenv("TERM", term.c_str(), 1);
    execv(argv[i], argv + i);
    perror(argv[i]);
    _exit(127);
  }

  bool over = false;
  auto report = [&](const std::string& label, size_t bytes) {
    if (record) fprintf(record, "%s\t%zu\n", label.c_str(), bytes);
    auto g = goals.find(label);
    printf("%-24s %8zu bytes", label.c_str(), bytes);
    if (g != goals.end()) {
      bool ok = long(bytes) <= g->second;
      over |= !ok;
      printf("   goal %ld: %s", g->second, ok ? "met" : "OVER");
    }
    printf("\n");
  };
  report("start", Settle(master, quietMs, 5000));
  for (const Step& s : steps) {
    if (s.Resize) {
      struct winsize w {};
      w.ws_col = (unsigned short)s.Cols;
      w.ws_row = (unsigned short)s.Rows;
      ioctl(master, TIOCSWINSZ, &w);
    } else if (write(master, s.Keys.data(), s.Keys.size()) < 0) {
      perror("write");
    }
    report(s.Label, Settle(master, quietMs, 3000));
  }
  kill(pid, SIGTERM);
  Settle(master, 100, 1000);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  if (record && fclose(record) != 0) return 2;
  return over ? 1 : 0;
}
