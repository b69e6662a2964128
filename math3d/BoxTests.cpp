#include "math3d/BoxTests.h"

#include "math3d/Bounds.h"
#include "math3d/ClosestPoints.h"
#include "math3d/Frame.h"
#include "math3d/Intersect.h"
#include "math3d/Quaternion.h"

#include <cmath>

namespace {

// The face through which a segment enters a box: axis index and side (+1, -1).
struct CBoxEntry {
    C3DVector point;
    int axis = -1;
    float side = 0.0f;
};

// The crossing X of the face plane through f with outward normal n, when it
// lies within that face of the box (inclusive).
bool FaceCrossing(const C3DVector& p, const C3DVector& q, const C3DVector& f, const C3DVector& n,
    const C3DBox& box, int axis, C3DVector& x)
{
    x = q + (q - p) * (DotProduct(f - q, n) / DotProduct(q - p, n));
    const C3DVector d = x - box.centre;
    for (int j = 0; j < 3; ++j)
        if (j != axis && !(std::fabs(DotProduct(d, box.axis[j])) <= box.halfExtent[j]))
            return false;
    return true;
}

// The first face crossing in the order +a0, -a0, +a1, -a1, +a2, -a2 that lies
// within its face; none for a p inside, on a + face plane, or behind a + face
// with q.
bool EnterBox(const C3DVector& p, const C3DVector& q, const C3DBox& box, CBoxEntry& entry)
{
    for (int i = 0; i < 3; ++i) {
        const C3DVector& a = box.axis[i];
        const C3DVector f = box.centre + a * box.halfExtent[i];
        const float dp = DotProduct(p - f, a);
        const float dq = DotProduct(q - f, a);
        if (dp > 0.0f) {
            if (!(dq < 0.0f))
                return false;
            if (FaceCrossing(p, q, f, a, box, i, entry.point)) {
                entry.axis = i;
                entry.side = 1.0f;
                return true;
            }
            continue;
        }
        if (dp == 0.0f)
            return false;
        if (dp < 0.0f) {
            const C3DVector n = a * -1.0f;
            const C3DVector g = box.centre - a * box.halfExtent[i];
            if (DotProduct(p - g, n) > 0.0f && DotProduct(q - g, n) < 0.0f
                && FaceCrossing(p, q, g, n, box, i, entry.point)) {
                entry.axis = i;
                entry.side = -1.0f;
                return true;
            }
        }
    }
    return false;
}

float Sign(float d)
{
    return d < 0.0f ? -1.0f : 1.0f;
}

} // namespace

bool PointInBox(const C3DVector& p, const C3DBox& box)
{
    if (!PointInSphere(p, box.centre, box.radius))
        return false;
    const C3DVector d = p - box.centre;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(DotProduct(d, box.axis[i])) <= box.halfExtent[i]))
            return false;
    return true;
}

bool SphereInBox(const C3DVector& c, float r, const C3DBox& box)
{
    if (!PointInSphere(c, box.centre, box.radius))
        return false;
    const C3DVector d = c - box.centre;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(DotProduct(d, box.axis[i])) + r <= box.halfExtent[i]))
            return false;
    return true;
}

bool SphereTouchesBox(const C3DVector& c, float r, const C3DBox& box)
{
    if (!PointInSphere(c, box.centre, box.radius + r))
        return false;
    const C3DVector d = c - box.centre;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(DotProduct(d, box.axis[i])) <= box.halfExtent[i] + r))
            return false;
    return true;
}

C3DHit SphereBoxLineOfCentres(const C3DVector& c, float r, const C3DBox& box)
{
    const C3DVector u = (box.centre - c).Normalize();
    const float ext = std::fabs(DotProduct(u, box.axis[0] * box.halfExtent[0]))
        + std::fabs(DotProduct(u, box.axis[1] * box.halfExtent[1]))
        + std::fabs(DotProduct(u, box.axis[2] * box.halfExtent[2]));
    if ((ext + r) * (ext + r) - (c - box.centre).SquaredLength() <= 0.0f)
        return C3DHit(c, false);
    return C3DHit(box.centre - u * ext, true);
}

