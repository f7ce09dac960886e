// The key-ring reader on any file: PGP 2.x certificates, OpenPGP packets,
// or neither.  Every entry it lists must be whole and printable.
#include "fuzz_support.h"
#include "keys/keyring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  static const std::string ring = FuzzPath("RING.PGP");
  FuzzWriteFile(ring, data, size);
  // Every key, a key id search (which hashes keys that do not match by
  // name) and a name search.
  static const char* const searches[] = {"", "0x1", "doe"};
  KeyList list;
  int32_t count = -1;
  ReadKeyRing(searches[size % 3], ring, list, count);
  int32_t listed = 0;
  for (KeyEntry* e = list.First; e; e = e->Next) {
    ++listed;
    FUZZ_CHECK(e->UserId.size() <= 255);
    FUZZ_CHECK(KeyIdText(*e).size() == 10);
    KeySizeText(*e);
    KeyTypeText(*e);
    FUZZ_CHECK(KeyDateText(*e, 30).size() == 30);
  }
  FUZZ_CHECK(listed == count);
  return 0;
}
