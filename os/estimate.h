// The processor's reciprocal and reciprocal square-root estimates (RCPPS, RCPSS,
// RSQRTSS). The instructions promise only a relative error of at most 1.5 x 2^-12,
// and processors of different makers return different values within it: what a
// routine draws through them is the same on one machine, and may differ by a step
// on another maker's processor.
//
// Builds with MORVANE_ESTIMATE_SEAM (the builds with tests) can make the estimates
// round as another maker's would: with MORVANE_ESTIMATES=other in the environment,
// or OsSetEstimates, each estimate is moved to the other side of the true value,
// 2^-12 of it away (within the documented bound, at least 2^-12 off this
// processor's). A test that holds one processor's values then fails here too.
// Without the seam the functions are the bare instructions.
#pragma once

#include <xmmintrin.h>

enum class EOsEstimates {
    Processor, // the processor's own values
    OtherMaker, // values another maker's processor may give (the seam's builds only)
};

// Whether this build carries the seam.
bool OsEstimateSeamBuilt();
// The estimates' source from now on (MORVANE_ESTIMATES until a call sets it);
// without the seam, Processor whatever is asked. Returns the previous one.
EOsEstimates OsSetEstimates(EOsEstimates estimates);
EOsEstimates OsEstimates();

// One reciprocal, or reciprocal square root, as the routines' estimates give it:
// the tests' expected values.
float OsReciprocalEstimate(float x);
float OsRootReciprocalEstimate(float x);

// The seam's form of an estimate: `native` moved within the bound (see above).
__m128 OsOtherMakerReciprocals(__m128 x, __m128 native);
__m128 OsOtherMakerRootReciprocal(__m128 x, __m128 native); // lane 0

// The routines' estimates, in the libraries built to call them (morvane_library's
// ESTIMATES, which gives each build one form of them; elsewhere they are not
// declared). The namespaces keep the two forms apart.
#if defined(MORVANE_ESTIMATE_SEAM)
bool OsEstimatesOtherMaker();
inline namespace estimate_seam {
inline __m128 OsRcpPs(__m128 x)
{
    const __m128 e = _mm_rcp_ps(x);
    return OsEstimatesOtherMaker() ? OsOtherMakerReciprocals(x, e) : e;
}
inline __m128 OsRcpSs(__m128 x)
{
    const __m128 e = _mm_rcp_ss(x);
    return OsEstimatesOtherMaker() ? _mm_move_ss(e, OsOtherMakerReciprocals(x, e)) : e;
}
inline __m128 OsRsqrtSs(__m128 x)
{
    const __m128 e = _mm_rsqrt_ss(x);
    return OsEstimatesOtherMaker() ? OsOtherMakerRootReciprocal(x, e) : e;
}
} // namespace estimate_seam
#elif defined(MORVANE_ESTIMATE_BARE)
inline namespace estimate_bare {
inline __m128 OsRcpPs(__m128 x)
{
    return _mm_rcp_ps(x);
}
inline __m128 OsRcpSs(__m128 x)
{
    return _mm_rcp_ss(x);
}
inline __m128 OsRsqrtSs(__m128 x)
{
    return _mm_rsqrt_ss(x);
}
} // namespace estimate_bare
#endif
