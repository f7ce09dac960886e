// Running gpg and its helpers from the tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// Runs a program by its argument vector; its standard output goes to out,
// its standard error away.  True on exit code 0.
inline bool RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(pipeFd[0]);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The start of a gpg command in a throwaway home, without questions and
// with an empty pass phrase.
inline std::vector<std::string> GpgIn(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {"gpg", "--homedir", home, "--batch", "--pinentry-mode", "loopback",
                             "--passphrase", ""});
  return args;
}

// The fields of one line of gpg's --with-colons listing.
inline std::vector<std::string> ColonFields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string item;
  while (std::getline(ss, item, ':')) f.push_back(item);
  return f;
}
