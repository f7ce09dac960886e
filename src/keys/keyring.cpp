#include "keys/keyring.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "keys/keygrip.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "util/dates.h"
#include "util/text.h"

namespace {

// Packet types.
enum : int {
  PktSignature = 2,
  PktSecretKey = 5,
  PktPublicKey = 6,
  PktSecretSubkey = 7,
  PktTrust = 12,
  PktUserId = 13,
  PktPublicSubkey = 14,  // a comment packet in PGP 2.x rings
  PktUserAttribute = 17,
};

constexpr size_t MaxText = 255;
// Enough UTF-8 for 255 characters of code page 437.
constexpr uint32_t MaxUserIdBytes = 4 * MaxText;
// The fingerprint hashes the public part with a two-byte length.
constexpr uint32_t MaxPublicPart = 0xFFFF;

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// memset through a pointer the compiler cannot see through, so that a wipe
// of memory about to be released is never left out.
void* (*const volatile WipeMemory)(void*, int, size_t) = memset;

// A window on the ring file: the scan asks for the bytes it looks at, and
// the window reads the file in large blocks, so that a ring costs a few
// reads whatever its number of packets.  Skipped bytes (signature bodies,
// secret parts) may pass through the window but are never looked at; the
// window is wiped when the scan ends.
class RingWindow {
 public:
  RingWindow(int handle, int64_t size) : Handle(handle), Size_(size) {}
  ~RingWindow() { Wipe(); }
  RingWindow(const RingWindow&) = delete;
  RingWindow& operator=(const RingWindow&) = delete;

  int64_t Size() const { return Size_; }

  // The count bytes at pos, or null when the ring does not hold them all
  // (its end, a short read or an input error).  The pointer is good until
  // the next call.
  const uint8_t* Need(int64_t pos, size_t count) {
    if (pos >= Start && pos + int64_t(count) <= Start + Len) return Buf.get() + (pos - Start);
    if (pos < 0 || pos > Size_ || int64_t(count) > Size_ - pos) return nullptr;
    return Fill(pos, count) ? Buf.get() : nullptr;
  }
  // The bytes from pos on and how many of them the window holds: at least
  // want, unless the ring ends (or a read fails) first.
  const uint8_t* Peek(int64_t pos, size_t want, size_t& have) {
    if (pos < 0 || pos >= Size_) return nullptr;
    want = size_t(std::min<int64_t>(int64_t(want), Size_ - pos));
    if (pos < Start || pos + int64_t(want) > Start + Len) Fill(pos, want);
    if (pos < Start || pos >= Start + Len) return nullptr;
    have = size_t(Start + Len - pos);
    return Buf.get() + (pos - Start);
  }

 private:
  // Reads a block from pos on; true when it holds count bytes.
  bool Fill(int64_t pos, size_t count) {
    size_t want = size_t(std::min<int64_t>(int64_t(std::max(count, BlockSize)), Size_ - pos));
    if (Capacity < want) {
      Wipe();
      Buf.reset(new (std::nothrow) uint8_t[want]);
      Capacity = Buf ? want : 0;
      Filled = 0;
      Start = Len = 0;
      if (!Buf) return false;
    }
    long got = M().FileReadAt(Handle, pos, Buf.get(), long(want));
    Start = pos;
    Len = std::max(0L, got);
    Filled = std::max(Filled, size_t(Len));
    return Len >= int64_t(count);
  }

  void Wipe() {
    if (Filled > 0) WipeMemory(Buf.get(), 0, Filled);
  }

  static constexpr size_t BlockSize = 64 * 1024;
  int Handle;
  int64_t Size_;
  std::unique_ptr<uint8_t[]> Buf;
  size_t Capacity = 0;
  int64_t Start = 0;
  int64_t Len = 0;
  size_t Filled = 0;  // bytes of Buf ever read into
};

void InitGcrypt() {
  if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
}

// The key certificate read last.
struct CurrentKey {
  uint16_t KeyBits = 0;
  uint32_t Created = 0;
  bool IsSecret = false;
  // Of a version 4 key: 0x99, the two-byte length and the public part,
  // hashed for the key id and the fingerprint when they are first asked for.
  std::vector<uint8_t> Public;
  bool IdPending = false;

