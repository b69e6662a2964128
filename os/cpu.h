// The processor's identification instructions: CPUID (with the ID-flag test that
// tells whether it exists), RDTSC and an SSE probe. Tests override what CPUID
// reports, so that every processor class and feature word can be reached.
#pragma once

#include <cstdint>
#include <map>

struct OsCpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Whether a bit of the flags register can be changed (the processor has it).
bool OsFlagToggles(uint32_t bit);
// True when bit 21 of the flags register (the ID flag) can be toggled.
bool OsHasCpuid();
// CPUID with EAX = leaf (ECX = 0). Zeros when there is no CPUID.
OsCpuidRegs OsCpuid(uint32_t leaf);
// The time-stamp counter: the processor's, or the installed time source's
// (os/kernel.h; 0 when that source has none).
uint64_t OsReadTimeStampCounter();
// False when the installed time source has no time-stamp counter.
bool OsTimeStampCounterExists();
// Executes one SSE instruction; false when the system refuses it (illegal instruction).
bool OsSseExecutes();

// What the processor reports while an override is installed: whether CPUID
// exists, the registers of each leaf (a leaf not listed gives zeros) and whether
// SSE instructions run.
struct OsCpuOverride {
    bool hasCpuid = true;
    std::map<uint32_t, OsCpuidRegs> leaves;
    bool sseExecutes = true;

    // Leaf 0 with a 12-character vendor string ("GenuineIntel"...).
    void SetVendor(const char* vendor, uint32_t maxLeaf = 1);
    // Leaf 1: the signature in EAX and the feature word in EDX.
    void SetSignature(uint32_t signature, uint32_t featureWord);
    // Leaf 0x80000001: the extended feature word in EDX.
    void SetExtendedFeatures(uint32_t featureWord);
};

// Installs an override (kept by pointer; null returns to the real processor).
// Returns the previous one.
const OsCpuOverride* OsSetCpuOverride(const OsCpuOverride* cpu);
