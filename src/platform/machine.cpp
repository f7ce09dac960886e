// File, system and console services shared by both machines.
#include "platform/machine.h"

#include <dirent.h>
#include <poll.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/cp437.h"

// Gives the rest of the program DOS-like services on top of Linux calls: paths, files, a text
// screen held as an array of cells, and child programs. Callers reach the installed Machine
// through M(), and failed opens and spawns come back as DOS error codes. Screen calls share
// VideoRam, the window bounds and a cursor counted from the window's corner, while the
// ConsoleWrite family chooses between that screen and plain line output. Running a child lends it
// the terminal, waits with signals held back, restores everything and then calls CheckTerminate,
// which may end the program.
extern char** environ;

namespace {

// The installed machine, not owned here. M() dereferences it without a test, so InstallMachine
// must come first; MachineInstalled tells whether it has.
Machine* Current = nullptr;

// An errno without a case of its own becomes access denied. That includes ELOOP, which open gives
// when O_NOFOLLOW meets a link.
int DosErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyFiles;
    case ENOMEM: return DosOutOfMemory;
    case EEXIST: return DosFileExists;
    default: return DosAccessDenied;
  }
}

// Bytes the kernel thinks can still be handed out. The figure in /proc/meminfo is in kB, hence the
// factor 1024 at the end.
int64_t MemAvailable() {
  FILE* f = fopen("/proc/meminfo", "re");
  int64_t kb = -1;
  if (f) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      if (strncmp(line, "MemAvailable:", 13) == 0) {
        kb = strtoll(line + 13, nullptr, 10);
        break;
      }
    }
    fclose(f);
  }
  // Still -1 when the file could not be opened or has no such line; free physical pages then stand
  // in, and 0 when these are unknown too.
  if (kb < 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? int64_t(pages) * size : 0;
  }
  return kb * 1024;
}

