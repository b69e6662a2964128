#include "os/cpu.h"

#include "os/kernel.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<const OsCpuOverride*> g_override { nullptr };
}

void OsCpuOverride::SetVendor(const char* vendor, uint32_t maxLeaf)
{
    char text[12] = {};
    memcpy(text, vendor, strnlen(vendor, 12));
    OsCpuidRegs regs;
    regs.eax = maxLeaf;
    memcpy(&regs.ebx, text, 4);
    memcpy(&regs.edx, text + 4, 4);
    memcpy(&regs.ecx, text + 8, 4);
    leaves[0] = regs;
}

void OsCpuOverride::SetSignature(uint32_t signature, uint32_t featureWord)
{
    OsCpuidRegs& regs = leaves[1];
    regs.eax = signature;
    regs.edx = featureWord;
}

void OsCpuOverride::SetExtendedFeatures(uint32_t featureWord)
{
    leaves[0x80000001u].edx = featureWord;
}

const OsCpuOverride* OsSetCpuOverride(const OsCpuOverride* cpu)
{
    return g_override.exchange(cpu);
}

bool OsFlagToggles(uint32_t bit)
{
#if defined(__x86_64__)
    unsigned long long before = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(before ^ bit);
    unsigned long long after = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(before);
    return ((before ^ after) & bit) != 0;
#else
    return false;
#endif
}

bool OsHasCpuid()
{
    if (const OsCpuOverride* cpu = g_override.load())
        return cpu->hasCpuid;
    return OsFlagToggles(0x200000); // the ID flag
}

OsCpuidRegs OsCpuid(uint32_t leaf)
{
    if (const OsCpuOverride* cpu = g_override.load()) {
        if (!cpu->hasCpuid)
            return OsCpuidRegs {};
        auto it = cpu->leaves.find(leaf);
        return it == cpu->leaves.end() ? OsCpuidRegs {} : it->second;
    }
    OsCpuidRegs regs;
#if defined(__x86_64__)
    __asm__ volatile("cpuid"
                     : "=a"(regs.eax), "=b"(regs.ebx), "=c"(regs.ecx), "=d"(regs.edx)
                     : "a"(leaf), "c"(0));
#endif
    return regs;
}

uint64_t OsReadTimeStampCounter()
{
    if (COsTimeSource* source = OsTimeSource())
        return source->HasTimeStampCounter() ? source->TimeStampCounter() : 0;
#if defined(__x86_64__)
    uint32_t lo, hi;
    __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
    return (uint64_t(hi) << 32) | lo;
#else
    return 0;
#endif
}

bool OsTimeStampCounterExists()
{
    COsTimeSource* source = OsTimeSource();
    return !source || source->HasTimeStampCounter();
}

bool OsSseExecutes()
{
    if (const OsCpuOverride* cpu = g_override.load())
        return cpu->sseExecutes;
#if defined(__x86_64__)
    // SSE belongs to the x86-64 base: the instruction always runs here.
    __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
    return true;
#else
    return false;
#endif
}