  void SetLongId(uint64_t id) {
    Id = id;
    Print.clear();
    IdPending = false;
  }
  uint64_t LongId() {
    Hash();
    return Id;
  }
  uint32_t KeyId() { return uint32_t(LongId()); }
  const std::string& Fingerprint() {
    Hash();
    return Print;
  }

 private:
  void Hash() {
    if (!IdPending) return;
    uint8_t digest[20];
    InitGcrypt();
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest, Public.data(), Public.size());
    SetLongId(uint64_t(Be32(digest + 12)) << 32 | Be32(digest + 16));
    for (uint8_t b : digest) Print += HexText(b, 2);
  }

  uint64_t Id = 0;
  std::string Print;
};

bool AllHex(const std::string& text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return !text.empty();
}

std::string LongIdHex(uint64_t id) { return HexText(uint32_t(id >> 32), 8) + HexText(uint32_t(id), 8); }

// The search text, prepared once per scan.
struct Matcher {
  std::string Upper;    // the search text upper-cased
  std::string HexPart;  // after "0X"
  bool ByKeyId = false;
  bool ByLongId = false;       // "0x" and 16 digits: that long key id only
  bool ByFingerprint = false;  // "0x" and 40 digits: that fingerprint only
  uint8_t Fold[256];    // UpCaseChar of every character
  // The characters that fold to the search text's first one, when there
  // are at most four of them (there always are but for a blank search).
  uint8_t Starts[4] = {};
  int StartCount = 0;

  explicit Matcher(const std::string& search) {
    Upper = UpperStr(search.substr(0, MaxText));
    if (Upper.size() > 2 && Upper[0] == '0' && Upper[1] == 'X') {
      HexPart = Upper.substr(2);
      ByKeyId = true;
      ByLongId = HexPart.size() == 16 && AllHex(HexPart);
      ByFingerprint = HexPart.size() == 40 && AllHex(HexPart);
    }
    for (int c = 0; c < 256; ++c) Fold[c] = UpCaseChar(uint8_t(c));
    if (Upper.empty()) return;
    for (int c = 0; c < 256; ++c) {
      if (Fold[c] != uint8_t(Upper[0])) continue;
      if (StartCount == 4) {
        StartCount = -1;  // too many: look at every position
        break;
      }
      Starts[StartCount++] = uint8_t(c);
    }
  }

  // The first position from p on, before end, where a character that
  // folds to the search text's first one stands; end when there is none.
  const uint8_t* NextStart(const uint8_t* p, const uint8_t* end) const {
    if (StartCount < 0) {
      while (p < end && Fold[*p] != uint8_t(Upper[0])) ++p;
      return p;
    }
    const uint8_t* first = end;
    for (int k = 0; k < StartCount; ++k) {
      const void* at = memchr(p, Starts[k], size_t(first - p));
      if (at) first = static_cast<const uint8_t*>(at);
    }
    return first;
  }

  bool Exact() const { return ByLongId || ByFingerprint; }
  // The upper-cased search text occurs in the upper-cased user id.
  bool UserIdMatches(const char* userId, size_t len) const {
    if (Exact()) return false;
    size_t n = Upper.size();
    if (n == 0) return true;
    if (len < n) return false;
    const uint8_t* up = reinterpret_cast<const uint8_t*>(Upper.data());
    const uint8_t* u = reinterpret_cast<const uint8_t*>(userId);
    const uint8_t* last = u + (len - n) + 1;  // past the last possible start
    for (const uint8_t* p = NextStart(u, last); p < last; p = NextStart(p + 1, last)) {
      size_t j = 1;
      while (j < n && Fold[p[j]] == up[j]) ++j;
      if (j == n) return true;
    }
    return false;
  }
  // The key itself matches: by its long key id or fingerprint when the
  // text names one, else the hexadecimal part in the eight-digit key id.
  bool KeyMatches(CurrentKey& key) const {
    if (ByLongId) return LongIdHex(key.LongId()) == HexPart;
    if (ByFingerprint) return key.Fingerprint() == HexPart;
    return ByKeyId && Contains(HexText(key.KeyId(), 8), HexPart);
  }
};

