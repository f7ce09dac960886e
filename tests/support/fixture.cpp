/*
 * Ties a test to an installed machine and a real directory under /tmp: Dir and Path mean nothing
 * before SetUp has run, and TearDown clears the disk before it uninstalls the machine.
 */
#include "fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/program_state.h"

void ScriptedTest::SetUp() {
  InstallMachine(&Mach);
  ResetProgramState();
  char templ[] = "/tmp/orvtest-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  Dir = templ;
}

void ScriptedTest::TearDown() {
  std::error_code ec;
  // Give write permission back so that read-only fixtures can go.
  for (auto& e : std::filesystem::recursive_directory_iterator(Dir, ec)) {
    // chmod follows links, so links are skipped: otherwise the mode of a target outside Dir would
    // change.
    if (!e.is_symlink()) chmod(e.path().c_str(), 0700);
  }
  std::filesystem::remove_all(Dir, ec);
  InstallMachine(nullptr);
}

void ScriptedTest::WriteFile(const std::string& path, const std::string& bytes) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScriptedTest::ReadFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ScriptedTest::Exists(const std::string& path) const {
  struct stat st;
  // lstat looks at the link itself, so a dangling link still exists here.
  return lstat(path.c_str(), &st) == 0;
}
