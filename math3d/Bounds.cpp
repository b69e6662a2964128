/*
 * Builds bounds and boxes around points, carries them between frames and the world, and measures
 * the cone in which a sphere is seen. Points pass through world space by FramePointToWorld and
 * WorldPointToFrame, and the bounds and box conversions are built on those two steps. Both read a
 * frame's stored world values, which Current first brings up to date.
 */
#include "math3d/Bounds.h"

#include "log/Log.h"
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Quaternion.h"
#include "math3d/Transform.h"

#include <cmath>

namespace {

constexpr float kFloatMax = 3.4028235e38f;

// Starts inside out, so that the first point widened in sets both ends.
C3DBounds EmptyBounds()
{
    return C3DBounds(
        C3DVector(kFloatMax, kFloatMax, kFloatMax), C3DVector(-kFloatMax, -kFloatMax, -kFloatMax));
}

void Widen(C3DBounds& b, const C3DVector& p)
{
    // Each side has its own test, with no else: the first point must set min and max alike.
    if (p.x < b.min.x)
        b.min.x = p.x;
    if (p.x > b.max.x)
        b.max.x = p.x;
    if (p.y < b.min.y)
        b.min.y = p.y;
    if (p.y > b.max.y)
        b.max.y = p.y;
    if (p.z < b.min.z)
        b.min.z = p.z;
    if (p.z > b.max.z)
        b.max.z = p.z;
}

// Must come before a direct read of a frame's m_World values, which may be stale until then.
const C3DFrame& Current(const C3DFrame& f)
{
    if (!f.IsWorldValid())
        f.UpdateWorld();
    return f;
}

// The bounds of the eight corners of b carried by map.
template <class Map> C3DBounds MapBounds(const C3DBounds& b, Map map)
{
    C3DBounds result = EmptyBounds();
    // The bits of i pick the corner: i = 5 takes max.x, min.y and max.z. The result lies along the
    // new axes, so a unit square turned by 45 degrees in its plane grows to a side of 1.41.
    for (int i = 0; i < 8; ++i)
        Widen(result,
            map(C3DVector(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z)));
    return result;
}

// Centre by mapCentre, axes by rotate, each half extent (0 counting as 1)
// times each factor in turn, a product of 0 becoming 1.
template <class MapCentre, class RotateAxis>
C3DBox MapBox(const C3DBox& box, MapCentre mapCentre, RotateAxis rotate, float factor1, float factor2)
{
    C3DBox result = box;
    result.centre = mapCentre(box.centre);
    for (int i = 0; i < 3; ++i) {
        result.axis[i] = rotate(box.axis[i]);
        // The axes turn with the box, so its extents change by scale alone. A half extent of 0
        // with factors 2 and 0.5 goes 1, 2, 1: a flat box gains thickness.
        result.halfExtent[i]
            = ScaleProduct(ScaleProduct(ScaleZeroToOne(box.halfExtent[i]), factor1), factor2);
    }
    result.UpdateRadius();
    return result;
}

} // namespace

C3DVector FramePointToWorld(const C3DFrame& frame, const C3DVector& x)
{
    const C3DFrame& f = Current(frame);
    // Scale, turn, then move: with no turn, scale 2 and position (5,0,0), the point (1,0,0) goes
    // to (7,0,0).
    return RotateVector(f.m_WorldOrientation, x * f.m_WorldScale) + f.m_WorldPosition;
}

C3DVector WorldPointToFrame(const C3DFrame& frame, const C3DVector& w)
{
    const C3DFrame& f = Current(frame);
    // The same steps undone in reverse: (7,0,0) comes back by (2,0,0) to (1,0,0). The world scale
    // must not be 0.
    return InverseRotateVector(f.m_WorldOrientation, w - f.m_WorldPosition) * (1.0f / f.m_WorldScale);
}

C3DBounds BoundsOfPoints(const std::vector<C3DVector>& points)
{
    // Without points this inside-out value is returned as it is; AxisBoxOfPoints tests for that
    // case first.
    C3DBounds b = EmptyBounds();
    for (const C3DVector& p : points)
        Widen(b, p);
    return b;
}

C3DBox AxisBoxOfPoints(const std::vector<C3DVector>& points)
{
    if (points.empty())
        return C3DBox();
    const C3DBounds b = BoundsOfPoints(points);
    const C3DVector centre(
        (b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f);
    // The edges from corner 0 = (min.x, min.y, max.z) to corners 1 and 3, and from corner 4 to corner 0.
    const C3DVector edges[3] = { C3DVector(b.max.x - b.min.x, 0.0f, 0.0f),
        C3DVector(0.0f, b.max.y - b.min.y, 0.0f), C3DVector(0.0f, 0.0f, b.max.z - b.min.z) };
    const C3DVector units[3] = { C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1) };
    C3DVector axes[3];
    float half[3];
    for (int k = 0; k < 3; ++k) {
        const float length = std::sqrt(edges[k].SquaredLength());
        half[k] = length * 0.5f;
        // A flat side has no direction to normalise, so it takes the unit axis: points all at z =
        // 3 give half[2] = 0 and the axis (0,0,1).
        axes[k] = std::fabs(half[k]) <= 1e-8f ? units[k] : edges[k] * (1.0f / length);
    }
    return C3DBox(centre, axes[0], axes[1], axes[2], half[0], half[1], half[2]);
}

