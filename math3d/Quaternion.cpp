#include "math3d/Quaternion.h"

#include "math3d/Matrix.h"

#include <cmath>

CQuaternion::CQuaternion(
    float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
{
    SetMatrix(C3DMatrix(m00, m01, m02, m10, m11, m12, m20, m21, m22));
}

CQuaternion::CQuaternion(const C3DVector& direction, const C3DVector& up)
{
    C3DMatrix m;
    m.SetLookAt(direction, up);
    SetMatrix(m);
}

CQuaternion& CQuaternion::Set(float qx, float qy, float qz, float qw)
{
    x = qx;
    y = qy;
    z = qz;
    w = qw;
    return *this;
}

CQuaternion& CQuaternion::SetAxisAngle(const C3DVector& axis, float angle)
{
    float length = std::sqrt(axis.SquaredLength());
    if (length < kFloatEpsilon)
        return Set(0.0f, 0.0f, 0.0f, 1.0f);
    float half = angle * 0.5f;
    float scale = std::sin(half) / length;
    return Set(axis.x * scale, axis.y * scale, axis.z * scale, std::cos(half));
}

CQuaternion& CQuaternion::SetEulerAngles(float ax, float ay, float az)
{
    float hx = ax * 0.5f, hy = ay * 0.5f, hz = az * 0.5f;
    float cx = std::cos(hx), sx = std::sin(hx);
    float cy = std::cos(hy), sy = std::sin(hy);
    float cz = std::cos(hz), sz = std::sin(hz);
    return Set(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
        cx * cy * cz + sx * sy * sz);
}

CQuaternion& CQuaternion::SetMatrix(const C3DMatrix& matrix)
{
    const float(&m)[3][3] = matrix.m;
    float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        w = s / 2.0f;
        float k = 0.5f / s;
        x = (m[2][1] - m[1][2]) * k;
        y = (m[0][2] - m[2][0]) * k;
        z = (m[1][0] - m[0][1]) * k;
        return *this;
    }
    static const int next[3] = { 1, 2, 0 };
    int i = m[1][1] > m[0][0] ? 1 : 0;
    if (m[2][2] > m[i][i])
        i = 2;
    int j = next[i];
    int k = next[j];
    float s = std::sqrt(m[i][i] - (m[k][k] + m[j][j]) + 1.0f);
    float q[3];
    q[i] = s / 2.0f;
    float h = 0.5f / s;
    q[j] = (m[j][i] + m[i][j]) * h;
    q[k] = (m[k][i] + m[i][k]) * h;
    w = (m[k][j] - m[j][k]) * h;
    x = q[0];
    y = q[1];
    z = q[2];
    return *this;
}

CQuaternion& CQuaternion::Normalize()
{
    float norm = std::sqrt(QuaternionDot(*this, *this));
    if (!(norm > 0.0f) || std::isinf(norm))
        return Set(0.0f, 0.0f, 0.0f, 1.0f);
    float k = 1.0f / norm;
    return Set(x * k, y * k, z * k, w * k);
}

CQuaternion CQuaternion::operator*(const CQuaternion& b) const
{
    const CQuaternion& a = *this;
    return CQuaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

CQuaternion CQuaternion::InverseMultiply(const CQuaternion& q) const
{
    return Conjugate() * q;
}

C3DVector RotateVector(const CQuaternion& q, const C3DVector& v)
{
    CQuaternion r = (q * CQuaternion(v.x, v.y, v.z, 0.0f)) * q.Conjugate();
    return C3DVector(r.x, r.y, r.z);
}

C3DVector InverseRotateVector(const CQuaternion& q, const C3DVector& v)
{
    CQuaternion r = (q.Conjugate() * CQuaternion(v.x, v.y, v.z, 0.0f)) * q;
    return C3DVector(r.x, r.y, r.z);
}

// The four-component dot product made non-negative; flip tells that the arc
// runs towards -q2.
static float ShorterArc(const CQuaternion& q1, const CQuaternion& q2, bool& flip)
{
    float c = QuaternionDot(q1, q2);
    flip = c < 0.0f;
    return flip ? -c : c;
}

// q1 w1 + q2 w2 (w2 negated with flip), not renormalised.
static CQuaternion Mix(const CQuaternion& q1, float w1, const CQuaternion& q2, float w2, bool flip)
{
    if (flip)
        w2 = -w2;
    return CQuaternion(
        q1.x * w1 + q2.x * w2, q1.y * w1 + q2.y * w2, q1.z * w1 + q2.z * w2, q1.w * w1 + q2.w * w2);
}

CQuaternion Slerp(const CQuaternion& q1, const CQuaternion& q2, float t)
{
    bool flip;
    float c = ShorterArc(q1, q2, flip);
    if (!(1.0f - c > kFloatEpsilon))
        return Mix(q1, 1.0f - t, q2, t, flip);
    float omega = std::acos(c);
    float sinOmega = std::sin(omega);
    return Mix(q1, std::sin((1.0f - t) * omega) / sinOmega, q2, std::sin(t * omega) / sinOmega, flip);
}

CQuaternion SlerpSpin(const CQuaternion& q1, const CQuaternion& q2, float t, int spins)
{
    bool flip;
    float c = ShorterArc(q1, q2, flip);
    if (!(1.0f - c >= 1e-7f))
        return Mix(q1, 1.0f - t, q2, t, flip);
    float omega = std::acos(c);
    float phi = (static_cast<float>(spins) * kPi + omega) * t;
    float sinOmega = std::sin(omega);
    return Mix(q1, std::sin(omega - phi) / sinOmega, q2, std::sin(phi) / sinOmega, flip);
}

CQuaternion QuaternionExp(const C3DVector& v)
{
    float theta = std::sqrt(v.SquaredLength());
    float scale = theta > kFloatEpsilon ? std::sin(theta) / theta : 1.0f;
    return CQuaternion(v.x * scale, v.y * scale, v.z * scale, std::cos(theta));
}

CQuaternion QuaternionLog(const CQuaternion& q)
{
    float theta = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    float scale = theta > 0.0f ? std::atan2(theta, q.w) / theta : 0.0f;
    return CQuaternion(q.x * scale, q.y * scale, q.z * scale, 0.0f);
}
