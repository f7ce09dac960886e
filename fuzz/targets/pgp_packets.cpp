// The pgp command's packet reader on any ring.  What it makes of a key
// block (the secret-key stub, the public block, the exportable block) must
// read back as that key, and the ring rewritten as the same ring.
#include "fuzz_check.h"
#include "packets.h"

namespace {

// The bytes read as one whole key with the fingerprint.
void ExpectKey(const Bytes& bytes, const KeyBlock& key) {
  Ring again;
  ParseRing(bytes, again);
  FUZZ_CHECK(!again.Damaged);
  FUZZ_CHECK(again.Keys.size() == 1);
  FUZZ_CHECK(again.Keys[0].Fpr() == key.Fpr());
  FUZZ_CHECK(again.Keys[0].UserIds == key.UserIds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(reinterpret_cast<const char*>(data), size);
  Ring ring;
  ParseRing(input, ring);
  FUZZ_CHECK(!ring.Damaged || ring.DamageAt < size);
  for (size_t i = 0; i < ring.Keys.size(); ++i) {
    const KeyBlock& key = ring.Keys[i];
    for (const Packet& p : key.Packets) {
      SigInfo sig;
      if (p.Tag == TagSignature && ParseSignature(p.Body, sig) && sig.IssuerKeyId.size())
        FUZZ_CHECK(sig.IssuerKeyId.size() == 8);
    }
    if (!key.Primary.Known) continue;
    FUZZ_CHECK(key.Primary.KeyId.size() == 8);
    int found = FindByFingerprint(ring, key.Fpr());
    FUZZ_CHECK(found >= 0 && size_t(found) <= i);
    Bytes out;
    if (StubBlock(key, out)) ExpectKey(out, key);
    if (PublicBlock(key, out)) ExpectKey(out, key);
    ExpectKey(ExportableBlock(key), key);
  }
  // The ring as the key commands write it back (trust packets kept) and as
  // gpg is given it (without them).
  const Bytes written = RingBytes(ring.Keys);
  Ring again;
  ParseRing(written, again);
  FUZZ_CHECK(!again.Damaged);
  FUZZ_CHECK(again.Keys.size() == ring.Keys.size());
  FUZZ_CHECK(RingBytes(again.Keys) == written);
  ParseRing(PlainBytes(ring.Keys), again);
  FUZZ_CHECK(!again.Damaged);
  FUZZ_CHECK(again.Keys.size() == ring.Keys.size());
  return 0;
}
