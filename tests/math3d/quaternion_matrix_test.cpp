#include "Near.h"
#include "math3d/Matrix.h"
#include "math3d/Quaternion.h"

#include <cmath>

namespace {

const float kHalfRoot2 = 0.70710678f;

struct MatrixToQuaternionCase {
    const char* name;
    C3DMatrix matrix;
    CQuaternion expected;
};

TEST(QuaternionFromMatrix, WorkedValues)
{
    const MatrixToQuaternionCase cases[] = {
        { "identity", C3DMatrix(), CQuaternion(0, 0, 0, 1) },
        { "half turn about y (trace -1)", C3DMatrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), CQuaternion(0, 1, 0, 0) },
        { "half turn about x", C3DMatrix(1, 0, 0, 0, -1, 0, 0, 0, -1), CQuaternion(1, 0, 0, 0) },
        { "half turn about z", C3DMatrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), CQuaternion(0, 0, 1, 0) },
        // Trace exactly 0 takes the diagonal branch: a third of a turn about (1, 1, 1).
        { "trace 0", C3DMatrix(0, 0, 1, 1, 0, 0, 0, 1, 0), CQuaternion(0.5f, 0.5f, 0.5f, 0.5f) },
        { "quarter turn about z", C3DMatrix(0, -1, 0, 1, 0, 0, 0, 0, 1),
            CQuaternion(0, 0, kHalfRoot2, kHalfRoot2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(QuaternionNear(CQuaternion(c.matrix), c.expected, 1e-6f));
        EXPECT_TRUE(MatrixNear(C3DMatrix().SetQuaternion(c.expected), c.matrix, 1e-6f));
    }
}

TEST(QuaternionFromMatrix, NineValueConstructorReadsRows)
{
    EXPECT_TRUE(
        QuaternionNear(CQuaternion(0, -1, 0, 1, 0, 0, 0, 0, 1), CQuaternion(0, 0, kHalfRoot2, kHalfRoot2)));
}

TEST(QuaternionFromMatrix, RoundTripKeepsTheRotation)
{
    const C3DVector axes[] = { { 1, 2, 3 }, { -1, 0.5f, 0 }, { 0, 0, -1 }, { 0.3f, -0.2f, 0.9f } };
    const float angles[] = { 0.1f, 1.0f, 2.5f, 3.1f, -2.0f };
    for (const auto& axis : axes)
        for (float angle : angles) {
            CQuaternion q(axis, angle);
            C3DMatrix m;
            m.SetQuaternion(q);
            EXPECT_TRUE(SameRotation(CQuaternion(m), q, 2e-6f)) << angle;
        }
}

TEST(Rotation, ConventionsAgree)
{
    // A quarter turn about z turns +x towards +y, by quaternion, matrix and Euler angles alike.
    CQuaternion q(C3DVector(0, 0, 1), kPi / 2);
    EXPECT_TRUE(VectorNear(RotateVector(q, C3DVector(1, 0, 0)), C3DVector(0, 1, 0)));
    C3DMatrix m;
    m.SetAxisAngle(C3DVector(0, 0, 5), kPi / 2);
    EXPECT_TRUE(VectorNear(m * C3DVector(1, 0, 0), C3DVector(0, 1, 0)));

    const C3DVector v(0.3f, -1.2f, 2.0f);
    CQuaternion e;
    e.SetEulerAngles(0.4f, -0.7f, 1.1f);
    C3DMatrix me;
    me.SetEulerAngles(0.4f, -0.7f, 1.1f);
    C3DMatrix mq;
    mq.SetQuaternion(e);
    EXPECT_TRUE(MatrixNear(me, mq));
    EXPECT_TRUE(VectorNear(mq * v, RotateVector(e, v)));
    EXPECT_TRUE(VectorNear(mq.TransposeMultiply(v), InverseRotateVector(e, v)));
    // x first, then the fixed y axis, then the fixed z axis.
    CQuaternion composed = CQuaternion(C3DVector(0, 0, 1), 1.1f) * CQuaternion(C3DVector(0, 1, 0), -0.7f)
        * CQuaternion(C3DVector(1, 0, 0), 0.4f);
    EXPECT_TRUE(QuaternionNear(e, composed));
    C3DMatrix ma;
    ma.SetAxisAngle(C3DVector(1, 2, -2), 0.8f);
    EXPECT_TRUE(MatrixNear(ma, C3DMatrix().SetQuaternion(CQuaternion(C3DVector(1, 2, -2), 0.8f))));
}

TEST(Rotation, InverseUndoesRotation)
{
    CQuaternion q(C3DVector(1, -2, 0.5f), 2.2f);
    C3DVector v(4, -1, 7);
    EXPECT_TRUE(VectorNear(RotateVector(q, InverseRotateVector(q, v)), v, 1e-5f));
    EXPECT_TRUE(QuaternionNear(q.InverseMultiply(q), CQuaternion()));
    // a * b rotates by b first.
    CQuaternion a(C3DVector(0, 0, 1), kPi / 2), b(C3DVector(1, 0, 0), kPi / 2);
    EXPECT_TRUE(VectorNear(
        RotateVector(a * b, C3DVector(0, 1, 0)), RotateVector(a, RotateVector(b, C3DVector(0, 1, 0)))));
}

TEST(AxisAngle, ShortAxisGivesIdentityAndLengthDoesNotMatter)
{
    EXPECT_TRUE(QuaternionNear(CQuaternion(C3DVector(0, 0, 0), 1.0f), CQuaternion()));
    EXPECT_TRUE(QuaternionNear(CQuaternion(C3DVector(1e-8f, 0, 0), 1.0f), CQuaternion()));
    EXPECT_TRUE(
        QuaternionNear(CQuaternion(C3DVector(0, 3, 4), 1.0f), CQuaternion(C3DVector(0, 0.6f, 0.8f), 1.0f)));
    // A zero axis gives the identity matrix instead of not-a-number entries.
    EXPECT_TRUE(MatrixNear(C3DMatrix().SetAxisAngle(C3DVector(), 1.0f), C3DMatrix()));
}

TEST(LookAt, WorkedValues)
{
    struct Case {
        C3DVector direction, up;
        C3DMatrix expected;
    };
    const Case cases[] = {
        { { 0, 0, 1 }, { 0, -1, 0 }, C3DMatrix() },
        { { 0, 0, -1 }, { 0, -1, 0 }, C3DMatrix(-1, 0, 0, 0, 1, 0, 0, 0, -1) },
        // Up parallel to the direction: the shifted up (1, 0, 0) is used.
        { { 0, 1, 0 }, { 0, 1, 0 }, C3DMatrix(0, -1, 0, 0, 0, 1, -1, 0, 0) },
        { { 0, 0, 7 }, { 0, -3, 0 }, C3DMatrix() },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(MatrixNear(C3DMatrix().SetLookAt(c.direction, c.up), c.expected));
    // Camera space: x right, y down (against up), z forward.
    C3DMatrix m;
    m.SetLookAt(C3DVector(1, 0, 0), C3DVector(0, 0, 1));
    EXPECT_TRUE(VectorNear(m * C3DVector(0, 0, 1), C3DVector(1, 0, 0)));
    EXPECT_TRUE(VectorNear(m * C3DVector(0, 1, 0), C3DVector(0, 0, -1)));
    EXPECT_TRUE(SameRotation(CQuaternion(C3DVector(1, 0, 0), C3DVector(0, 0, 1)), CQuaternion(m)));
}

TEST(Slerp, EndPointsAndMidpoint)
{
    CQuaternion a(C3DVector(0, 0, 1), 0.0f), b(C3DVector(0, 0, 1), kPi / 2);
    EXPECT_TRUE(QuaternionNear(Slerp(a, b, 0), a));
    EXPECT_TRUE(QuaternionNear(Slerp(a, b, 1), b));
    EXPECT_TRUE(QuaternionNear(Slerp(a, b, 0.5f), CQuaternion(C3DVector(0, 0, 1), kPi / 4)));
    // A negative dot product takes the shorter arc towards -q2.
    CQuaternion nb(-b.x, -b.y, -b.z, -b.w);
    EXPECT_TRUE(QuaternionNear(Slerp(a, nb, 1), b));
    EXPECT_TRUE(QuaternionNear(Slerp(a, nb, 0.5f), CQuaternion(C3DVector(0, 0, 1), kPi / 4)));
}

TEST(Slerp, EqualAndOppositeOrientationsGiveTheFirst)
{
    CQuaternion q(C3DVector(1, 1, 0), 0.9f);
    CQuaternion nq(-q.x, -q.y, -q.z, -q.w);
    for (float t : { 0.0f, 0.25f, 0.5f, 1.0f }) {
        EXPECT_TRUE(QuaternionNear(Slerp(q, q, t), q));
        EXPECT_TRUE(QuaternionNear(Slerp(q, nq, t), q));
    }
}

TEST(Slerp, NearlyEqualOrientationsMixLinearly)
{
    CQuaternion a(0, 0, 0, 1), b(0, 0, 1e-4f, 1.0f);
    // 1 - dot is below the threshold: the plain linear mix, not of unit length.
    CQuaternion r = Slerp(a, b, 0.5f);
    EXPECT_FLOAT_EQ(r.z, 0.5e-4f);
    EXPECT_FLOAT_EQ(r.w, 1.0f);
}

TEST(SlerpSpin, ExtraTurns)
{
    CQuaternion a, b(C3DVector(0, 0, 1), kPi / 2);
    EXPECT_TRUE(QuaternionNear(SlerpSpin(a, b, 0, 1), a));
    EXPECT_TRUE(QuaternionNear(SlerpSpin(a, b, 0.5f, 0), Slerp(a, b, 0.5f)));
    // One spin adds a half turn of the quaternion, a full turn of the rotation.
    EXPECT_TRUE(SameRotation(SlerpSpin(a, b, 1, 1), b));
}

TEST(ExpLog, RoundTripAndIdentity)
{
    EXPECT_TRUE(QuaternionNear(QuaternionLog(CQuaternion()), CQuaternion(0, 0, 0, 0)));
    EXPECT_TRUE(QuaternionNear(QuaternionExp(C3DVector()), CQuaternion()));
    for (const C3DVector& v : { C3DVector(0.1f, 0.2f, -0.3f), C3DVector(1.5f, 0, 0), C3DVector(-1, 1, 2) }) {
        CQuaternion l = QuaternionLog(QuaternionExp(v));
        EXPECT_TRUE(VectorNear(C3DVector(l.x, l.y, l.z), v, 2e-6f));
        EXPECT_EQ(l.w, 0.0f);
    }
    // Half-angle convention: exp of (0, 0, a/2) is the rotation by a about z.
    EXPECT_TRUE(QuaternionNear(QuaternionExp(C3DVector(0, 0, 0.6f)), CQuaternion(C3DVector(0, 0, 1), 1.2f)));
}

TEST(Normalize, ZeroGivesDefinedValues)
{
    C3DVector n = C3DVector().Normalize();
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_TRUE(VectorNear(C3DVector(3, 0, 4).Normalize(), C3DVector(0.6f, 0, 0.8f)));
    CQuaternion q(0, 0, 0, 0);
    EXPECT_TRUE(QuaternionNear(q.Normalize(), CQuaternion()));
    CQuaternion r(0, 0, 2, 0);
    EXPECT_TRUE(QuaternionNear(r.Normalize(), CQuaternion(0, 0, 1, 0)));
}

TEST(Matrix, ColumnsAndTransposeProducts)
{
    C3DMatrix m;
    m.SetColumns(C3DVector(1, 2, 3), C3DVector(4, 5, 6), C3DVector(7, 8, 9));
    EXPECT_TRUE(MatrixNear(m, C3DMatrix(1, 4, 7, 2, 5, 8, 3, 6, 9), 0));
    EXPECT_TRUE(VectorNear(m.TransposeMultiply(C3DVector(1, 0, 0)), C3DVector(1, 4, 7), 0));
    C3DMatrix b(1, 0, 2, 0, 1, 0, 3, 0, 1);
    // Element ij = sum over k of m(k, i) b(k, j).
    EXPECT_TRUE(MatrixNear(m.TransposeMultiply(b), C3DMatrix(10, 2, 5, 22, 5, 14, 34, 8, 23), 0));
}

} // namespace
