// The processor's reciprocal estimates (os/estimate.h) in the tests' expectations.
// Processors of different makers give different values within the instructions'
// documented error, so a value a routine reaches through an estimate is either
// bounded by that error or taken from the same estimate at run time
// (OsReciprocalEstimate), never held as one processor gives it; a pixel such a value
// rounds to may lie one step either way.
//
// A test program that includes this header takes MORVANE_CPU_FEATURES, as the
// program does, for the probe's feature word from its start, so that its tests
// draw with the routines of the class that word selects (the runs with another
// maker's estimates give the word of an SSE processor: an AMD processor's probe
// reads the extended feature word, whose SSE bit may be clear).
#pragma once

#include "os/estimate.h"
#include "platform/Clock.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kit {

// Set once, before main; a word that is no number leaves the probe's.
inline const bool g_featuresFromEnvironment = [] {
    const char* text = std::getenv("MORVANE_CPU_FEATURES");
    char* end = nullptr;
    const unsigned long value = text && *text ? std::strtoul(text, &end, 0) : 0;
    if (!end || *end || value > 0xFFFFFFFFul)
        return false;
    ProbeCPU(); // its own run at start-up then finds it done
    CPUFeatures = uint32_t(value);
    return true;
}();

// The documented relative error of RCPPS, RCPSS and RSQRTSS: at most 1.5 x 2^-12.
inline constexpr float kEstimateError = 1.5f / 4096.0f;

// How far a value reached through one estimate may lie from `exact`.
inline float EstimateBound(float exact)
{
    return kEstimateError * std::fabs(exact);
}

// A pixel coordinate reached through an estimate: the one the exact value gives,
// or the next either way.
inline bool WithinAStep(int32_t got, int32_t exact)
{
    return std::abs(got - exact) <= 1;
}

} // namespace kit
