// OpenPGP packets: framing (old and new headers), key rings as sequences of
// key blocks, key and signature fields, secret-key stubs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

enum PacketTag : int {
  TagPkesk = 1,
  TagSignature = 2,
  TagSkesk = 3,
  TagOnePassSig = 4,
  TagSecretKey = 5,
  TagPublicKey = 6,
  TagSecretSubkey = 7,
  TagCompressed = 8,
  TagSymEncrypted = 9,
  TagMarker = 10,
  TagLiteral = 11,
  TagTrust = 12,
  TagUserId = 13,
  TagPublicSubkey = 14,
  TagUserAttribute = 17,
  TagSymEncryptedMdc = 18,
};

struct Packet {
  int Tag = 0;
  Bytes Header;  // as found: the tag byte and the length
  Bytes Body;
  Bytes TrustAfter;  // in a ring: the trust packets that followed it, as found
  Bytes Raw() const { return Header + Body; }
};

// Reads the packet at data[pos]; false for a bad, partial-length or truncated
// packet. `next` is the offset after it.
bool ReadPacket(const Bytes& data, size_t pos, Packet& packet, size_t& next);
// The same without taking the packet's bytes: its tag and where its body
// starts.
bool ReadPacketHeader(const Bytes& data, size_t pos, int& tag, size_t& bodyStart, size_t& next);

// A packet with a fresh header: the old format for tags below 16.
Bytes MakePacket(int tag, const Bytes& body);

// The fields of a key packet (primary key or subkey, public or secret).
struct KeyInfo {
  bool Known = false;     // version and algorithm understood
  int Version = 0;
  uint32_t Created = 0;
  int Algorithm = 0;
  unsigned Bits = 0;
  Bytes KeyId;            // 8 bytes
  Bytes Fingerprint;      // 20 bytes (version 4) or 16 (versions 2 and 3)
  size_t PublicLength = 0;  // bytes of the body that make the public key
  bool SecretMaterial = false;  // a secret packet that holds more than a stub
  // Upper-case hex.
  std::string KeyIdHex() const { return HexUpper(KeyId); }
  std::string ShortId() const { return KeyIdHex().substr(KeyIdHex().size() > 8 ? 8 : 0); }
  std::string FingerprintHex() const { return HexUpper(Fingerprint); }
};

bool ParseKeyPacket(const Packet& packet, KeyInfo& key);

struct KeyBlock {
  std::vector<Packet> Packets;  // ring-trust packets kept with the packet before them
  KeyInfo Primary;
  bool Secret = false;          // primary is a secret-key packet
  std::vector<KeyInfo> Subkeys;
  std::vector<Bytes> UserIds;   // in ring order
  Bytes Raw() const;            // the packets as found, without trust packets
  std::string Fpr() const { return Primary.FingerprintHex(); }
};

struct Ring {
  std::vector<KeyBlock> Keys;
  bool Damaged = false;  // parsing stopped before the end
  size_t DamageAt = 0;
};

void ParseRing(const Bytes& data, Ring& ring);

// What one pass over a ring's packet headers tells, by the rules of
// ParseRing, without parsing the packets.
struct RingOutline {
  bool Damaged = false;
  size_t DamageAt = 0;
  bool PublicOnly = true;  // public key blocks only: no secret, trust or marker packets, no damage
  struct Block {
    size_t Start = 0, End = 0;     // the key block's bytes
    size_t Body = 0, BodyLength = 0;  // its primary key packet's body
  };
  std::vector<Block> Blocks;
};
void OutlineRing(const Bytes& data, RingOutline& out);

// The keys as a ring file holds them: their trust packets too.
Bytes RingBytes(const std::vector<KeyBlock>& keys);
// The keys as they go to gpg: no trust packets.
Bytes PlainBytes(const std::vector<KeyBlock>& keys);
// Index of the key with this fingerprint (hex), or -1.
int FindByFingerprint(const Ring& ring, const std::string& fpr);

struct SigInfo {
  bool Known = false;
  int Version = 0;
  int Type = 0;
  uint32_t Created = 0;
  Bytes IssuerKeyId;  // 8 bytes when known
  bool Exportable = true;
};

bool ParseSignature(const Bytes& body, SigInfo& sig);

// The key's packets as secret-key packets without any secret material (the
// GNU dummy S2K), or as public-key packets; false when a key packet's public
// part is not understood.
bool StubBlock(const KeyBlock& key, Bytes& out);
bool PublicBlock(const KeyBlock& key, Bytes& out);

// GnuPG's keybox (pubring.kbx): told by its header blob (type 1, version
// 1, "KBXf").  Its OpenPGP blobs each hold one key block.
bool IsKeybox(const Bytes& data);
// The key blocks of the keybox's OpenPGP blobs, in order, as one packet
// sequence; ephemeral blobs (gpg lists them not) and X.509 ones are left
// out.  False when a blob is damaged: the blocks before it stand.
bool KeyboxKeyBlocks(const Bytes& data, Bytes& packets);

// The key's packets as they may leave the ring: no trust packets and no
// signatures marked non-exportable.
Bytes ExportableBlock(const KeyBlock& key);
