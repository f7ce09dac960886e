// The quote prefix taken off any message in its place and put back, as
// decrypting does: the message becomes its mail headers (kept as they are)
// and the unquoted copy of its body, keeps its lines, and nothing is left
// beside it or in the work directory.
#include <algorithm>

#include "fuzz_support.h"
#include "keys/armour.h"
#include "launch/pgpcommand.h"
#include "run/mail_headers.h"
#include "run/runstate.h"
#include "util/textfile.h"

namespace {

size_t LineCount(const std::string& path) {
  TextReader in;
  if (!in.Open(path)) return 0;
  size_t n = 0;
  std::string line;
  while (in.ReadLine(line)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedMachine& m = FuzzMachine();
  static const std::string dir = FuzzPath("msg");
  static const std::string work = FuzzPath("work");
  static const std::string message = dir + "/REPLY.TMP";
  static const std::string copy = FuzzPath("COPY.TXT");
  static const bool made = (m.KindOf(dir) == PathKind::Directory || m.MakeDir(dir)) &&
                           (m.KindOf(work) == PathKind::Directory || m.MakeDir(work));
  FUZZ_CHECK(made);
  Run.WorkDir = work + "/";
  Run.MessageDir = dir + "/";
  Run.MessageName = "REPLY";
  Run.MessageExt = ".TMP";
  Run.MessageFile = message;
  Run.GivenMessageFile = dir + "/REPLY.ASC";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t headers = MailHeaderLength(bytes);
  // What the body alone gives, behind the headers as they are.
  const std::string body = copy + ".body";
  FuzzWriteFile(body, bytes.substr(headers));
  std::string prefix;
  FUZZ_CHECK(CopyUnquoted(body, copy, prefix));
  const std::string expected = bytes.substr(0, headers) + FuzzReadFile(copy);
  m.Erase(body);
  FuzzWriteFile(copy, expected);
  const size_t lines = std::max<size_t>(LineCount(copy), 1);
  FuzzWriteFile(message, data, size);

  std::string stripped;
  FUZZ_CHECK(StripQuotePrefix(message, stripped));
  FUZZ_CHECK(stripped == prefix);
  FUZZ_CHECK(FuzzReadFile(message) == expected);
  FUZZ_CHECK(RestoreQuotePrefix(message, stripped));
  FUZZ_CHECK(LineCount(message) == lines);
  FUZZ_CHECK(!MailHeadersHeld());

  std::vector<std::string> names;
  FUZZ_CHECK(m.ListDir(dir, names) && names == std::vector<std::string>{"REPLY.TMP"});
  FUZZ_CHECK(m.ListDir(work, names) && names.empty());
  m.Erase(copy);
  return 0;
}
