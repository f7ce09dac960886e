/*
 * Handles paths, reads whole files and writes outputs so that a partial one never shows under its
 * final name. An output goes from BeginOutput, through RewindOutput for each new try, to
 * CommitOutput or AbortOutput. Meanwhile it is listed in g_pending, from which CleanupFiles wipes
 * whatever is still open. The work directory is made by the first WorkDir call, so SetTempBase has
 * to come before that.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Empty until WorkDir has made the directory, and again once CleanupFiles has removed it.
std::string g_workDir;
std::string g_tempBase;
std::vector<std::pair<std::string, int>> g_pending;  // temporary outputs and their fds

void Forget(const std::string& temp) {
  for (size_t i = 0; i < g_pending.size(); ++i)
    if (g_pending[i].first == temp) {
      g_pending.erase(g_pending.begin() + long(i));
      return;
    }
}

// Overwrites the whole file behind fd with random bytes and truncates it.
void WipeFd(int fd) {
  struct stat st;
  // Pipes and devices are left alone; overwriting makes sense only for a regular file.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  char buf[8192];
  off_t left = st.st_size;
  if (lseek(fd, 0, SEEK_SET) < 0) return;
  while (left > 0) {
    size_t n = left < off_t(sizeof buf) ? size_t(left) : sizeof buf;
    // getrandom may deliver fewer bytes than asked for; zeros then take their place, so old
    // content is overwritten either way.
    if (getrandom(buf, n, 0) != ssize_t(n)) memset(buf, 0, n);
    ssize_t w = write(fd, buf, n);
    if (w < 0 && errno == EINTR) continue;
    // An error ends the overwriting, but the file is still truncated below.
    if (w <= 0) break;
    left -= w;
  }
  // Must come before the truncation: once the blocks are freed, the new bytes might never reach
  // the disk and the old ones would stay there.
  fdatasync(fd);
  if (ftruncate(fd, 0) != 0) { /* removed next anyway */ }
}

bool WriteAllFd(int fd, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Moves temp onto path; without `replace` an existing path makes it fail.
bool MoveInto(const std::string& temp, const std::string& path, bool replace) {
  if (replace) return rename(temp.c_str(), path.c_str()) == 0;
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only "not supported" leads to the fallback. Other errors, EEXIST among them, go back with
  // errno intact, since CommitOutput builds its message from it.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link never replaces.
  if (link(temp.c_str(), path.c_str()) != 0) return false;
  unlink(temp.c_str());
  return true;
}

// Empties dir but leaves dir itself to the caller's rmdir. The names are collected first, so the
// directory isn't changed while it is being read and is closed before the recursion.
void WipeTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    // lstat, so a link to a directory is unlinked below and never descended into.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      WipeTree(path);
      rmdir(path.c_str());
    } else if (S_ISREG(st.st_mode)) {
      WipeFile(path);
    } else {
      unlink(path.c_str());
    }
  }
}

}  // namespace

size_t ExtensionStart(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, as in a.d/file, and one that starts the
  // name marks a hidden file, as in .profile. For dir/x.tar.gz the result is 9, the last dot, so
  // stripping gives dir/x.tar.
  if (dot == std::string::npos || dot < start || dot == start) return std::string::npos;
  return dot;
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  return StripExtension(path) + ext;
}

std::string StripExtension(const std::string& path) {
  size_t at = ExtensionStart(path);
  return at == std::string::npos ? path : path.substr(0, at);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  // With a null buffer getcwd allocates the result, which is why it is freed below.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return path;
  std::string out = cwd;
  free(cwd);
  if (out != "/") out += "/";
  return out + path;
}

bool ReadWholeFile(const std::string& path, Bytes& out) {
  size_t size;
  // No limit applies here, not even kMaxReadWhole; callers that need one use ReadFileHead.
  return ReadFileHead(path, SIZE_MAX, out, size);
}