// Bytes in use from the allocator's arenas plus those in blocks it mapped separately; large
// allocations show up in the second figure alone.
int64_t AllocatedBytes() {
  struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

bool HasWildcards(const std::string& s) {
  return s.find_first_of("*?") != std::string::npos;
}

// Folds "." and ".." of an absolute path without asking the file system.
std::string FoldPath(const std::string& path) {
  // Works as a stack: a name is pushed, ".." pops one, "." and empty parts are dropped.
  // "/a/./b/../c" gives "/a/c".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to pop, so "/../x" folds to "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The longest existing prefix of an absolute directory path resolved by the
// kernel, the rest folded onto it.
std::string ResolveDir(const std::string& dir) {
  std::string folded = dir;
  char buf[PATH_MAX];
  if (realpath(dir.c_str(), buf)) return buf;
  // Resolve the part that exists, fold the rest.
  size_t cut = dir.size();
  // Shortens the head by one name a round until the kernel can resolve it. For "/tmp/x/y" where
  // just /tmp exists, "/tmp/x" fails, "/tmp" resolves, and "/x/y" is folded onto the result.
  while (cut > 1) {
    size_t slash = dir.rfind('/', cut - 1);
    if (slash == std::string::npos || slash == 0) break;
    std::string head = dir.substr(0, slash);
    if (realpath(head.c_str(), buf)) {
      std::string rest = dir.substr(slash);
      std::string base = buf;
      if (base == "/") base.clear();
      return FoldPath(base + rest);
    }
    cut = slash;
  }
  return FoldPath(folded);
}

}  // namespace

Machine& M() { return *Current; }
void InstallMachine(Machine* machine) { Current = machine; }
bool MachineInstalled() { return Current != nullptr; }

Machine::Machine() {
  // What is allocated already is added so that FreeHeap can subtract the whole current allocation:
  // 1000 MB available and 5 MB in use give 1005, and with 25 MB in use later FreeHeap answers 980.
  StartFree = MemAvailable() + AllocatedBytes();
  SetGeometry(80, 25);
}

Machine::~Machine() {
  // A machine that has been replaced by another must not uninstall its successor when it is
  // destroyed.
  if (Current == this) Current = nullptr;
}

// Sizes are forced into 80..255 by 25..255; the upper limit lets a window corner fit one byte in
// WindowMaxWord. The old screen contents are lost, the window becomes the full screen and the
// cursor goes to its corner.
void Machine::SetGeometry(int cols, int rows) {
  if (cols < 80) cols = 80;
  if (cols > 255) cols = 255;
  if (rows < 25) rows = 25;
  if (rows > 255) rows = 255;
  Cols = cols;
  Rows = rows;
  VideoRam.assign(size_t(Cols) * Rows, MakeCell(' ', 0x07));
  WinX1 = 1;
  WinY1 = 1;
  WinX2 = Cols;
  WinY2 = Rows;
  CurX = CurY = 1;
}

// ---- Environment and process ------------------------------------------

bool Machine::GetEnv(const std::string& name, std::string& value) {
  const char* v = getenv(name.c_str());
  if (!v) {
    value.clear();
    return false;
  }
  value = v;
  return true;
}

std::string Machine::ProgramPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

// An estimate from the figure taken at construction; memory that other processes take or free
// later does not change it. Never negative.
int64_t Machine::FreeHeap() {
  int64_t free = StartFree - AllocatedBytes();
  return free < 0 ? 0 : free;
}

// Builds a zone text in the style of TZ: standard name, hours west of Greenwich, then the summer
// name if there is one. A zone one hour east with names CET and CEST gives "CET-1CEST".
std::string Machine::LocalZoneText() {
  std::string tz;
  bool tzSet = GetEnv("TZ", tz);
  // With neither TZ nor a readable system zone the answer is empty rather than a made-up UTC.
  if (!tzSet && access("/etc/localtime", R_OK) != 0) return std::string();
  tzset();
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  int year = t.tm_year;
  std::string stdName, dstName;
  long stdOffset = 0;
  bool haveStd = false;
  // Look at the middle of each month of this year to find both zones.
  for (int month = 0; month < 12; ++month) {
    struct tm probe {};
    probe.tm_year = year;
    probe.tm_mon = month;
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    // Minus one leaves it to mktime to decide whether summer time holds on that day; a fixed value
    // would shift the probe by the difference.
    probe.tm_isdst = -1;
    time_t when = mktime(&probe);
    struct tm got;
    localtime_r(&when, &got);
    const char* name = got.tm_zone ? got.tm_zone : "";
    if (got.tm_isdst > 0) {
      if (dstName.empty()) dstName = name;
    } else if (!haveStd) {
      haveStd = true;
      stdName = name;
      stdOffset = got.tm_gmtoff;
    }
  }
  // Each probe fell in summer time, so the zone in force now supplies the name and offset.
  if (!haveStd) {
    stdName = t.tm_zone ? t.tm_zone : "";
    stdOffset = t.tm_gmtoff;
  }
  // A usable name has at least three characters, all ASCII letters. A numeric abbreviation such as
  // "+03" fails and is replaced by a placeholder, since its digits would run into the offset.
  auto letters = [](const std::string& s) {
    if (s.size() < 3) return false;
    for (unsigned char c : s)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
  };
  if (!letters(stdName)) stdName = "LCL";
  // tm_gmtoff counts seconds east while the text counts hours west, hence the sign: 3600 becomes
  // -1. The division keeps whole hours.
  long west = -stdOffset / 3600;
  std::string out = stdName + std::to_string(west);
  if (!dstName.empty()) out += letters(dstName) ? dstName : std::string("LCD");
  return out;
}

bool Machine::CountryUpperTable(uint8_t table[128]) {
  memcpy(table, Cp437UpperTable, 128);
  return true;
}

// ---- Paths and directories --------------------------------------------

std::string Machine::CurrentDir() {
  char buf[PATH_MAX];
  // The root stands in when the directory cannot be read, so callers get an absolute path in
  // either case.
  if (!getcwd(buf, sizeof buf)) return "/";
  return buf;
}

bool Machine::ChangeDir(const std::string& dir) {
  return !dir.empty() && chdir(dir.c_str()) == 0;
}

// Resolves links in the directory part but leaves the last name as given, so a path that names a
// link still names the link, and a file that does not exist yet gets a path too. A trailing slash
// is kept.
std::string Machine::MakeAbsolute(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string cwd = CurrentDir();
    full = (cwd == "/" ? std::string("/") : cwd + "/") + full;
  }
  bool trailing = full.size() > 1 && full.back() == '/';
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  // There is always a slash here, as the path was made absolute above. For a name directly under
  // the root dir is empty, which stands for "/" below.
  size_t slash = full.rfind('/');
  std::string dir = full.substr(0, slash);
  std::string last = full.substr(slash + 1);
  // These two name a directory, not an entry in one, so they cannot be kept as a last name. The
  // directory is resolved first, so that ".." means the parent of the real directory and not of a
  // link to it.
  if (last == "." || last == "..") {
    std::string resolved = ResolveDir(dir.empty() ? "/" : dir);
    std::string joined = (resolved == "/" ? std::string("/") : resolved + "/") + last;
    std::string out = ResolveDir(joined);
    if (trailing && out != "/") out += "/";
    return out;
  }
  std::string resolved = dir.empty() ? std::string("/") : ResolveDir(dir);
  std::string out = (resolved == "/" ? std::string("/") : resolved + "/") + last;
  if (trailing && out != "/") out += "/";
  return out;
}

