// A stand-in for PGP, the editor and the spelling checker that misbehaves
// as the test asks.  The first word of $HOME/standin-mode says how:
//   ok      leaves what the real program would and exits 0
//   fail    writes the first half of its output under the output's name
//           and exits 1
//   killed  leaves its whole output and is killed by SIGKILL
//   hang    leaves its output under the name PGP writes it under until it
//           is complete (".NAME.pgp-tmp") and under its own name, and a
//           work file in the +TMP= directory, and waits for a signal
// Every mode says standin::Ready once its files are there; a file it can
// not write makes it exit 2, as PGP does.
//
//   e2e_standin ARGUMENTS...   as PGP: decrypting or verifying FILE leaves
//                              FILE without its extension holding
//                              standin::Secret; -ea, -esa, -sat, -at and -a
//                              leave FILE with the extension .ASC, an armour
//                              around FILE's bytes; -kxa KEY FILE leaves FILE
//   e2e_standin --edit FILE    as an editor: copies of FILE as FILE~ and
//                              .NAME.swp beside it
//   e2e_standin --spell FILE   as a spelling checker: a copy as NAME.BAK
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Written as a careful program writes: mode 0600, never through a link.
bool WriteAll(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    printf("stand-in: can not write %s\n", path.c_str());
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      printf("stand-in: writing %s failed\n", path.c_str());
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  // On the disk, as an editor saves: what is wiped later was really there.
  fsync(fd);
  return close(fd) == 0;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the extension of the last component starts, as PGP has it.
size_t ExtensionAt(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  return dot == std::string::npos || dot <= start ? std::string::npos : dot;
}

std::string WithoutExtension(const std::string& path) { return path.substr(0, ExtensionAt(path)); }

std::string Mode() {
  const char* home = getenv("HOME");
  std::string mode = home ? ReadAll(std::string(home) + "/" + standin::ModeFile) : std::string();
  size_t end = mode.find_first_of(" \r\n");
  if (end != std::string::npos) mode.resize(end);
  return mode.empty() ? "ok" : mode;
}

[[noreturn]] void Finish(const std::string& mode, bool written = true) {
  printf("%s\n", standin::Ready);
  fflush(stdout);
  if (!written) exit(2);
  if (mode == "killed") kill(getpid(), SIGKILL);
  if (mode == "hang")
    for (;;) pause();
  exit(mode == "fail" ? 1 : 0);
}

// Leaves output with its bytes as the mode says; false when a file could
// not be written.
bool Leave(const std::string& mode, const std::string& output, const std::string& bytes,
           const std::string& workDir) {
  if (mode == "fail") return WriteAll(output, bytes.substr(0, bytes.size() / 2));
  if (mode == "hang") {
    WriteAll(DirOf(output) + "." + NameOf(output) + ".pgp-tmp", bytes);
    if (!workDir.empty()) WriteAll(workDir + "/work", bytes);
  }
  // Under a private name first, then renamed into place, as PGP does.
  const std::string partial = DirOf(output) + ".standin-" + std::to_string(getpid());
  if (WriteAll(partial, bytes) && rename(partial.c_str(), output.c_str()) == 0) return true;
  printf("stand-in: can not make %s\n", output.c_str());
  unlink(partial.c_str());
  return false;
}

int AsPgp(const std::vector<std::string>& args) {
  const std::string mode = Mode();
  printf("stand-in pgp (%s):", mode.c_str());
  for (const std::string& a : args) printf(" %s", a.c_str());
  printf("\n");
  std::string option, file, workDir;
  std::vector<std::string> words;
  for (const std::string& a : args) {
    if (a.rfind("+TMP=", 0) == 0)
      workDir = a.substr(5);
    else if (a[0] == '+')
      continue;
    else if (option.empty() && words.empty() && a[0] == '-')
      option = a;
    else
      words.push_back(a);
  }
  std::string output, bytes;
  if (option.empty() && !words.empty()) {
    output = WithoutExtension(words[0]);
    bytes = standin::Secret;
  } else if (option == "-kxa" && words.size() >= 2) {
    output = words[1];
    bytes =
        "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQENBFstandin\r\n"
        "-----END PGP PUBLIC KEY BLOCK-----\r\n";
  } else if ((option == "-ea" || option == "-esa" || option == "-sat" || option == "-at" ||
              option == "-a") &&
             !words.empty()) {
    output = WithoutExtension(words[0]) + ".ASC";
    bytes = "-----BEGIN PGP MESSAGE-----\r\nVersion: stand-in\r\n\r\n" + ReadAll(words[0]) +
            "\r\n-----END PGP MESSAGE-----\r\n";
  }
  Finish(mode, output.empty() || Leave(mode, output, bytes, workDir));
}

int AsEditor(bool spelling, const std::string& file) {
  const std::string mode = Mode();
  printf("stand-in %s (%s): %s\n", spelling ? "speller" : "editor", mode.c_str(), file.c_str());
  const std::string text = ReadAll(file);
  if (spelling) {
    WriteAll(WithoutExtension(file) + ".BAK", text);
  } else {
    WriteAll(file + "~", text);
    WriteAll(DirOf(file) + "." + NameOf(file) + ".swp", text);
  }
  Finish(mode == "hang" || mode == "killed" ? mode : "ok");
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && (args[0] == "--edit" || args[0] == "--spell"))
    return AsEditor(args[0] == "--spell", args[1]);
  return AsPgp(args);
}
