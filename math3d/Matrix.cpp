#include "math3d/Matrix.h"

#include "math3d/Quaternion.h"

#include <cmath>

C3DMatrix::C3DMatrix()
    : m { { 1.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f }, { 0.0f, 0.0f, 1.0f } }
{
}

C3DMatrix::C3DMatrix(
    float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
    : m { { m00, m01, m02 }, { m10, m11, m12 }, { m20, m21, m22 } }
{
}

C3DMatrix& C3DMatrix::SetColumns(const C3DVector& c0, const C3DVector& c1, const C3DVector& c2)
{
    m[0][0] = c0.x, m[0][1] = c1.x, m[0][2] = c2.x;
    m[1][0] = c0.y, m[1][1] = c1.y, m[1][2] = c2.y;
    m[2][0] = c0.z, m[2][1] = c1.z, m[2][2] = c2.z;
    return *this;
}

C3DMatrix& C3DMatrix::SetAxisAngle(const C3DVector& axis, float angle)
{
    if (axis.SquaredLength() == 0.0f)
        return *this = C3DMatrix();
    C3DVector n = axis.Normalize();
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    m[0][0] = t * n.x * n.x + c;
    m[0][1] = t * n.x * n.y - s * n.z;
    m[0][2] = t * n.x * n.z + s * n.y;
    m[1][0] = t * n.x * n.y + s * n.z;
    m[1][1] = t * n.y * n.y + c;
    m[1][2] = t * n.y * n.z - s * n.x;
    m[2][0] = t * n.x * n.z - s * n.y;
    m[2][1] = t * n.y * n.z + s * n.x;
    m[2][2] = t * n.z * n.z + c;
    return *this;
}

C3DMatrix& C3DMatrix::SetEulerAngles(float ax, float ay, float az)
{
    float cx = std::cos(ax), sx = std::sin(ax);
    float cy = std::cos(ay), sy = std::sin(ay);
    float cz = std::cos(az), sz = std::sin(az);
    m[0][0] = cy * cz;
    m[0][1] = sx * sy * cz - cx * sz;
    m[0][2] = cx * sy * cz + sx * sz;
    m[1][0] = cy * sz;
    m[1][1] = sx * sy * sz + cx * cz;
    m[1][2] = cx * sy * sz - sx * cz;
    m[2][0] = -sy;
    m[2][1] = sx * cy;
    m[2][2] = cx * cy;
    return *this;
}

C3DMatrix& C3DMatrix::SetQuaternion(const CQuaternion& q)
{
    m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m[0][1] = 2.0f * (q.x * q.y - q.w * q.z);
    m[0][2] = 2.0f * (q.x * q.z + q.w * q.y);
    m[1][0] = 2.0f * (q.x * q.y + q.w * q.z);
    m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m[1][2] = 2.0f * (q.y * q.z - q.w * q.x);
    m[2][0] = 2.0f * (q.x * q.z - q.w * q.y);
    m[2][1] = 2.0f * (q.y * q.z + q.w * q.x);
    m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return *this;
}

C3DMatrix& C3DMatrix::SetLookAt(const C3DVector& direction, const C3DVector& up)
{
    C3DVector n = direction.Normalize();
    C3DVector u = up;
    C3DVector r = CrossProduct(n, u);
    if (r.SquaredLength() < 1e-5f) {
        u = C3DVector(u.y, u.z, u.x);
        r = CrossProduct(n, u);
    }
    C3DVector s = r.Normalize();
    C3DVector t = CrossProduct(n, s);
    return SetColumns(s, t, n);
}

C3DVector C3DMatrix::operator*(const C3DVector& v) const
{
    return C3DVector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
        m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z, m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

C3DVector C3DMatrix::TransposeMultiply(const C3DVector& v) const
{
    return C3DVector(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
        m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z, m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
}

C3DMatrix C3DMatrix::TransposeMultiply(const C3DMatrix& b) const
{
    C3DMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[0][i] * b.m[0][j] + m[1][i] * b.m[1][j] + m[2][i] * b.m[2][j];
    return r;
}
