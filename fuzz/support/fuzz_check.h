// What a fuzz target checks beyond not crashing: a check that fails stops
// the run with a message, as a crash that libFuzzer records.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzFail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}
#define FUZZ_CHECK(cond)                                        \
  do {                                                          \
    if (!(cond)) FuzzFail(__FILE__ ": check failed: " #cond);   \
  } while (0)
