#include "keys/armour.h"

#include "run/message_files.h"
#include "run/runstate.h"
#include "launch/pgpcommand.h"
#include "platform/machine.h"
#include "tui/dialogs.h"
#include "util/files.h"
#include "util/text.h"
#include "util/textfile.h"

namespace {

// The first three characters of the first occurrence of what become "---".
void RepairFirst(std::string& line, const std::string& what) {
  size_t at = line.find(what);
  if (at != std::string::npos) line.replace(at, 3, "---");
}

// Puts work in the place of message with ReplaceMessage, which works on the
// run's message file.
bool PutInPlace(const std::string& message, const std::string& work) {
  const std::string saved = Run.MessageFile;
  Run.MessageFile = message;
  bool ok = ReplaceMessage(work);
  Run.MessageFile = saved;
  return ok;
}

// The work file, written by write from the message, takes the message's
// place; what is left of it afterwards is wiped.  On a failure the user is
// told with failureText.
template <typename WriteWork>
bool RewriteMessage(const std::string& message, WriteWork write, const char* failureText) {
  const std::string work = PgpWorkFile();
  bool ok = write(work) && M().KindOf(work) == PathKind::Regular && PutInPlace(message, work);
  if (M().KindOf(work) != PathKind::None) WipeFile(work);
  if (!ok) {
    DialogColors = DialogColorsRed;
    MessageBox(5, 15, failureText);
  }
  return ok;
}

}  // namespace

void RepairArmourLine(std::string& line) {
  RepairFirst(line, "___--");
  RepairFirst(line, "-!-");
}

bool HasPgpBlock(const std::string& file) {
  TextReader in;
  if (!in.Open(file)) return false;
  std::string line;
  while (in.ReadLine(line)) {
    RepairArmourLine(line);
    if (line.find(ArmourMarker) != std::string::npos) return true;
  }
  return false;
}

std::string FindQuotePrefix(const std::string& file) {
  std::string prefix;
  TextReader in;
  if (!in.Open(file)) return prefix;
  std::string line;
  while (in.ReadLine(line)) {
    RepairArmourLine(line);
    size_t at = line.find(ArmourMarker);
    if (at == std::string::npos) continue;
    // A marker at the start of a line gives an empty prefix, which any later
    // marker line replaces.
    if (prefix.empty() || at < prefix.size()) prefix = line.substr(0, at);
  }
  return prefix;
}

bool CopyUnquoted(const std::string& source, const std::string& destination, std::string& prefix) {
  prefix = FindQuotePrefix(source);
  TextReader in;
  bool opened = in.Open(source);
  TextWriter out;
  if (!out.Create(destination, opened ? in.Style() : LineEnd::CrLf)) return false;
  if (!opened) {
    out.Close();
    return false;
  }
  std::string line;
  bool any = false;
  while (in.ReadLine(line)) {
    any = true;
    RepairArmourLine(line);
    if (!prefix.empty() && line.compare(0, prefix.size(), prefix) == 0)
      line.erase(0, prefix.size());
    out.WriteLine(line);
  }
  if (!any) out.WriteLine(std::string());  // an empty file gives one empty line
  return out.Close();
}

bool StripQuotePrefix(const std::string& message, std::string& prefix) {
  bool ok = RewriteMessage(
      message, [&](const std::string& work) { return CopyUnquoted(message, work, prefix); },
      "I can't find the file without the quotes! Report to author!");
  // The message kept its quotes: none are to be put back.
  if (!ok) prefix.clear();
  return ok;
}

bool RestoreQuotePrefix(const std::string& message, const std::string& prefix) {
  if (prefix.empty()) return true;
  const std::string quote = " " + TrimLeft(TrimRight(prefix)) + " ";
  auto write = [&](const std::string& work) {
    TextReader in;
    bool opened = in.Open(message);
    TextWriter out;
    if (!out.Create(work, opened ? in.Style() : LineEnd::CrLf) || !opened) return false;
    std::string line;
    bool any = false;
    while (in.ReadLine(line)) {
      any = true;
      if (!line.empty() && line.find('>') >= 6) line.insert(0, quote);
      out.WriteLine(line);
    }
    if (!any) out.WriteLine(std::string());
    return out.Close();
  };
  return RewriteMessage(message, write, "I can't find the file with the quotes! Report to author!");
}
