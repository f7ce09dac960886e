// A test with its own scripted machine, fresh program state and a private
// temporary directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "control/program_state.h"
#include "platform/scripted_machine.h"

class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside the temporary directory.
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  void WriteFile(const std::string& path, const std::string& bytes) const;
  std::string ReadFile(const std::string& path) const;
  bool Exists(const std::string& path) const;

  ScriptedMachine Mach;
  std::string Dir;  // absolute, without trailing "/"
};
