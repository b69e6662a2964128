#include "os/estimate.h"

#include "os/ssemode.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// -1 until the environment is read.
std::atomic<int> g_estimates { -1 };

int FromEnvironment()
{
#ifdef MORVANE_ESTIMATE_SEAM
    const char* value = std::getenv("MORVANE_ESTIMATES");
    if (value && std::strcmp(value, "other") == 0)
        return int(EOsEstimates::OtherMaker);
#endif
    return int(EOsEstimates::Processor);
}

// `native` on the other side of `exact`, 2^-12 of it away (rounded to the nearest
// float); values the instruction gives as infinity, zero or NaN (and what gives
// them) are kept.
float OtherSide(float native, double exact)
{
    if (!std::isfinite(native) || native == 0.0f || !std::isfinite(exact) || exact == 0.0)
        return native;
    const double step = std::ldexp(std::fabs(exact), -12);
    return float(double(native) > exact ? exact - step : exact + step);
}

// The seam computes under the default control word (round to nearest): its values
// are the same whatever mode the routine that asks runs in.
constexpr unsigned kNearest = 0x1F80;

} // namespace

bool OsEstimateSeamBuilt()
{
#ifdef MORVANE_ESTIMATE_SEAM
    return true;
#else
    return false;
#endif
}

EOsEstimates OsEstimates()
{
    int now = g_estimates.load(std::memory_order_relaxed);
    if (now < 0) {
        int unread = -1;
        now = FromEnvironment();
        if (!g_estimates.compare_exchange_strong(unread, now))
            now = unread;
    }
    return EOsEstimates(now);
}

EOsEstimates OsSetEstimates(EOsEstimates estimates)
{
    const EOsEstimates previous = OsEstimates();
    g_estimates.store(int(OsEstimateSeamBuilt() ? estimates : EOsEstimates::Processor));
    return previous;
}

#ifdef MORVANE_ESTIMATE_SEAM
bool OsEstimatesOtherMaker()
{
    return OsEstimates() == EOsEstimates::OtherMaker;
}
#endif

__m128 OsOtherMakerReciprocals(__m128 x, __m128 native)
{
    const COsSseMode mode(kNearest);
    alignas(16) float in[4], out[4];
    _mm_store_ps(in, x);
    _mm_store_ps(out, native);
    for (int k = 0; k < 4; ++k)
        out[k] = OtherSide(out[k], 1.0 / double(in[k]));
    return _mm_load_ps(out);
}

__m128 OsOtherMakerRootReciprocal(__m128 x, __m128 native)
{
    const COsSseMode mode(kNearest);
    const float v = _mm_cvtss_f32(x);
    const double exact = v > 0.0f ? 1.0 / std::sqrt(double(v)) : 0.0;
    return _mm_move_ss(native, _mm_set_ss(OtherSide(_mm_cvtss_f32(native), exact)));
}

float OsReciprocalEstimate(float x)
{
    const __m128 v = _mm_set_ss(x), e = _mm_rcp_ss(v);
    return _mm_cvtss_f32(OsEstimates() == EOsEstimates::OtherMaker ? OsOtherMakerReciprocals(v, e) : e);
}

float OsRootReciprocalEstimate(float x)
{
    const __m128 v = _mm_set_ss(x), e = _mm_rsqrt_ss(v);
    return _mm_cvtss_f32(OsEstimates() == EOsEstimates::OtherMaker ? OsOtherMakerRootReciprocal(v, e) : e);
}
