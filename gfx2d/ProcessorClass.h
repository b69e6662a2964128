// The sprite library's own processor class, which picks the blitter library and
// the processor name handed to it, and its table of time-stamp tick counters.
#pragma once

#include <cstdint>

// Classes: 0 i386, 1 i486, 2 Pentium, 3 Pentium MMX, 4 Pentium Pro, 5 Pentium II,
// 6 Pentium 4; -1 an unknown family. Also records the MMX flag (SprCpuHasMmx).
int32_t GetCpuClass();
// The MMX flag recorded by the last GetCpuClass (0 before any).
int32_t SprCpuHasMmx();
// The name row of a class (a negative class names "i386").
const char* SprCpuClassName(int32_t cpuClass);

constexpr int SPR_COUNTER_SLOTS = 8;
// Stores the time-stamp counter in the slot.
void Spr_StartCounter(int slot);
// Replaces the slot with the ticks elapsed since Spr_StartCounter.
void Spr_StopCounter(int slot);
uint64_t Spr_GetCounter(int slot);

// Tests: whether the alignment-check flag can be toggled (the real probe while
// no override is set). -1 removes the override.
void SprSetAlignmentCheckOverride(int toggles);
