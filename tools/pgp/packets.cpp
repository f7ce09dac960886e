/*
 * Splits OpenPGP data into packets, groups them into key blocks and writes blocks out again.
 * ReadPacketHeader does the framing for both ParseRing, which copies the packets and reads their
 * key fields through ParseKeyPacket, and OutlineRing, which notes only offsets. On the way out
 * most packets keep the header they were found with; ConvertBlock makes new headers for key
 * packets because it changes their bodies. KeyboxKeyBlocks gathers a keybox's blocks into one
 * packet sequence of the kind ParseRing reads.
 */
#include "packets.h"

#include <gcrypt.h>

#include <cstring>

namespace {

// Laid out as HasSecretMaterial reads it: usage 255, S2K type 101 at offset 2, "GNU" at 4 and mode
// 1 at 7. The length is given because the bytes include zeros.
const Bytes kGnuDummy("\xFF\x00\x65\x00GNU\x01", 8);

void InitGcrypt() {
  static bool done = false;
  if (!done) {
    // libgcrypt wants this call before any other; the null pointer asks for no minimum version.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    done = true;
  }
}

Bytes Hash(int algo, const Bytes& data) {
  InitGcrypt();
  unsigned len = gcry_md_get_algo_dlen(algo);
  Bytes out(len, '\0');
  gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
  return out;
}

// Skips an MPI at body[pos]; its value's bytes and bit count are returned.
bool ReadMpi(const Bytes& body, size_t& pos, size_t& valueStart, size_t& valueLength,
             unsigned& bits) {
  if (pos + 2 > body.size()) return false;
  bits = Be16(body, pos);
  // The count is in bits and the value fills whole bytes: 1023 bits take (1023 + 7) / 8 = 128
  // bytes. `pos` moves only once the whole value is known to fit.
  valueLength = (bits + 7) / 8;
  valueStart = pos + 2;
  if (valueStart + valueLength > body.size()) return false;
  pos = valueStart + valueLength;
  return true;
}

// The first number's bit count serves as the key size: the modulus for RSA, the prime for DSA and
// Elgamal. On failure `pos` may already have moved past earlier numbers.
bool SkipMpis(const Bytes& body, size_t& pos, int count, unsigned& firstBits) {
  for (int i = 0; i < count; ++i) {
    size_t s, l;
    unsigned bits;
    if (!ReadMpi(body, pos, s, l, bits)) return false;
    if (i == 0) firstBits = bits;
  }
  return true;
}

// One length byte and that many bytes, the form of a curve's OID and of the ECDH parameters.
// `value` gets the bytes without the length.
bool SkipCounted(const Bytes& body, size_t& pos, Bytes* value = nullptr) {
  if (pos >= body.size()) return false;
  size_t len = uint8_t(body[pos]);
  if (pos + 1 + len > body.size()) return false;
  if (value) *value = body.substr(pos + 1, len);
  pos += 1 + len;
  return true;
}

// The size comes from a table because the bit count of a curve point is not the key size: an
// uncompressed P-256 point has 515 bits. An unlisted curve gives 0, and the key still counts as
// known.
unsigned CurveBits(const Bytes& oid) {
  struct Curve {
    const char* Oid;
    size_t Length;
    unsigned Bits;
  };
  // Lengths are stored because some of these OIDs contain a zero byte, where a C string would end.
  static const Curve curves[] = {
      {"\x2B\x06\x01\x04\x01\xDA\x47\x0F\x01", 9, 255},       // Ed25519
      {"\x2B\x06\x01\x04\x01\x97\x55\x01\x05\x01", 10, 255},  // Curve25519
      {"\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8, 256},           // NIST P-256
      {"\x2B\x81\x04\x00\x22", 5, 384},                       // NIST P-384
      {"\x2B\x81\x04\x00\x23", 5, 521},                       // NIST P-521
      {"\x2B\x81\x04\x00\x0A", 5, 256},                       // secp256k1
      {"\x2B\x24\x03\x03\x02\x08\x01\x01\x07", 9, 256},       // brainpool P256r1
      {"\x2B\x24\x03\x03\x02\x08\x01\x01\x0B", 9, 384},       // brainpool P384r1
      {"\x2B\x24\x03\x03\x02\x08\x01\x01\x0D", 9, 512},       // brainpool P512r1
  };
  for (const Curve& c : curves)
    if (oid == Bytes(c.Oid, c.Length)) return c.Bits;
  return 0;
}

// Whether a secret key packet's part after the public key holds real
// secret material rather than a stub.
bool HasSecretMaterial(const Bytes& body, size_t pos) {
  if (pos >= body.size()) return false;
  uint8_t usage = uint8_t(body[pos]);
  if (usage == 254 || usage == 255) {
    // cipher, S2K type, hash, "GNU", mode: modes 1 (no secret) and 2 (card)
    if (pos + 8 <= body.size() && uint8_t(body[pos + 2]) == 101 &&
        body.compare(pos + 4, 3, "GNU") == 0) {
      uint8_t mode = uint8_t(body[pos + 7]);
      // Other modes count as real material, as does any other usage byte, such as 0 for an
      // unencrypted key.
      return !(mode == 1 || mode == 2);
    }
  }
  return true;
}

// Walks one subpacket area and adds what it finds to `sig`. `hashed` tells whether the signature
// covers the area; the creation time and the exportable flag are taken only from there, since the
// other area can change without breaking the signature.
bool Subpackets(const Bytes& body, size_t pos, size_t end, SigInfo& sig, bool hashed) {
  while (pos < end) {
    size_t len;
    uint8_t c = uint8_t(body[pos]);
    if (c < 192) {
      len = c;
      pos += 1;
    } else if (c < 255) {
      if (pos + 2 > end) return false;
      // Unlike in packet headers, first bytes 224 to 254 also mean a two-byte length here. Bytes
      // 193 and 8 give (1 << 8) + 8 + 192 = 456.
      len = ((size_t(c) - 192) << 8) + uint8_t(body[pos + 1]) + 192;
      pos += 2;
    } else {
      if (pos + 5 > end) return false;
      len = Be32(body, pos + 1);
      pos += 5;
    }
    // The length counts the type byte, so zero leaves no type to read.
    if (len == 0 || pos + len > end) return false;
    // The top bit marks a subpacket as critical and is not part of the type.
    int type = uint8_t(body[pos]) & 0x7F;
    size_t data = pos + 1, dataLength = len - 1;
    if (type == 16 && dataLength == 8) sig.IssuerKeyId = body.substr(data, 8);
    // A version byte and a 20-byte fingerprint: the key id is its last 8 bytes, at 1 + 12 = 13. An
    // issuer id of type 16 takes precedence, whichever of the two comes first.
    if (type == 33 && dataLength == 21 && sig.IssuerKeyId.empty())
      sig.IssuerKeyId = body.substr(data + 13, 8);
    if (type == 2 && dataLength == 4 && hashed) sig.Created = Be32(body, data);
    if (type == 4 && dataLength == 1 && hashed) sig.Exportable = body[data] != 0;
    pos += len;
  }
  return true;
}

}  // namespace

// The outputs are set only on success, so a caller's values survive a failed read.
bool ReadPacketHeader(const Bytes& data, size_t pos, int& tagOut, size_t& bodyStart, size_t& next) {
  if (pos >= data.size()) return false;
  uint8_t ctb = uint8_t(data[pos]);
  if (!(ctb & 0x80)) return false;
  size_t p = pos + 1;
  size_t length;
  int tag;
  // Bit 6 marks the new format, with the tag in the low six bits. In the old one 0x99 gives tag
  // (0x99 >> 2) & 15 = 6 and length type 1, a two-byte length.
  if (ctb & 0x40) {
    tag = ctb & 0x3F;
    if (p >= data.size()) return false;
    uint8_t o1 = uint8_t(data[p]);
    if (o1 < 192) {
      length = o1;
      p += 1;
    } else if (o1 < 224) {
      if (p + 2 > data.size()) return false;
      length = ((size_t(o1) - 192) << 8) + uint8_t(data[p + 1]) + 192;
      p += 2;
    } else if (o1 == 255) {
      if (p + 5 > data.size()) return false;
      length = Be32(data, p + 1);
      p += 5;
    } else {
      return false;  // partial lengths belong to streamed data, not to key rings
    }
  } else {
    tag = (ctb >> 2) & 0x0F;
    int lt = ctb & 3;
    if (lt == 3) {
      length = data.size() - p;  // indeterminate: up to the end
    } else {
      size_t n = size_t(1) << lt;
      if (p + n > data.size()) return false;
      length = 0;
      for (size_t i = 0; i < n; ++i) length = (length << 8) | uint8_t(data[p + i]);
      p += n;
    }
  }
  // Compared by subtraction, since p + length could wrap for a huge length; each path above leaves
  // p within the data.
  if (length > data.size() - p) return false;
  tagOut = tag;
  bodyStart = p;
  next = p + length;
  return true;
}

bool ReadPacket(const Bytes& data, size_t pos, Packet& packet, size_t& next) {
  size_t body;
  if (!ReadPacketHeader(data, pos, packet.Tag, body, next)) return false;
  // The header is kept as found because its length may be coded longer than MakePacket would code
  // it, and Raw must give the same bytes back.
  packet.Header.assign(data, pos, body - pos);
  packet.Body.assign(data, body, next - body);
  return true;
}

Bytes MakePacket(int tag, const Bytes& body) {
  Bytes out;
  size_t n = body.size();
  // The old format has only four bits for the tag. Its low two bits choose a length of 1, 2 or 4
  // bytes, matching the shift in ReadPacketHeader.
  if (tag < 16) {
    uint8_t ctb = uint8_t(0x80 | (tag << 2));
    if (n < 256) {
      out += char(ctb | 0);
      out += char(n);
    } else if (n < 65536) {
      out += char(ctb | 1);
      out += char(n >> 8);
      out += char(n);
    } else {
      out += char(ctb | 2);
      for (int s = 24; s >= 0; s -= 8) out += char(n >> s);
    }
  } else {
    out += char(0xC0 | tag);
    if (n < 192) {
      out += char(n);
    } else if (n < 8384) {
      // 8383 is the largest length that fits two bytes: 8383 - 192 = 8191 gives 31 + 192 = 223 and
      // 255. A first byte of 224 would be read as a partial length.
      out += char(((n - 192) >> 8) + 192);
      out += char((n - 192) & 0xFF);
    } else {
      out += char(0xFF);
      for (int s = 24; s >= 0; s -= 8) out += char(n >> s);
    }
  }
  return out + body;
}

// Callers must test the result or `Known`: on failure `Known` stays false, though the version,
// time and algorithm may already be filled in.
bool ParseKeyPacket(const Packet& packet, KeyInfo& key) {
  key = KeyInfo();
  const Bytes& b = packet.Body;
  if (b.size() < 6) return false;
  key.Version = uint8_t(b[0]);
  key.Created = Be32(b, 1);
  bool secret = packet.Tag == TagSecretKey || packet.Tag == TagSecretSubkey;
  if (key.Version == 4) {
    key.Algorithm = uint8_t(b[5]);
    size_t pos = 6;
    unsigned bits = 0;
    bool ok;
    switch (key.Algorithm) {
      // The counts are those of the public numbers: n and e for RSA, p, g and y for Elgamal, p, q,
      // g and y for DSA.
      case 1: case 2: case 3: ok = SkipMpis(b, pos, 2, bits); break;
      case 16: case 20: ok = SkipMpis(b, pos, 3, bits); break;
      case 17: ok = SkipMpis(b, pos, 4, bits); break;
      case 18: case 19: case 22: {
        Bytes oid;
        ok = SkipCounted(b, pos, &oid) && SkipMpis(b, pos, 1, bits);
        // ECDH keys carry one more counted field, the KDF parameters, which belongs to the public
        // part and so to the fingerprint.
        if (ok && key.Algorithm == 18) ok = SkipCounted(b, pos);
        bits = CurveBits(oid);
        break;
      }
      // With an unknown algorithm the end of the public part can't be found, so there is no
      // fingerprint or key id either.
      default: ok = false;
    }
    if (!ok) return false;
    key.Bits = bits;
    key.PublicLength = pos;
    // SHA-1 over 0x99, the two-byte length and the public part.
    InitGcrypt();
    // Only the public part is hashed, and always after 0x99 whatever header the packet had, so a
    // secret packet and its public counterpart get the same fingerprint.
    char head[3] = {char(0x99), char(pos >> 8), char(pos & 0xFF)};
    gcry_buffer_t parts[2] = {};
    parts[0].size = parts[0].len = sizeof head;
    parts[0].data = head;
    parts[1].size = parts[1].len = pos;
    parts[1].data = const_cast<char*>(b.data());
    key.Fingerprint.resize(20);
    gcry_md_hash_buffers(GCRY_MD_SHA1, 0, key.Fingerprint.data(), parts, 2);
    key.KeyId.assign(key.Fingerprint, 12, 8);
  } else if (key.Version == 2 || key.Version == 3) {
    // Versions 2 and 3 have a two-byte validity period after the time, which puts the algorithm at
    // 7 and the numbers at 8.
    if (b.size() < 8) return false;
    key.Algorithm = uint8_t(b[7]);
    if (key.Algorithm < 1 || key.Algorithm > 3) return false;
    size_t pos = 8, ns, nl, es, el;
    unsigned nbits, ebits;
    // The key id is the low 8 bytes of the modulus, so a shorter modulus would make the offset
    // below fall before its start.
    if (!ReadMpi(b, pos, ns, nl, nbits) || !ReadMpi(b, pos, es, el, ebits) || nl < 8) return false;
    key.Bits = nbits;
    key.PublicLength = pos;
    key.KeyId = b.substr(ns + nl - 8, 8);
    // The MD5 covers the bytes of both numbers without their bit counts.
    key.Fingerprint = Hash(GCRY_MD_MD5, b.substr(ns, nl) + b.substr(es, el));
  } else {
    return false;
  }
  key.SecretMaterial = secret && HasSecretMaterial(b, key.PublicLength);
  key.Known = true;
  return true;
}

Bytes KeyBlock::Raw() const {
  Bytes out;
  for (const Packet& p : Packets) {
    out += p.Header;
    out += p.Body;
  }
  return out;
}

// Stops at the first packet it can't place. The keys read before it stay in the ring, and DamageAt
// gives the offset of that packet.
void ParseRing(const Bytes& data, Ring& ring) {
  ring = Ring();
  size_t pos = 0;
  while (pos < data.size()) {
    Packet p;
    size_t next;
    if (!ReadPacket(data, pos, p, next)) {
      ring.Damaged = true;
      ring.DamageAt = pos;
      return;
    }
    if (p.Tag == TagTrust || p.Tag == TagMarker) {
      // PGP 2.x keeps its trust in these; they stay with the packet before.
      if (p.Tag == TagTrust && !ring.Keys.empty()) ring.Keys.back().Packets.back().TrustAfter += p.Raw();
      pos = next;
      continue;
    }
    if (p.Tag == TagPublicKey || p.Tag == TagSecretKey) {
      KeyBlock& key = ring.Keys.emplace_back();
      key.Secret = p.Tag == TagSecretKey;
      // The result is ignored on purpose of the block's structure: a key not understood stays in
      // the ring with Known false, and its packets are written back unchanged.
      ParseKeyPacket(p, key.Primary);
      key.Packets.reserve(6);
      // Comes last because the move empties `p`. With the primary packet stored at once no block
      // is without packets, which the trust branch above relies on.
      key.Packets.push_back(std::move(p));
    } else if (ring.Keys.empty() ||
               !(p.Tag == TagUserId || p.Tag == TagSignature || p.Tag == TagPublicSubkey ||
                 p.Tag == TagSecretSubkey || p.Tag == TagUserAttribute)) {
      ring.Damaged = true;  // not a key ring packet, or one before any key
      ring.DamageAt = pos;
      return;
    } else {
      KeyBlock& key = ring.Keys.back();
      if (p.Tag == TagUserId) key.UserIds.push_back(p.Body);
      if (p.Tag == TagPublicSubkey || p.Tag == TagSecretSubkey) {
        // The entry is added before parsing, so Subkeys has one for each subkey packet, even one
        // that is not understood.
        ParseKeyPacket(p, key.Subkeys.emplace_back());
      }
      key.Packets.push_back(std::move(p));
    }
    pos = next;
  }
}

// Must accept and refuse the same packets as ParseRing, so that both report damage at the same
// offset. A change to the tags allowed in one has to be made in the other.
void OutlineRing(const Bytes& data, RingOutline& out) {
  out = RingOutline();
  bool inKey = false;
  size_t pos = 0;
  while (pos < data.size()) {
    int tag;
    size_t body, next;
    if (!ReadPacketHeader(data, pos, tag, body, next)) {
      out.Damaged = true;
      out.DamageAt = pos;
      break;
    }
    if (tag == TagPublicKey || tag == TagSecretKey) {
      inKey = true;
      out.Blocks.push_back({pos, next, body, next - body});
    } else if (!inKey || !(tag == TagUserId || tag == TagSignature || tag == TagPublicSubkey ||
                           tag == TagSecretSubkey || tag == TagUserAttribute)) {
      // Trust and marker packets ahead of the first key are passed over, not counted as damage.
      if (tag != TagTrust && tag != TagMarker) {
        out.Damaged = true;
        out.DamageAt = pos;
        break;
      }
    }
    if (tag == TagSecretKey || tag == TagSecretSubkey || tag == TagTrust || tag == TagMarker)
      out.PublicOnly = false;
    // Each packet after the primary pushes the end outward, so a block's range includes its trust
    // and marker packets.
    if (inKey) out.Blocks.back().End = next;
    pos = next;
  }
  if (out.Damaged) out.PublicOnly = false;
}

// Each packet is followed by the trust packets that stood behind it, which restores their order.
// Marker packets were dropped in parsing and do not come back.
Bytes RingBytes(const std::vector<KeyBlock>& keys) {
  Bytes out;
  for (const KeyBlock& k : keys)
    for (const Packet& p : k.Packets) out += p.Raw() + p.TrustAfter;
  return out;
}

Bytes PlainBytes(const std::vector<KeyBlock>& keys) {
  Bytes out;
  for (const KeyBlock& k : keys) out += k.Raw();
  return out;
}

// The comparison is exact, so `fpr` must be upper-case hex. Of several keys with the same
// fingerprint the first is returned.
int FindByFingerprint(const Ring& ring, const std::string& fpr) {
  for (size_t i = 0; i < ring.Keys.size(); ++i)
    if (ring.Keys[i].Primary.Known && ring.Keys[i].Fpr() == fpr) return int(i);
  return -1;
}

bool ParseSignature(const Bytes& b, SigInfo& sig) {
  sig = SigInfo();
  if (b.empty()) return false;
  sig.Version = uint8_t(b[0]);
  if (sig.Version == 2 || sig.Version == 3) {
    // Byte 1 is the length of the hashed part, 5 for the type and the time. The issuer's key id
    // ends at 7 + 8 = 15, hence the smallest size.
    if (b.size() < 15 || uint8_t(b[1]) != 5) return false;
    sig.Type = uint8_t(b[2]);
    sig.Created = Be32(b, 3);
    sig.IssuerKeyId = b.substr(7, 8);
  } else if (sig.Version == 4) {
    if (b.size() < 6) return false;
    sig.Type = uint8_t(b[1]);
    size_t hashedLength = Be16(b, 4);
    size_t pos = 6;
    // The 2 leaves room for the length of the unhashed area, which is read right after the hashed
    // one.
    if (pos + hashedLength + 2 > b.size()) return false;
    if (!Subpackets(b, pos, pos + hashedLength, sig, true)) return false;
    pos += hashedLength;
    size_t unhashedLength = Be16(b, pos);
    pos += 2;
    if (pos + unhashedLength > b.size()) return false;
    if (!Subpackets(b, pos, pos + unhashedLength, sig, false)) return false;
  } else {
    return false;
  }
  sig.Known = true;
  return true;
}

namespace {

// Shared by StubBlock and PublicBlock. User ids and signatures pass through unchanged; on false
// `out` may hold the packets converted so far and must not be used.
bool ConvertBlock(const KeyBlock& key, bool toSecret, Bytes& out) {
  out.clear();
  for (const Packet& p : key.Packets) {
    bool primary = p.Tag == TagPublicKey || p.Tag == TagSecretKey;
    bool sub = p.Tag == TagPublicSubkey || p.Tag == TagSecretSubkey;
    if (p.Tag == TagTrust) continue;
    if (!primary && !sub) {
      out += p.Header;
      out += p.Body;
      continue;
    }
    KeyInfo k;
    if (!ParseKeyPacket(p, k)) return false;
    // Cutting at the public length drops any secret part in both directions; a stub then gets the
    // dummy bytes in its place.
    Bytes body = p.Body.substr(0, k.PublicLength);
    int tag;
    if (toSecret) {
      body += kGnuDummy;
      tag = primary ? TagSecretKey : TagSecretSubkey;
    } else {
      tag = primary ? TagPublicKey : TagPublicSubkey;
    }
    out += MakePacket(tag, body);
  }
  return true;
}

}  // namespace

bool StubBlock(const KeyBlock& key, Bytes& out) { return ConvertBlock(key, true, out); }
bool PublicBlock(const KeyBlock& key, Bytes& out) { return ConvertBlock(key, false, out); }

Bytes ExportableBlock(const KeyBlock& key) {
  Bytes out;
  for (const Packet& p : key.Packets) {
    if (p.Tag == TagTrust) continue;
    if (p.Tag == TagSignature) {
      SigInfo sig;
      // A signature that can't be parsed is kept, as is one without an exportable flag, because
      // Exportable starts out true.
      if (ParseSignature(p.Body, sig) && !sig.Exportable) continue;
    }
    out += p.Header;
    out += p.Body;
  }
  return out;
}

bool IsKeybox(const Bytes& data) {
  return data.size() >= 12 && data[4] == 1 && data[5] == 1 && data.compare(8, 4, "KBXf") == 0;
}

// Walks the blobs by the length each one begins with, which counts the whole blob.
bool KeyboxKeyBlocks(const Bytes& data, Bytes& packets) {
  packets.clear();
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 16) return false;
    const size_t length = Be32(data, at);
    // The lower limit covers the fields read below, up to offset 16, and keeps `at` moving
    // forward: a length of 0 would repeat the same blob for ever.
    if (length < 16 || length > data.size() - at) return false;
    const int type = uint8_t(data[at + 4]);
    const uint32_t flags = Be16(data, at + 6);
    if (type == 2 && !(flags & 2)) {
      const size_t offset = Be32(data, at + 8), size = Be32(data, at + 12);
      // The offset counts from the start of the blob. Testing it first keeps the subtraction from
      // going below zero.
      if (offset > length || size > length - offset) return false;
      packets.append(data, at + offset, size);
    }
    at += length;
  }
  return true;
}
