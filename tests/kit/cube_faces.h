// Cube faces projected onto a screen, as the panorama's cube drawing will hand them to
// the warp chains: for the tests and benchmarks of the warp loops.
#pragma once

#include "raster/RasterSetup.h"

#include <cmath>
#include <vector>

struct SPoint3 {
    double x, y, z, u, v;
};

// A cube face (the plane z = 1 of the unit cube, u to the right, v downward) turned by
// yaw and pitch, cut at the near plane and projected onto a width x height screen.
inline std::vector<CRasterVertex> ProjectFace(int face, double yaw, double pitch, double width, double height)
{
    std::vector<SPoint3> poly;
    const double corners[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (const auto& c : corners) {
        double p[3] = { c[0] * 2 - 1, 1 - c[1] * 2, 1 };
        // The six faces: turn the front face to its place.
        double q[3];
        switch (face) {
        case 0: q[0] = p[0], q[1] = p[1], q[2] = p[2]; break;
        case 1: q[0] = p[2], q[1] = p[1], q[2] = -p[0]; break;
        case 2: q[0] = -p[0], q[1] = p[1], q[2] = -p[2]; break;
        case 3: q[0] = -p[2], q[1] = p[1], q[2] = p[0]; break;
        case 4: q[0] = p[0], q[1] = p[2], q[2] = -p[1]; break;
        default: q[0] = p[0], q[1] = -p[2], q[2] = p[1]; break;
        }
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        const double x1 = cy * q[0] - sy * q[2], z1 = sy * q[0] + cy * q[2];
        const double y2 = cp * q[1] - sp * z1, z2 = sp * q[1] + cp * z1;
        poly.push_back({ x1, y2, z2, c[0], c[1] });
    }
    // Near plane z = 0.1.
    std::vector<SPoint3> cut;
    for (size_t i = 0; i < poly.size(); ++i) {
        const SPoint3& a = poly[i];
        const SPoint3& b = poly[(i + 1) % poly.size()];
        const bool ina = a.z >= 0.1, inb = b.z >= 0.1;
        if (ina)
            cut.push_back(a);
        if (ina != inb) {
            const double t = (0.1 - a.z) / (b.z - a.z);
            cut.push_back({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.1, a.u + t * (b.u - a.u),
                a.v + t * (b.v - a.v) });
        }
    }
    std::vector<CRasterVertex> out;
    const double focal = width / 2;
    for (const SPoint3& p : cut)
        out.push_back({ float(width / 2 + focal * p.x / p.z), float(height / 2 - focal * p.y / p.z), float(1 / p.z),
            float(p.u), float(p.v), 0, 0, 0, 0 });
    return out;
}

