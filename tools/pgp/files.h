// Files of the pgp command: output names, whole-file reads, outputs written
// under a private name and renamed into place, wiping, the work directory.
#pragma once

#include <string>

#include "common.h"

// Where the extension of the last component starts (its last dot, unless
// that dot begins the component), or npos when it has none.
size_t ExtensionStart(const std::string& path);
std::string ReplaceExtension(const std::string& path, const std::string& ext);
std::string StripExtension(const std::string& path);
std::string DirectoryOf(const std::string& path);  // "." when there is none
std::string BaseName(const std::string& path);
std::string AbsolutePath(const std::string& path);

bool ReadWholeFile(const std::string& path, Bytes& out);

// Armoured texts and key files are read whole, up to this size; a larger
// one is refused (binary messages are passed on to gpg as they are read).
constexpr size_t kMaxReadWhole = size_t(16) << 20;
// Reads at most `limit` bytes from the start of the file; `size` is its
// whole size.  False when it cannot be read.
bool ReadFileHead(const std::string& path, size_t limit, Bytes& out, size_t& size);
// "File 'NAME' is too large ..." for a file above kMaxReadWhole.
std::string TooLargeText(const std::string& path, size_t size);
int OpenRegular(const std::string& path);  // a regular file for reading, or -1
bool IsRegularFile(const std::string& path);      // follows links
bool PathExists(const std::string& path);         // lstat: any kind, links too

// Writes a private file (mode 0600, never through a link) under a temporary
// name beside `path` and renames it onto `path`. An existing file at `path`
// is replaced only when `replace` is set; otherwise the rename fails.
bool WriteFileReplacing(const std::string& path, const Bytes& data, bool replace, mode_t mode,
                        std::string& error);

// The name an output is written under until it is complete: "." + its
// name + ".pgp-tmp", in its directory.  A file left there by a run that was
// cut short is wiped by the next run that writes the output.
std::string PartialName(const std::string& path);

// An output being written: its partial name.
struct PendingOutput {
  std::string Path;      // the name asked for
  std::string TempPath;  // the private name being written
  int Fd = -1;
  bool Replace = false;  // an existing file may be replaced
};

bool BeginOutput(const std::string& path, bool replace, PendingOutput& out, std::string& error);
bool RewindOutput(PendingOutput& out);  // empties it for another try
bool CommitOutput(PendingOutput& out, std::string& error);
void AbortOutput(PendingOutput& out);  // wipes and removes the temporary file

// Overwrites a regular file with random bytes, forces that to the disk,
// truncates and removes it. A link is removed, nothing behind it touched.
bool WipeFile(const std::string& path);

// Where the work directory is made: +TMP=, else TMP, else TMPDIR, else /tmp.
void SetTempBase(const std::string& dir);
// The private work directory of this run (mode 0700), made on first use
// inside the place above.
const std::string& WorkDir();
// Wipes every file of the work directory and every pending output; called on
// every way out.
void CleanupFiles();
