// Made-up public key rings shaped like the keys GnuPG makes, for the
// benchmarks: bench_ringgen writes them, bench_pgp builds its home on one.
//
// Shapes (the packets and sizes GnuPG 2.2 writes, old-format headers as it
// writes them below tag 16, new-format ones above):
//   ed25519  Ed25519 primary key, user id, self-signature, Cv25519 subkey,
//            binding signature (about 420 bytes a key); every 100th key also
//            has a photo id (a user attribute, tag 17) with its signature
//   rsa3072  the same with RSA 3072 primary key and subkey (about 1,750 bytes)
//   rsa2048  RSA 2048 primary key, user id, self-signature, no subkey
//   mixed    two Ed25519 keys, then one RSA 3072 key, and so on
//
// The numbers are pseudo-random from a fixed seed, so every run writes the
// same ring; fingerprints are real (they name the keys to gpg), signatures
// do not verify (gpg --list-keys does not check them).  User ids are
// "First Last <first.last.N@example.org>"; key number COUNT / 2 is
// "Quentin Zimmermann <quentin@example.org>".
#pragma once

#include <gcrypt.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace ringshape {

enum class Shape { Ed25519, Rsa3072, Rsa2048, Mixed };

inline bool ParseShape(const std::string& name, Shape& shape) {
  if (name == "ed25519") shape = Shape::Ed25519;
  else if (name == "rsa3072") shape = Shape::Rsa3072;
  else if (name == "rsa2048") shape = Shape::Rsa2048;
  else if (name == "mixed") shape = Shape::Mixed;
  else return false;
  return true;
}