// Curves by their object identifier, with their sizes in bits.
struct Curve {
  uint8_t Len;
  uint8_t Oid[10];
  uint16_t Bits;
};
const Curve Curves[] = {
    {9, {0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01}, 255},  // Ed25519
    {10, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x97, 0x55, 0x01, 0x05, 0x01}, 255},  // Curve25519
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, 256},        // NIST P-256
    {5, {0x2B, 0x81, 0x04, 0x00, 0x22}, 384},                          // NIST P-384
    {5, {0x2B, 0x81, 0x04, 0x00, 0x23}, 521},                          // NIST P-521
    {5, {0x2B, 0x81, 0x04, 0x00, 0x0A}, 256},                          // secp256k1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}, 256},  // brainpoolP256r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}, 384},  // brainpoolP384r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}, 512},  // brainpoolP512r1
    {3, {0x2B, 0x65, 0x70}, 255},                                      // Ed25519
    {3, {0x2B, 0x65, 0x6E}, 255},                                      // X25519
    {3, {0x2B, 0x65, 0x71}, 448},                                      // Ed448
    {3, {0x2B, 0x65, 0x6F}, 448},                                      // X448
};

uint16_t CurveBits(const uint8_t* oid, size_t len) {
  for (const Curve& c : Curves) {
    if (c.Len == len && memcmp(c.Oid, oid, len) == 0) return c.Bits;
  }
  return 0;
}

enum class V4Result { Key, Unknown, Damaged };

// Reads the public fields of a version 4 key packet whose body of length
// bytes starts at body: creation time, size and what the key id is hashed
// from (the key id is the low 32 bits of the SHA-1 fingerprint over 0x99,
// the two-byte length and the public part).  Of a public-key packet, all
// public, the whole body is taken; of a secret-key packet only the public
// fields, field by field.
// Unknown: a secret key of an algorithm whose public fields are not known.
// Damaged: the fields run past the packet or past the end of the ring.
V4Result ReadV4Key(RingWindow& w, int64_t body, uint32_t length, bool isSecret, CurrentKey& key) {
  std::vector<uint8_t>& buf = key.Public;
  constexpr size_t Pre = 3;  // room for 0x99 and the length
  uint32_t have = 0;
  bool damaged = false;
  auto need = [&](uint32_t n) -> bool {
    if (damaged) return false;
    if (n <= have) return true;
    if (n > length || n > MaxPublicPart) {
      damaged = true;
      return false;
    }
    uint32_t upTo = isSecret ? n : std::min(length, MaxPublicPart);
    const uint8_t* p = w.Need(body + have, upTo - have);
    if (!p) {
      damaged = true;
      return false;
    }
    buf.insert(buf.end(), p, p + (upTo - have));  // buf holds Pre + have bytes
    have = upTo;
    return true;
  };
  auto b = [&](uint32_t off) { return buf[Pre + off]; };
  uint32_t off = 6;
  auto mpi = [&](uint16_t* bits) -> bool {
    if (!need(off + 2)) return false;
    uint16_t n = Be16(&buf[Pre + off]);
    if (bits) *bits = n;
    off += 2;
    uint32_t bytes = (uint32_t(n) + 7) / 8;
    if (!need(off + bytes)) return false;
    off += bytes;
    return true;
  };
  auto field = [&]() -> bool {  // an octet count, then the octets
    if (!need(off + 1)) return false;
    uint32_t n = b(off);
    if (!need(off + 1 + n)) return false;
    off += 1 + n;
    return true;
  };
  auto fixed = [&](uint32_t bytes) -> bool {
    off += bytes;
    return need(off);
  };
  auto curve = [&]() -> bool {
    uint32_t at = off;
    if (!field()) return false;
    key.KeyBits = CurveBits(&buf[Pre + at + 1], b(at));
    return true;
  };

  buf.resize(Pre);
  if (!need(6)) return V4Result::Damaged;
  key.Created = Be32(&buf[Pre + 1]);
  key.KeyBits = 0;
  key.IsSecret = isSecret;
  bool ok = true;
  switch (b(5)) {
    case 1: case 2: case 3:  // RSA: n, e
      ok = mpi(&key.KeyBits) && mpi(nullptr);
      break;
    case 16: case 20:  // ElGamal: p, g, y
      ok = mpi(&key.KeyBits) && mpi(nullptr) && mpi(nullptr);
      break;
    case 17:  // DSA: p, q, g, y
      ok = mpi(&key.KeyBits) && mpi(nullptr) && mpi(nullptr) && mpi(nullptr);
      break;
    case 19: case 22:  // ECDSA, EdDSA: curve, point
      ok = curve() && mpi(nullptr);
      break;
    case 18:  // ECDH: curve, point, KDF parameters
      ok = curve() && mpi(nullptr) && field();
      break;
    case 25: key.KeyBits = 255; ok = fixed(32); break;  // X25519
    case 26: key.KeyBits = 448; ok = fixed(56); break;  // X448
    case 27: key.KeyBits = 255; ok = fixed(32); break;  // Ed25519
    case 28: key.KeyBits = 448; ok = fixed(57); break;  // Ed448
    default:
      if (isSecret) return V4Result::Unknown;
      ok = need(length);  // all of it is public
      off = length;
      break;
  }
  if (!ok) return V4Result::Damaged;
  buf.resize(Pre + off);
  buf[0] = 0x99;
  buf[1] = uint8_t(off >> 8);
  buf[2] = uint8_t(off);
  key.IdPending = true;
  return V4Result::Key;
}

