#include "keys/keyring.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
// Bytes kept from a read for the next one.
constexpr long MaxAhead = 8;

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The ring file, read at given positions.  A read may take a few bytes more
// than asked for (only bytes of a packet header or of a packet that is read
// anyway); they are kept and serve the next read, so that the scan reads
// each header with as few calls as possible.  Reads are positioned, so
// skipping costs nothing.
struct RingFile {
  int Handle = -1;
  int64_t Size = 0;
  uint8_t Ahead[MaxAhead] = {};
  int64_t AheadPos = 0;
  long AheadLen = 0;

  // Reads count bytes at pos into out, which has room for count + extra;
  // up to extra bytes after them are read too when a read is needed.
  // False on an input error or a short read.
  bool Read(int64_t pos, uint8_t* out, long count, long extra = 0) {
    long done = 0;
    if (AheadLen > 0 && pos >= AheadPos && pos < AheadPos + AheadLen) {
      long off = long(pos - AheadPos);
      done = std::min(count, AheadLen - off);
      memcpy(out, Ahead + off, size_t(done));
    }
    if (done == count) return true;
    int64_t at = pos + done;
    long need = count - done;
    if (at + need > Size) return false;
    extra = std::max(0L, std::min<long>(extra, long(std::min<int64_t>(Size - at - need, MaxAhead))));
    long got = M().FileReadAt(Handle, at, out + done, need + extra);
    if (got < need) return false;
    AheadPos = at + need;
    AheadLen = got - need;
    memcpy(Ahead, out + count, size_t(AheadLen));
    return true;
  }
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

