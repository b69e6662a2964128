#include "math3d/Distance.h"

#include <cmath>

namespace {

constexpr double kParallel = 1e-5f;

double Dot(const C3DVector& u, const C3DVector& v)
{
    return static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y + static_cast<double>(u.z) * v.z;
}

double Div(double n, double d)
{
    return d == 0.0 ? 0.0 : n / d;
}

// n / d limited to [0, 1]: 0 when n <= 0, 1 when n >= d.
double Clamped(double n, double d)
{
    if (n <= 0.0)
        return 0.0;
    if (n >= d)
        return 1.0;
    return n / d;
}

// The squared distance of P0 + s M0 and Q0 + t M1 as a quadratic form.
struct CTerms {
    double a, b, c, d, e, f, det, sn, tn;

    CTerms(const C3DLine& l0, const C3DLine& l1)
    {
        const C3DVector diff = l0.origin - l1.origin;
        a = Dot(l0.direction, l0.direction);
        b = -Dot(l0.direction, l1.direction);
        c = Dot(l1.direction, l1.direction);
        d = Dot(diff, l0.direction);
        e = -Dot(diff, l1.direction);
        f = Dot(diff, diff);
        det = std::fabs(a * c - b * b);
        sn = b * e - c * d;
        tn = b * d - a * e;
    }
    bool Parallel() const { return det < kParallel; }
    float Result(double s, double t, float& sOut, float& tOut) const
    {
        sOut = static_cast<float>(s);
        tOut = static_cast<float>(t);
        const double squared = a * s * s + 2.0 * b * s * t + c * t * t + 2.0 * d * s + 2.0 * e * t + f;
        return static_cast<float>(std::sqrt(std::fabs(squared)));
    }
    float Interior(float& s, float& t) const { return Result(sn / det, tn / det, s, t); }
};

} // namespace

float LineLineDistance(const C3DLine& line0, const C3DLine& line1, float& s, float& t)
{
    const CTerms k(line0, line1);
    if (!k.Parallel())
        return k.Interior(s, t);
    return k.Result(Div(-k.d, k.a), 0.0, s, t);
}

float LineRayDistance(const C3DLine& line0, const C3DLine& ray1, float& s, float& t)
{
    const CTerms k(line0, ray1);
    if (!k.Parallel() && k.tn >= 0.0)
        return k.Interior(s, t);
    return k.Result(Div(-k.d, k.a), 0.0, s, t);
}

float LineSegmentDistance(const C3DLine& line0, const C3DLine& segment1, float& s, float& t)
{
    const CTerms k(line0, segment1);
    if (k.Parallel() || k.tn < 0.0)
        return k.Result(Div(-k.d, k.a), 0.0, s, t);
    if (k.tn > k.det)
        return k.Result(Div(-(k.b + k.d), k.a), 1.0, s, t);
    return k.Interior(s, t);
}

float RayRayDistance(const C3DLine& ray0, const C3DLine& ray1, float& s, float& t)
{
    const CTerms k(ray0, ray1);
    if (k.Parallel()) {
        if (k.b > 0.0)
            return k.Result(k.d >= 0.0 ? 0.0 : Div(-k.d, k.a), 0.0, s, t);
        if (k.d < 0.0)
            return k.Result(Div(-k.d, k.a), 0.0, s, t);
        return k.Result(0.0, Div(-k.e, k.c), s, t);
    }
    if (k.sn >= 0.0) {
        if (k.tn >= 0.0)
            return k.Interior(s, t);
        return k.Result(k.d >= 0.0 ? 0.0 : Div(-k.d, k.a), 0.0, s, t);
    }
    if (k.tn < 0.0 && k.d < 0.0)
        return k.Result(Div(-k.d, k.a), 0.0, s, t);
    return k.Result(0.0, k.e >= 0.0 ? 0.0 : Div(-k.e, k.c), s, t);
}