C3DContact SphereBoxContact(const C3DVector& c, float r, const C3DBox& box, uint8_t mode)
{
    if (!SpheresIntersect(c, r, box.centre, box.radius))
        return C3DContact(c, 0);
    const C3DVector d = c - box.centre;
    float dist[3];
    int i = 0;
    for (; i < 3; ++i) {
        dist[i] = DotProduct(d, box.axis[i]);
        if (box.halfExtent[i] < std::fabs(dist[i]) - r)
            return C3DContact(c, 0);
        if (std::fabs(dist[i]) > box.halfExtent[i])
            break;
    }
    if (i == 3)
        return C3DContact(c, CONTACT_INSIDE);
    const float si = Sign(dist[i]);
    for (int j = 0; j < 3; ++j) {
        if (j == i)
            continue;
        const float dj = DotProduct(d, box.axis[j]);
        if (!(std::fabs(dj) > box.halfExtent[j]))
            continue;
        // Edge region (a corner region counts as the edge of its first two outside axes).
        if (!(mode & CONTACT_EDGE) || std::fabs(dj) >= box.halfExtent[j] + r)
            return C3DContact(c, 0);
        const int k = 3 - i - j;
        const C3DVector e = box.centre + box.axis[i] * (si * box.halfExtent[i])
            + box.axis[j] * (Sign(dj) * box.halfExtent[j]);
        const C3DVector along = box.axis[k] * box.halfExtent[k];
        const C3DVector q = ClosestPointOnSegment(c, e + along, e - along);
        if ((c - q).SquaredLength() >= r * r)
            return C3DContact(c, 0);
        return C3DContact(q, CONTACT_FRONT | CONTACT_EDGE);
    }
    if (!(mode & CONTACT_FACE))
        return C3DContact(c, 0);
    const C3DVector f = box.centre + box.axis[i] * (si * box.halfExtent[i]);
    return C3DContact(c - box.axis[i] * DotProduct(c - f, box.axis[i]), CONTACT_FRONT | CONTACT_FACE);
}

C3DContactPair SweptSphereBox(const C3DVector& p, const C3DVector& q, float r, const C3DBox& box)
{
    C3DBox widened = box;
    for (float& h : widened.halfExtent)
        h += r;
    widened.UpdateRadius();
    if (PointInBox(p, widened)) {
        if (PointInBox(p, box))
            return C3DContactPair(p, p, CONTACT_INSIDE);
        const C3DVector d = p - box.centre;
        for (int i = 0; i < 3; ++i) {
            const float di = DotProduct(d, box.axis[i]);
            float side;
            if (di > box.halfExtent[i])
                side = 1.0f;
            else if (di < -box.halfExtent[i])
                side = -1.0f;
            else
                continue;
            const C3DVector& a = box.axis[i];
            const C3DVector outer = box.centre + a * (side * widened.halfExtent[i]);
            const C3DVector face = box.centre + a * (side * box.halfExtent[i]);
            return C3DContactPair(
                p - a * DotProduct(p - outer, a), p - a * DotProduct(p - face, a), CONTACT_BOX_FACE_OVERLAP);
        }
        return C3DContactPair(q, q, 0);
    }
    CBoxEntry entry;
    if (!EnterBox(p, q, widened, entry))
        return C3DContactPair(q, q, 0);
    return C3DContactPair(entry.point, entry.point - box.axis[entry.axis] * (entry.side * r), CONTACT_FACE);
}

C3DHit SegmentBoxEntry(const C3DVector& p, const C3DVector& q, const C3DBox& box)
{
    CBoxEntry entry;
    if (!EnterBox(p, q, box, entry))
        return C3DHit(p, false);
    return C3DHit(entry.point, true);
}

C3DHitPair ClipSegmentToBox(const C3DVector& a, const C3DVector& b, const C3DBox& box)
{
    const bool aInside = PointInBox(a, box);
    const bool bInside = PointInBox(b, box);
    if (aInside && bInside)
        return C3DHitPair(a, b, true);
    if (aInside) {
        const C3DHit exit = SegmentBoxEntry(b, a, box);
        return exit.hit ? C3DHitPair(a, exit.point, true) : C3DHitPair(a, b, false);
    }
    const C3DHit entry = SegmentBoxEntry(a, b, box);
    if (bInside)
        return entry.hit ? C3DHitPair(entry.point, b, true) : C3DHitPair(a, b, false);
    if (!entry.hit)
        return C3DHitPair(a, b, false);
    const C3DHit exit = SegmentBoxEntry(b, a, box);
    return exit.hit ? C3DHitPair(entry.point, exit.point, true) : C3DHitPair(a, b, false);
}

bool SegmentBoxOverlap(const C3DVector& a, const C3DVector& b, const C3DBox& box)
{
    C3DVector e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = box.axis[i] * (2.0f * box.halfExtent[i]);
    const C3DVector d = b - a;
    const C3DVector t = (a + b) - box.centre * 2.0f;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(DotProduct(t, e[i])) > std::fabs(DotProduct(d, e[i])) + DotProduct(e[i], e[i]))
            return false;
    if (std::fabs(DotProduct(t, d)) > DotProduct(d, d) + std::fabs(DotProduct(e[0], d))
            + std::fabs(DotProduct(e[1], d)) + std::fabs(DotProduct(e[2], d)))
        return false;
    for (int i = 0; i < 3; ++i) {
        const C3DVector l = CrossProduct(e[i], d);
        if (std::fabs(DotProduct(t, l)) > std::fabs(DotProduct(e[0], l)) + std::fabs(DotProduct(e[1], l))
                + std::fabs(DotProduct(e[2], l)) + std::fabs(DotProduct(d, l)))
            return false;
    }
    return true;
}

