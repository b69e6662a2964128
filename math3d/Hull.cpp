#include "math3d/Hull.h"

#include "log/Log.h"
#include "math3d/Bounds.h"
#include "math3d/Eigen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

constexpr uint32_t kJitterSeed = 367;
constexpr double kJitterScale = 3.051850947599719e-5; // 1 / 32767
constexpr int kMaxCavityFaces = 451;

struct CPoint3d {
    double x, y, z;
};

// A tetrahedron of the insertion: super vertices first (ascending), then real
// points in insertion order; a first index of -1 marks a dead slot.
struct CTetrahedron {
    int v[4];
    double cx, cy, cz, r2;
};

using CFace = std::array<int, 3>;

// Circumsphere of the tetrahedron (f0, f1, f2, p) with p as the base point:
// (Fk - p) . c = (|Fk|^2 - |p|^2) / 2 solved by Cramer's rule. False when the
// four points are flat (no sphere).
bool Circumsphere(
    const CPoint3d& f0, const CPoint3d& f1, const CPoint3d& f2, const CPoint3d& p, CTetrahedron& t)
{
    const CPoint3d* f[3] = { &f0, &f1, &f2 };
    double m[3][3], r[3];
    for (int k = 0; k < 3; ++k) {
        m[k][0] = f[k]->x - p.x;
        m[k][1] = f[k]->y - p.y;
        m[k][2] = f[k]->z - p.z;
        r[k] = (f[k]->x + p.x) * (f[k]->x - p.x) * 0.5 + (f[k]->y + p.y) * (f[k]->y - p.y) * 0.5
            + (f[k]->z + p.z) * (f[k]->z - p.z) * 0.5;
    }
    auto det3 = [](double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                    double a21, double a22) {
        return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
    };
    const double det = det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    if (det == 0.0)
        return false;
    t.cx = det3(r[0], m[0][1], m[0][2], r[1], m[1][1], m[1][2], r[2], m[2][1], m[2][2]) / det;
    t.cy = det3(m[0][0], r[0], m[0][2], m[1][0], r[1], m[1][2], m[2][0], r[2], m[2][2]) / det;
    t.cz = det3(m[0][0], m[0][1], r[0], m[1][0], m[1][1], r[1], m[2][0], m[2][1], r[2]) / det;
    const double dx = p.x - t.cx, dy = p.y - t.cy, dz = p.z - t.cz;
    t.r2 = dx * dx + dy * dy + dz * dz;
    return std::isfinite(t.r2);
}

// r^2 - |p - c|^2 >= 0, subtracted axis by axis and left at the first negative.
bool InSphere(const CTetrahedron& t, const CPoint3d& p)
{
    double rest = t.r2;
    double d = p.x - t.cx;
    if ((rest -= d * d) < 0.0)
        return false;
    d = p.y - t.cy;
    if ((rest -= d * d) < 0.0)
        return false;
    d = p.z - t.cz;
    return (rest -= d * d) >= 0.0;
}

} // namespace

std::vector<std::vector<int>> ConvexHullTriangles(const std::vector<C3DVector>& points)
{
    std::vector<std::vector<int>> triangles;
    const size_t count = points.size();
    // Slot numbers and vertex indices are ints; beyond that the store would not fit anyway.
    if (count == 0 || count > (static_cast<size_t>(INT32_MAX) - 36) / 6) {
        if (count != 0)
            Log("Erreur ( ConvexHullTriangles ) : %zu points, trop pour le calcul\n", count);
        return triangles;
    }
    const int n = static_cast<int>(count);

    std::vector<CPoint3d> vertices(count + 4);
    for (size_t i = 0; i < count; ++i)
        vertices[i] = { points[i].x, points[i].y, points[i].z };

    CPoint3d lo = vertices[0], hi = vertices[0];
    for (size_t i = 1; i < count; ++i) {
        lo.x = std::min(lo.x, vertices[i].x);
        lo.y = std::min(lo.y, vertices[i].y);
        lo.z = std::min(lo.z, vertices[i].z);
        hi.x = std::max(hi.x, vertices[i].x);
        hi.y = std::max(hi.y, vertices[i].y);
        hi.z = std::max(hi.z, vertices[i].z);
    }
    const CPoint3d size = { hi.x - lo.x, hi.y - lo.y, hi.z - lo.z };
    const double largest = std::max({ size.x, size.y, size.z });
    // A single point (or coincident ones) has no hull; infinities and NaNs none either.
    if (!(largest > 0.0) || !std::isfinite(largest))
        return triangles;

    const double jitter = 1e-5 * largest;
    CHullJitter random(kJitterSeed);
    for (size_t i = 0; i < count; ++i) {
        vertices[i].x += (0.5 - random.Next() * kJitterScale) * jitter;
        vertices[i].y += (0.5 - random.Next() * kJitterScale) * jitter;
        vertices[i].z += (0.5 - random.Next() * kJitterScale) * jitter;
    }
    static const double kSuper[4][3]
        = { { 80, -10, -10 }, { -10, 80, -10 }, { -10, -10, 80 }, { -10, -10, -10 } };
    for (int k = 0; k < 4; ++k)
        vertices[count + k]
            = { lo.x + size.x * kSuper[k][0], lo.y + size.y * kSuper[k][1], lo.z + size.z * kSuper[k][2] };

    const int slotCount = 6 * n + 36;
    std::vector<CTetrahedron> store(slotCount);
    for (CTetrahedron& t : store)
        t.v[0] = -1;
    // Free slots: entries from 'top' on; a freed slot goes back on top and is reused first.
    std::vector<int> freeSlots(slotCount);
    for (int i = 0; i < slotCount; ++i)
        freeSlots[i] = i;
    int top = 1;
    int used = 1; // slots below this have been used at least once
    store[0] = { { n, n + 1, n + 2, n + 3 }, 0.0, 0.0, 0.0, 3.4028234663852886e38 };

    std::vector<CFace> cavity;
    cavity.reserve(kMaxCavityFaces);
    for (int p = 0; p < n; ++p) {
        const CPoint3d& point = vertices[p];
        cavity.clear();
        for (int s = 0; s < used; ++s) {
            CTetrahedron& t = store[s];
            if (t.v[0] < 0 || !InSphere(t, point))
                continue;
            freeSlots[--top] = s;
            for (int left = 0; left < 4; ++left) {
                CFace face;
                for (int k = 0, j = 0; k < 4; ++k)
                    if (k != left)
                        face[j++] = t.v[k];
                auto same = std::find(cavity.begin(), cavity.end(), face);
                if (same != cavity.end()) {
                    *same = cavity.back();
                    cavity.pop_back();
                } else if (static_cast<int>(cavity.size()) == kMaxCavityFaces) {
                    return {};
                } else {
                    cavity.push_back(face);
                }
            }
            t.v[0] = -1;
        }
        for (const CFace& face : cavity) {
            if (face[0] < n)
                continue;
            if (top == slotCount) {
                Log("Erreur ( ConvexHullTriangles ) : plus de place pour les tetraedres\n");
                return {};
            }
            const int s = freeSlots[top++];
            used = std::max(used, s + 1);
            CTetrahedron& t = store[s];
            t.v[0] = face[0];
            t.v[1] = face[1];
            t.v[2] = face[2];
            t.v[3] = p;
            if (!Circumsphere(vertices[face[0]], vertices[face[1]], vertices[face[2]], point, t))
                return {};
        }
    }

    for (int s = 0; s < used; ++s) {
        const CTetrahedron& t = store[s];
        if (t.v[0] >= 0 && t.v[1] < n)
            triangles.push_back({ t.v[1], t.v[2], t.v[3] });
    }
    return triangles;
}