// Reads a PGP 2.x key certificate whose body starts at body: version,
// timestamp, validity, algorithm, bit count, then the last eight bytes of
// n (all of n when it is shorter).  False when the ring ends first.
bool ReadV3Key(RingWindow& w, int64_t body, bool isSecret, CurrentKey& key) {
  const uint8_t* h = w.Need(body, 10);
  if (!h) return false;
  key.Created = Be32(h + 1);
  key.KeyBits = Be16(h + 8);
  key.IsSecret = isSecret;
  uint32_t nBytes = (uint32_t(key.KeyBits) + 7) / 8;
  uint32_t idBytes = std::min<uint32_t>(nBytes, 8);
  uint64_t id = 0;
  if (idBytes > 0) {
    const uint8_t* n = w.Need(body + 10 + nBytes - idBytes, idBytes);
    if (!n) return false;
    for (uint32_t i = 0; i < idBytes; ++i) id = id << 8 | n[i];
  }
  key.SetLongId(id);
  return true;
}

enum class LengthResult { Ok, Short, Partial };

// Decodes a packet's length field from the have bytes at f: old format,
// lenSize bytes accumulated in 32 bits (of an 8-byte field the last four
// count); new format, one, two or five octets.  Gives the field's size in
// fieldSize.  Short: the ring ends inside the field.
LengthResult ReadLength(const uint8_t* f, size_t have, bool newFormat, int lenSize, uint32_t& length,
                        int& fieldSize) {
  length = 0;
  if (!newFormat) {
    if (have < size_t(lenSize)) return LengthResult::Short;
    for (int i = 0; i < lenSize; ++i) length = length << 8 | f[i];
    fieldSize = lenSize;
    return LengthResult::Ok;
  }
  if (have < 1) return LengthResult::Short;
  if (f[0] < 192) {
    length = f[0];
    fieldSize = 1;
  } else if (f[0] < 224) {
    if (have < 2) return LengthResult::Short;
    length = (uint32_t(f[0] - 192) << 8) + f[1] + 192;
    fieldSize = 2;
  } else if (f[0] == 255) {
    if (have < 5) return LengthResult::Short;
    length = Be32(f + 1);
    fieldSize = 5;
  } else {
    return LengthResult::Partial;  // never valid in a key ring
  }
  return LengthResult::Ok;
}

// No character from 0x7F on, looked at eight at a time.
bool PlainAscii(const uint8_t* text, size_t len) {
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t x;
    memcpy(&x, text + i, 8);
    // A byte from 0x7F on has its top bit set, by itself or after adding 1
    // (a carry out of a byte comes only from 0xFF, which has it already).
    if (((x + 0x0101010101010101) | x) & 0x8080808080808080) return false;
  }
  for (; i < len; ++i) {
    if (text[i] >= 0x7F) return false;
  }
  return true;
}

// Version 4 user ids are UTF-8: one that is not plain ASCII is converted
// to code page 437 (a character cut in two by MaxUserIdBytes counts as
// lost); PGP 2.x ones stand as they are.  True when text was converted
// into out.
bool ConvertedUserId(const uint8_t* text, size_t len, bool openPgp, std::string& out,
                     bool& lost) {
  lost = false;
  if (!openPgp || PlainAscii(text, len)) return false;
  out = Utf8ToCp437(std::string(reinterpret_cast<const char*>(text), len), &lost);
  return true;
}