bool SegmentBoundsOverlap(const C3DVector& a, const C3DVector& b, const C3DBounds& bounds)
{
    static float C3DVector::*const kAxis[3] = { &C3DVector::x, &C3DVector::y, &C3DVector::z };
    uint32_t codeA = 0, codeB = 0;
    for (int i = 0; i < 3; ++i) {
        const float lo = bounds.min.*kAxis[i], hi = bounds.max.*kAxis[i];
        const uint32_t below = 1u << (2 * i), above = below << 1;
        codeA |= a.*kAxis[i] < lo ? below : 0;
        codeB |= b.*kAxis[i] < lo ? below : 0;
        if (codeA & codeB)
            return false;
        codeA |= a.*kAxis[i] > hi ? above : 0;
        codeB |= b.*kAxis[i] > hi ? above : 0;
        if (codeA & codeB)
            return false;
    }
    if (codeA == 0 && codeB == 0)
        return true;
    const C3DVector d = b - a;
    const C3DVector e = bounds.max - bounds.min;
    const C3DVector t = (a + b) - (bounds.min + bounds.max);
    if (std::fabs(t.y * d.z - t.z * d.y) > e.y * std::fabs(d.z) + e.z * std::fabs(d.y))
        return false;
    if (std::fabs(t.z * d.x - t.x * d.z) > e.x * std::fabs(d.z) + e.z * std::fabs(d.x))
        return false;
    if (std::fabs(t.x * d.y - t.y * d.x) > e.x * std::fabs(d.y) + e.y * std::fabs(d.x))
        return false;
    if (std::fabs(DotProduct(t, d))
        > std::fabs(DotProduct(d, d)) + e.x * std::fabs(d.x) + e.y * std::fabs(d.y) + e.z * std::fabs(d.z))
        return false;
    return true;
}

bool BoxesOverlap(const float eA[3], const float eB[3], const C3DMatrix& rotation, const C3DVector& offset)
{
    const float(&r)[3][3] = rotation.m;
    const float t[3] = { offset.x, offset.y, offset.z };
    float ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ar[i][j] = std::fabs(r[i][j]);
    auto separates = [](float ra, float rb, float d) { return (ra + rb) * (ra + rb) < d * d; };
    for (int i = 0; i < 3; ++i)
        if (separates(eA[i], eB[0] * ar[i][0] + eB[1] * ar[i][1] + eB[2] * ar[i][2], t[i]))
            return false;
    for (int j = 0; j < 3; ++j)
        if (separates(eA[0] * ar[0][j] + eA[1] * ar[1][j] + eA[2] * ar[2][j], eB[j],
                t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]))
            return false;
    // Ai x Bj, with i1, i2 and j1, j2 the other two axes of each box in cyclic order.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            if (separates(eA[i1] * ar[i2][j] + eA[i2] * ar[i1][j], eB[j1] * ar[i][j2] + eB[j2] * ar[i][j1],
                    t[i2] * r[i1][j] - t[i1] * r[i2][j]))
                return false;
        }
    }
    return true;
}

bool FrameBoxesOverlap(const C3DFrame& frameA, const C3DBox& boxA, const C3DFrame& frameB, const C3DBox& boxB)
{
    C3DMatrix ma, mb;
    ma.SetColumns(boxA.axis[0], boxA.axis[1], boxA.axis[2]);
    mb.SetColumns(boxB.axis[0], boxB.axis[1], boxB.axis[2]);
    const CQuaternion qb(mb);
    if (!frameA.IsWorldValid())
        frameA.UpdateWorld();
    if (!frameB.IsWorldValid())
        frameB.UpdateWorld();
    const CQuaternion q = frameA.m_WorldOrientation.InverseMultiply(frameB.m_WorldOrientation * qb);
    C3DMatrix rq;
    rq.SetQuaternion(q);
    const C3DMatrix r = ma.TransposeMultiply(rq);
    const C3DVector t0 = WorldPointToFrame(frameA, FramePointToWorld(frameB, boxB.centre)) - boxA.centre;
    const float ratio = ScaleQuotient(frameA.m_WorldScale, ScaleProduct(frameB.m_WorldScale, 1.0f));
    const C3DVector t = ma.TransposeMultiply(t0);
    if (!SpheresIntersect(C3DVector(), boxA.radius, t, boxB.radius * ratio))
        return false;
    const float eB[3]
        = { boxB.halfExtent[0] * ratio, boxB.halfExtent[1] * ratio, boxB.halfExtent[2] * ratio };
    return BoxesOverlap(boxA.halfExtent, eB, r, t);
}
