#include "Near.h"
#include "math3d/Eigen.h"

namespace {

TEST(SymmetricEigen, DiagonalAndZeroMatricesKeepTheUnitAxes)
{
    const float diagonal[9] = { 4, 0, 0, 0, -2, 0, 0, 0, 7 };
    const float zero[9] = {};
    struct Case {
        const float* m;
        float d0, d1, d2;
    } cases[] = { { diagonal, 4, -2, 7 }, { zero, 0, 0, 0 } };
    for (const Case& c : cases) {
        C3DEigenSystem e = SymmetricEigen(c.m);
        ASSERT_EQ(e.eigenvalues.size(), 3u);
        ASSERT_EQ(e.eigenvectors.size(), 3u);
        EXPECT_EQ(e.eigenvalues[0], c.d0);
        EXPECT_EQ(e.eigenvalues[1], c.d1);
        EXPECT_EQ(e.eigenvalues[2], c.d2);
        EXPECT_TRUE(VectorNear(e.eigenvectors[0], C3DVector(1, 0, 0), 0));
        EXPECT_TRUE(VectorNear(e.eigenvectors[1], C3DVector(0, 1, 0), 0));
        EXPECT_TRUE(VectorNear(e.eigenvectors[2], C3DVector(0, 0, 1), 0));
    }
}

TEST(SymmetricEigen, TwoByTwoBlockInTheOrderOfTheRotations)
{
    const float m[9] = { 2, 1, 0, 1, 2, 0, 0, 0, 3 };
    C3DEigenSystem e = SymmetricEigen(m);
    EXPECT_NEAR(e.eigenvalues[0], 1.0f, 1e-6f);
    EXPECT_NEAR(e.eigenvalues[1], 3.0f, 1e-6f);
    EXPECT_NEAR(e.eigenvalues[2], 3.0f, 1e-6f);
    const float r = 1.0f / std::sqrt(2.0f);
    EXPECT_TRUE(VectorNear(e.eigenvectors[0], C3DVector(r, -r, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(e.eigenvectors[1], C3DVector(r, r, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(e.eigenvectors[2], C3DVector(0, 0, 1), 1e-6f));
}

TEST(SymmetricEigen, ReadsOnlyTheUpperTriangle)
{
    // A full matrix: each eigenpair satisfies M v = d v, with the lower triangle ignored.
    const float m[9] = { 4, 1, -2, 99, 3, 0.5f, -99, 42, -1 };
    const float s[3][3] = { { 4, 1, -2 }, { 1, 3, 0.5f }, { -2, 0.5f, -1 } };
    C3DEigenSystem e = SymmetricEigen(m);
    for (int k = 0; k < 3; ++k) {
        const C3DVector& v = e.eigenvectors[k];
        C3DVector mv(s[0][0] * v.x + s[0][1] * v.y + s[0][2] * v.z,
            s[1][0] * v.x + s[1][1] * v.y + s[1][2] * v.z, s[2][0] * v.x + s[2][1] * v.y + s[2][2] * v.z);
        EXPECT_TRUE(VectorNear(mv, v * e.eigenvalues[k], 1e-5f)) << k;
        EXPECT_NEAR(v.SquaredLength(), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(DotProduct(e.eigenvectors[0], e.eigenvectors[1]), 0.0f, 1e-6f);
    EXPECT_NEAR(e.eigenvalues[0] + e.eigenvalues[1] + e.eigenvalues[2], 6.0f, 1e-5f);
}

} // namespace
