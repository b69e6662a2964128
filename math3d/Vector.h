// Small value types of the 3D code: three-, two- and four-float vectors.
// Every operation returns its result by value and leaves its operands alone;
// only operator*= and the constructors change their object.
#pragma once

// The single-precision constants shared by the 3D code.
constexpr float kPi = 3.1415927f;
constexpr float kFloatEpsilon = 1.1920929e-7f;

struct C3DVector {
    float x, y, z;

    C3DVector()
        : x(0.0f)
        , y(0.0f)
        , z(0.0f)
    {
    }
    C3DVector(float vx, float vy, float vz)
        : x(vx)
        , y(vy)
        , z(vz)
    {
    }

    C3DVector operator+(const C3DVector& v) const { return C3DVector(x + v.x, y + v.y, z + v.z); }
    C3DVector operator-(const C3DVector& v) const { return C3DVector(x - v.x, y - v.y, z - v.z); }
    C3DVector operator*(float s) const { return C3DVector(x * s, y * s, z * s); }
    C3DVector& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    float SquaredLength() const { return x * x + y * y + z * z; }

    // The vector times 1 / its length. The zero vector gives the zero vector.
    [[nodiscard]] C3DVector Normalize() const;
};

inline float DotProduct(const C3DVector& a, const C3DVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline C3DVector CrossProduct(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// v times (1 / s); both argument orders are in use.
inline C3DVector ScaleByInverse(float s, const C3DVector& v)
{
    return v * (1.0f / s);
}
inline C3DVector ScaleByInverse(const C3DVector& v, float s)
{
    return v * (1.0f / s);
}

// Texture coordinates and other float pairs.
struct C3DVector2 {
    float u, v;

    C3DVector2()
        : u(0.0f)
        , v(0.0f)
    {
    }
    C3DVector2(float cu, float cv)
        : u(cu)
        , v(cv)
    {
    }

    C3DVector2 operator+(const C3DVector2& b) const { return C3DVector2(u + b.u, v + b.v); }
    C3DVector2 operator-(const C3DVector2& b) const { return C3DVector2(u - b.u, v - b.v); }
    C3DVector2 operator*(float s) const { return C3DVector2(u * s, v * s); }
};

// Float colours (r, g, b, a in x, y, z, w) and homogeneous or projected points.
struct C3DVector4 {
    float x, y, z, w;

    C3DVector4()
        : x(0.0f)
        , y(0.0f)
        , z(0.0f)
        , w(0.0f)
    {
    }
    C3DVector4(float vx, float vy, float vz, float vw)
        : x(vx)
        , y(vy)
        , z(vz)
        , w(vw)
    {
    }

    C3DVector4 operator+(const C3DVector4& v) const { return C3DVector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    C3DVector4 operator-(const C3DVector4& v) const { return C3DVector4(x - v.x, y - v.y, z - v.z, w - v.w); }
    C3DVector4 operator*(float s) const { return C3DVector4(x * s, y * s, z * s, w * s); }
    C3DVector4& operator+=(const C3DVector4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
};