float RaySegmentDistance(const C3DLine& ray0, const C3DLine& segment1, float& s, float& t)
{
    const CTerms k(ray0, segment1);
    if (k.Parallel()) {
        if (k.b > 0.0)
            return k.Result(k.d >= 0.0 ? 0.0 : Div(-k.d, k.a), 0.0, s, t);
        return k.Result(k.b + k.d >= 0.0 ? 0.0 : Div(-(k.b + k.d), k.a), 1.0, s, t);
    }
    if (k.sn >= 0.0) {
        if (k.tn < 0.0)
            return k.Result(k.d >= 0.0 ? 0.0 : Div(-k.d, k.a), 0.0, s, t);
        if (k.tn <= k.det)
            return k.Interior(s, t);
        return k.Result(k.b + k.d >= 0.0 ? 0.0 : Div(-(k.b + k.d), k.a), 1.0, s, t);
    }
    if (k.tn <= 0.0 && k.d < 0.0)
        return k.Result(Div(-k.d, k.a), 0.0, s, t);
    if (k.tn > k.det && k.b + k.d < 0.0)
        return k.Result(Div(-(k.b + k.d), k.a), 1.0, s, t);
    return k.Result(0.0, Clamped(-k.e, k.c), s, t);
}

float SegmentSegmentDistance(const C3DLine& segment0, const C3DLine& segment1, float& s, float& t)
{
    const CTerms k(segment0, segment1);
    const double a = k.a, b = k.b, c = k.c, d = k.d, e = k.e;
    if (k.Parallel()) {
        if (b <= 0.0) {
            if (-d >= a)
                return k.Result(1.0, 0.0, s, t);
            if (d > 0.0)
                return k.Result(0.0, d < -b ? Div(-d, b) : 1.0, s, t);
            return k.Result(Div(-d, a), 0.0, s, t);
        }
        if (d >= 0.0)
            return k.Result(0.0, 0.0, s, t);
        if (-d <= a)
            return k.Result(Div(-d, a), 0.0, s, t);
        return k.Result(1.0, b <= -(d + a) ? 1.0 : Div(-(d + a), b), s, t);
    }
    // Regions of the unscaled free minimum: -1 below 0, 0 within [0, det], 1 beyond det.
    const int sRegion = k.sn < 0.0 ? -1 : (k.sn > k.det ? 1 : 0);
    const int tRegion = k.tn < 0.0 ? -1 : (k.tn > k.det ? 1 : 0);
    const auto t0 = [&] { return k.Result(Clamped(-d, a), 0.0, s, t); };
    const auto t1 = [&] { return k.Result(Clamped(-(b + d), a), 1.0, s, t); };
    const auto s0 = [&] { return k.Result(0.0, Clamped(-e, c), s, t); };
    const auto s1 = [&] { return k.Result(1.0, Clamped(-(b + e), c), s, t); };
    switch (sRegion * 3 + tRegion) {
    case 0:
        return k.Interior(s, t);
    case -1:
        return t0();
    case 1:
        return t1();
    case -3:
        return s0();
    case 3:
        return s1();
    case -4:
        return d < 0.0 ? t0() : s0();
    case -2:
        return b + d < 0.0 ? t1() : s0();
    case 2:
        return -d < a ? t0() : s1();
    default: // both beyond det
        if (-(b + d) <= a)
            return k.Result(b + d >= 0.0 ? 0.0 : Div(-(b + d), a), 1.0, s, t);
        return s1();
    }
}