bool AppendEntry(KeyEntry*& tail, KeyList& list, CurrentKey& key, std::string userId,
                 bool lost) {
  KeyEntry* e = new (std::nothrow) KeyEntry;
  if (!e) return false;
  e->KeyId = key.KeyId();
  e->LongKeyId = key.LongId();
  e->Fingerprint = key.Fingerprint();
  e->UserId = std::move(userId);
  e->UserId.shrink_to_fit();
  e->KeyBits = key.KeyBits;
  e->Created = key.Created;
  e->IsSecret = key.IsSecret;
  e->UserIdLost = lost;
  if (tail) {
    tail->Next = e;
  } else {
    list.First = e;
  }
  tail = e;
  return true;
}

// One scan: the keys found so far and what the packets before told.
struct RingScan {
  const Matcher& Match;
  KeyList& List;
  int32_t& Count;
  KeyEntry* Tail = nullptr;
  CurrentKey Key;
  // The current key may still be listed; its first user id has been read.
  bool KeyPending = false, HaveFirst = false;
  std::string FirstUserId;
  bool FirstLost = false;
  bool OpenPgpKey = false;  // the key certificate read last is version 4 or later
  bool Failure = false;     // a packet that has no place in a ring
  bool Stopped = false;     // the ring ended inside a packet, or memory ran out
  // A keybox read as the secret ring: the directory the keygrips of a
  // block's keys are looked for in, and whether one was found there.
  const std::string* GripDir = nullptr;
  bool BlockHasSecret = false;
  // A packet ring read that way (GnuPG's older pubring.gpg): each key
  // block is kept or dropped when the next one begins, and at the end.
  bool PacketBlocks = false;
  KeyEntry* BlockBefore = nullptr;  // the entry before the block's own
  int32_t BlockCountBefore = 0;

  RingScan(const Matcher& match, KeyList& list, int32_t& count)
      : Match(match), List(list), Count(count) {}

  // The secret part of a key of the block is in the home when the file its
  // keygrip names is.
  void NoteGrip(const uint8_t* publicPart, size_t length) {
    if (!GripDir || BlockHasSecret) return;
    std::string grip;
    BlockHasSecret = KeygripOf(publicPart, length, grip) &&
                     M().KindOf(*GripDir + grip + ".key") == PathKind::Regular;
  }

  // A key certificate of length bytes at body; false when it is cut short.
  bool OnKey(RingWindow& w, int64_t body, uint32_t length, bool isSecret) {
    const uint8_t* version = w.Need(body, 1);
    if (!version) return false;
    if (*version == 4) {
      V4Result r = ReadV4Key(w, body, length, isSecret, Key);
      if (r == V4Result::Damaged) return false;
      KeyPending = r == V4Result::Key;
      OpenPgpKey = true;
      if (KeyPending && GripDir) NoteGrip(Key.Public.data() + 3, Key.Public.size() - 3);
    } else if (*version > 4) {
      // A later OpenPGP key format: its packets are skipped by their
      // lengths, and it is not listed.
      KeyPending = false;
      OpenPgpKey = true;
    } else {
      if (!ReadV3Key(w, body, isSecret, Key)) return false;
      KeyPending = true;
      OpenPgpKey = false;
    }
    HaveFirst = false;
    return true;
  }

  // A user id of length bytes at text: every user id of a key counts, and
  // the key is listed once, by its first.  False when it is cut short or
  // memory runs out.
  bool OnUserId(RingWindow& w, int64_t text, uint32_t length) {
    if (!KeyPending) return true;
    uint32_t n = std::min(length, MaxUserIdBytes);
    const uint8_t* p = n > 0 ? w.Need(text, n) : reinterpret_cast<const uint8_t*>("");
    if (!p) return false;
    const char* userId = reinterpret_cast<const char*>(p);
    size_t len = n;
    std::string converted;
    bool lost;
    if (ConvertedUserId(p, n, OpenPgpKey, converted, lost)) {
      userId = converted.data();
      len = converted.size();
    }
    bool matched = Match.UserIdMatches(userId, len);
    if (!HaveFirst) {
      FirstUserId.assign(userId, std::min(len, MaxText));
      FirstLost = lost;
      HaveFirst = true;
      matched = matched || Match.KeyMatches(Key);
    }
    if (!matched) return true;
    if (!AppendEntry(Tail, List, Key, FirstUserId, FirstLost)) return false;
    ++Count;
    KeyPending = false;
    return true;
  }