C3DBox HullBoxOfPoints(const std::vector<C3DVector>& points)
{
    const std::vector<std::vector<int>> triangles = ConvexHullTriangles(points);
    std::vector<float> areas;
    std::vector<C3DVector> centroids;
    areas.reserve(triangles.size());
    centroids.reserve(triangles.size());
    float total = 0.0f;
    C3DVector weighted;
    for (const auto& t : triangles) {
        const C3DVector& p0 = points[t[0]];
        const C3DVector& p1 = points[t[1]];
        const C3DVector& p2 = points[t[2]];
        const float area = 0.5f * std::sqrt(CrossProduct(p0 - p2, p0 - p1).SquaredLength());
        const C3DVector centroid = (p0 + p1 + p2) * 0.33333334f;
        areas.push_back(area);
        centroids.push_back(centroid);
        total += area;
        weighted = weighted + centroid * area;
    }
    // No surface: no principal axes.
    if (!(total > 0.0f))
        return AxisBoxOfPoints(points);
    const C3DVector mean = weighted * (1.0f / total);

    float covariance[9];
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            auto at = [](const C3DVector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); };
            float sum = 0.0f;
            for (size_t i = 0; i < triangles.size(); ++i) {
                const C3DVector& p0 = points[triangles[i][0]];
                const C3DVector& p1 = points[triangles[i][1]];
                const C3DVector& p2 = points[triangles[i][2]];
                const C3DVector& c = centroids[i];
                sum += (at(p0, j) * at(p0, k) + at(p1, j) * at(p1, k) + at(p2, j) * at(p2, k)
                           + 9.0f * at(c, j) * at(c, k))
                    * areas[i] * 0.083333336f;
            }
            covariance[j * 3 + k] = sum - at(mean, j) * at(mean, k) * total;
        }
    }
    const C3DEigenSystem eigen = SymmetricEigen(covariance);

    C3DVector centre;
    C3DVector axes[3];
    float half[3];
    for (int k = 0; k < 3; ++k) {
        const C3DVector& v = eigen.eigenvectors[k];
        axes[k] = v * (1.0f / std::sqrt(v.SquaredLength()));
        float lo = 3.4028235e38f, hi = -3.4028235e38f;
        for (const C3DVector& q : points) {
            const float along = DotProduct(q, axes[k]);
            lo = std::min(lo, along);
            hi = std::max(hi, along);
        }
        centre = centre + axes[k] * ((hi + lo) * 0.5f);
        half[k] = (hi - lo) * 0.5f;
    }
    return C3DBox(centre, axes[0], axes[1], axes[2], half[0], half[1], half[2]);
}

C3DBox BestBoxOfPoints(const std::vector<C3DVector>& points)
{
    const C3DBox hull = HullBoxOfPoints(points);
    const C3DBox axis = AxisBoxOfPoints(points);
    const float hullVolume = hull.halfExtent[2] * hull.halfExtent[1] * hull.halfExtent[0];
    const float axisVolume = axis.halfExtent[2] * axis.halfExtent[1] * axis.halfExtent[0];
    return axisVolume >= hullVolume ? hull : axis;
}
