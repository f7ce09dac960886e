// The pgp command's armour reader on any text: every block found is
// decoded or refused, and what it holds, armoured again, reads back the
// same.  Base64 carries any bytes there and back.
#include <cstdio>
#include <cstdlib>

#include "armor.h"
#include "packets.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "check failed: %s\n", what);
    abort();
  }
}
#define CHECK(cond) Check(cond, #cond)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes text(reinterpret_cast<const char*>(data), size);
  // (A slice: the decoder's cost is in its lookup, not in the length.)
  const Bytes slice = text.substr(0, 96);
  Bytes back;
  CHECK(Base64Decode(Base64Encode(slice), back) && back == slice);

  size_t from = 0;
  ArmorBlock block;
  while (from < text.size() && FindArmorBlock(text, from, block)) {
    CHECK(block.Start >= from && block.Start < text.size());
    Bytes out;
    std::string error;
    if (Dearmor(text, block, out, error)) {
      CHECK(!out.empty());
      Ring ring;
      ParseRing(out, ring);
      if (block.Kind != ArmorKind::Signed) {
        Bytes armoured = Armor(block.Label, out);
        ArmorBlock again;
        Bytes decoded;
        CHECK(FindArmorBlock(armoured, 0, again) && again.End == armoured.size());
        CHECK(Dearmor(armoured, again, decoded, error) && decoded == out);
      }
    } else {
      CHECK(!error.empty());
    }
    if (block.End == std::string::npos) break;
    CHECK(block.End > block.Start && block.End <= text.size());
    from = block.End;
  }
  return 0;
}
