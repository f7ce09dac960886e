// What the fuzz targets of the program's readers share: the scripted
// machine (no terminal, no input, programs never run), program state as at
// start-up, and a scratch directory for the files a reader opens.
//
// The scratch directory is ORVENIX_FUZZ_DIR when it is set (run.sh points
// it into /dev/shm, so writing an input costs no disk), else a private
// directory made in /dev/shm or TMPDIR and removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/program_state.h"
#include "fuzz_check.h"
#include "platform/scripted_machine.h"

// The machine, installed with fresh program state on the first call.
ScriptedMachine& FuzzMachine();

// A name in the scratch directory.
std::string FuzzPath(const std::string& name);

// Makes path hold exactly the bytes (created mode 0600 when missing).
// Aborts when it cannot: a target that cannot write its input tests nothing.
void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);
void FuzzWriteFile(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string FuzzReadFile(const std::string& path);
