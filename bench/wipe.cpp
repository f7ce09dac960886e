// WipeFile against `shred -n 1 -u` on files of the same size, side by side.
//
//   bench_wipe [-n ROUNDS] [-s MIB] [DIR]
//
// Each round makes two files of MIB MiB in DIR (default: the current
// directory), forced onto the disk, then wipes one with WipeFile and the
// other with shred, in turns, timing only the wipes.  Both reach the disk:
// WipeFile syncs its overwrite, shred syncs its pass and its renames.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal_machine.h"
#include "summary.h"
#include "timing.h"
#include "util/files.h"
#include "util/random.h"

extern char** environ;

namespace {

using benchtiming::Median;
using benchtiming::TimedRunMs;

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool MakeFile(const std::string& path, long mib) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::vector<char> block(1 << 20, 'p');
  for (long i = 0; i < mib; ++i)
    if (write(fd, block.data(), block.size()) != ssize_t(block.size())) {
      close(fd);
      return false;
    }
  bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

double Shred(const std::string& path) {
  const double ms = TimedRunMs({"shred", "-n", "1", "-u", path});
  return ms < 0 ? -1 : ms / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  long mib = 64;
  std::string dir = ".";
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "-n") && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-s") && i + 1 < argc)
      mib = atol(argv[++i]);
    else
      dir = argv[i];
  }
  if (rounds < 1 || mib < 1) {
    fprintf(stderr, "usage: %s [-n ROUNDS] [-s MIB] [DIR]\n", argv[0]);
    return 2;
  }
  TerminalMachine machine;
  InstallMachine(&machine);
  RandomSeed(uint64_t(time(nullptr)));

  std::string ours = dir + "/wipe-bench.ours", theirs = dir + "/wipe-bench.shred";
  std::vector<double> wipeTimes, shredTimes, ratios;
  for (int r = 0; r < rounds; ++r) {
    if (!MakeFile(ours, mib) || !MakeFile(theirs, mib)) {
      fprintf(stderr, "cannot make the files in %s\n", dir.c_str());
      return 1;
    }
    double w = -1, s = -1;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (r % 2 == 0)) {
        double start = Now();
        if (!WipeFile(ours)) return 1;
        w = Now() - start;
      } else {
        s = Shred(theirs);
        if (s < 0) {
          fprintf(stderr, "shred failed\n");
          return 1;
        }
      }
    }
    wipeTimes.push_back(w);
    shredTimes.push_back(s);
    ratios.push_back(w / s);
    printf("round %d: WipeFile %.3f s, shred %.3f s, ratio %.2f\n", r + 1, w, s, w / s);
  }
  double ratio = Median(ratios);
  printf("%ld MiB, %d rounds: WipeFile median %.3f s, shred -n 1 -u median %.3f s\n", mib,
         rounds, Median(wipeTimes), Median(shredTimes));
  printf("median ratio WipeFile/shred %.2f (goal: at most 1.50) %s\n", ratio,
         ratio <= 1.5 ? "met" : "NOT met");
  benchsummary::Row("WipeFile, " + std::to_string(mib) + " MiB",
                    benchsummary::Seconds(Median(wipeTimes)), "shred -n 1 -u",
                    benchsummary::Seconds(Median(shredTimes)), ratio, "<= 1.5x",
                    benchsummary::Judge(ratio <= 1.5));
  return 0;
}
