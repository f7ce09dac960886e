// Writes a public key ring of made-up keys for the ring benchmarks:
//
//   bench_ringgen [--shape ed25519|rsa3072|rsa2048|mixed] FILE [COUNT]
//
// COUNT (10000 by default) keys of the shape (ed25519 by default: what
// GnuPG makes today), as ring_shapes.h describes them.  Key number
// COUNT / 2 is "Quentin Zimmermann <quentin@example.org>", the one name the
// benchmark looks for; every other user id is unique.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ring_shapes.h"

int main(int argc, char** argv) {
  ringshape::Shape shape = ringshape::Shape::Ed25519;
  int at = 1;
  if (at + 1 < argc && std::string(argv[at]) == "--shape") {
    if (!ringshape::ParseShape(argv[at + 1], shape)) {
      fprintf(stderr, "%s: unknown shape %s\n", argv[0], argv[at + 1]);
      return 2;
    }
    at += 2;
  }
  if (argc - at < 1 || argc - at > 2) {
    fprintf(stderr, "usage: %s [--shape ed25519|rsa3072|rsa2048|mixed] FILE [COUNT]\n", argv[0]);
    return 2;
  }
  long count = argc - at == 2 ? strtol(argv[at + 1], nullptr, 10) : 10000;
  if (count <= 0) {
    fprintf(stderr, "%s: COUNT must be a positive number\n", argv[0]);
    return 2;
  }
  FILE* out = fopen(argv[at], "wb");
  if (!out) {
    perror(argv[at]);
    return 1;
  }
  bool ok = ringshape::WriteRing(out, shape, count);
  if (fclose(out) != 0 || !ok) {
    perror(argv[at]);
    return 1;
  }
  return 0;
}