// Looks at the entry itself: a link is a Link whatever it points to. None also covers a path that
// could not be examined.
PathKind Machine::KindOf(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return PathKind::None;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

bool Machine::MakeDir(const std::string& path) {
  return !path.empty() && mkdir(path.c_str(), 0700) == 0;
}

// Creates a new directory with a unique name under parent, or under the current directory when
// parent is empty. made is changed on success alone.
bool Machine::MakePrivateDir(const std::string& parent, std::string& made) {
  std::string base = parent.empty() ? CurrentDir() : parent;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string templ = (base == "/" ? std::string("") : base) + "/orvenix-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return false;
  made = buf.data();
  return true;
}

bool Machine::RemoveDir(const std::string& path) {
  return !path.empty() && rmdir(path.c_str()) == 0;
}

// Names come in the order the directory yields them, unsorted. On failure the list is empty, not
// what the caller had in it.
bool Machine::ListDir(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  return true;
}

bool Machine::DiskSpace(const std::string& dir, uint64_t& size, uint64_t& free) {
  struct statvfs st;
  if (statvfs(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
  size = uint64_t(st.f_blocks) * st.f_frsize;
  // f_bavail counts the blocks open to ordinary users, without those reserved for root, so size
  // minus free can exceed what files occupy.
  free = uint64_t(st.f_bavail) * st.f_frsize;
  return true;
}

// ---- Files ------------------------------------------------------------

namespace {

// Read-only means that the owner's write bit is off; whether this process could write is not
// asked.
uint8_t AttrOf(const struct stat& st) {
  uint8_t attr = 0;
  if (!(st.st_mode & S_IWUSR)) attr |= AttrReadOnly;
  if (S_ISDIR(st.st_mode)) attr |= AttrDirectory;
  return attr;
}

// Directories match when the mask asks for them, regular files whatever the mask says, and
// devices, FIFOs and sockets not at all.
bool Matches(const struct stat& st, uint8_t mask) {
  if (S_ISDIR(st.st_mode)) return (mask & AttrDirectory) != 0;
  return S_ISREG(st.st_mode);
}

}  // namespace

// Tries the pattern as a literal name first, so a file whose name really contains "*" or "?" can
// be found, and then as a wildcard over the last component. The first match in directory order
// wins; found is untouched on false.
bool Machine::FindFirst(const std::string& pattern, uint8_t mask, FoundFile& found) {
  if (pattern.empty()) return false;
  struct stat st;
  size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (stat(pattern.c_str(), &st) == 0) {
    // An existing literal name settles the search: when its kind does not suit the mask, no
    // wildcard match is tried.
    if (!Matches(st, mask)) return false;
    found.Name = last;
    found.Attr = AttrOf(st);
    found.Size = int64_t(st.st_size);
    return true;
  }
  struct stat lst;
  if (lstat(pattern.c_str(), &lst) == 0) return false;  // a dangling link
  if (!HasWildcards(last) || last.empty()) return false;
  std::vector<std::string> names;
  if (!ListDir(dir.empty() ? std::string(".") : dir, names)) return false;
  for (auto& name : names) {
    // With FNM_PERIOD a leading dot must be matched by a dot in the pattern, so "*" passes over
    // hidden files.
    if (fnmatch(last.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    std::string full = dir + name;
    // An entry that vanished since the listing, a dangling link or an unsuitable kind is passed
    // over and the search goes on.
    if (stat(full.c_str(), &st) != 0 || !Matches(st, mask)) continue;
    found.Name = name;
    found.Attr = AttrOf(st);
    found.Size = int64_t(st.st_size);
    return true;
  }
  return false;
}

bool Machine::GetAttributes(const std::string& path, uint8_t& attr) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  attr = AttrOf(st);
  return true;
}

// Only the read-only bit has an effect, through the owner's write bit: setting it turns 0644 into
// 0444, clearing it turns 0444 into 0644. Links are refused, because chmod would change their
// target.
bool Machine::SetAttributes(const std::string& path, uint8_t attr) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return false;
  mode_t mode = st.st_mode & 07777;
  mode = (attr & AttrReadOnly) ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
  // Nothing to change counts as success without a chmod, which would fail on a file owned by
  // someone else.
  if (mode == (st.st_mode & 07777)) return true;
  return chmod(path.c_str(), mode) == 0;
}

// Fails when the target name is taken. With RENAME_NOREPLACE the kernel tests and renames in one
// step.
bool Machine::Rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // These two errors can mean that the flag is not supported; others, such as an existing target,
  // are the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: test first, then rename.
  struct stat st;
  // lstat makes a dangling link count as an existing target.
  if (lstat(to.c_str(), &st) == 0) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

bool Machine::RenameReplacing(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

// Syncing a file does not by itself secure its name; after a create or rename, syncing the
// directory writes the entry out.
bool Machine::SyncDir(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Removes a link itself, not its target. Directories are left to RemoveDir.
bool Machine::Erase(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

FileStamp Machine::FileIdentity(const std::string& path) {
  FileStamp stamp;
  stamp.Kind = KindOf(path);
  struct stat st;
  // The path is looked up twice, so it may vanish in between; the caller then gets a blank stamp
  // instead of one with just the kind filled in.
  if (stamp.Kind == PathKind::None || lstat(path.c_str(), &st) != 0) return FileStamp();
  stamp.Device = uint64_t(st.st_dev);
  stamp.Inode = uint64_t(st.st_ino);
  stamp.Size = int64_t(st.st_size);
  stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000LL + int64_t(st.st_mtim.tv_nsec);
  return stamp;
}

// Judges the path with lstat before the open and the opened file with fstat after it. handle is
// valid only with DosOk and is -1 otherwise.
int Machine::FileOpen(const std::string& path, OpenMode mode, int& handle) {
  handle = -1;
  if (path.empty()) return DosFileNotFound;
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read:
      // Reading is the one mode that follows a link.
      flags |= O_RDONLY;
      break;
    case OpenMode::ReadWrite:
      // errno is still that of the lstat above; a call placed between them could overwrite it.
      if (!exists) return DosErrorFromErrno(errno);
      if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return DosAccessDenied;
      // Tested here because root could open the file for writing in spite of its mode; the
      // read-only attribute is to hold for root too.
      if (!(st.st_mode & S_IWUSR)) return DosAccessDenied;
      flags |= O_RDWR | O_NOFOLLOW;
      break;
    case OpenMode::Create:
      if (exists) {
        if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return DosAccessDenied;
        if (!(st.st_mode & S_IWUSR)) return DosAccessDenied;
      }
      flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
      break;
    case OpenMode::CreateNew:
      if (exists) return DosFileExists;
      // O_EXCL makes the kernel repeat the test: a file created since the lstat gives EEXIST, and
      // so again DosFileExists.
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  // Without O_NONBLOCK a FIFO would hold the open until a peer came; only
  // regular files are files here.
  int fd = open(path.c_str(), flags | O_NONBLOCK, 0600);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat fst;
  // Asks the descriptor, not the path, so the answer is about the very file that was opened.
  if (fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
    close(fd);
    return DosAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  return DosOk;
}

bool Machine::FileClose(int handle) { return handle >= 0 && close(handle) == 0; }

// Reads on until count bytes are in, so a short result means the end of the file or an error after
// some data. -1 is given only when the error came before any byte.
long Machine::FileRead(int handle, void* buffer, long count) {
  if (count <= 0) return 0;
  long done = 0;
  while (done < count) {
    ssize_t n = read(handle, static_cast<char*>(buffer) + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Repeats partial writes. A result below count means that the rest was not written, for instance
// on a full disk; -1 that nothing was.
long Machine::FileWrite(int handle, const void* buffer, long count) {
  if (count <= 0) return 0;
  long done = 0;
  while (done < count) {
    ssize_t n = write(handle, static_cast<const char*>(buffer) + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Like FileRead, but pread leaves the handle's own position alone, so it can be mixed with
// sequential reads.
long Machine::FileReadAt(int handle, int64_t position, void* buffer, long count) {
  if (count <= 0) return 0;
  if (position < 0) return -1;
  long done = 0;
  while (done < count) {
    ssize_t n = pread(handle, static_cast<char*>(buffer) + done, size_t(count - done),
                      off_t(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool Machine::FileSeek(int handle, int64_t position) {
  return position >= 0 && lseek(handle, off_t(position), SEEK_SET) == off_t(position);
}

int64_t Machine::FilePosition(int handle) { return int64_t(lseek(handle, 0, SEEK_CUR)); }

int64_t Machine::FileSize(int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return -1;
  return int64_t(st.st_size);
}

// Cuts the file at the current position, or extends it with zeros when the position lies past the
// end.
bool Machine::FileTruncate(int handle) {
  off_t pos = lseek(handle, 0, SEEK_CUR);
  return pos >= 0 && ftruncate(handle, pos) == 0;
}

bool Machine::FileSync(int handle) { return fdatasync(handle) == 0; }

// ---- Screen -------------------------------------------------------------

Cell Machine::GetCell(int index) const {
  if (index < 0 || size_t(index) >= VideoRam.size()) return MakeCell(' ', 0x07);
  return VideoRam[size_t(index)];
}

// An index off the screen is ignored, as in the two setters below, so drawing code may run over
// the edge.
void Machine::SetCell(int index, Cell value) {
  if (index < 0 || size_t(index) >= VideoRam.size()) return;
  VideoRam[size_t(index)] = value;
}

void Machine::SetCellChar(int index, uint8_t ch) {
  if (index < 0 || size_t(index) >= VideoRam.size()) return;
  Cell& c = VideoRam[size_t(index)];
  c = MakeCell(ch, CellAttr(c));
}

void Machine::SetCellAttr(int index, uint8_t attr) {
  if (index < 0 || size_t(index) >= VideoRam.size()) return;
  Cell& c = VideoRam[size_t(index)];
  c = MakeCell(CellChar(c), attr);
}

// Copies cell by cell up to the shorter length; lines are not rearranged for another screen width,
// and cells beyond the input stay as they are.
void Machine::LoadVideo(const std::vector<Cell>& in) {
  size_t n = in.size() < VideoRam.size() ? in.size() : VideoRam.size();
  for (size_t i = 0; i < n; ++i) VideoRam[i] = in[i];
}

// ---- Console ------------------------------------------------------------

void Machine::ConsoleWindow(int x1, int y1, int x2, int y2) {
  // Bounds are 1-based and inclusive. A window that does not fit is refused whole and the old one
  // stays.
  if (x1 < 1 || y1 < 1 || x2 > Cols || y2 > Rows || x1 > x2 || y1 > y2) return;
  WinX1 = x1;
  WinY1 = y1;
  WinX2 = x2;
  WinY2 = y2;
  CurX = CurY = 1;
}

// Row in the high byte, column in the low one, both 0-based. A full 80 by 25 window has the
// maximum word 0x184F: row 24, column 79.
uint16_t Machine::WindowMinWord() const { return uint16_t(((WinY1 - 1) << 8) | (WinX1 - 1)); }
uint16_t Machine::WindowMaxWord() const { return uint16_t(((WinY2 - 1) << 8) | (WinX2 - 1)); }

// Takes words in the form the two functions above give. Unlike ConsoleWindow it leaves the
// cursor's coordinates alone.
void Machine::SetWindowWords(uint16_t minWord, uint16_t maxWord) {
  int x1 = (minWord & 0xFF) + 1, y1 = (minWord >> 8) + 1;
  int x2 = (maxWord & 0xFF) + 1, y2 = (maxWord >> 8) + 1;
  if (x1 < 1 || y1 < 1 || x2 > Cols || y2 > Rows || x1 > x2 || y1 > y2) return;
  WinX1 = x1;
  WinY1 = y1;
  WinX2 = x2;
  WinY2 = y2;
}

void Machine::GotoXY(int x, int y) {
  // Coordinates count from the window's corner, and a place outside the window leaves the cursor
  // where it was.
  if (x < 1 || y < 1 || x > WinX2 - WinX1 + 1 || y > WinY2 - WinY1 + 1) return;
  CurX = x;
  CurY = y;
}

void Machine::ScrollWindowUp() {
  // y is 1-based, so y * Cols is the start of the line below it. Going from the top down, each
  // line is read before it is overwritten.
  for (int y = WinY1; y < WinY2; ++y)
    for (int x = WinX1; x <= WinX2; ++x)
      SetCell((y - 1) * Cols + (x - 1), GetCell(y * Cols + (x - 1)));
  for (int x = WinX1; x <= WinX2; ++x) SetCell((WinY2 - 1) * Cols + (x - 1), MakeCell(' ', TextAttr));
}

void Machine::ScreenPutChar(uint8_t ch) {
  int width = WinX2 - WinX1 + 1, height = WinY2 - WinY1 + 1;
  // Keeps the column; on the window's bottom line the text moves up instead of the cursor moving
  // down.
  auto lineFeed = [&] {
    if (CurY < height)
      ++CurY;
    else
      ScrollWindowUp();
  };
  switch (ch) {
    case '\r':
      CurX = 1;
      return;
    case '\n':
      lineFeed();
      return;
    case 8:
      if (CurX > 1) --CurX;
      return;
    case 7:
      Beep();
      return;
    default:
      break;
  }
  // Window corner and cursor are both 1-based, hence the 2: with WinY1 = 5 and CurY = 3 the
  // 0-based row is 6, the seventh line of the screen.
  SetCell((WinY1 + CurY - 2) * Cols + (WinX1 + CurX - 2), MakeCell(ch, TextAttr));
  // The wrap comes at once, not with the next character, so filling the bottom right cell scrolls
  // the window.
  if (++CurX > width) {
    CurX = 1;
    lineFeed();
  }
}

void Machine::ConsoleWrite(const std::string& text) {
  if (text.empty()) return;
  if (ScreenOutput()) {
    for (unsigned char ch : text) ScreenPutChar(ch);
    return;
  }
  // Line output has no cells; the loop below merely keeps the column in step with what was sent.
  // CurX may pass the window's width here, and CurY is not followed.
  LineOut(text, TextAttr);
  for (unsigned char ch : text) {
    if (ch == '\r' || ch == '\n')
      CurX = 1;
    else if (ch == 8) {
      if (CurX > 1) --CurX;
    } else if (ch != 7) {
      ++CurX;
    }
  }
}

void Machine::ConsoleWriteLn(const std::string& text) { ConsoleWrite(text + "\r\n"); }

void Machine::ConsoleClearScreen() {
  if (ScreenOutput()) {
    for (int y = WinY1; y <= WinY2; ++y)
      for (int x = WinX1; x <= WinX2; ++x) SetCell((y - 1) * Cols + (x - 1), MakeCell(' ', TextAttr));
  } else {
    LineClearScreen(TextAttr);
  }
  CurX = CurY = 1;
}

// Clears from the cursor to the window's right edge; the cursor does not move.
void Machine::ConsoleClearEol() {
  if (ScreenOutput()) {
    int y = WinY1 + CurY - 1;
    for (int x = WinX1 + CurX - 1; x <= WinX2; ++x)
      SetCell((y - 1) * Cols + (x - 1), MakeCell(' ', TextAttr));
  } else {
    LineClearEol(TextAttr);
  }
}

// ---- Programs -----------------------------------------------------------

namespace {

// How long a child has after the forwarded SIGTERM before its whole
// process group is killed.
constexpr int64_t TerminateGraceMs = 3000;

// A clock that does not jump when the system time is set, so the grace period keeps its length.
int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Does nothing, but must be installed: SIGCHLD is ignored by default and would not wake the wait,
// whereas a caught signal interrupts it.
void OnChildChange(int) {}

// The terminal a child is handed: standard input, when it is a terminal
// whose foreground is our process group.  -1 otherwise.
int OwnTerminal() {
  if (!isatty(STDIN_FILENO)) return -1;
  // A run in the background must not take the terminal from the job that has it.
  return tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
}

// Makes group the terminal's foreground; from the background too, where
// tcsetpgrp would otherwise stop us with SIGTTOU.
void GiveTerminal(int fd, pid_t group) {
  if (fd < 0) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Waits for a signal, at most timeoutMs when it is not negative, with the
// signals of mask let through meanwhile.
void WaitForSignal(int64_t timeoutMs, const sigset_t& mask) {
  // 1500 ms becomes 1 s and 500000000 ns. A negative time passes a null pointer below, which waits
  // without limit.
  struct timespec ts {};
  if (timeoutMs >= 0) {
    ts.tv_sec = time_t(timeoutMs / 1000);
    ts.tv_nsec = long(timeoutMs % 1000) * 1000000L;
  }
  // ppoll changes the mask and sleeps in one step. Unblocking first and sleeping afterwards would
  // lose a signal that came in between.
  ppoll(nullptr, 0, timeoutMs >= 0 ? &ts : nullptr, &mask);
}

// Waits for the child pid (the leader of its own group) to end; pending is
// the machine's terminate request.
void WaitForChild(pid_t pid, int& tty, const sigset_t& waitMask,
                  const volatile sig_atomic_t& pending, int& status) {
  // Each flag makes its signal go out once; after the kill the wait has no time limit again.
  bool forwarded = false, killed = false;
  int64_t deadline = 0;
  for (;;) {
    // Does not block: the sleeping is left to WaitForSignal, so that a terminate request wakes the
    // loop as well as a change of the child. WUNTRACED reports stops too.
    pid_t w = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (w == pid && WIFSTOPPED(status)) {
      // Stopped at the terminal (Ctrl-Z in an editor, or a read while we
      // were not in the foreground): we stop with it, as the job the shell
      // knows, and both go on when the shell says so, the child with the
      // terminal when it is ours by then.
      if (!pending && isatty(STDIN_FILENO)) {
        // The order matters: the terminal is taken back before we stop, and looked at afresh after
        // we go on, because the shell may have resumed us in the background.
        GiveTerminal(tty, getpgrp());
        kill(getpid(), SIGTSTP);
        tty = OwnTerminal();
        GiveTerminal(tty, pid);
      }
      // Reached with a terminate request too: the child is then not left stopped, and the next
      // round can send it SIGTERM.
      kill(-pid, SIGCONT);
      continue;
    }
    if (w == pid || (w < 0 && errno != EINTR)) break;
    // A request to end the run (one that came before the wait began too)
    // goes to the child's whole group; a group that does not end in time
    // is killed.
    if (pending && !forwarded) {
      kill(-pid, SIGTERM);
      // A stopped process does not act on SIGTERM until it is continued.
      kill(-pid, SIGCONT);
      forwarded = true;
      deadline = MonotonicMs() + TerminateGraceMs;
    }
    int64_t timeout = -1;
    if (forwarded && !killed) {
      // What is left of the grace period, worked out anew each round, so that early wake-ups do
      // not lengthen it.
      timeout = deadline - MonotonicMs();
      if (timeout <= 0) {
        kill(-pid, SIGKILL);
        killed = true;
        continue;
      }
    }
    WaitForSignal(timeout, waitMask);
  }
  // After an ordinary end, processes the child left running in its group are not touched.
  if (!forwarded) return;
  // The run ends: what the child started in its group ends too.
  while (kill(-pid, 0) == 0 && MonotonicMs() < deadline) WaitForSignal(20, waitMask);
  // Signal 0 only tests whether the group still has members. The loop above polls every 20 ms
  // because the end of a grandchild need not send us SIGCHLD.
  if (kill(-pid, 0) == 0) kill(-pid, SIGKILL);
}

}  // namespace

// Runs path with args and waits for its end. The result says whether it could be started; status
// is the raw wait status and has meaning only with DosOk.
int Machine::SpawnAndWait(const std::string& path, const std::vector<std::string>& args,
                          int& status) {
  status = 0;
  if (path.empty()) return DosFileNotFound;
  std::vector<char*> argv;
  // By custom the first argument is the program itself. The pointers borrow from path and args,
  // which outlive the call.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child: its own process group, every signal as the system gives it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  // Ignored signals stay ignored in a new program, so those we ignore or that our caller ignored
  // are put back to their defaults.
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU,
                SIGCHLD, SIGWINCH, SIGCONT})
    sigaddset(&defaults, s);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The signals blocked below are still blocked when the child is made; it would inherit that
  // without this empty mask.
  posix_spawnattr_setsigmask(&attr, &empty);
  // Zero makes the child's own pid its group number, which is why GiveTerminal and kill(-pid) can
  // use the pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  // It owns the terminal while it runs, so that it can read it and Ctrl-C
  // reaches it; the child takes it itself before it starts where the C
  // library can, and we hand it over as well.
  int tty = OwnTerminal();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
  if (tty >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, tty);
#endif

  // SIGINT and SIGQUIT reach the child, not us.  The requests to end the
  // run and the child's changes wait, blocked, until the wait lets them in.
  struct sigaction ignore {}, oldInt {}, oldQuit {}, onChild {}, oldChild {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  onChild.sa_handler = OnChildChange;
  sigemptyset(&onChild.sa_mask);
  sigaction(SIGCHLD, &onChild, &oldChild);
  sigset_t held, oldMask;
  sigemptyset(&held);
  for (int s : {SIGCHLD, SIGTERM, SIGHUP}) sigaddset(&held, s);
  // Must come before the spawn: a child that ends at once then leaves SIGCHLD pending until the
  // wait looks for it.
  sigprocmask(SIG_BLOCK, &held, &oldMask);
  // The caller's mask with these three let through, even if the caller had them blocked; used
  // during the wait alone.
  sigset_t waitMask = oldMask;
  for (int s : {SIGCHLD, SIGTERM, SIGHUP}) sigdelset(&waitMask, s);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  int result = DosOk;
  if (rc != 0) {
    // posix_spawn returns the error number itself and need not set errno.
    result = rc == ENOENT ? DosFileNotFound : rc == ENOMEM ? DosOutOfMemory : DosAccessDenied;
  } else {
    GiveTerminal(tty, pid);
    WaitForChild(pid, tty, waitMask, TerminatePending, status);
    // The child's group is still the foreground after its end, so the terminal is taken back
    // before the old signal settings return.
    GiveTerminal(tty, getpgrp());
  }
  // The mask goes first, so that a SIGCHLD still pending meets our empty handler and not the
  // caller's.
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGCHLD, &oldChild, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

namespace {

// Code is set for a normal exit and Signal for a death by signal; when the child did not run both
// keep their initial values.
ChildExit ExitOf(int rc, int status) {
  ChildExit e;
  e.Ran = rc == DosOk;
  if (e.Ran && WIFEXITED(status)) e.Code = WEXITSTATUS(status);
  if (e.Ran && WIFSIGNALED(status)) e.Signal = WTERMSIG(status);
  return e;
}

}  // namespace

// With swapResult the child's exit code is the answer, 128 plus the number for a signal and -1 for
// no start: exit 2 gives 2, SIGTERM (15) gives 143. Without it the answer is the DOS error of the
// start. LastExit is set either way.
int Machine::RunChild(const std::string& path, const std::vector<std::string>& args,
                      bool swapResult) {
  int status = 0;
  int rc = SpawnAndWait(path, args, status);
  LastExit = ExitOf(rc, status);
  if (!swapResult) return rc;
  if (rc != DosOk) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int Machine::Execute(const std::string& path, const std::vector<std::string>& args) {
  int rc = RunChild(path, args, false);
  // A request that came while the child ran was passed on to it and is now acted on here, after
  // terminal and signals are restored.
  CheckTerminate();
  return rc;
}

int Machine::SwapSpawn(const std::string& path, const std::vector<std::string>& args) {
  int rc = RunChild(path, args, true);
  CheckTerminate();
  return rc;
}

// ---- Ending ---------------------------------------------------------------

void Machine::CheckTerminate() {
  // Terminating keeps this from starting again when OnTerminate itself runs a child or otherwise
  // gets here.
  if (!TerminatePending || Terminating) return;
  Terminating = true;
  if (OnTerminate) OnTerminate();
  ExitProgram(1);
}
