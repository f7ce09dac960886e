// The key-ring reader on any file: PGP 2.x certificates, OpenPGP packets,
// a keybox, or neither, as the public ring and as a GnuPG home's secret one.  Every entry it lists must be whole and printable, and the
// text that names a key exactly must find it again.
#include "fuzz_support.h"
#include "keys/keyring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  static const std::string ring = FuzzPath("RING.PGP");
  FuzzWriteFile(ring, data, size);
  // Every key, a part of a key id (which hashes keys whose names do not
  // match), a long key id, and a name.
  static const char* const searches[] = {"", "0x1", "0x0123456789ABCDEF", "doe"};
  KeyList list;
  int32_t count = -1;
  ReadKeyRing(searches[size % 4], ring, list, count);
  int32_t listed = 0;
  for (KeyEntry* e = list.First; e; e = e->Next) {
    ++listed;
    FUZZ_CHECK(e->UserId.size() <= 255);
    FUZZ_CHECK(KeyIdText(*e).size() == 10);
    FUZZ_CHECK(e->Fingerprint.empty() || e->Fingerprint.size() == 40);
    KeySizeText(*e);
    KeyTypeText(*e);
    FUZZ_CHECK(KeyDateText(*e, 30).size() == 30);
  }
  FUZZ_CHECK(listed == count);

  // As the secret ring of a GnuPG home (a keybox, or packets named as its
  // older keyring): only keys with a secret part are listed, as secret.
  static const std::string older = FuzzPath("pubring.gpg");
  FuzzWriteFile(older, data, size);
  KeyList secret;
  int32_t secretCount = -1;
  ReadKeyRing("", older, secret, secretCount, true);
  int32_t secretListed = 0;
  for (KeyEntry* e = secret.First; e; e = e->Next) {
    ++secretListed;
    FUZZ_CHECK(e->IsSecret);
  }
  FUZZ_CHECK(secretListed == secretCount);

  if (list.First) {
    const KeyEntry first = *list.First;
    KeyList again;
    ReadKeyRing(ExactKeyText(first), ring, again, count);
    bool found = false;
    for (KeyEntry* e = again.First; e; e = e->Next)
      found = found || (e->LongKeyId == first.LongKeyId && e->Fingerprint == first.Fingerprint);
    FUZZ_CHECK(found);
  }
  return 0;
}
