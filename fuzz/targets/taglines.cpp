// The tagline reader on any file: every line the store keeps is a line of
// the file (at most 255 characters of it), of a known kind, in file order.
#include "fuzz_support.h"
#include "taglines/tagline_store.h"
#include "util/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  static const std::string file = FuzzPath("DEFAULT.TAG");
  FuzzWriteFile(file, data, size);
  static TaglineStore store;
  TextReader in;
  FUZZ_CHECK(in.Open(file));
  int32_t reports = 0;
  FUZZ_CHECK(ReadTaglines(in, store, [&](int32_t) { ++reports; }) == TaglineRead::Whole);
  FUZZ_CHECK(reports == store.TagCount / 45);

  // The same lines, classified here, in the same order.
  TextReader again;
  FUZZ_CHECK(again.Open(file));
  std::string line;
  int32_t i = 0;
  while (again.ReadLine(line, TaglineTextMax)) {
    uint8_t kind;
    std::string_view text;
    if (!ClassifyTaglineLine(line, kind, text)) continue;
    FUZZ_CHECK(i < store.TagCount);
    TaglineEntry e = store.Entry(i++);
    FUZZ_CHECK(e.TagKind == kind && e.Text == text);
  }
  FUZZ_CHECK(i == store.TagCount);
  return 0;
}
