/*
 * Copies, appends, wipes and replaces whole files through the Machine's DOS-like calls. Copying
 * and appending share CopyLoop and refuse a source and destination that are one file. WipeFile
 * overwrites, renames and erases; failed copies and WipeTree rely on it. ReplaceFileContents
 * builds the new contents beside the old file, under a name from CreateFreshFile, and renames them
 * into place.
 */
#include "util/files.h"

#include <vector>

#include "platform/machine.h"
#include "util/paths.h"
#include "util/random.h"
#include "util/text.h"

namespace {

// Compares device and inode, so two names of one file match although their text differs. A name
// with nothing behind it matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  FileStamp sa = M().FileIdentity(a), sb = M().FileIdentity(b);
  return sa.Kind != PathKind::None && sb.Kind != PathKind::None && sa.Device == sb.Device &&
         sa.Inode == sb.Inode;
}

// Copies the rest of source to the current position of destination; false
// when a write fell short or failed.
bool CopyLoop(int source, int destination) {
  Machine& m = M();
  uint8_t buffer[FileBlockSize];
  for (;;) {
    long got = m.FileRead(source, buffer, FileBlockSize);
    // A negative count is a failed read and makes the copy fail too; only 0 is the end of the
    // source.
    if (got < 0) return false;
    if (got == 0) return true;
    if (m.FileWrite(destination, buffer, got) != got) return false;
  }
}

}  // namespace

bool FileExists(const std::string& name) {
  FoundFile found;
  return M().FindFirst(name, 0x27, found);
}

bool SearchAlongPath(const std::string& name, std::string& hit) {
  Machine& m = M();
  std::string path;
  if (name.empty() || !m.GetEnv("PATH", path)) return false;
  size_t start = 0;
  // The last entry has no colon after it, so start may reach the length once more: "/a:/b" is read
  // from 0 and from 3, and 6 ends the loop.
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(start, colon - start);
    start = colon + 1;
    // An empty entry is skipped and does not stand for the current directory.
    if (dir.empty()) continue;
    std::string candidate = m.MakeAbsolute(AddBackslash(dir) + name);
    if (FileExists(candidate)) {
      hit = candidate;
      return true;
    }
  }
  return false;
}

bool DeleteFile(const std::string& name) { return M().Erase(name); }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return M().Rename(oldName, newName);
}

bool AppendFile(const std::string& source, const std::string& destination) {
  Machine& m = M();
  int src;
  if (m.FileOpen(source, OpenMode::ReadWrite, src) != DosOk) return false;
  bool exists = m.KindOf(destination) != PathKind::None;
  // Appending a file to itself would never end, as each block written would be read again.
  if (exists && SameFile(source, destination)) {
    m.FileClose(src);
    return false;
  }
  int dst;
  int64_t start = 0;
  if (exists) {
    // Clears the read-only attribute among others, which could keep the file from being opened for
    // writing.
    m.SetAttributes(destination, 0);
    if (m.FileOpen(destination, OpenMode::ReadWrite, dst) != DosOk) {
      m.FileClose(src);
      return false;
    }
    start = m.FileSize(dst);
    if (start < 0 || !m.FileSeek(dst, start)) {
      m.FileClose(dst);
      m.FileClose(src);
      return false;
    }
  } else if (m.FileOpen(destination, OpenMode::CreateNew, dst) != DosOk) {
    m.FileClose(src);
    return false;
  }
  bool ok = CopyLoop(src, dst);
  // Takes back a half-done append by cutting the destination to its old length. A destination made
  // by this call stays behind with length 0.
  if (!ok && m.FileSeek(dst, start)) m.FileTruncate(dst);
  m.FileClose(dst);
  m.FileClose(src);
  return ok;
}

namespace {

bool CopyOpened(OpenMode sourceMode, const std::string& source, const std::string& destination) {
  Machine& m = M();
  int src;
  if (m.FileOpen(source, sourceMode, src) != DosOk) return false;
  if (m.KindOf(destination) != PathKind::None) {
    // Checked before the Create open below, which would empty the source if both names led to one
    // file.
    if (SameFile(source, destination)) {
      m.FileClose(src);
      return false;
    }
    m.SetAttributes(destination, 0);
  }
  int dst;
  if (m.FileOpen(destination, OpenMode::Create, dst) != DosOk) {
    m.FileClose(src);
    return false;
  }
  bool ok = CopyLoop(src, dst);
  m.FileClose(dst);
  m.FileClose(src);
  // An incomplete copy is wiped, not left looking like a whole one. What the destination held
  // before is lost by then.
  if (!ok) WipeFile(destination);
  return ok;
}

}  // namespace

bool CopyFile(const std::string& source, const std::string& destination) {
  // The source is opened for writing as well, so one that allows only reading is refused here;
  // BackupCopy accepts it.
  return CopyOpened(OpenMode::ReadWrite, source, destination);
}

bool BackupCopy(const std::string& source, const std::string& destination) {
  return CopyOpened(OpenMode::Read, source, destination);
}

