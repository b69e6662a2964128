// The C runtime's random numbers as the game expects them: 0 to 32767 (RAND_MAX 0x7FFF),
// from the runtime's linear generator. The host's rand reaches 2^31-1 and is not used.
#pragma once

#include <cstdint>

namespace os {

constexpr int CRT_RAND_MAX = 0x7FFF;

// The next number, 0..32767.
int CrtRand();
// Seeds the generator (the runtime starts as if seeded with 1).
void CrtSrand(uint32_t seed);
// Tests: a source that answers instead of the generator (null: the generator again).
void SetCrtRandSource(int (*source)());

} // namespace os