C3DBox AxisBoxOfParts(const C3DFrame& target, const C3DPartedVertices& parts)
{
    C3DBounds b = EmptyBounds();
    const size_t partCount = std::min(parts.frames.size(), parts.counts.size());
    size_t next = 0;
    for (size_t i = 0; i < partCount; ++i) {
        const size_t count = parts.counts[i];
        if (count == 0)
            continue;
        // Compared with what remains, so that a huge count cannot overflow a sum. Parts lie end to
        // end, so a bad count leaves the next start unknown; earlier parts still shape the box.
        if (count > parts.vertices.size() - next) {
            Log("Erreur ( AxisBoxOfParts ) : la partie %zu compte %zu sommets, il en reste %zu\n", i, count,
                parts.vertices.size() - next);
            break;
        }
        // A part without a frame adds nothing, but its vertices are still stepped over.
        if (parts.frames[i]) {
            const C3DTransform t(target, *parts.frames[i], TRANSFORM_ALL);
            for (size_t v = next; v < next + count; ++v)
                Widen(b, t.Apply(parts.vertices[v]));
        }
        next += count;
    }
    const C3DVector centre(
        (b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f);
    // Halved before subtracting: when no vertex was taken, the extents stay finite, at -kFloatMax,
    // around a centre of 0.
    return C3DBox(centre, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1),
        b.max.x * 0.5f - b.min.x * 0.5f, b.max.y * 0.5f - b.min.y * 0.5f, b.max.z * 0.5f - b.min.z * 0.5f);
}

C3DBounds BoundsToFrame(const C3DFrame& target, const C3DFrame& source, const C3DBounds& bounds)
{
    const C3DFrame& a = Current(source);
    const C3DFrame& b = Current(target);
    return MapBounds(
        bounds, [&](const C3DVector& x) { return WorldPointToFrame(b, FramePointToWorld(a, x)); });
}

C3DBounds BoundsLocalToWorld(const C3DFrame& frame, const C3DBounds& bounds)
{
    const C3DFrame& f = Current(frame);
    return MapBounds(bounds, [&](const C3DVector& x) { return FramePointToWorld(f, x); });
}

C3DBounds BoundsWorldToLocal(const C3DFrame& frame, const C3DBounds& bounds)
{
    const C3DFrame& f = Current(frame);
    return MapBounds(bounds, [&](const C3DVector& w) { return WorldPointToFrame(f, w); });
}

C3DBox BoxToFrame(const C3DFrame& target, const C3DFrame& source, const C3DBox& box)
{
    const C3DFrame& a = Current(source);
    const C3DFrame& b = Current(target);
    // Both scales go into the half extents: 2 with a source scale of 3 and a target scale of 2
    // becomes 3.
    return MapBox(
        box, [&](const C3DVector& x) { return WorldPointToFrame(b, FramePointToWorld(a, x)); },
        [&](const C3DVector& v) {
            return InverseRotateVector(b.m_WorldOrientation, RotateVector(a.m_WorldOrientation, v));
        },
        a.m_WorldScale, 1.0f / b.m_WorldScale);
}

C3DBox BoxLocalToWorld(const C3DFrame& frame, const C3DBox& box)
{
    const C3DFrame& f = Current(frame);
    return MapBox(
        box, [&](const C3DVector& x) { return FramePointToWorld(f, x); },
        [&](const C3DVector& v) { return RotateVector(f.m_WorldOrientation, v); }, f.m_WorldScale, 1.0f);
}

C3DBox BoxWorldToLocal(const C3DFrame& frame, const C3DBox& box)
{
    const C3DFrame& f = Current(frame);
    return MapBox(
        box, [&](const C3DVector& w) { return WorldPointToFrame(f, w); },
        [&](const C3DVector& v) { return InverseRotateVector(f.m_WorldOrientation, v); },
        1.0f / f.m_WorldScale, 1.0f);
}

C3DConeCosine SphereConeCosine(const C3DVector& eye, const C3DVector& centre, float radius)
{
    const C3DVector d = centre - eye;
    const float squared = d.SquaredLength();
    // A line from the eye that touches the sphere is a leg of a right triangle whose hypotenuse is
    // the distance: distance 5 and radius 3 give h = 16 and a cosine of 4/5.
    const float h = squared - radius * radius;
    // An eye in or on the sphere has no cone. Past this test squared is above 0, so it can divide.
    if (h <= 0.0f)
        return C3DConeCosine(0.0f, false);
    return C3DConeCosine(std::sqrt(h) / std::sqrt(squared), true);
}

C3DConeCosine CameraSphereConeCosine(
    const C3DCamera& camera, const C3DFrame& frame, const C3DVector& centre, float radius)
{
    const C3DFrame& eye = camera.GetFrame();
    const C3DVector d = WorldPointToFrame(eye, FramePointToWorld(frame, centre));
    // Read after the conversions above, which bring both frames' world scales up to date. A radius
    // of 0 counts as 1 here, unlike in SphereConeCosine.
    const float r
        = ScaleProduct(ScaleProduct(ScaleZeroToOne(radius), frame.m_WorldScale), 1.0f / eye.m_WorldScale);
    const float squared = d.SquaredLength();
    const float h = squared - r * r;
    if (h <= 0.0f)
        return C3DConeCosine(0.0f, false);
    return C3DConeCosine(std::sqrt(h) / std::sqrt(squared), true);
}