inline std::string Be(uint64_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// Old-format header with a one- or two-byte length, as GnuPG writes them.
inline std::string OldPacket(int tag, const std::string& body) {
  if (body.size() < 256) return char(0x80 | tag << 2) + Be(body.size(), 1) + body;
  return char(0x80 | tag << 2 | 1) + Be(body.size(), 2) + body;
}

// A new-format length: one, two or five octets.
inline std::string NewLength(size_t n) {
  if (n < 192) return std::string(1, char(n));
  if (n < 8384) return std::string(1, char(((n - 192) >> 8) + 192)) + char((n - 192) & 0xFF);
  return char(0xFF) + Be(n, 4);
}

// New-format header (tags from 16 on have no other).
inline std::string NewPacket(int tag, const std::string& body) {
  return char(0xC0 | tag) + NewLength(body.size()) + body;
}

inline std::string Subpacket(int type, const std::string& data) {
  return char(data.size() + 1) + std::string(1, char(type)) + data;
}

class Generator {
 public:
  explicit Generator(Shape shape) : Shape_(shape), Rng(10000) {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(nullptr);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  }

  // The packets of key number i of count.
  std::string Key(long i, long count) {
    uint32_t when = 1500000000 + uint32_t(i) * 600;
    std::string userId = UserId(i, count);
    bool rsa = Shape_ == Shape::Rsa3072 || Shape_ == Shape::Rsa2048 ||
               (Shape_ == Shape::Mixed && i % 3 == 2);
    int bits = Shape_ == Shape::Rsa2048 ? 2048 : 3072;
    std::string primary = rsa ? RsaKey(when, bits) : EdKey(when);
    std::string fpr = Fingerprint(primary);
    std::string out = OldPacket(6, primary) + OldPacket(13, userId);
    out += OldPacket(2, Signature(0x13, rsa, bits, fpr, when, true));
    if (Shape_ != Shape::Rsa2048 && i % 100 == 99) {
      out += NewPacket(17, Photo());
      out += OldPacket(2, Signature(0x13, rsa, bits, fpr, when, false));
    }
    if (Shape_ == Shape::Rsa2048) return out;
    std::string sub = rsa ? RsaKey(when, bits) : CvKey(when);
    out += OldPacket(14, sub);
    out += OldPacket(2, Signature(0x18, rsa, bits, fpr, when, false));
    return out;
  }

  static std::string UserId(long i, long count) {
    static const char* const First[] = {
        "Ada", "Bert", "Carla", "Dirk", "Elena", "Farid", "Greta", "Hugo", "Ines", "Jonas",
        "Katja", "Lars", "Mira", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tara", "Udo",
        "Vera", "Wim", "Xenia", "Yann", "Zora", "Aldo", "Bea", "Cyril", "Dana", "Emil",
        "Fiona", "Gus", "Hanna", "Igor", "Jana", "Kurt", "Lena", "Marek", "Nora", "Otto",
        "Pia", "Ralf", "Sara", "Timo", "Ulla", "Viktor", "Wanda", "Xaver", "Yvonne", "Zeno",
    };
    static const char* const Last[] = {
        "Adler", "Bauer", "Conrad", "Dietz", "Engel", "Fuchs", "Graf", "Hahn", "Ibsen", "Jung",
        "Kraus", "Lang", "Mayer", "Neumann", "Ott", "Peters", "Quast", "Roth", "Schulz", "Thiel",
        "Ulrich", "Vogel", "Weber", "Xander", "York", "Zeller", "Arndt", "Brandt", "Claus", "Dorn",
        "Ebert", "Frank", "Gross", "Horn", "Imhof", "Jahn", "Kuhn", "Lorenz", "Moser", "Nagel",
        "Opitz", "Pohl", "Rauch", "Sauer", "Traut", "Unger", "Voss", "Wolf", "Yilmaz", "Zorn",
    };
    if (i == count / 2) return "Quentin Zimmermann <quentin@example.org>";
    std::string first = First[i % 50], last = Last[(i / 50) % 50];
    return first + " " + last + " <" + first + "." + last + "." + std::to_string(i) +
           "@example.org>";
  }

 private:
  std::string Number(int bits) {
    std::string n(size_t(bits + 7) / 8, '\0');
    for (char& c : n) c = char(Rng() & 0xFF);
    n[0] = char((uint8_t(n[0]) | 0x80) >> ((8 - bits % 8) % 8));
    n.back() = char(uint8_t(n.back()) | 1);
    return Be(uint64_t(bits), 2) + n;
  }
  // A point of the curve form GnuPG stores: 0x40 and 32 bytes, 263 bits.
  std::string Point() {
    std::string q = "\x40";
    for (int k = 0; k < 32; ++k) q += char(Rng() & 0xFF);
    return Be(263, 2) + q;
  }
  std::string RsaKey(uint32_t when, int bits) {
    return std::string("\x04", 1) + Be(when, 4) + "\x01" + Number(bits) + Be(17, 2) +
           Be(0x010001, 3);
  }
  std::string EdKey(uint32_t when) {
    return std::string("\x04", 1) + Be(when, 4) + "\x16" +
           std::string("\x09\x2B\x06\x01\x04\x01\xDA\x47\x0F\x01", 10) + Point();
  }
  std::string CvKey(uint32_t when) {
    return std::string("\x04", 1) + Be(when, 4) + "\x12" +
           std::string("\x0A\x2B\x06\x01\x04\x01\x97\x55\x01\x05\x01", 11) + Point() +
           std::string("\x03\x01\x08\x07", 4);
  }
  static std::string Fingerprint(const std::string& key) {
    std::string hashed = std::string("\x99", 1) + Be(key.size(), 2) + key;
    unsigned char fpr[20];
    gcry_md_hash_buffer(GCRY_MD_SHA1, fpr, hashed.data(), hashed.size());
    return std::string(reinterpret_cast<char*>(fpr), 20);
  }
  // A self-signature (0x13) with the subpackets GnuPG puts on a new key, or
  // a subkey binding (0x18) with issuer, date and key flags.
  std::string Signature(int type, bool rsa, int bits, const std::string& fpr, uint32_t when,
                        bool prefs) {
    std::string hashed = Subpacket(33, "\x04" + fpr) + Subpacket(2, Be(when, 4));
    if (type == 0x13) {
      hashed += Subpacket(27, "\x03");
      if (prefs) {
        hashed += Subpacket(11, "\x09\x08\x07\x02") + Subpacket(21, "\x0A\x09\x08\x0B\x02") +
                  Subpacket(22, "\x02\x03\x01") + Subpacket(30, "\x01") + Subpacket(23, "\x80");
      }
    } else {
      hashed += Subpacket(27, "\x0C");
    }
    std::string head = std::string("\x04", 1) + char(type) + (rsa ? "\x01\x08" : "\x16\x0A");
    std::string sig = head + Be(hashed.size(), 2) + hashed + Be(10, 2) +
                      Subpacket(16, fpr.substr(12)) + Be(Rng() & 0xFFFF, 2);
    if (rsa) {
      sig += Number(bits);
    } else {
      sig += Number(256) + Number(256);
    }
    return sig;
  }
  // A user attribute holding an image subpacket with a made-up JPEG.
  std::string Photo() {
    std::string image = std::string("\x10\x00\x01\x01", 4) + std::string(12, '\0');
    image += "\xFF\xD8\xFF\xE0";
    while (image.size() < 1800) image += char(Rng() & 0xFF);
    return NewLength(image.size() + 1) + "\x01" + image;
  }

  Shape Shape_;
  std::mt19937_64 Rng;
};

// Writes count keys of the shape to out; `insert` (whole key blocks) goes
// in before key number count / 2.  False on a write error.
inline bool WriteRing(FILE* out, Shape shape, long count, const std::string& insert = "") {
  Generator gen(shape);
  for (long i = 0; i < count; ++i) {
    std::string packets = gen.Key(i, count);
    if (i == count / 2) packets = insert + packets;
    if (fwrite(packets.data(), 1, packets.size(), out) != packets.size()) return false;
  }
  return true;
}

}  // namespace ringshape