  explicit Matcher(const std::string& search) {
    Upper = UpperStr(search.substr(0, MaxText));
    if (Upper.size() > 2 && Upper[0] == '0' && Upper[1] == 'X') {
      HexPart = Upper.substr(2);
      ByKeyId = true;
      ByLongId = HexPart.size() == 16 && AllHex(HexPart);
      ByFingerprint = HexPart.size() == 40 && AllHex(HexPart);
    }
    for (int c = 0; c < 256; ++c) Fold[c] = UpCaseChar(uint8_t(c));
  }
  bool Exact() const { return ByLongId || ByFingerprint; }
  // The upper-cased search text occurs in the upper-cased user id.
  bool UserIdMatches(const char* userId, size_t len) const {
    if (Exact()) return false;
    size_t n = Upper.size();
    if (n == 0) return true;
    for (size_t i = 0; i + n <= len; ++i) {
      size_t j = 0;
      while (j < n && Fold[uint8_t(userId[i + j])] == uint8_t(Upper[j])) ++j;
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
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, 256},        // NIST P-256
    {5, {0x2B, 0x81, 0x04, 0x00, 0x22}, 384},                          // NIST P-384
    {5, {0x2B, 0x81, 0x04, 0x00, 0x23}, 521},                          // NIST P-521
    {5, {0x2B, 0x81, 0x04, 0x00, 0x0A}, 256},                          // secp256k1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}, 256},  // brainpoolP256r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}, 384},  // brainpoolP384r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}, 512},  // brainpoolP512r1
    {9, {0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01}, 255},  // Ed25519
    {10, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x97, 0x55, 0x01, 0x05, 0x01}, 255},  // Curve25519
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
// the two-byte length and the public part).  A public-key packet is all
// public and is read in one piece; of a secret-key packet only the public
// fields are read, field by field.
// Unknown: a secret key of an algorithm whose public fields are not known.
// Damaged: the fields run past the packet, or a read failed.
V4Result ReadV4Key(RingFile& f, int64_t body, uint32_t length, bool isSecret, CurrentKey& key) {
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
    long extra = upTo == length ? 2 : 0;  // the next packet's header
    buf.resize(Pre + upTo + size_t(extra));
    if (!f.Read(body + have, buf.data() + Pre + have, long(upTo - have), extra)) {
      damaged = true;
      return false;
    }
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

enum class LengthResult { Ok, Short, Partial };

// Reads a packet's length field at pos: old format, lenSize bytes
// accumulated in 32 bits (of an 8-byte field the last four count); new
// format, one, two or five octets.  Gives the field's size in fieldSize.
LengthResult ReadLength(RingFile& f, int64_t pos, bool newFormat, int lenSize, long extra,
                        uint32_t& length, int& fieldSize) {
  uint8_t b[8 + MaxAhead];
  length = 0;
  if (!newFormat) {
    if (!f.Read(pos, b, lenSize, extra)) return LengthResult::Short;
    for (int i = 0; i < lenSize; ++i) length = length << 8 | b[i];
    fieldSize = lenSize;
    return LengthResult::Ok;
  }
  if (!f.Read(pos, b, 1, extra)) return LengthResult::Short;
  if (b[0] < 192) {
    length = b[0];
    fieldSize = 1;
  } else if (b[0] < 224) {
    if (!f.Read(pos + 1, b + 1, 1, extra)) return LengthResult::Short;
    length = (uint32_t(b[0] - 192) << 8) + b[1] + 192;
    fieldSize = 2;
  } else if (b[0] == 255) {
    if (!f.Read(pos + 1, b + 1, 4, extra)) return LengthResult::Short;
    length = Be32(b + 1);
    fieldSize = 5;
  } else {
    return LengthResult::Partial;  // never valid in a key ring
  }
  return LengthResult::Ok;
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

}  // namespace

KeyList::~KeyList() { FreeKeyList(*this); }

void FreeKeyList(KeyList& list) {
  while (list.First) {
    KeyEntry* next = list.First->Next;
    delete list.First;
    list.First = next;
  }
}

bool ReadKeyRing(const std::string& searchText, const std::string& ringFile, KeyList& list,
                 int32_t& count) {
  FreeKeyList(list);
  count = 0;
  // Only a regular file is opened: a pipe or a device would block or never
  // end.
  FoundFile found;
  if (!M().FindFirst(ringFile, AttrReadOnly | AttrHidden | AttrSystem | AttrArchive, found)) {
    return false;
  }
  RingFile f;
  if (M().FileOpen(ringFile, OpenMode::Read, f.Handle) != DosOk) return false;
  f.Size = M().FileSize(f.Handle);

  Matcher match(searchText);
  KeyEntry* tail = nullptr;
  CurrentKey key;
  // The current key may still be listed; its first user id has been read.
  bool keyPending = false, haveFirst = false;
  std::string firstUserId;
  bool firstLost = false;
  bool openPgpKey = false;  // the key certificate read last is version 4 or later
  bool failure = false;
  bool ioError = f.Size < 0;
  std::vector<uint8_t> buf;
  int64_t pos = 0;

  while (pos < f.Size && !ioError && !failure) {
    uint8_t ctb[1 + 1];
    if (!f.Read(pos, ctb, 1, 1)) {  // the CTB and the first byte after it
      ioError = true;
      break;
    }
    int64_t at = pos + 1;
    if (!(ctb[0] & 0x80)) {
      failure = true;
      break;
    }
    bool newFormat = ctb[0] & 0x40;
    int type = newFormat ? ctb[0] & 0x3F : (ctb[0] & 0x7C) >> 2;
    int lenSize = 1 << (ctb[0] & 3);
    // PGP 2.x reads trust and user-id packets by fixed rules; OpenPGP
    // packets and everything after a version 4 key go by their lengths.
    bool byLength = newFormat || openPgpKey;

    uint32_t length = 0;
    int fieldSize = 0;
    auto readLength = [&](long extra) {
      switch (ReadLength(f, at, newFormat, lenSize, extra, length, fieldSize)) {
        case LengthResult::Ok: return true;
        case LengthResult::Short: ioError = true; return false;
        case LengthResult::Partial: failure = true; return false;
      }
      return false;
    };

    switch (type) {
      case PktSecretKey:
      case PktPublicKey: {
        if (!readLength(1)) break;  // and the version byte
        int64_t body = at + fieldSize;
        int64_t next = body + length;
        uint8_t version;
        if (!f.Read(body, &version, 1)) {
          ioError = true;
          break;
        }
        if (version == 4) {
          switch (ReadV4Key(f, body, length, type == PktSecretKey, key)) {
            case V4Result::Key: keyPending = true; break;
            case V4Result::Unknown: keyPending = false; break;
            case V4Result::Damaged: ioError = true; break;
          }
          openPgpKey = true;
        } else if (version > 4) {
          // A later OpenPGP key format: its packets are skipped by their
          // lengths, and it is not listed.
          keyPending = false;
          openPgpKey = true;
        } else {
          // Version, timestamp, validity, algorithm, bit count, then the
          // last eight bytes of n (all of n when it is shorter).
          uint8_t h[10 + 8];
          if (!f.Read(body, h, 10)) {
            ioError = true;
            break;
          }
          key.Created = Be32(h + 1);
          key.KeyBits = Be16(h + 8);
          key.IsSecret = type == PktSecretKey;
          uint32_t nBytes = (uint32_t(key.KeyBits) + 7) / 8;
          uint32_t idBytes = std::min<uint32_t>(nBytes, 8);
          if (idBytes > 0 && !f.Read(body + 10 + nBytes - idBytes, h + 10, long(idBytes))) {
            ioError = true;
            break;
          }
          uint64_t id = 0;
          for (uint32_t i = 0; i < idBytes; ++i) id = id << 8 | h[10 + i];
          key.SetLongId(id);
          keyPending = true;
          openPgpKey = false;
        }
        haveFirst = false;
        if (!ioError) pos = next;
        break;
      }
      case PktUserId: {
        int64_t text;
        uint32_t textLen;
        if (byLength) {
          if (!readLength(0)) break;
          text = at + fieldSize;
          textLen = length;
        } else {
          uint8_t l;
          if (!f.Read(at, &l, 1)) {
            ioError = true;
            break;
          }
          text = at + 1;
          textLen = l;
        }
        int64_t next = text + textLen;
        if (keyPending) {
          uint32_t n = std::min(textLen, MaxUserIdBytes);
          long extra = n == textLen ? 2 : 0;
          buf.resize(n + size_t(extra));
          if (n > 0 && !f.Read(text, buf.data(), long(n), extra)) {
            ioError = true;
            break;
          }
          const char* userId = reinterpret_cast<const char*>(buf.data());
          size_t len = n;
          // Version 4 user ids are UTF-8; plain ASCII stands as it is.  (Of a
          // user id cut short here, a character cut in two counts as lost.)
          std::string converted;
          bool lost = false;
          if (openPgpKey && std::any_of(buf.begin(), buf.begin() + n,
                                        [](uint8_t c) { return c >= 0x7F; })) {
            converted = Utf8ToCp437(std::string(userId, n), &lost);
            userId = converted.data();
            len = converted.size();
          }
          // Every user id of the key counts; the key is listed by its first.
          bool matched = match.UserIdMatches(userId, len);
          if (!haveFirst) {
            firstUserId.assign(userId, std::min(len, MaxText));
            firstLost = lost;
            haveFirst = true;
            matched = matched || match.KeyMatches(key);
          }
          if (matched) {
            if (!AppendEntry(tail, list, key, firstUserId, firstLost)) {
              ioError = true;  // out of memory: keep what was listed
              break;
            }
            ++count;
            keyPending = false;
          }
        }
        pos = next;
        break;
      }
      case PktTrust:
        if (byLength) {
          if (readLength(0)) pos = at + fieldSize + length;
        } else {
          pos = at + 2;
        }
        break;
      case PktSignature:
        if (readLength(0)) pos = at + fieldSize + length;
        break;
      case PktPublicSubkey:
      case PktSecretSubkey:
      case PktUserAttribute:
        if (!openPgpKey) {
          failure = true;
        } else if (readLength(0)) {
          pos = at + fieldSize + length;
        }
        break;
      default:
        failure = true;
        break;
    }
  }
  M().FileClose(f.Handle);
  return !failure && count > 0;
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
