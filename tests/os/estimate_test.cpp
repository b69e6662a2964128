// The processor's reciprocal estimates and the seam that makes them round as
// another maker's: both within the instructions' documented error, the seam's at
// least 2^-12 off the processor's, and the values the instructions give as
// infinity or zero kept.
#include "kit/estimates.h"
#include "os/estimate.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

// Puts the estimates' source back when the test ends.
class Estimates : public ::testing::Test {
protected:
    ~Estimates() override { OsSetEstimates(m_saved); }
    EOsEstimates m_saved = OsSetEstimates(EOsEstimates::Processor);
};

const float kValues[] = { 9.0f, 3.0f, 7.0f, 100.0f, 1.0f, 0.3f, 1234.5f, -9.0f, 3e-30f, 2e30f };

float Processor(float x, bool root)
{
    const __m128 v = _mm_set_ss(x);
    return _mm_cvtss_f32(root ? _mm_rsqrt_ss(v) : _mm_rcp_ss(v));
}

TEST_F(Estimates, BothSourcesStayWithinTheDocumentedError)
{
    for (const bool root : { false, true }) {
        for (const float x : kValues) {
            if (root && x < 0.0f)
                continue;
            SCOPED_TRACE(testing::Message() << (root ? "1/sqrt " : "1/") << x);
            const double exact = root ? 1.0 / std::sqrt(double(x)) : 1.0 / double(x);
            const auto estimate = [&] { return root ? OsRootReciprocalEstimate(x) : OsReciprocalEstimate(x); };
            OsSetEstimates(EOsEstimates::Processor);
            const float own = estimate();
            EXPECT_EQ(own, Processor(x, root));
            EXPECT_LE(std::fabs(own - exact), double(kit::kEstimateError) * std::fabs(exact));
            OsSetEstimates(EOsEstimates::OtherMaker);
            const float other = estimate();
            EXPECT_LE(std::fabs(other - exact), double(kit::kEstimateError) * std::fabs(exact));
            if (OsEstimateSeamBuilt())
                EXPECT_GE(std::fabs(double(other) - own), 0.999 * std::ldexp(std::fabs(exact), -12));
            else
                EXPECT_EQ(other, own);
        }
    }
}

TEST_F(Estimates, TheSeamKeepsInfinitiesAndZeros)
{
    OsSetEstimates(EOsEstimates::OtherMaker);
    EXPECT_EQ(OsReciprocalEstimate(0.0f), INFINITY);
    EXPECT_EQ(OsReciprocalEstimate(-0.0f), -INFINITY);
    EXPECT_EQ(OsReciprocalEstimate(INFINITY), 0.0f);
    EXPECT_EQ(OsRootReciprocalEstimate(0.0f), INFINITY);
    EXPECT_TRUE(std::isnan(OsRootReciprocalEstimate(-1.0f)));
    EXPECT_TRUE(std::isnan(OsReciprocalEstimate(NAN)));
}

TEST_F(Estimates, TheSourceIsTheLastSet)
{
    // Without the seam the processor's values stay, whatever is asked.
    const EOsEstimates other = OsEstimateSeamBuilt() ? EOsEstimates::OtherMaker : EOsEstimates::Processor;
    OsSetEstimates(EOsEstimates::OtherMaker);
    EXPECT_EQ(OsEstimates(), other);
    EXPECT_EQ(OsSetEstimates(EOsEstimates::Processor), other);
    EXPECT_EQ(OsEstimates(), EOsEstimates::Processor);
}

} // namespace
