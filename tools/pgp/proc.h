// Running a program with an argument vector (never a shell), its input
// given as a file or as bytes through pipes, its outputs collected.
#pragma once

#include <string>
#include <vector>

#include "common.h"

struct PipeInput {
  int ChildFd;  // the descriptor number the child reads
  Bytes Data;   // written through a pipe, then the pipe is closed
};

struct RunSpec {
  std::vector<std::string> Argv;  // Argv[0] is the program's path
  int StdinFd = -1;               // the child's standard input, or
  bool StdinFromData = false;     //   StdinData through a pipe, or /dev/null
  Bytes StdinData;
  int StdoutFd = -1;              // the child's standard output, or captured
  std::vector<PipeInput> Inputs;  // further inputs (a pass phrase)
  int StatusFd = -1;              // a further output the child writes, captured
};

struct RunResult {
  bool Started = false;
  int ExitCode = -1;  // 128 + signal for a signal
  Bytes Stdout, Stderr, Status;
};

bool RunProcess(const RunSpec& spec, RunResult& result);

// The absolute path of a program along PATH, or "" when there is none.
std::string FindProgram(const std::string& name);
