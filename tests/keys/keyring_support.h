// A test of the key-ring reader: rings written to the temporary directory
// and read through a machine that records the bytes read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "keys/keyring.h"
#include "ring_packets.h"

// One entry as a value, for comparisons.
struct Key {
  uint32_t Id;
  std::string UserId;
  uint16_t Bits;
  uint32_t Created;
  bool Secret;
  bool Lost = false;
  bool operator==(const Key&) const = default;
};

inline void PrintTo(const Key& k, std::ostream* os) {
  *os << "{" << std::hex << k.Id << std::dec << " \"" << k.UserId << "\" " << k.Bits << " "
      << k.Created << (k.Secret ? " secret" : "") << (k.Lost ? " lost" : "") << "}";
}

struct Scan {
  bool Result = false;
  int32_t Count = -1;
  std::vector<Key> Keys;
};

// Three PGP 2.x keys.
inline const Key Jane{0x12ABC345, "jane doe <jane@doe.org>", 1024, 794567102, false};
inline const Key John{0x0000ABCD, "John Smith <js@smith.com>", 512, 0, false};
inline const Key Rene{0xFEDCBA98, "Ren\x82 L\x82vy <0xabc@cafe.fr>", 768, 1000000000, false};

inline Key AsSecret(Key k) {
  k.Secret = true;
  return k;
}

// The three keys as PGP 2.x writes them: certificate, trust, user ids each
// with a trust packet and signatures; Jane has a second user id.
inline ring::Ring Fixture(bool secret) {
  using namespace ring;
  Ring r;
  AddV3Key(r, Jane.Created, Jane.Bits, Jane.Id, secret);
  AddTrust(r);
  AddUserId(r, Jane.UserId);
  AddTrust(r);
  if (!secret) {
    AddSig(r);
    AddTrust(r);
  }
  AddUserId(r, "Smith at work");
  AddTrust(r);
  if (!secret) AddSig(r, 300);
  AddV3Key(r, John.Created, John.Bits, John.Id, secret, 0);
  AddTrust(r);
  AddUserId(r, John.UserId);
  AddTrust(r);
  if (!secret) AddSig(r);
  AddV3Key(r, Rene.Created, Rene.Bits, Rene.Id, secret);
  AddTrust(r);
  AddUserId(r, Rene.UserId);
  if (!secret) {
    AddSig(r);
    AddSig(r, 280);
  }
  return r;
}

class KeyRingTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    InstallMachine(&Rec);
  }

  Scan ScanFile(const std::string& search, const std::string& path, bool secret = false) {
    KeyList list;
    Scan s;
    s.Result = ReadKeyRing(search, path, list, s.Count, secret);
    for (KeyEntry* e = list.First; e; e = e->Next) {
      s.Keys.push_back({e->KeyId, e->UserId, e->KeyBits, e->Created, e->IsSecret, e->UserIdLost});
    }
    FreeKeyList(list);
    EXPECT_EQ(list.First, nullptr);
    EXPECT_EQ(s.Count, int32_t(s.Keys.size()));
    return s;
  }
  Scan Read(const std::string& search, const std::string& bytes) {
    std::string path = Path("RING.PGP");
    WriteFile(path, bytes);
    return ScanFile(search, path);
  }
  Scan Read(const std::string& search, const ring::Ring& r) { return Read(search, r.Bytes); }

  // The skipped ranges are passed over, never looked at: bytes that look
  // like packets written over them change nothing.  And the ring is read
  // in large blocks, not packet by packet.
  void ExpectSkippedUnused(const std::string& bytes,
                           const std::vector<std::pair<size_t, size_t>>& skipped) {
    ASSERT_FALSE(skipped.empty());
    Scan plain = Read("", bytes);
    EXPECT_LE(Rec.Calls, 1 + long(bytes.size() / 65536));
    const std::string trap("\xB4\x04Trap\x99\xFF\x8C", 9);
    std::string scrambled = bytes;
    for (auto [from, to] : skipped) {
      for (size_t i = from; i < to && i < scrambled.size(); ++i) {
        scrambled[i] = trap[(i - from) % trap.size()];
      }
    }
    ASSERT_NE(scrambled, bytes);
    Scan again = Read("", scrambled);
    EXPECT_EQ(again.Result, plain.Result);
    EXPECT_EQ(again.Keys, plain.Keys);
  }
  void ExpectSkippedUnused(const ring::Ring& r) { ExpectSkippedUnused(r.Bytes, r.Skipped); }

  ReadRecordingMachine Rec;
};
