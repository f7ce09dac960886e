/*
 * Swaps a new file into the message's place by renames within one directory, and wipes what a run
 * or an editor leaves behind. Outputs are stamped before a program runs and compared with the disk
 * afterwards, so only files that were made or changed count as new. The noted outputs and the
 * editor flag are shared state that lets an interrupted run be cleaned up; both are cleared before
 * their wiping starts, so a repeated call does nothing.
 */
#include "run/message_files.h"

#include <vector>

#include "run/runstate.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

std::vector<ExpectedOutput> Noted;
bool EditorAtWork = false;

// File names compared without regard to the case of ASCII letters.
std::string FoldName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string WorkingMessageName(const std::string& name) {
  std::string dir, base, ext;
  SplitPath(name, dir, base, ext);
  // For example, LETTER.ASC and a bare LETTER both become LETTER.TMP, while LETTER.TXT keeps its
  // name.
  if (ext == "." || ext.empty() || ExtIs(ext, ".ASC")) return dir + base + ".TMP";
  return name;
}

bool WipeMessageForGood() {
  bool ok = true;
  for (const std::string& name : {Run.MessageFile, Run.GivenMessageFile}) {
    if (name.empty()) continue;
    PathKind kind = M().KindOf(name);
    // WipeFile stands before && ok so that a failure on the first name does not keep the second
    // from being wiped.
    if (kind == PathKind::Regular || kind == PathKind::Link) ok = WipeFile(name) && ok;
  }
  return ok;
}

std::string MessageAsideName(const std::string& message) { return message + ".orvenix-old"; }

bool ReplaceMessage(const std::string& newFile) {
  Machine& m = M();
  const std::string message = Run.MessageFile;
  if (message.empty() || newFile.empty()) return false;
  std::string source = m.MakeAbsolute(newFile);
  FileStamp incomingStamp = m.FileIdentity(source);
  if (incomingStamp.Kind != PathKind::Regular) return false;
  FileStamp messageStamp = m.FileIdentity(message);
  // Both names lead to the same file here. Going on would move it aside and then fail to find the
  // source.
  if (messageStamp.Kind != PathKind::None && messageStamp.Device == incomingStamp.Device &&
      messageStamp.Inode == incomingStamp.Inode)
    return true;  // already in its place

  std::string dir, name, ext, sourceDir;
  SplitPath(message, dir, name, ext);
  SplitPath(source, sourceDir, name, ext);
  std::string incoming = source;
  bool copied = false;
  // The final step is a rename, which cannot cross file systems, so a file from elsewhere is first
  // copied into the message's directory. From then on incoming is the copy, and source stays
  // untouched until the swap has succeeded.
  if (sourceDir != dir) {
    if (!CreateFreshFile(dir, incoming)) return false;
    if (!CopyFile(source, incoming)) {
      WipeFile(incoming);
      return false;
    }
    copied = true;
  }

  std::string aside = MessageAsideName(message);
  bool hadMessage = messageStamp.Kind != PathKind::None;
  if (hadMessage) {
    // Left by a replacement that was cut short: an older copy.
    if (m.KindOf(aside) != PathKind::None) WipeFile(aside);
    if (!m.Rename(message, aside)) {
      if (copied) WipeFile(incoming);
      return false;
    }
  }
  if (!m.Rename(incoming, message)) {
    // The old message returns to its name before the copy is dropped; a file that was not copied
    // still lies under its own name.
    if (hadMessage) m.Rename(aside, message);
    if (copied) WipeFile(incoming);
    return false;
  }
  if (hadMessage) WipeFile(aside);
  if (copied) WipeFile(source);
  return true;
}

ExpectedOutput NoteExpectedOutput(const std::string& path) {
  ExpectedOutput noted;
  noted.Path = M().MakeAbsolute(path);
  noted.Before = M().FileIdentity(noted.Path);
  Noted.push_back(noted);
  return noted;
}

bool IsNewOutput(const ExpectedOutput& noted) {
  FileStamp now = M().FileIdentity(noted.Path);
  if (now.Kind != PathKind::Regular) return false;
  const FileStamp& before = noted.Before;
  if (before.Kind == PathKind::None) return true;
  // Any one difference is enough: a file rewritten in place keeps its inode but shows a new size
  // or modification time, while one replaced by a rename normally shows another inode.
  return now.Device != before.Device || now.Inode != before.Inode || now.Size != before.Size ||
         now.ModifiedNs != before.ModifiedNs;
}

void ForgetExpectedOutputs() { Noted.clear(); }

void WipeNewOutputs() {
  std::vector<ExpectedOutput> noted;
  noted.swap(Noted);
  for (auto& n : noted)
    if (IsNewOutput(n)) WipeFile(n.Path);
}

void WipeEditorLeftovers(const std::string& message) {
  Machine& m = M();
  if (message.empty()) return;
  std::string full = m.MakeAbsolute(message);
  std::string dir, name, ext;
  SplitPath(full, dir, name, ext);
  std::string whole = name + ext;
  // For LETTER.TMP the first entry is LETTER.BAK and the second LETTER.TMP.BAK; folding both sides
  // lets letter.tmp~ match too.
  const std::string wanted[] = {
      FoldName(name + ".BAK"),         FoldName(whole + ".bak"),
      FoldName(whole + "~"),           FoldName(whole + ".save"),
      FoldName("#" + whole + "#"),     FoldName("." + whole + ".swp"),
      FoldName("." + whole + ".swo"),
  };
  std::vector<std::string> names;
  if (!m.ListDir(dir.empty() ? std::string(".") : dir, names)) return;
  for (auto& entry : names) {
    std::string path = dir + entry;
    // A message itself called NOTE.BAK would match the first pattern, so the message's names are
    // skipped before any comparison.
    if (path == full || path == Run.MessageFile || path == Run.GivenMessageFile) continue;
    std::string folded = FoldName(entry);
    bool match = false;
    for (auto& w : wanted) match = match || folded == w;
    if (!match) continue;
    PathKind kind = m.KindOf(path);
    if (kind == PathKind::Regular || kind == PathKind::Link) WipeFile(path);
  }
}

void NoteEditorAtWork(bool atWork) { EditorAtWork = atWork; }

void WipeLeftoversOfEditorAtWork() {
  if (!EditorAtWork) return;
  EditorAtWork = false;
  WipeEditorLeftovers(Run.MessageFile);
}

void ResetMessageFiles() {
  Noted.clear();
  EditorAtWork = false;
}