  // Walks the packets of the window from from to to, or until a packet
  // fails the scan or is cut short.
  void Walk(RingWindow& w, int64_t from, int64_t to) {
    int64_t pos = from;
    while (pos < to && !Failure && !Stopped) {
      // The CTB and as much of a length field as the ring holds.
      size_t have = 0;
      const uint8_t* h = w.Peek(pos, 1 + 8, have);
      if (!h) {
        Stopped = true;
        break;
      }
      uint8_t ctb = h[0];
      int64_t at = pos + 1;
      if (!(ctb & 0x80)) {
        Failure = true;
        break;
      }
      bool newFormat = ctb & 0x40;
      int type = newFormat ? ctb & 0x3F : (ctb & 0x7C) >> 2;
      int lenSize = 1 << (ctb & 3);
      // PGP 2.x reads trust and user-id packets by fixed rules; OpenPGP
      // packets and everything after a version 4 key go by their lengths.
      bool byLength = newFormat || OpenPgpKey;

      uint32_t length = 0;
      int fieldSize = 0;
      auto readLength = [&]() {
        switch (ReadLength(h + 1, have - 1, newFormat, lenSize, length, fieldSize)) {
          case LengthResult::Ok: return true;
          case LengthResult::Short: Stopped = true; return false;
          case LengthResult::Partial: Failure = true; return false;
        }
        return false;
      };

      switch (type) {
        case PktSecretKey:
        case PktPublicKey:
          if (!readLength()) break;
          if (PacketBlocks) {
            EndBlock();
            BeginBlock();
            BlockHasSecret = type == PktSecretKey;
          }
          if (!OnKey(w, at + fieldSize, length, type == PktSecretKey)) {
            Stopped = true;
            break;
          }
          pos = at + fieldSize + length;
          break;
        case PktUserId: {
          int64_t text;
          if (byLength) {
            if (!readLength()) break;
            text = at + fieldSize;
          } else {
            if (have < 2) {
              Stopped = true;
              break;
            }
            length = h[1];
            text = at + 1;
          }
          if (!OnUserId(w, text, length)) {
            Stopped = true;
            break;
          }
          pos = text + length;
          break;
        }
        case PktTrust:
          if (!byLength) {
            pos = at + 2;
          } else if (readLength()) {
            pos = at + fieldSize + length;
          }
          break;
        case PktSignature:
          if (readLength()) pos = at + fieldSize + length;
          break;
        case PktPublicSubkey:
        case PktSecretSubkey:
        case PktUserAttribute:
          if (!OpenPgpKey) {
            Failure = true;
          } else if (readLength()) {
            const int64_t body = at + fieldSize;
            if (GripDir && type == PktPublicSubkey && length <= MaxPublicPart) {
              const uint8_t* sub = w.Need(body, length);
              if (sub) NoteGrip(sub, length);
            }
            pos = body + length;
          }
          break;
        default:
          Failure = true;
          break;
      }
    }
    // A packet that runs past the end of its block.
    if (pos > to) Stopped = true;
  }

  // The block begins: its entries come after the ones listed so far.
  void BeginBlock() {
    BlockBefore = Tail;
    BlockCountBefore = Count;
    BlockHasSecret = false;
  }
  // The block has ended: as the secret ring, its entries stay (as secret)
  // when one of its keys has its secret part in the home.
  void EndBlock() {
    if (!GripDir) return;
    KeyEntry* first = BlockBefore ? BlockBefore->Next : List.First;
    if (!BlockHasSecret) {
      while (first) {
        KeyEntry* next = first->Next;
        delete first;
        first = next;
      }
      (BlockBefore ? BlockBefore->Next : List.First) = nullptr;
      Tail = BlockBefore;
      Count = BlockCountBefore;
    } else {
      for (KeyEntry* e = first; e; e = e->Next) e->IsSecret = true;
    }
  }

