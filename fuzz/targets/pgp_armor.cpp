// The pgp command's armour reader on any text: every block found is
// decoded or refused, and what it holds, armoured again, reads back the
// same.  Base64 carries any bytes there and back.
#include "armor.h"
#include "fuzz_check.h"
#include "packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes text(reinterpret_cast<const char*>(data), size);
  // (A slice: the decoder's cost is in its lookup, not in the length.)
  const Bytes slice = text.substr(0, 96);
  Bytes back;
  FUZZ_CHECK(Base64Decode(Base64Encode(slice), back) && back == slice);

  size_t from = 0;
  ArmorBlock block;
  while (from < text.size() && FindArmorBlock(text, from, block)) {
    FUZZ_CHECK(block.Start >= from && block.Start < text.size());
    Bytes out;
    std::string error;
    if (Dearmor(text, block, out, error)) {
      FUZZ_CHECK(!out.empty());
      Ring ring;
      ParseRing(out, ring);
      if (block.Kind != ArmorKind::Signed) {
        Bytes armoured = Armor(block.Label, out);
        ArmorBlock again;
        Bytes decoded;
        FUZZ_CHECK(FindArmorBlock(armoured, 0, again) && again.End == armoured.size());
        FUZZ_CHECK(Dearmor(armoured, again, decoded, error) && decoded == out);
      }
    } else {
      FUZZ_CHECK(!error.empty());
    }
    if (block.End == std::string::npos) break;
    FUZZ_CHECK(block.End > block.Start && block.End <= text.size());
    from = block.End;
  }
  return 0;
}
