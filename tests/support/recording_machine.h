// A scripted machine that records the file services the code calls, and
// can make chosen ones fail.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted_machine.h"

class RecordingMachine : public ScriptedMachine {
 public:
  // "write N", "sync", "truncate", "rename FROM TO", "replace FROM TO",
  // "erase NAME" with the names' last components.
  std::vector<std::string> Events;
  int64_t LargestWritten = 0;    // largest size a file reached while written
  std::string Written;           // every byte written, in order
  std::string FailRenameTo;      // the next rename to this path fails
  long WritesAllowed = -1;       // bytes written before writes fail; -1 none
  std::string FailOpenOf;        // opening this path fails (access denied)

  long FileWrite(int handle, const void* buffer, long count) override {
    long n = count;
    if (WritesAllowed >= 0) {
      if (WritesAllowed == 0) return -1;
      if (n > WritesAllowed) n = WritesAllowed;
      WritesAllowed -= n;
    }
    Events.push_back("write " + std::to_string(count));
    long done = Machine::FileWrite(handle, buffer, n);
    if (done > 0) Written.append(static_cast<const char*>(buffer), size_t(done));
    int64_t size = FileSize(handle);
    if (size > LargestWritten) LargestWritten = size;
    return done;
  }
  bool FileSync(int handle) override {
    Events.push_back("sync");
    return Machine::FileSync(handle);
  }
  bool FileTruncate(int handle) override {
    Events.push_back("truncate");
    return Machine::FileTruncate(handle);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    Events.push_back("rename " + Last(from) + " " + Last(to));
    if (!FailRenameTo.empty() && to == FailRenameTo) {
      FailRenameTo.clear();
      return false;
    }
    return Machine::Rename(from, to);
  }
  bool RenameReplacing(const std::string& from, const std::string& to) override {
    Events.push_back("replace " + Last(from) + " " + Last(to));
    if (!FailRenameTo.empty() && to == FailRenameTo) {
      FailRenameTo.clear();
      return false;
    }
    return Machine::RenameReplacing(from, to);
  }
  bool Erase(const std::string& path) override {
    Events.push_back("erase " + Last(path));
    return Machine::Erase(path);
  }
  int FileOpen(const std::string& path, OpenMode mode, int& handle) override {
    if (!FailOpenOf.empty() && path == FailOpenOf) {
      handle = -1;
      return DosAccessDenied;
    }
    return Machine::FileOpen(path, mode, handle);
  }

  static std::string Last(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
};
