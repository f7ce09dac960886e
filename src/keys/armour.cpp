#include "keys/armour.h"

#include <vector>

#include "run/mail_headers.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "launch/pgpcommand.h"
#include "platform/machine.h"
#include "tui/dialogs.h"
#include "tui/refuse.h"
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
  // Whatever lies at the name (a link is removed, not followed) goes first.
  if (M().KindOf(work) != PathKind::None) WipeFile(work);
  bool ok = write(work) && M().KindOf(work) == PathKind::Regular && PutInPlace(message, work);
  if (M().KindOf(work) != PathKind::None) WipeFile(work);
  if (!ok) {
    DialogColors = DialogColorsRed;
    MessageBox(5, 15, failureText);
  }
  return ok;
}

// " " + the prefix without its outer blanks + " ", or empty.
std::string QuoteOf(const std::string& prefix) {
  return prefix.empty() ? std::string() : " " + TrimLeft(TrimRight(prefix)) + " ";
}

// RestoreQuotePrefix's rule for one line.
void Requote(std::string& line, const std::string& quote) {
  if (!quote.empty() && !line.empty() && line.find('>') >= 6) line.insert(0, quote);
}

std::string TrimBlanksAndTabs(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  return line.substr(0, end);
}

// Where each line starts, as TextReader divides the bytes; one more entry
// gives the end of the last line's line end.
std::vector<size_t> LineStarts(const std::string& bytes) {
  std::vector<size_t> starts;
  size_t size = bytes.size();
  if (size > 0 && uint8_t(bytes[size - 1]) == 0x1A) --size;  // the end mark
  size_t at = 0;
  while (at < size) {
    starts.push_back(at);
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos || end >= size) {
      at = size;
      break;
    }
    at = end + 1;
    if (bytes[end] == '\r' && at < size && bytes[at] == '\n') ++at;
  }
  starts.push_back(at);
  return starts;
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
  BodyOnly body(message);
  if (!BodyReadyOrSay(body)) {
    prefix.clear();
    return false;
  }
  bool ok = RewriteMessage(
      message, [&](const std::string& work) { return CopyUnquoted(message, work, prefix); },
      "I can't find the file without the quotes! Report to author!");
  // The message kept its quotes: none are to be put back.
  if (!ok) prefix.clear();
  return ok;
}

bool RestoreQuotePrefix(const std::string& message, const std::string& prefix) {
  if (prefix.empty()) return true;
  BodyOnly body(message);
  if (!BodyReadyOrSay(body)) return false;
  const std::string quote = QuoteOf(prefix);
  auto write = [&](const std::string& work) {
    TextReader in;
    bool opened = in.Open(message);
    TextWriter out;
    if (!out.Create(work, opened ? in.Style() : LineEnd::CrLf) || !opened) return false;
    std::string line;
    bool any = false;
    while (in.ReadLine(line)) {
      any = true;
      Requote(line, quote);
      out.WriteLine(line);
    }
    if (!any) out.WriteLine(std::string());
    return out.Close();
  };
  return RewriteMessage(message, write, "I can't find the file with the quotes! Report to author!");
}

bool FindPgpBlock(const std::string& file, PgpBlock& block) {
  block = PgpBlock();
  TextReader in;
  if (!in.Open(file)) return false;
  const std::string begin = "-----BEGIN PGP ", dashes = "-----";
  std::string line, end;
  bool found = false, inSignature = false;
  for (size_t i = 0; in.ReadLine(line); ++i) {
    line = TrimBlanksAndTabs(line);
    if (!found) {
      if (line.compare(0, begin.size(), begin) != 0 || line.size() < begin.size() + dashes.size() ||
          line.compare(line.size() - dashes.size(), dashes.size(), dashes) != 0)
        continue;
      found = true;
      block.Label = line.substr(11, line.size() - 11 - dashes.size());
      block.First = block.Last = i;
      bool clearSigned = block.Label == "PGP SIGNED MESSAGE";
      end = "-----END " + (clearSigned ? std::string("PGP SIGNATURE") : block.Label) + dashes;
      inSignature = !clearSigned;
      continue;
    }
    block.Last = i;
    if (!inSignature) {
      inSignature = line == "-----BEGIN PGP SIGNATURE-----";
    } else if (line == end) {
      break;
    }
  }
  return found;
}

bool SpliceBlockText(const std::string& original, size_t first, size_t last,
                     const std::string& plain, const std::string& prefix,
                     const std::string& destination) {
  std::string bytes;
  if (!ReadWholeFile(original, bytes)) return false;
  std::vector<size_t> starts = LineStarts(bytes);
  const size_t lines = starts.size() - 1;
  if (first > last || last >= lines) return false;
  TextReader in;
  if (!in.Open(plain)) return false;
  TextWriter out;
  if (!out.Create(destination, TextFileStyle(original))) return false;
  out.Write(bytes.substr(0, starts[first]));
  const std::string quote = QuoteOf(prefix);
  std::string line;
  while (in.ReadLine(line)) {
    Requote(line, quote);
    out.WriteLine(line);
  }
  const std::string rest = bytes.substr(starts[last + 1]);
  // With no text put in, a lone CR before the block and an LF after it
  // would become one line end: the CR's line takes CR LF.
  if (!rest.empty() && rest[0] == '\n' && out.LastWritten() == '\r') out.Write("\n");
  out.Write(rest);
  return out.Close();
}
