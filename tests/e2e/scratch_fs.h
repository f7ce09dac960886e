// A file system of a test's own: a small tmpfs or a fresh ext4 image on a
// loop device, mounted where the test may mount one (as root, with mount
// working), and unmounted when it goes.  Tests that need one skip, or take
// another way, when Why() says it cannot be had.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"

namespace scratch {

inline std::vector<std::string> ToolEnv() {
  return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C"};
}

class ScratchFs {
 public:
  ScratchFs() = default;
  ScratchFs(const ScratchFs&) = delete;
  ScratchFs& operator=(const ScratchFs&) = delete;
  // A file system still in use (a test that failed half-way) is detached
  // at once and goes when it is no longer used.
  ~ScratchFs() {
    std::string out;
    if (!Unmount()) e2e::RunTool({"umount", "-l", Dir}, ToolEnv(), out);
  }

  // A tmpfs of the given size at dir (made when missing).
  bool Tmpfs(const std::string& dir, size_t bytes) {
    if (!Allowed()) return false;
    mkdir(dir.c_str(), 0700);
    return Mount(dir, {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes) + ",mode=0700",
                       "tmpfs", dir});
  }
  // A fresh ext4 file system in image, bytes long, mounted at dir.
  bool Ext4(const std::string& image, const std::string& dir, size_t bytes) {
    if (!Allowed()) return false;
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
      if (fd >= 0) close(fd);
      Reason = "can not make " + image;
      return false;
    }
    close(fd);
    std::string out;
    if (!e2e::RunTool({"mkfs.ext4", "-q", "-F", "-m", "0", image}, ToolEnv(), out)) {
      Reason = "mkfs.ext4 failed: " + out;
      return false;
    }
    mkdir(dir.c_str(), 0700);
    return Mount(dir, {"mount", "-o", "loop", image, dir});
  }
  bool RemountReadOnly() {
    std::string out;
    return Mounted && e2e::RunTool({"mount", "-o", "remount,ro", Dir}, ToolEnv(), out);
  }
  bool Unmount() {
    if (!Mounted) return true;
    std::string out;
    Mounted = !e2e::RunTool({"umount", Dir}, ToolEnv(), out);
    if (Mounted) Reason = "umount failed: " + out;
    return !Mounted;
  }
  const std::string& Why() const { return Reason; }

 private:
  bool Allowed() {
    if (geteuid() != 0) {
      Reason = "mounting a file system needs root";
      return false;
    }
    return true;
  }
  bool Mount(const std::string& dir, const std::vector<std::string>& argv) {
    std::string out;
    if (!e2e::RunTool(argv, ToolEnv(), out)) {
      Reason = "mount failed: " + out;
      return false;
    }
    Dir = dir;
    Mounted = true;
    return true;
  }

  std::string Dir, Reason;
  bool Mounted = false;
};

// Fills the file system holding dir with a file that is no longer in any
// directory, until only room bytes are left; the file's handle keeps the
// space taken until it is closed (before the file system is unmounted).
// -1 when the file system could not be filled.
inline int FillUp(const std::string& dir, size_t room = 0) {
  const std::string file = dir + "/.filler";
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  unlink(file.c_str());
  std::string block(65536, 'f');
  size_t size = block.size();
  off_t written = 0;
  bool full = false;
  for (;;) {
    ssize_t n = write(fd, block.data(), size);
    if (n > 0) {
      written += n;
      continue;
    }
    full = n < 0 && errno == ENOSPC;
    if (full && size > 1) {
      size /= 2;
      continue;
    }
    break;
  }
  if (!full || fsync(fd) != 0 || off_t(room) > written ||
      ftruncate(fd, written - off_t(room)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace scratch
