// Armour repair and quoted messages on any message: the block and prefix
// search, the unquoted copy, the plain text put in place of the block, and
// the message unquoted and quoted again in its place.  Lines stay whole, the message is never lost, and nothing is
// left behind but the message.
#include <algorithm>

#include "fuzz_support.h"
#include "keys/armour.h"
#include "launch/pgpcommand.h"
#include "run/runstate.h"
#include "util/textfile.h"

namespace {

// Lines as the text reader sees them.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  TextReader in;
  if (!in.Open(path)) return lines;
  std::string line;
  while (in.ReadLine(line)) lines.push_back(line);
  return lines;
}
size_t LineCount(const std::string& path) { return Lines(path).size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedMachine& m = FuzzMachine();
  static const std::string dir = FuzzPath("msg");
  static const std::string work = dir + "/work";
  static const std::string message = dir + "/REPLY.TMP";
  static const std::string copy = work + "/COPY.TXT";
  static const std::string spliced = work + "/SPLICED.TXT";
  static const std::string plain = FuzzPath("PLAIN.TXT");
  static bool made = (m.KindOf(dir) == PathKind::Directory || m.MakeDir(dir)) &&
                     (m.KindOf(work) == PathKind::Directory || m.MakeDir(work));
  FUZZ_CHECK(made);
  static bool written = (FuzzWriteFile(plain, "> Meet me\n\n>> at noon\n"), true);
  FUZZ_CHECK(written);
  Run.WorkDir = work + "/";
  Run.MessageDir = dir + "/";
  Run.MessageName = "REPLY";
  Run.MessageExt = ".TMP";
  Run.MessageFile = message;
  Run.GivenMessageFile = dir + "/REPLY.ASC";
  FuzzWriteFile(message, data, size);

  std::string prefix = FindQuotePrefix(message);
  bool block = HasPgpBlock(message);
  FUZZ_CHECK(prefix.empty() || block);

  std::string copied;
  FUZZ_CHECK(CopyUnquoted(message, copy, copied));
  FUZZ_CHECK(copied == prefix);
  size_t lines = LineCount(message);
  FUZZ_CHECK(LineCount(copy) == std::max<size_t>(lines, 1));

  // Decrypting finds the block in the unquoted copy and puts the plain text
  // in place of the same lines of the message, every other line as it was.
  // (The plain lines carry a ">" early, so that no prefix is put on them.)
  PgpBlock found;
  if (FindPgpBlock(copy, found)) {
    FUZZ_CHECK(found.First <= found.Last && found.Last < lines);
    FUZZ_CHECK(SpliceBlockText(message, found.First, found.Last, plain, prefix, spliced));
    std::vector<std::string> expected = Lines(message);
    expected.erase(expected.begin() + found.First, expected.begin() + found.Last + 1);
    expected.insert(expected.begin() + found.First, {"> Meet me", "", ">> at noon"});
    FUZZ_CHECK(Lines(spliced) == expected);
    m.Erase(spliced);
  }

  // In place: the costly part (the message is copied, moved and wiped), so
  // only where there are quotes to take off; without them the copy above
  // is what the message becomes.
  if (!prefix.empty()) {
    std::string stripped;
    FUZZ_CHECK(StripQuotePrefix(message, stripped));
    FUZZ_CHECK(stripped == prefix);
    FUZZ_CHECK(FuzzReadFile(message) == FuzzReadFile(copy));
    FUZZ_CHECK(RestoreQuotePrefix(message, stripped));
    FUZZ_CHECK(LineCount(message) == std::max<size_t>(lines, 1));
  }

  std::vector<std::string> names;
  FUZZ_CHECK(m.ListDir(dir, names));
  std::sort(names.begin(), names.end());
  FUZZ_CHECK((names == std::vector<std::string>{"REPLY.TMP", "work"}));
  FUZZ_CHECK(m.KindOf(PgpWorkFile()) == PathKind::None);
  m.Erase(copy);
  return 0;
}
