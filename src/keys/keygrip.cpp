/*
 * Reads the algorithm's fields from the public part of an OpenPGP key, builds libgcrypt's
 * public-key expression from them and turns the hash libgcrypt gives into hexadecimal text. A
 * cursor walks the bytes and checks each length before it reads on, so the reads must follow the
 * packet's field order. The numbers read belong to the cursor object and are released with it on
 * every return.
 */
#include "keys/keygrip.h"

#include <gcrypt.h>

#include <vector>

#include "util/text.h"

namespace {

// The fields of the key, as libgcrypt numbers and texts.
struct Fields {
  // At and Left move together, and only after a whole field has been read.
  const uint8_t* At;
  size_t Left;
  std::vector<gcry_mpi_t> Mpis;
  std::string Curve;  // the curve's object identifier, dotted

  Fields(const uint8_t* at, size_t left) : At(at), Left(left) {}
  ~Fields() {
    for (gcry_mpi_t m : Mpis) gcry_mpi_release(m);
  }
  // A copy would release the same numbers a second time.
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  bool Mpi() {
    if (Left < 2) return false;
    // The two-byte prefix counts bits, not bytes: 0x0107 is 263 bits, so (263 + 7) / 8 = 33 bytes
    // follow.
    const size_t bytes = (size_t(At[0] << 8 | At[1]) + 7) / 8;
    if (Left < 2 + bytes) return false;
    gcry_mpi_t m = nullptr;
    if (gcry_mpi_scan(&m, GCRYMPI_FMT_USG, At + 2, bytes, nullptr) != 0) return false;
    Mpis.push_back(m);
    At += 2 + bytes;
    Left -= 2 + bytes;
    return true;
  }
  bool Oid() {
    if (Left < 1 || At[0] == 0 || At[0] == 0xFF || Left < size_t(1) + At[0]) return false;
    const size_t n = At[0];
    const uint8_t* oid = At + 1;
    // The first byte packs two numbers: 0x2B is 43, which gives "1.3".
    Curve = NumberText(oid[0] / 40) + "." + NumberText(oid[0] % 40);
    uint32_t value = 0;
    for (size_t i = 1; i < n; ++i) {
      // Keeps the next shift within int32_t. Seven bits come from each byte, the high bit meaning
      // more follow: 0x97 0x55 gives 23 * 128 + 85 = 3029.
      if (value > uint32_t(INT32_MAX >> 7)) return false;
      value = value << 7 | (oid[i] & 0x7F);
      if (!(oid[i] & 0x80)) {
        Curve += "." + NumberText(int32_t(value));
        value = 0;
      } else if (i + 1 == n) {
        return false;  // cut in the middle of a number
      }
    }
    At += 1 + n;
    Left -= 1 + n;
    return true;
  }
};

void InitGcrypt() {
  if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
    // libgcrypt wants the version check before its other setup calls; the whole setup is skipped
    // once the process has finished it.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
}

// The curve an ECDH key of GnuPG's Curve25519 uses needs its own flag.
bool IsCv25519(const std::string& oid) { return oid == "1.3.6.1.4.1.3029.1.5.1"; }

}  // namespace

bool KeygripOf(const uint8_t* publicPart, size_t length, std::string& grip) {
  grip.clear();
  // Version, four bytes of time and the algorithm fill the first six bytes, so the fields start at
  // 6.
  if (length < 6 || publicPart[0] != 4) return false;
  InitGcrypt();
  Fields f(publicPart + 6, length - 6);
  gcry_sexp_t key = nullptr;
  // Stays nonzero when a field cannot be read or the algorithm is unknown, which leads to the
  // false return below.
  gcry_error_t err = 1;
  switch (publicPart[5]) {
    case 1: case 2: case 3:  // RSA
      if (f.Mpi() && f.Mpi())
        err = gcry_sexp_build(&key, nullptr, "(public-key(rsa(n%m)(e%m)))", f.Mpis[0], f.Mpis[1]);
      break;
    case 17:  // DSA
      if (f.Mpi() && f.Mpi() && f.Mpi() && f.Mpi())
        err = gcry_sexp_build(&key, nullptr, "(public-key(dsa(p%m)(q%m)(g%m)(y%m)))", f.Mpis[0],
                              f.Mpis[1], f.Mpis[2], f.Mpis[3]);
      break;
    case 16: case 20:  // ElGamal
      if (f.Mpi() && f.Mpi() && f.Mpi())
        err = gcry_sexp_build(&key, nullptr, "(public-key(elg(p%m)(g%m)(y%m)))", f.Mpis[0],
                              f.Mpis[1], f.Mpis[2]);
      break;
    case 22:  // EdDSA
      if (f.Oid() && f.Mpi())
        err = gcry_sexp_build(&key, nullptr, "(public-key(ecc(curve%s)(flags eddsa)(q%m)))",
                              f.Curve.c_str(), f.Mpis[0]);
      break;
    case 18:  // ECDH
    // What follows the point in an ECDH key is left unread.
    case 19:  // ECDSA
      if (f.Oid() && f.Mpi())
        err = gcry_sexp_build(&key, nullptr,
                              publicPart[5] == 18 && IsCv25519(f.Curve)
                                  ? "(public-key(ecc(curve%s)(flags djb-tweak)(q%m)))"
                                  : "(public-key(ecc(curve%s)(q%m)))",
                              f.Curve.c_str(), f.Mpis[0]);
      break;
    default:
      break;
  }
  if (err != 0 || !key) return false;
  uint8_t digest[20];
  bool ok = gcry_pk_get_keygrip(key, digest) != nullptr;
  gcry_sexp_release(key);
  if (!ok) return false;
  for (uint8_t b : digest) grip += HexText(b, 2);
  return true;
}
