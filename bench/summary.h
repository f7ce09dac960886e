// The rows of the summary that bench/all.sh prints at the end of a run.
//
// A benchmark that measures something with a goal gives one row per
// figure: ours, the peer's from the same run, the ratio and the goal with
// its verdict.  Rows go, one line each with the fields separated by tabs,
// to the file named by ORVENIX_BENCH_SUMMARY; without that variable
// nothing is written, so each benchmark's own command prints as before.
//
//   figure  ours  peer  peer's figure  ratio  goal  verdict
//
// The verdict is "met", "MISSED", "FAILED" (the figure could not be taken)
// or "-" (figures only).  bench/run.sh writes the same lines from the
// shell.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchsummary {

enum class Verdict { Met, Missed, Failed, FiguresOnly };

inline Verdict Judge(bool met) { return met ? Verdict::Met : Verdict::Missed; }

inline std::string Format(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

inline std::string Ms(double ms) { return Format(ms < 10 ? "%.2f ms" : "%.1f ms", ms); }
inline std::string Us(double us) { return Format("%.2f us", us); }
inline std::string Seconds(double s) { return Format("%.3f s", s); }
inline std::string Bytes(double bytes) { return Format("%.0f B", bytes); }
inline std::string KiB(double kib) { return Format("%.0f KiB", kib); }
inline std::string Ratio(double ratio) { return Format(ratio < 1 ? "%.3fx" : "%.2fx", ratio); }

// Appends one row; a ratio below 0 is shown as "-".
inline void Row(const std::string& figure, const std::string& ours, const std::string& peer,
                const std::string& theirs, double ratio, const std::string& goal,
                Verdict verdict) {
  const char* file = getenv("ORVENIX_BENCH_SUMMARY");
  if (!file || !*file) return;
  FILE* out = fopen(file, "a");
  if (!out) return;
  static const char* const Verdicts[] = {"met", "MISSED", "FAILED", "-"};
  fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), ours.c_str(), peer.c_str(),
          theirs.c_str(), ratio < 0 ? "-" : Ratio(ratio).c_str(), goal.c_str(),
          Verdicts[int(verdict)]);
  fclose(out);
}

}  // namespace benchsummary