bool ReadFileHead(const std::string& path, size_t limit, Bytes& out, size_t& size) {
  out.clear();
  size = 0;
  int fd = OpenRegular(path);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  size = size_t(st.st_size);
  // Read in place, in one piece when the size holds (one byte more finds
  // the end); a file that grows meanwhile is read on up to the limit.
  size_t done = 0;
  // A file of 100 bytes gets a buffer of 101: the first read fills 100, and the second finds the
  // end in the spare byte without the buffer growing. As size is below limit in that case, the sum
  // can't overflow.
  out.resize(size < limit ? size + 1 : limit);
  while (done < limit) {
    // Reached only when the file outgrew its size: the buffer doubles, to at least 64 KB but never
    // past limit.
    if (done == out.size()) out.resize(std::min(limit, std::max<size_t>(2 * out.size(), 65536)));
    ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  out.resize(done);
  close(fd);
  return true;
}

std::string TooLargeText(const std::string& path, size_t size) {
  return "File '" + Shown(path) + "' is too large (" + std::to_string(size) +
         " bytes): armoured texts and key files are read up to " +
         std::to_string(kMaxReadWhole >> 20) + " MB.";
}

int OpenRegular(const std::string& path) {
  // Without blocking: a FIFO put in the file's place must not hold the run.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  // Once the file is known to be regular, F_SETFL with 0 takes O_NONBLOCK off again, so whoever
  // gets the descriptor reads it in the usual way.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    // Set after close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string PartialName(const std::string& path) {
  // The same directory keeps the final rename within one file system: out/a.PGP is written as
  // out/.a.PGP.pgp-tmp.
  return DirectoryOf(path) + "/." + BaseName(path) + ".pgp-tmp";
}

bool BeginOutput(const std::string& path, bool replace, PendingOutput& out, std::string& error) {
  out = PendingOutput();
  out.Path = path;
  out.Replace = replace;
  std::string temp = PartialName(path);
  // What lies there is what an earlier run could not finish.
  struct stat st;
  // Something other than a file or a link, such as a directory, is left there, and the exclusive
  // open below then fails with a message.
  if (lstat(temp.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode))
      WipeFile(temp);
    else if (S_ISLNK(st.st_mode))
      unlink(temp.c_str());
  }
  // Mode 0600, never through a link.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::string("Can't create output file '") + Shown(path) + "': " + strerror(errno);
    return false;
  }
  out.Fd = fd;
  // Set only after the open worked, so AbortOutput on a failed begin removes nothing.
  out.TempPath = temp;
  // From now on CleanupFiles wipes the file if the run ends early.
  g_pending.emplace_back(out.TempPath, fd);
  return true;
}

bool RewindOutput(PendingOutput& out) {
  // Both steps are needed: truncating leaves the offset where it was, and the next write would put
  // a gap of zeros before the data.
  return out.Fd >= 0 && ftruncate(out.Fd, 0) == 0 && lseek(out.Fd, 0, SEEK_SET) == 0;
}

bool CommitOutput(PendingOutput& out, std::string& error) {
  if (out.Fd < 0) return false;
  // The data is forced to the disk before the rename, so that after a crash the final name doesn't
  // stand for a file whose content was never written.
  bool ok = fsync(out.Fd) == 0;
  if (close(out.Fd) != 0) ok = false;
  out.Fd = -1;
  if (ok && !MoveInto(out.TempPath, out.Path, out.Replace)) {
    ok = false;
    if (errno == EEXIST)
      error = "Output file '" + Shown(out.Path) + "' already exists.";
    else
      error = "Can't write output file '" + Shown(out.Path) + "': " + strerror(errno);
  } else if (!ok) {
    error = "Can't write output file '" + Shown(out.Path) + "': " + strerror(errno);
  }
  if (!ok) {
    WipeFile(out.TempPath);
  }
  // Done on success and failure alike: the descriptor is closed, and CleanupFiles would otherwise
  // wipe whatever file has been given the same number since.
  Forget(out.TempPath);
  return ok;
}

void AbortOutput(PendingOutput& out) {
  if (out.Fd >= 0) {
    WipeFd(out.Fd);
    close(out.Fd);
    out.Fd = -1;
  }
  if (!out.TempPath.empty()) {
    unlink(out.TempPath.c_str());
    Forget(out.TempPath);
  }
}

bool WriteFileReplacing(const std::string& path, const Bytes& data, bool replace, mode_t mode,
                        std::string& error) {
  PendingOutput out;
  if (!BeginOutput(path, replace, out, error)) return false;
  // The mode is set just before the commit; while being written the file stays at 0600. fchmod
  // also isn't cut down by the umask.
  if (!WriteAllFd(out.Fd, data) || fchmod(out.Fd, mode) != 0) {
    // Built before AbortOutput, whose own calls may change errno.
    error = "Can't write file '" + Shown(path) + "': " + strerror(errno);
    AbortOutput(out);
    return false;
  }
  return CommitOutput(out, error);
}

bool WipeFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ELOOP is what O_NOFOLLOW gives for a link: the link goes, its target stays.
    if (errno == ELOOP) return unlink(path.c_str()) == 0;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  WipeFd(fd);
  close(fd);
  return unlink(path.c_str()) == 0;
}

void SetTempBase(const std::string& dir) { g_tempBase = dir; }

const std::string& WorkDir() {
  if (g_workDir.empty()) {
    std::string base = g_tempBase;
    for (const char* name : {"TMP", "TMPDIR"}) {
      const char* value = getenv(name);
      if (base.empty() && value && *value) base = value;
    }
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/pgp-work-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // If this fails, g_workDir stays empty and so does the result; the next call tries again. The
    // absolute path holds even if the current directory changes later.
    if (mkdtemp(name.data())) g_workDir = AbsolutePath(name.data());
  }
  return g_workDir;
}

void CleanupFiles() {
  while (!g_pending.empty()) {
    auto [temp, fd] = g_pending.back();
    // Taken off the list before it is wiped, so each entry is handled once and a second call finds
    // nothing left to do.
    g_pending.pop_back();
    WipeFd(fd);
    close(fd);
    unlink(temp.c_str());
  }
  if (!g_workDir.empty()) {
    WipeTree(g_workDir);
    rmdir(g_workDir.c_str());
    g_workDir.clear();
  }
}