float PointTriangleDistance(const C3DVector& p, const C3DTriangle& triangle, float& sOut, float& tOut)
{
    const C3DVector diff = triangle.origin - p;
    const double a = Dot(triangle.edge0, triangle.edge0);
    const double b = Dot(triangle.edge0, triangle.edge1);
    const double c = Dot(triangle.edge1, triangle.edge1);
    const double d = Dot(diff, triangle.edge0);
    const double e = Dot(diff, triangle.edge1);
    const double f = Dot(diff, diff);
    const double det = std::fabs(a * c - b * b);
    const double sn = b * e - c * d;
    const double tn = b * d - a * e;
    double s, t;
    // The minimum along an edge from a quotient n / m limited to [0, 1].
    const auto alongEdge2 = [&](double n, double& first, double& second) {
        const double m = a - 2.0 * b + c;
        if (n >= m) {
            first = 1.0;
            second = 0.0;
        } else {
            first = Div(n, m);
            second = 1.0 - first;
        }
    };
    // Beyond the long edge and one of the others (the one where 'first' is 0):
    // along the long edge when q0 > p0, else along the other edge.
    const auto beyondTwoEdges
        = [&](double p0, double q0, double& first, double& second, double lin, double quad) {
              if (q0 > p0) {
                  alongEdge2(q0 - p0, first, second);
              } else {
                  first = 0.0;
                  second = q0 <= 0.0 ? 1.0 : (lin < 0.0 ? Div(-lin, quad) : 0.0);
              }
          };
    const auto onEdge0 = [&] { // t = 0
        t = 0.0;
        s = d >= 0.0 ? 0.0 : (-d < a ? Div(-d, a) : 1.0);
    };
    const auto onEdge1 = [&] { // s = 0
        s = 0.0;
        t = e >= 0.0 ? 0.0 : (-e < c ? Div(-e, c) : 1.0);
    };
    if (sn + tn <= det) {
        if (sn >= 0.0 && tn >= 0.0) {
            s = Div(sn, det);
            t = Div(tn, det);
        } else if (sn >= 0.0) {
            onEdge0();
        } else if (tn >= 0.0) {
            onEdge1();
        } else if (d < 0.0) {
            t = 0.0;
            s = -d < a ? Div(-d, a) : 1.0;
        } else {
            onEdge1();
        }
    } else if (sn < 0.0) {
        beyondTwoEdges(b + d, c + e, s, t, e, c);
    } else if (tn < 0.0) {
        beyondTwoEdges(b + e, a + d, t, s, d, a);
    } else {
        const double n = c + e - b - d;
        if (n <= 0.0) {
            s = 0.0;
            t = 1.0;
        } else {
            alongEdge2(n, s, t);
        }
    }
    sOut = static_cast<float>(s);
    tOut = static_cast<float>(t);
    const double squared = a * s * s + 2.0 * b * s * t + c * t * t + 2.0 * d * s + 2.0 * e * t + f;
    return static_cast<float>(std::sqrt(std::fabs(squared)));
}

namespace {

// One candidate of the segment-triangle search.
struct CCandidate {
    float distance = 0.0f;
    float r = 0.0f, s = 0.0f, t = 0.0f;
    bool set = false;

    void Offer(float dist, float cr, float cs, float ct)
    {
        if (set && !(dist < distance))
            return;
        distance = dist;
        r = cr;
        s = cs;
        t = ct;
        set = true;
    }
};

// The triangle's edges as segments, and their parameter u mapped to (s, t).
void OfferEdge(const C3DLine& segment, const C3DTriangle& tri, int edge, CCandidate& best)
{
    float r, u;
    if (edge == 0) {
        const float dist = SegmentSegmentDistance(segment, C3DLine(tri.origin, tri.edge0), r, u);
        best.Offer(dist, r, u, 0.0f);
    } else if (edge == 1) {
        const float dist = SegmentSegmentDistance(segment, C3DLine(tri.origin, tri.edge1), r, u);
        best.Offer(dist, r, 0.0f, u);
    } else {
        const float dist
            = SegmentSegmentDistance(segment, C3DLine(tri.origin + tri.edge0, tri.edge1 - tri.edge0), r, u);
        best.Offer(dist, r, 1.0f - u, u);
    }
}

void OfferEnd(const C3DLine& segment, const C3DTriangle& tri, float r, CCandidate& best)
{
    float s, t;
    const C3DVector p = r == 0.0f ? segment.origin : segment.origin + segment.direction;
    const float dist = PointTriangleDistance(p, tri, s, t);
    best.Offer(dist, r, s, t);
}

} // namespace

