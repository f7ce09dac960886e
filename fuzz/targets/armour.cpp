// Armour repair and quoted messages on any message, as the decrypt and
// verify steps read it: the block and prefix search, the unquoted copy, and
// the plain text put in place of the block.  Lines stay whole and counted,
// and splicing changes the block's lines only.
#include "fuzz_support.h"
#include "keys/armour.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedMachine& m = FuzzMachine();
  static const std::string message = FuzzPath("REPLY.TMP");
  static const std::string copy = FuzzPath("COPY.TXT");
  static const std::string spliced = FuzzPath("SPLICED.TXT");
  static const std::string plain = FuzzPath("PLAIN.TXT");
  // The plain text: lines, one that begins empty, or none at all.
  struct Plain {
    const char* Bytes;
    std::vector<std::string> Lines;
  };
  static const Plain plains[] = {{"> Meet me\n\n>> at noon\n", {"> Meet me", "", ">> at noon"}},
                                 {"\n> Meet me\n", {"", "> Meet me"}},
                                 {"", {}}};
  const Plain& text = plains[size % 3];
  FuzzWriteFile(plain, text.Bytes);
  FuzzWriteFile(message, data, size);

  std::string prefix = FindQuotePrefix(message);
  bool block = HasPgpBlock(message);
  FUZZ_CHECK(prefix.empty() || block);

  std::string copied;
  FUZZ_CHECK(CopyUnquoted(message, copy, copied));
  FUZZ_CHECK(copied == prefix);
  const std::vector<std::string> original = Lines(message);
  const size_t lines = original.size();
  FUZZ_CHECK(Lines(copy).size() == std::max<size_t>(lines, 1));

  // Decrypting finds the block in the unquoted copy and puts the plain text
  // in place of the same lines of the message, every other line as it was.
  // (The plain lines carry a ">" early, so that no prefix is put on them.)
  PgpBlock found;
  if (FindPgpBlock(copy, found)) {
    FUZZ_CHECK(found.First <= found.Last && found.Last < lines);
    FUZZ_CHECK(SpliceBlockText(message, found.First, found.Last, plain, prefix, spliced));
    std::vector<std::string> expected = original;
    expected.erase(expected.begin() + found.First, expected.begin() + found.Last + 1);
    expected.insert(expected.begin() + found.First, text.Lines.begin(), text.Lines.end());
    FUZZ_CHECK(Lines(spliced) == expected);
    m.Erase(spliced);
  }
  m.Erase(copy);
  return 0;
}
