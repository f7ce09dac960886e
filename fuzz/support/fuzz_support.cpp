/*
 * Sets up the scripted machine and the scratch directory once per process, and reads and writes
 * whole files with plain system calls. Both setups sit in function-local statics, so the first
 * call does the work and later calls reuse it. FuzzMachine therefore does not reset program state
 * between inputs; a target that needs that calls ResetProgramState itself.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "control/program_state.h"

namespace {

std::string ScratchDir() {
  static std::string dir = [] {
    const char* given = getenv("ORVENIX_FUZZ_DIR");
    if (given && *given) {
      std::error_code ec;
      std::filesystem::create_directories(given, ec);
      return std::string(given);
    }
    const char* tmp = getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    std::string templ = base + "/orvenix-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) FuzzFail("cannot make a scratch directory");
    // atexit takes a plain function pointer, so the handler cannot capture the name and reads this
    // static. Built before the handler is registered, it is destroyed only after the handler has
    // run.
    static std::string made = templ;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return templ;
  }();
  return dir;
}

}  // namespace

ScriptedMachine& FuzzMachine() {
  static ScriptedMachine* machine = [] {
    auto* m = new ScriptedMachine;
    // Free memory as a fixed figure: the same input takes the same path.
    m->FreeHeapValue = int64_t(1) << 30;
    InstallMachine(m);
    ResetProgramState();
    return m;
  }();
  return *machine;
}

std::string FuzzPath(const std::string& name) { return ScratchDir() + "/" + name; }

void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) FuzzFail("cannot write an input file");
  size_t done = 0;
  // write may take fewer bytes than asked, so each turn resumes at done. With size 0 the file
  // stays empty from O_TRUNC.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) FuzzFail("cannot write an input file");
    done += size_t(n);
  }
  close(fd);
}

void FuzzWriteFile(const std::string& path, const std::string& bytes) {
  FuzzWriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string FuzzReadFile(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fd);
  return out;
}
