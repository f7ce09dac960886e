// The program's pseudo-random generator.  Start-up seeds it once from the
// clock; the wipe and the random tagline draw from it.
#pragma once

#include <cstddef>
#include <cstdint>

void RandomSeed(uint64_t seed);
uint64_t RandomNext();              // 64 fresh bits
uint32_t RandomBelow(uint32_t n);   // 0 .. n-1 (0 when n is 0)
void RandomFill(uint8_t* buffer, size_t count);
// Back to the fixed seed the program has before start-up seeds it.
void ResetRandom();
