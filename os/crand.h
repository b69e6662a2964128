// The C runtime's random numbers as the game's data expects them: 0 to 32767
// from the runtime's linear congruential generator, one sequence for the whole
// program. Tests replace the source with one of their own.
#pragma once

#include <cstdint>

constexpr int OS_RAND_MAX = 32767;

// The next number, 0 to OS_RAND_MAX.
int OsRand();
// Restarts the sequence (the runtime's srand).
void OsSrand(uint32_t seed);

// Replaces the source; null restores the runtime's generator. Returns the old one.
using OsRandFunction = int (*)();
OsRandFunction OsSetRand(OsRandFunction source);