  // GnuPG's keybox: a header blob, then blobs of which the OpenPGP ones
  // (type 2) each hold one key block at an offset of their own.  Ephemeral
  // blobs are not listed, as gpg lists them not.  As the secret ring, a
  // block is listed when one of its keys has its secret part in the home.
  void WalkKeybox(RingWindow& w) {
    int64_t pos = 0;
    while (pos < w.Size() && !Failure && !Stopped) {
      const uint8_t* b = w.Need(pos, 8);
      const uint32_t length = b ? Be32(b) : 0;
      if (!b || length < 8 || length > w.Size() - pos) {
        Failure = true;  // a damaged keybox: what came before stands
        break;
      }
      const uint8_t type = b[4];
      const bool ephemeral = Be16(b + 6) & 2;
      if (type == 2 && !ephemeral) {
        b = w.Need(pos, 16);
        const uint32_t offset = b ? Be32(b + 8) : 0, size = b ? Be32(b + 12) : 0;
        if (!b || offset > length || size > length - offset) {
          Failure = true;
          break;
        }
        BeginBlock();
        KeyPending = HaveFirst = OpenPgpKey = false;
        Walk(w, pos + offset, pos + offset + size);
        Stopped = false;  // a block cut short ends at its blob
        EndBlock();
      }
      pos += length;
    }
  }
};

}  // namespace

KeyList::~KeyList() { FreeKeyList(*this); }

void FreeKeyList(KeyList& list) {
  while (list.First) {
    KeyEntry* next = list.First->Next;
    delete list.First;
    list.First = next;
  }
}

bool IsGnupgKeyringName(const std::string& ringFile) {
  const size_t slash = ringFile.rfind('/');
  return ringFile.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                          "pubring.gpg") == 0;
}

bool IsKeyboxHeader(const uint8_t* head, size_t size) {
  return size >= 12 && head[4] == 1 && head[5] == 1 && memcmp(head + 8, "KBXf", 4) == 0;
}

bool ReadKeyRing(const std::string& searchText, const std::string& ringFile, KeyList& list,
                 int32_t& count, bool secretRing) {
  FreeKeyList(list);
  count = 0;
  // Only a regular file is opened: a pipe or a device would block or never
  // end.
  FoundFile found;
  if (!M().FindFirst(ringFile, AttrReadOnly | AttrHidden | AttrSystem | AttrArchive, found)) {
    return false;
  }
  int handle;
  if (M().FileOpen(ringFile, OpenMode::Read, handle) != DosOk) return false;
  int64_t size = M().FileSize(handle);
  Matcher match(searchText);
  RingScan scan(match, list, count);
  // The keys' secret parts are kept beside a keybox.
  std::string dir = ringFile.substr(0, ringFile.rfind('/') + 1) + "private-keys-v1.d/";
  if (size > 0) {
    RingWindow window(handle, size);
    size_t have = 0;
    const uint8_t* head = window.Peek(0, 12, have);
    if (head && IsKeyboxHeader(head, have)) {
      if (secretRing) scan.GripDir = &dir;
      scan.WalkKeybox(window);
    } else if (secretRing && IsGnupgKeyringName(ringFile)) {
      scan.GripDir = &dir;
      scan.PacketBlocks = true;
      scan.BeginBlock();
      scan.Walk(window, 0, size);
      scan.EndBlock();
    } else {
      scan.Walk(window, 0, size);
    }
  }
  M().FileClose(handle);
  return !scan.Failure && count > 0;
}

std::string KeyIdText(const KeyEntry& key) { return "0x" + HexText(key.KeyId, 8); }

std::string ExactKeyText(const KeyEntry& key) {
  return "0x" + (key.Fingerprint.size() == 40 ? key.Fingerprint : LongIdHex(key.LongKeyId));
}

std::string KeySizeText(const KeyEntry& key) { return NumberText(key.KeyBits) + " bits  "; }

std::string KeyTypeText(const KeyEntry& key) {
  return key.IsSecret ? "Private key " : "Public key ";
}

std::string KeyDateText(const KeyEntry& key, int width) {
  DateTime t = UnixToDateTime(key.Created);
  return PadRight(DateText(t) + " at " + TimeText(t) + " UTC", width);
}
