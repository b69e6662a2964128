#include "gfx2d/ProcessorClass.h"

#include "os/cpu.h"

namespace {
int32_t g_mmx = 0;
uint64_t g_counters[SPR_COUNTER_SLOTS] = {};
int g_alignmentOverride = -1;

const char* const g_classNames[]
    = { "i386", "i486", "Pentium", "PentiumMMX", "PentiumPro", "PentiumII", "Pentium4" };

// Bit 18 of the flags register (alignment check) exists from the 486 on.
bool AlignmentCheckToggles()
{
    if (g_alignmentOverride >= 0)
        return g_alignmentOverride != 0;
    return OsFlagToggles(0x40000);
}

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < SPR_COUNTER_SLOTS;
}
} // namespace

int32_t GetCpuClass()
{
    if (!AlignmentCheckToggles())
        return 0;
    if (!OsHasCpuid())
        return 1;
    OsCpuidRegs regs = OsCpuid(1);
    uint32_t family = (regs.eax >> 8) & 0xf;
    if (family == 4)
        return 1;
    g_mmx = (regs.edx >> 23) & 1;
    switch (family) {
    case 5:
        return 2 + g_mmx;
    case 6:
        return 4 + g_mmx;
    case 15:
        return 5 + g_mmx;
    default:
        return -1;
    }
}

int32_t SprCpuHasMmx()
{
    return g_mmx;
}

const char* SprCpuClassName(int32_t cpuClass)
{
    if (cpuClass < 0 || cpuClass > 6)
        cpuClass = 0;
    return g_classNames[cpuClass];
}

void Spr_StartCounter(int slot)
{
    if (ValidSlot(slot))
        g_counters[slot] = OsReadTimeStampCounter();
}

void Spr_StopCounter(int slot)
{
    if (ValidSlot(slot))
        g_counters[slot] = OsReadTimeStampCounter() - g_counters[slot];
}

uint64_t Spr_GetCounter(int slot)
{
    return ValidSlot(slot) ? g_counters[slot] : 0;
}

void SprSetAlignmentCheckOverride(int toggles)
{
    g_alignmentOverride = toggles;
}
