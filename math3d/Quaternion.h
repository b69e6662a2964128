// Orientations as unit quaternions (x, y, z vector part, w scalar part).
//
// Conventions: angles in radians; a unit quaternion (n sin(a/2), cos(a/2)) is
// the rotation by a about the unit axis n; rotating v is q v q^-1 with the
// conjugate as inverse (nothing divides by the norm); a * b rotates by b first
// and then by a.
#pragma once

#include "math3d/Vector.h"

struct C3DMatrix;

struct CQuaternion {
    float x, y, z, w;

    CQuaternion()
        : x(0.0f)
        , y(0.0f)
        , z(0.0f)
        , w(1.0f)
    {
    }
    CQuaternion(float qx, float qy, float qz, float qw)
        : x(qx)
        , y(qy)
        , z(qz)
        , w(qw)
    {
    }
    CQuaternion(const C3DVector& axis, float angle) { SetAxisAngle(axis, angle); }
    explicit CQuaternion(const C3DMatrix& m) { SetMatrix(m); }
    // The matrix of nine values given row by row.
    CQuaternion(
        float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    // The orientation looking along direction with the given up vector.
    CQuaternion(const C3DVector& direction, const C3DVector& up);

    CQuaternion& Set(float qx, float qy, float qz, float qw);
    // An axis shorter than the single-precision epsilon gives the identity.
    CQuaternion& SetAxisAngle(const C3DVector& axis, float angle);
    // About x by ax, then the fixed y by ay, then the fixed z by az.
    CQuaternion& SetEulerAngles(float ax, float ay, float az);
    CQuaternion& SetMatrix(const C3DMatrix& m);
    // Divides by the norm; the zero quaternion becomes the identity.
    CQuaternion& Normalize();

    CQuaternion Conjugate() const { return CQuaternion(-x, -y, -z, w); }
    // The Hamilton product this * q.
    CQuaternion operator*(const CQuaternion& q) const;
    // conjugate(this) * q: the rotation that leads from this orientation to q.
    CQuaternion InverseMultiply(const CQuaternion& q) const;
};

// Four-component dot product.
inline float QuaternionDot(const CQuaternion& a, const CQuaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// q v q^-1 and q^-1 v q.
C3DVector RotateVector(const CQuaternion& q, const C3DVector& v);
C3DVector InverseRotateVector(const CQuaternion& q, const C3DVector& v);

// Spherical interpolation along the shorter arc, not renormalised.
CQuaternion Slerp(const CQuaternion& q1, const CQuaternion& q2, float t);
// Spherical interpolation with extra full turns.
CQuaternion SlerpSpin(const CQuaternion& q1, const CQuaternion& q2, float t, int spins);

// Exponential and logarithm maps; a vector of length a stands for the rotation by 2a.
CQuaternion QuaternionExp(const C3DVector& v);
CQuaternion QuaternionLog(const CQuaternion& q);
