// Loads a large tagline file into the store and shows the selector's first
// page, side by side with `wc -l` on the same file, and measures what the
// store takes from the allocator:
//
//   bench_taglines [FILE [RUNS]]
//
// FILE (default /tmp/orvenix-bench.tag) is written first when it does not
// exist: 100,000 lines of about 60 bytes from a fixed seed, one in ten a
// "[COMMENT]" line, ending in CR LF.  RUNS (default 21) runs of each, taken
// in turns.  Prints medians and fastest runs, the ratio of the medians and
// the store's memory against the file's size, each with its goal, and
// exits 1 when a goal is missed.
#include <fcntl.h>
#include <malloc.h>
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

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own allocator, which malloc's statistics do not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "config/config.h"
#include "platform/scripted_machine.h"
#include "run/runstate.h"
#include "summary.h"
#include "timing.h"
#include "taglines/selector.h"
#include "taglines/tagline_loading.h"
#include "taglines/tagline_store.h"
#include "tui/interface.h"

extern char** environ;

namespace {

using namespace benchtiming;

// Bytes handed out by the allocator now.
int64_t Allocated() {
#if defined(__SANITIZE_ADDRESS__)
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks) + int64_t(info.hblkhd);
#endif
}

bool WriteTaglineFile(const std::string& path) {
  static const char* const Words[] = {
      "the",   "cat",     "never", "reads", "manuals", "modem",  "tagline", "coffee", "disk",
      "error", "printer", "user",  "fix",   "bug",     "my",     "is",      "of",     "a",
      "when",  "all",     "else",  "fails", "read",    "again",  "reboot",  "dog",    "byte",
      "ate",   "floppy",  "why",   "does",  "it",      "always", "happen",  "to",     "me"};
  const size_t wordCount = sizeof Words / sizeof Words[0];
  uint64_t seed = 0x5DEECE66DULL;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(seed >> 33);
  };
  std::string data;
  data.reserve(6500000);
  for (int i = 0; i < 100000; ++i) {
    std::string line = i % 10 == 0 ? "[COMMENT] " : "";
    const size_t length = 30 + next() % 60;
    while (line.size() < length) {
      std::string w = Words[next() % wordCount];
      if (line.empty() || line.back() == ' ') w[0] = char(toupper(w[0]));
      line += w;
      line += next() % 7 == 0 ? ". " : " ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    data += line + "\r\n";
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

double RunWc(const std::string& path) { return TimedRunMs({"wc", "-l", path}); }

// The scripted machine, noting the first poll for a key: the selector
// polls first when its first page is drawn.
class FirstPollMachine : public ScriptedMachine {
 public:
  bool Polled = false;
  Clock::time_point At;
  int64_t AllocatedAt = 0;

  bool KeyAvailable() override {
    if (!Polled) {
      Polled = true;
      At = Clock::now();
      AllocatedAt = Allocated();
    }
    return ScriptedMachine::KeyAvailable();
  }
};

// The selector on the scripted screen up to its first page, then Esc: the
// time to the first page and the bytes allocated by then.
double SelectorToFirstPage(FirstPollMachine& m, int64_t& held) {
  m.Polled = false;
  m.QueueKey(27);
  int64_t before = Allocated();
  auto start = Clock::now();
  SelectTagline("/nonexistent/message", false);
  held = m.AllocatedAt - before;
  return Ms(m.At - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    fprintf(stderr, "usage: bench_taglines [FILE [RUNS]]\n");
    return 2;
  }
  const std::string file =
      std::filesystem::absolute(argc >= 2 ? argv[1] : "/tmp/orvenix-bench.tag").string();
  const int runs = argc == 3 ? std::max(1, atoi(argv[2])) : 21;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !WriteTaglineFile(file)) {
    fprintf(stderr, "cannot write %s\n", file.c_str());
    return 2;
  }
  const int64_t fileSize = int64_t(std::filesystem::file_size(file, ec));

  FirstPollMachine m;
  InstallMachine(&m);
  m.BeginFullScreen();
  ScreenInit();
  SetConfigDefaults(Config, Colors);
  Config.SetTaglineFile(file);
  Run.TaglineOnMessage = false;

  std::vector<double> loads, pages, wcs;
  int64_t storeBytes = 0, selectorBytes = 0;
  int32_t entries = 0;
  for (int i = 0; i < runs; ++i) {
    {
      TaglineStore store;
      int64_t before = Allocated();
      auto start = Clock::now();
      LoadTaglineFile(store, file);
      loads.push_back(Ms(Clock::now() - start));
      storeBytes = Allocated() - before;
      entries = store.TagCount;
    }
    pages.push_back(SelectorToFirstPage(m, selectorBytes));
    double w = RunWc(file);
    if (w >= 0) wcs.push_back(w);
  }
  InstallMachine(nullptr);

  printf("file: %s, %lld bytes, %d entries\n", file.c_str(), (long long)fileSize, entries);
  printf("LoadTaglineFile:             median %7.2f ms, fastest %7.2f ms (%d runs)\n",
         Median(loads), *std::min_element(loads.begin(), loads.end()), runs);
  const double page = Median(pages);
  printf("selector to its first page:  median %7.2f ms, fastest %7.2f ms  (goal < 60 ms: %s)\n",
         page, *std::min_element(pages.begin(), pages.end()), page < 60 ? "met" : "OVER");
  bool ok = page < 60;
  const std::string figure = "tagline selector to its first page";
  if (wcs.empty()) {
    printf("wc -l: could not run\n");
    benchsummary::Row(figure, benchsummary::Ms(page), "wc -l", "-", -1, "<= 10x, < 60 ms",
                      benchsummary::Verdict::Failed);
  } else {
    const double ratio = page / Median(wcs);
    printf("wc -l (whole process):       median %7.2f ms, fastest %7.2f ms\n", Median(wcs),
           *std::min_element(wcs.begin(), wcs.end()));
    printf("selector / wc -l (medians):  %.1fx  (goal <= 10x: %s)\n", ratio,
           ratio <= 10 ? "met" : "OVER");
    ok = ok && ratio <= 10;
    benchsummary::Row(figure, benchsummary::Ms(page), "wc -l", benchsummary::Ms(Median(wcs)),
                      ratio, "<= 10x, < 60 ms", benchsummary::Judge(ok));
  }
  const double memory = double(storeBytes) / double(fileSize);
  printf("store memory:                %lld bytes, %.2fx the file  (goal < 2x: %s)\n",
         (long long)storeBytes, memory, memory < 2 ? "met" : "OVER");
  benchsummary::Row("tagline store memory", benchsummary::Bytes(double(storeBytes)),
                    "the file's size", benchsummary::Bytes(double(fileSize)), memory, "< 2x",
                    benchsummary::Judge(memory < 2));
  printf("selector at its first page:   %lld bytes, %.2fx the file\n",
         (long long)selectorBytes, double(selectorBytes) / double(fileSize));
#if defined(__SANITIZE_ADDRESS__)
  printf("(built with AddressSanitizer: memory as its allocator counts it)\n");
#endif
  return ok && memory < 2 ? 0 : 1;
}