bool WipeFile(const std::string& name) {
  Machine& m = M();
  if (name.empty()) return false;
  std::string full = m.MakeAbsolute(name);
  PathKind kind = m.KindOf(full);
  // Only the link goes; the file it points to is neither overwritten nor erased.
  if (kind == PathKind::Link) return m.Erase(full);
  if (kind != PathKind::Regular) return false;
  if (!m.SetAttributes(full, 0)) return false;

  std::string dir, base, ext;
  SplitPath(full, dir, base, ext);
  std::string current = full;
  int h;
  bool opened = m.FileOpen(full, OpenMode::ReadWrite, h) == DosOk;
  if (opened) {
    int64_t size = m.FileSize(h);
    uint8_t buffer[FileBlockSize];
    int64_t written = 0;
    while (written < size) {
      // The last block is only as long as what remains, so the overwriting does not make the file
      // grow.
      long block = size - written < FileBlockSize ? long(size - written) : FileBlockSize;
      RandomFill(buffer, sizeof buffer);
      long n = m.FileWrite(h, buffer, block);
      // A failed or short write ends the overwriting, but the file is still cut, renamed and
      // erased.
      if (n <= 0) break;
      written += n;
      if (n < block) break;
    }
    // Without this the page cache drops the random bytes at the truncation
    // and the disk keeps the old ones.
    m.FileSync(h);
    m.FileSeek(h, 0);
    m.FileTruncate(h);
    m.FileClose(h);
  }
  // The renames replace the old name in the directory before the entry goes. current follows each
  // one that succeeds, so Erase gets the name the file really has.
  std::string first = dir + "~~~~~~~~.~~~";
  if (m.Rename(current, first)) {
    current = first;
    if (opened && m.Rename(current, dir + "~")) current = dir + "~";
  }
  m.Erase(current);
  return true;
}

bool ReadWholeFile(const std::string& name, std::string& bytes) {
  Machine& m = M();
  bytes.clear();
  int h;
  if (m.FileOpen(name, OpenMode::Read, h) != DosOk) return false;
  char buffer[8192];
  long got;
  while ((got = m.FileRead(h, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(got));
  m.FileClose(h);
  // The loop ends at 0 for the end of the file or below 0 for an error; after an error bytes holds
  // the part read so far.
  return got == 0;
}

bool CreateFreshFile(const std::string& dir, std::string& made) {
  Machine& m = M();
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t r = RandomNext();
    // dir is joined as it stands and must already end in its separator.
    std::string name = dir + ".orvenix-" + HexText(uint32_t(r >> 32), 8) + HexText(uint32_t(r), 8);
    int h;
    // CreateNew refuses a name that exists, so no other file is taken over. Only that refusal
    // leads to another random name; other errors end the search.
    int rc = m.FileOpen(name, OpenMode::CreateNew, h);
    if (rc == DosOk) {
      m.FileClose(h);
      made = name;
      return true;
    }
    if (rc != DosFileExists) return false;
  }
  return false;
}

bool ReplaceFileContents(const std::string& name, const uint8_t* bytes, long count) {
  Machine& m = M();
  if (name.empty()) return false;
  const std::string full = m.MakeAbsolute(name);
  PathKind kind = m.KindOf(full);
  if (kind != PathKind::None && kind != PathKind::Regular) return false;
  uint8_t attr = 0;
  // A read-only file is refused here, because replacing it by a rename would not need to write to
  // it.
  if (kind == PathKind::Regular && (!m.GetAttributes(full, attr) || (attr & AttrReadOnly)))
    return false;

  std::string dir, base, ext, fresh;
  SplitPath(full, dir, base, ext);
  // The new file lies in the same directory, so the rename does not have to cross file systems.
  if (!CreateFreshFile(dir, fresh)) return false;
  int h;
  bool ok = m.FileOpen(fresh, OpenMode::ReadWrite, h) == DosOk;
  if (ok) {
    ok = m.FileWrite(h, bytes, count) == count;
    // The contents must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    ok = ok && m.FileSync(h);
    // FileClose stands first so that it runs even when the write or the sync failed.
    ok = m.FileClose(h) && ok;
  }
  // What lies at the name now must still be a file we may replace.
  kind = m.KindOf(full);
  ok = ok && (kind == PathKind::None || kind == PathKind::Regular);
  ok = ok && m.RenameReplacing(fresh, full);
  if (!ok) {
    // Until the rename succeeds the old file is untouched, so a failure costs only the new one.
    m.Erase(fresh);
    return false;
  }
  // Makes the rename itself last through a crash, which syncing the file alone does not do.
  m.SyncDir(dir);
  return true;
}

void WipeTree(const std::string& dir) {
  Machine& m = M();
  // A link in the directory's place goes; nothing behind it is touched.
  const std::string path = DirWithoutBackslash(dir);
  if (m.KindOf(path) == PathKind::Link) {
    m.Erase(path);
    return;
  }
  std::vector<std::string> names;
  // The names are collected before anything is removed, so the listing is not disturbed by the
  // erasing.
  if (m.ListDir(dir, names)) {
    for (auto& name : names) {
      std::string path = AddBackslash(dir) + name;
      switch (m.KindOf(path)) {
        case PathKind::Directory:
          WipeTree(path);
          break;
        case PathKind::Regular:
        case PathKind::Link:
          // A link inside the tree comes here even when it points to a directory, so the recursion
          // never leaves the tree through it.
          WipeFile(path);
          break;
        case PathKind::Other:
          // WipeFile refuses such entries, so they are erased without overwriting.
          m.Erase(path);
          break;
        case PathKind::None:
          break;
      }
    }
  }
  // Comes last because a directory must be empty to be removed; if an entry could not be erased,
  // the directory stays.
  m.RemoveDir(DirWithoutBackslash(dir));
}
