/*
 * Sorts the lines of a signature file by their leading tag and uses them in two ways.
 * ReadSignatureMenu keeps the tag lines as entries to choose from, while AppendSignatureFile drops
 * them and writes the remaining lines to the message in a single Write. Both watch free memory as
 * they read: the menu is returned cut short, the append is given up.
 */
#include "taglines/signature_file.h"

#include "config/config.h"
#include "launch/macros.h"
#include "platform/machine.h"
#include "run/mail_headers.h"
#include "taglines/message_append.h"
#include "util/text.h"
#include "util/textfile.h"

namespace {

// Free memory kept for the rest of the program while a file is read in.
constexpr int64_t MemoryKept = 16384;

bool HasTag(const std::string& line, const char* tag, size_t n) {
  return UpperStr(line.substr(0, n)) == tag;
}

}  // namespace

uint8_t SignatureLineKind(const std::string& line) {
  // A line shorter than the tag gives a shorter piece and so does not match.
  if (HasTag(line, "[COMMENT]", 9)) return SigComment;
  if (HasTag(line, "[ALTSIG]", 8)) return SigAltSig;
  return SigText;
}

int64_t CountSignatureTags(const std::string& file) {
  TextReader in;
  if (!in.Open(file)) return 0;
  int64_t count = 0;
  std::string line;
  while (in.ReadLine(line, SignatureLineMax))
    if (SignatureLineKind(line) != SigText) ++count;
  return count;
}

std::vector<SignatureEntry> ReadSignatureMenu(const std::string& file, bool& whole) {
  std::vector<SignatureEntry> entries;
  whole = true;
  TextReader in;
  if (!in.Open(file)) return entries;
  std::string line;
  while (in.ReadLine(line, SignatureLineMax)) {
    uint8_t kind = SignatureLineKind(line);
    if (kind == SigText) continue;
    // Free memory is asked for before entries 0, 64, 128 and so on, not for each line.
    if (entries.size() % 64 == 0 && M().FreeHeap() < MemoryKept) {
      whole = false;
      break;
    }
    SignatureEntry e;
    if (kind == SigComment) {
      e.EntryKind = EntryCommentLine;
      e.Title = line.substr(9);
    } else {
      // "[ALTSIG]work.sig At work" gives the file "work.sig" and the title "At work"; without a
      // title the file name is shown.
      std::string rest = line.substr(8);
      size_t blank = rest.find(' ');
      e.FileName = rest.substr(0, blank);
      if (blank != std::string::npos) e.Title = TrimRight(rest.substr(blank + 1));
      if (e.Title.empty()) e.Title = e.FileName;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool AppendSignatureFile(const std::string& signatureFile, const std::string& messageFile) {
  // The whole signature is read before the message is touched, so that a
  // signature that cannot be read changes nothing (and a signature file
  // that is the message itself is read as it was).
  std::vector<std::string> lines;
  {
    TextReader in;
    if (signatureFile.empty() || !in.Open(signatureFile)) return false;
    std::string line;
    while (in.ReadLine(line, SignatureLineMax)) {
      if (SignatureLineKind(line) != SigText) continue;
      if (lines.size() % 64 == 0 && M().FreeHeap() < MemoryKept) return false;
      lines.push_back(ExpandMacros(line));
    }
    if (in.Failed()) return false;
  }

  BodyOnly body(messageFile);
  if (!body.Ready()) return false;
  MessageAppend out;
  if (!out.Open(messageFile, false)) return false;
  const std::string lineEnd = out.LineEndText();
  std::string text;
  // With the message "Hi" lacking a line end, lines A and B, and the last enter off, the text is
  // line end, A, line end, B.
  if (!lines.empty() && !out.AtLineStart()) text += lineEnd;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || Config.LastEnterInSig()) text += lineEnd;
  }
  // A file with nothing but tag lines gives an empty text, which Write accepts as success without
  // changing the message.
  return out.Write(text);
}