float SegmentTriangleDistance(
    const C3DLine& segment, const C3DTriangle& tri, float& rOut, float& sOut, float& tOut)
{
    const C3DVector& m = segment.direction;
    const C3DVector diff = tri.origin - segment.origin;
    const double a00 = Dot(m, m), a01 = -Dot(m, tri.edge0), a02 = -Dot(m, tri.edge1);
    const double a11 = Dot(tri.edge0, tri.edge0), a12 = Dot(tri.edge0, tri.edge1),
                 a22 = Dot(tri.edge1, tri.edge1);
    const double b0 = -Dot(diff, m), b1 = Dot(diff, tri.edge0), b2 = Dot(diff, tri.edge1);
    const double f = Dot(diff, diff);
    const double c00 = a11 * a22 - a12 * a12;
    const double c01 = a02 * a12 - a01 * a22;
    const double c02 = a01 * a12 - a02 * a11;
    const double det = a00 * c00 + a01 * c01 + a02 * c02;

    CCandidate best;
    if (std::fabs(det) < kParallel) {
        for (int edge = 0; edge < 3; ++edge)
            OfferEdge(segment, tri, edge, best);
        OfferEnd(segment, tri, 0.0f, best);
        OfferEnd(segment, tri, 1.0f, best);
    } else {
        const double c11 = a00 * a22 - a02 * a02;
        const double c12 = a02 * a01 - a00 * a12;
        const double c22 = a00 * a11 - a01 * a01;
        const double beta0 = -b0 / det, beta1 = -b1 / det, beta2 = -b2 / det;
        const double r = c00 * beta0 + c01 * beta1 + c02 * beta2;
        const double s = c01 * beta0 + c11 * beta1 + c12 * beta2;
        const double t = c02 * beta0 + c12 * beta1 + c22 * beta2;
        // The edges to search for each region of (s, t); -1 ends the list.
        static const int kEdges[7][2]
            = { { -1, -1 }, { 2, -1 }, { 1, 2 }, { 1, -1 }, { 1, 0 }, { 0, -1 }, { 0, 2 } };
        int region;
        if (s + t > 1.0)
            region = s < 0.0 ? 2 : (t >= 0.0 ? 1 : 6);
        else if (s >= 0.0)
            region = t >= 0.0 ? 0 : 5;
        else
            region = t < 0.0 ? 4 : 3;
        if (region == 0 && r >= 0.0 && r <= 1.0) {
            const double squared = f + r * (a00 * r + a01 * s + a02 * t + 2.0 * b0)
                + s * (a01 * r + a11 * s + a12 * t + 2.0 * b1) + t * (a02 * r + a12 * s + a22 * t + 2.0 * b2);
            best.Offer(static_cast<float>(std::sqrt(std::fabs(squared))), static_cast<float>(r),
                static_cast<float>(s), static_cast<float>(t));
        }
        for (int edge : kEdges[region])
            if (edge >= 0)
                OfferEdge(segment, tri, edge, best);
        if (r < 0.0)
            OfferEnd(segment, tri, 0.0f, best);
        else if (r > 1.0)
            OfferEnd(segment, tri, 1.0f, best);
    }
    rOut = best.r;
    sOut = best.s;
    tOut = best.t;
    return best.distance;
}

C3DPointPair ClosestPointsSegmentTriangle(
    const C3DVector& a, const C3DVector& b, const C3DVector& q0, const C3DVector& q1, const C3DVector& q2)
{
    const C3DLine segment(a, b - a);
    const C3DTriangle tri(q0, q1 - q0, q2 - q0);
    float r, s, t;
    SegmentTriangleDistance(segment, tri, r, s, t);
    return C3DPointPair(a + segment.direction * r, q0 + tri.edge0 * s + tri.edge1 * t);
}
