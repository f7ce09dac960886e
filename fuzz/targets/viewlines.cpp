// The message viewer's line list on any file: the lines it holds are the
// file's lines (each cut to 255), in order, and moving forward and back
// through them agrees.
#include "fuzz_support.h"
#include "msgtools/viewlines.h"
#include "util/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  static const std::string file = FuzzPath("REPLY.TMP");
  FuzzWriteFile(file, data, size);
  static ViewLines lines;
  FUZZ_CHECK(lines.Load(file) && lines.Whole());

  TextReader in;
  FUZZ_CHECK(in.Open(file));
  std::string expected;
  ViewLine at = lines.First();
  size_t count = 0;
  bool more = true;
  while (in.ReadLine(expected, ViewLines::LineMax)) {
    FUZZ_CHECK(more);
    FUZZ_CHECK(lines.Text(at) == expected);
    ++count;
    more = lines.Next(at);
  }
  if (count == 0) {  // an empty file shows one empty line
    FUZZ_CHECK(lines.Text(at).empty());
    count = 1;
  }
  FUZZ_CHECK(at == lines.Last() && !lines.Next(at));

  ViewLine back = lines.Last();
  FUZZ_CHECK(lines.Back(back, count + 5) == count - 1 && back == lines.First());
  ViewLine forward = lines.First();
  FUZZ_CHECK(lines.Forward(forward, count + 5) == count - 1 && forward == lines.Last());
  return 0;
}
