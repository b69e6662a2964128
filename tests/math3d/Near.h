// Comparisons of 3D values with a tolerance, for the math3d tests.
#pragma once

#include "math3d/Matrix.h"
#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cmath>
#include <gtest/gtest.h>

inline testing::AssertionResult VectorNear(const C3DVector& a, const C3DVector& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance
        && std::fabs(a.z - b.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
        << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

inline testing::AssertionResult QuaternionNear(
    const CQuaternion& a, const CQuaternion& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance
        && std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The same rotation: q or -q.
inline testing::AssertionResult SameRotation(
    const CQuaternion& a, const CQuaternion& b, float tolerance = 1e-5f)
{
    if (QuaternionNear(a, b, tolerance) || QuaternionNear(a, CQuaternion(-b.x, -b.y, -b.z, -b.w), tolerance))
        return testing::AssertionSuccess();
    return QuaternionNear(a, b, tolerance);
}

inline testing::AssertionResult MatrixNear(const C3DMatrix& a, const C3DMatrix& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance))
                return testing::AssertionFailure()
                    << "m" << r << c << ": " << a.m[r][c] << " vs " << b.m[r][c];
    return testing::AssertionSuccess();
}
