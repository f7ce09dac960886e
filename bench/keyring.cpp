// Times ReadKeyRing on a ring, searching for one name, side by side with
// gpg finding the same name in the same ring:
//
//   bench_keyring RING [NAME [RUNS]]
//   bench_keyring --once RING [NAME]
//
// NAME is "Quentin Zimmermann" by default (the key bench_ringgen plants),
// RUNS 21 for the reader and RUNS / 4 + 1 for gpg.  Prints how the reader
// read the ring (calls and bytes), the median and the fastest run of each
// and their ratio; fails when the name is not found.  With --once it scans
// the ring once and prints what it found, for timing whole processes.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "keys/keyring.h"
#include "platform/scripted_machine.h"
#include "summary.h"
#include "timing.h"
#include "util/text.h"

extern char** environ;

namespace {

using namespace benchtiming;

// Counts the read calls and the bytes read.
class CountingMachine : public ScriptedMachine {
 public:
  int64_t BytesRead = 0;
  long Calls = 0;

  long FileRead(int handle, void* buffer, long count) override {
    long got = ScriptedMachine::FileRead(handle, buffer, count);
    ++Calls;
    if (got > 0) BytesRead += got;
    return got;
  }
  long FileReadAt(int handle, int64_t position, void* buffer, long count) override {
    long got = ScriptedMachine::FileReadAt(handle, position, buffer, count);
    ++Calls;
    if (got > 0) BytesRead += got;
    return got;
  }
  bool FileSeek(int handle, int64_t position) override {
    ++Calls;
    return ScriptedMachine::FileSeek(handle, position);
  }
};

// Runs gpg over the ring in a throwaway home, listing the keys that match
// the name; -1 when it could not run.
double TimeGpg(const std::string& home, const std::string& ring, const std::string& name) {
  return TimedRunMs({"gpg", "--homedir", home, "--no-default-keyring", "--keyring", ring,
                     "--list-keys", "--", name});
}

}  // namespace

int main(int argc, char** argv) {
  bool once = argc > 1 && std::string(argv[1]) == "--once";
  if (once) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > (once ? 3 : 4)) {
    fprintf(stderr,
            "usage: bench_keyring RING [NAME [RUNS]]\n"
            "       bench_keyring --once RING [NAME]\n");
    return 2;
  }
  std::string ring = std::filesystem::absolute(argv[1]).string();
  std::string name = argc >= 3 ? argv[2] : "Quentin Zimmermann";
  int runs = argc == 4 ? std::max(1, atoi(argv[3])) : 21;

  CountingMachine machine;
  InstallMachine(&machine);
  InitCaseTables();
  if (once) {
    KeyList list;
    int32_t count = 0;
    bool found = ReadKeyRing(name, ring, list, count);
    for (KeyEntry* e = list.First; e; e = e->Next) {
      printf("%s %s\n", KeyIdText(*e).c_str(), e->UserId.c_str());
    }
    FreeKeyList(list);
    InstallMachine(nullptr);
    return found ? 0 : 1;
  }

  // One counted pass: what was found and how the ring was read.
  KeyList list;
  int32_t count = 0;
  bool found = ReadKeyRing(name, ring, list, count);
  printf("ring %s: %s, %d key(s) match \"%s\"\n", ring.c_str(), found ? "found" : "not found",
         count, name.c_str());
  for (KeyEntry* e = list.First; e; e = e->Next) {
    printf("  %s %s%s%s\n", KeyIdText(*e).c_str(), KeySizeText(*e).c_str(),
           KeyDateText(*e, 26).c_str(), e->UserId.c_str());
  }
  FreeKeyList(list);
  printf("read %lld of %lld bytes in %ld calls\n", (long long)machine.BytesRead,
         (long long)std::filesystem::file_size(ring), machine.Calls);

  std::vector<double> ours;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    ReadKeyRing(name, ring, list, count);
    ours.push_back(Ms(Clock::now() - start));
    FreeKeyList(list);
  }
  printf("ReadKeyRing:     median %8.2f ms, fastest %8.2f ms (%d runs)\n", Median(ours),
         *std::min_element(ours.begin(), ours.end()), runs);

  char templ[] = "/tmp/ok-XXXXXX";
  std::vector<double> theirs;
  if (mkdtemp(templ)) {
    std::string home = templ;
    TimeGpg(home, ring, name);  // creates the trust database
    for (int i = 0; i < runs / 4 + 1; ++i) {
      double ms = TimeGpg(home, ring, name);
      if (ms < 0) break;
      theirs.push_back(ms);
    }
    pid_t pid;
    std::vector<std::string> kill = {"gpgconf", "--homedir", home, "--kill", "all"};
    std::vector<char*> kargv;
    for (auto& a : kill) kargv.push_back(a.data());
    kargv.push_back(nullptr);
    if (posix_spawnp(&pid, "gpgconf", nullptr, nullptr, kargv.data(), environ) == 0) {
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  const std::string figure = "ReadKeyRing in the process: one name";
  const std::string goal = "<= 0.1x, < 50 ms";
  if (theirs.empty()) {
    printf("gpg --list-keys NAME: could not run\n");
    benchsummary::Row(figure, benchsummary::Ms(Median(ours)), "gpg --list-keys NAME", "-", -1,
                      goal, benchsummary::Verdict::Failed);
  } else {
    printf("gpg --list-keys NAME: median %8.2f ms, fastest %8.2f ms (%zu runs)\n", Median(theirs),
           *std::min_element(theirs.begin(), theirs.end()), theirs.size());
    const double ratio = Median(ours) / Median(theirs);
    const bool met = found && ratio <= 0.1 && Median(ours) < 50;
    printf("gpg / ReadKeyRing (medians): %.1f  (goal: at least 10, ReadKeyRing under 50 ms: %s)\n",
           Median(theirs) / Median(ours), met ? "met" : "OVER");
    benchsummary::Row(figure, benchsummary::Ms(Median(ours)), "gpg --list-keys NAME",
                      benchsummary::Ms(Median(theirs)), ratio, goal,
                      benchsummary::Judge(met));
  }
  InstallMachine(nullptr);
  return found ? 0 : 1;
}
