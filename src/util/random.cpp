/*
 * Keeps four words of shared state that each draw advances, so equal seeds give equal sequences; a
 * static object seeds them during static initialisation.
 */
#include "util/random.h"

#include <cstring>

namespace {

// xoshiro256** with a splitmix64 seeding.
uint64_t State[4];

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct Seeder {
  Seeder() { ResetRandom(); }
} SeedAtLoad;

}  // namespace

void RandomSeed(uint64_t seed) {
  // SplitMix advances seed itself, so each word comes from a different step.
  for (auto& s : State) s = SplitMix(seed);
}

uint64_t RandomNext() {
  uint64_t result = Rotl(State[1] * 5, 7) * 9;
  uint64_t t = State[1] << 17;
  State[2] ^= State[0];
  State[3] ^= State[1];
  State[1] ^= State[2];
  State[0] ^= State[3];
  State[2] ^= t;
  State[3] = Rotl(State[3], 45);
  return result;
}

uint32_t RandomBelow(uint32_t n) {
  if (n == 0) return 0;
  // Scales the upper 32 bits by multiplication: with n = 10, 0x80000000 gives 5, and the result
  // stays below n.
  return uint32_t((RandomNext() >> 32) * n >> 32);
}

void RandomFill(uint8_t* buffer, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t v = RandomNext();
    memcpy(buffer + i, &v, 8);
  }
  // A tail of 1 to 7 bytes takes the front of one more draw.
  if (i < count) {
    uint64_t v = RandomNext();
    memcpy(buffer + i, &v, count - i);
  }
}

void ResetRandom() { RandomSeed(0x4F7276656E6978ULL); }
