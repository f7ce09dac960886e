// Writes a public key ring of made-up keys for the ring benchmark:
//
//   bench_ringgen FILE [COUNT]
//
// COUNT (10000 by default) version 4 RSA-2048 public keys, each with one
// user id and a self-signature of the size GnuPG gives an RSA-2048
// signature (about 330 bytes), as OpenPGP packets with the headers GnuPG
// writes.  The numbers are pseudo-random (fixed seed, so every run writes
// the same ring) and the signatures do not verify.  User ids are
// "First Last <first.last.N@example.org>"; key number COUNT / 2 is
// "Quentin Zimmermann <quentin@example.org>", the one name the benchmark
// looks for.
#include <gcrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string Be(uint64_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// Old-format header with a one- or two-byte length, as GnuPG writes them.
std::string Packet(int type, const std::string& body) {
  if (body.size() < 256) return char(0x80 | type << 2) + Be(body.size(), 1) + body;
  return char(0x80 | type << 2 | 1) + Be(body.size(), 2) + body;
}

std::string RandomNumber(std::mt19937_64& rng, int bits) {
  std::string n(size_t(bits + 7) / 8, '\0');
  for (char& c : n) c = char(rng() & 0xFF);
  n[0] = char(uint8_t(n[0]) | 0x80);
  n.back() = char(uint8_t(n.back()) | 1);
  return Be(uint64_t(bits), 2) + n;
}

std::string Subpacket(int type, const std::string& data) {
  return char(data.size() + 1) + std::string(1, char(type)) + data;
}

const char* const First[] = {
    "Ada", "Bert", "Carla", "Dirk", "Elena", "Farid", "Greta", "Hugo", "Ines", "Jonas",
    "Katja", "Lars", "Mira", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tara", "Udo",
    "Vera", "Wim", "Xenia", "Yann", "Zora", "Aldo", "Bea", "Cyril", "Dana", "Emil",
    "Fiona", "Gus", "Hanna", "Igor", "Jana", "Kurt", "Lena", "Marek", "Nora", "Otto",
    "Pia", "Ralf", "Sara", "Timo", "Ulla", "Viktor", "Wanda", "Xaver", "Yvonne", "Zeno",
};
const char* const Last[] = {
    "Adler", "Bauer", "Conrad", "Dietz", "Engel", "Fuchs", "Graf", "Hahn", "Ibsen", "Jung",
    "Kraus", "Lang", "Mayer", "Neumann", "Ott", "Peters", "Quast", "Roth", "Schulz", "Thiel",
    "Ulrich", "Vogel", "Weber", "Xander", "York", "Zeller", "Arndt", "Brandt", "Claus", "Dorn",
    "Ebert", "Frank", "Gross", "Horn", "Imhof", "Jahn", "Kuhn", "Lorenz", "Moser", "Nagel",
    "Opitz", "Pohl", "Rauch", "Sauer", "Traut", "Unger", "Voss", "Wolf", "Yilmaz", "Zorn",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s FILE [COUNT]\n", argv[0]);
    return 2;
  }
  long count = argc == 3 ? strtol(argv[2], nullptr, 10) : 10000;
  if (count <= 0) {
    fprintf(stderr, "%s: COUNT must be a positive number\n", argv[0]);
    return 2;
  }
  gcry_check_version(nullptr);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  FILE* out = fopen(argv[1], "wb");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  std::mt19937_64 rng(10000);
  const uint32_t created = 1500000000;
  for (long i = 0; i < count; ++i) {
    uint32_t when = created + uint32_t(i) * 600;
    std::string key = std::string("\x04", 1) + Be(when, 4) + "\x01" + RandomNumber(rng, 2048) +
                      Be(17, 2) + Be(0x010001, 3);
    std::string hashed = std::string("\x99", 1) + Be(key.size(), 2) + key;
    unsigned char fpr[20];
    gcry_md_hash_buffer(GCRY_MD_SHA1, fpr, hashed.data(), hashed.size());
    std::string fingerprint(reinterpret_cast<char*>(fpr), 20);

    std::string userId;
    if (i == count / 2) {
      userId = "Quentin Zimmermann <quentin@example.org>";
    } else {
      std::string first = First[i % 50], last = Last[(i / 50) % 50];
      userId = first + " " + last + " <" + first + "." + last + "." + std::to_string(i) +
               "@example.org>";
    }

    std::string sub = Subpacket(33, "\x04" + fingerprint) + Subpacket(2, Be(when, 4)) +
                      Subpacket(27, "\x03") + Subpacket(11, "\x09\x08\x07\x02") +
                      Subpacket(21, "\x0A\x09\x08\x0B\x02") + Subpacket(22, "\x02\x03\x01") +
                      Subpacket(30, "\x01") + Subpacket(23, "\x80");
    std::string sig = std::string("\x04\x13\x01\x0A", 4) + Be(sub.size(), 2) + sub +
                      Be(10, 2) + Subpacket(16, fingerprint.substr(12)) + Be(rng() & 0xFFFF, 2) +
                      RandomNumber(rng, 2048);
    std::string packets = Packet(6, key) + Packet(13, userId) + Packet(2, sig);
    if (fwrite(packets.data(), 1, packets.size(), out) != packets.size()) {
      perror(argv[1]);
      fclose(out);
      return 1;
    }
  }
  if (fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
