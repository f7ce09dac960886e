// Running the pgp command and gpg in tests: a clean environment, no
// terminal (or a pseudo-terminal with a scripted dialogue), throwaway homes.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Step {
  std::string Expect;  // text to wait for on the terminal
  std::string Send;    // then typed
};

struct RunSetup {
  std::string Cwd;
  std::map<std::string, std::string> Env;  // on top of PATH, HOME, PGPPATH, TMPDIR
  std::string PgpPath;                     // PGPPATH
  std::string TmpDir;                      // TMPDIR
  bool Tty = false;                        // run on a pseudo-terminal
  std::vector<Step> Dialogue;
};

struct RunOutcome {
  int Exit = -1;          // exit code, 128 + signal
  std::string Output;     // standard output and error (or the terminal)
  std::string Stdout;     // standard output alone (not on a terminal)
  bool EchoOnAfter = true;  // the terminal's echo when the run ended
  bool DialogueDone = true;
};

// Runs a program with its arguments (each one argument, never a shell).
RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& args, const RunSetup& setup,
                      const std::string& stdinData = "");
RunOutcome RunPgp(const std::vector<std::string>& args, const RunSetup& setup);

std::string PgpBinary();

// Files.
std::string MakeTempDir(const std::string& pattern);  // like /tmp/op-XXXXXX
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // lstat
std::vector<std::string> ListDir(const std::string& dir);  // names, sorted
void CopyTree(const std::string& from, const std::string& to);  // files and dirs, no sockets
void RemoveTree(const std::string& path);
unsigned FileMode(const std::string& path);

// gpg on a home with a copy of a ring as its key ring; status lines in Status.
struct GpgOutcome {
  int Exit = -1;
  std::string Stdout, Stderr, Status;
};
GpgOutcome RunGpgOn(const std::string& home, const std::string& ring, const std::vector<std::string>& args,
                    const std::string& stdinData = "");
void KillAgent(const std::string& home);
