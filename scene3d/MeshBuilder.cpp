/*
 * Turns a mesh record into a render mesh by checking first and building second. The checks compare
 * list sizes and indices with the counts and settle the group face counts; the build then indexes
 * the lists on the strength of those checks. Its steps depend on order: edge planes take their
 * normals from the finished face planes, and the group count comes from counts copied with the
 * render data. Render-vertex tables come from the record or are computed from its corner normals.
 * Any refusal resets the target and runs the same build on an empty record, so the end markers are
 * still there.
 */
#include "scene3d/MeshBuilder.h"

#include "log/Log.h"
#include "platform/Trace.h"
#include "scene3d/DbUpgrade.h"

#include <cmath>
#include <numeric>

namespace {

bool Refuse(const CDbMesh& d, const char* why)
{
    Log("Erreur ( C3DMesh \\ Build ) : maillage %s : %s : construit vide", d.name.c_str(), why);
    return false;
}

// The 32-bit start value sets the type std::accumulate adds in, so totals above 65535 do not wrap.
uint32_t Sum(const std::vector<uint16_t>& counts)
{
    return std::accumulate(counts.begin(), counts.end(), uint32_t(0));
}

bool Finite(const C3DPlane& p)
{
    return std::isfinite(p.normal.x) && std::isfinite(p.normal.y) && std::isfinite(p.normal.z)
        && std::isfinite(p.distance);
}

// The mesh's own render-vertex tables are used when it has both of these.
bool HasOwnTables(const CDbMesh& d)
{
    return !d.cornerRenderVertices.empty() && !d.normals.empty();
}

// What the build reads agrees with the counts: null, or why not. `groups` gets
// the group face counts (the mesh's own, or counted from its face groups).
const char* Disagreement(const CDbMesh& d, uint32_t options, std::vector<uint16_t>& groups)
{
    if (d.positions.size() != d.vertexCount)
        return "le nombre de sommets differe des positions";
    if (d.vertexCount >= 65535)
        return "65535 sommets ou plus";
    // In 32 bits, 1431655766 faces times 3 would wrap to 2 and could match a small corner count;
    // the 64-bit product cannot.
    if (uint64_t(d.faceCount) * 3 != d.cornerCount || d.corners.size() != d.cornerCount)
        return "les coins ne sont pas trois par face";
    // 21845 faces give exactly 65535 corners and pass here, but DbRenderTables refuses that many,
    // so such a mesh builds only when its tables need not be computed.
    if (d.cornerCount > 65535)
        return "plus de 65535 coins";
    for (uint16_t c : d.corners)
        if (c >= d.vertexCount)
            return "un coin nomme un sommet absent";
    // Here and in the next three checks an empty list is accepted, because the build can do
    // without it or derive it.
    if (!d.facePlanes.empty() && d.facePlanes.size() != d.faceCount)
        return "le nombre de plans de faces differe des faces";
    if (!d.edgePlanes.empty() && d.edgePlanes.size() != d.cornerCount)
        return "le nombre de plans d'aretes differe des coins";
    if (!d.faceGroups.empty() && d.faceGroups.size() != d.faceCount)
        return "le nombre de groupes de faces differe des faces";
    if (!d.cornerNormals.empty() && d.cornerNormals.size() != d.cornerCount)
        return "le nombre de normales de coins differe des coins";
    groups = d.groupFaceCounts;
    if (groups.empty() && !DbGroupFaceCounts(d, groups))
        return "un groupe passe 65535 faces";
    // Also catches faces whose group has no material, since DbGroupFaceCounts leaves them out.
    // With 3 faces in groups 0, 0 and 5 and two materials, the counts are 2 and 0, and the sum 2
    // differs from 3.
    if (Sum(groups) != d.faceCount)
        return "les faces des groupes ne font pas le total des faces";
    // The record's own tables are checked only when the build is going to read them.
    if (!(options & MESH_BUILD_RENDER_DATA) || !HasOwnTables(d))
        return nullptr;
    // The mesh's own render-vertex tables.
    const size_t renderVertices = d.renderVertexPositions.size();
    if (d.cornerRenderVertices.size() != d.cornerCount)
        return "le nombre de sommets de rendu des coins differe des coins";
    if (d.renderVertexNormals.size() != renderVertices)
        return "le nombre de normales des sommets de rendu differe de leurs positions";
    if (renderVertices > 65535)
        return "plus de 65535 sommets de rendu";
    if (Sum(d.groupRenderVertexCounts) != renderVertices)
        return "les sommets de rendu des groupes ne font pas le total";
    for (uint16_t p : d.renderVertexPositions)
        if (p >= d.vertexCount)
            return "un sommet de rendu nomme un sommet absent";
    // Every corner is used as an index into renderVertexNormals later, so a bad one must be
    // refused here. Normal indices are not refused: BuildRenderTables gives those a substitute.
    for (uint16_t r : d.cornerRenderVertices)
        if (r >= renderVertices)
            return "un coin nomme un sommet de rendu absent";
    return nullptr;
}

// The element types of the two lists may differ, hence the copy by iterators; the reserve makes
// the insertion a single allocation at most.
template <class List, class Source> void CopyExact(List& to, const Source& from)
{
    to.clear();
    to.reserve(from.size());
    to.insert(to.end(), from.begin(), from.end());
}

C3DPlane FacePlane(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2)
{
    C3DVector n = CrossProduct(p1 - p0, p2 - p0);
    const float squared = n.SquaredLength();
    // Written as a negated comparison so that a NaN also takes the fallback. A face with no area
    // gets the normal (0, 0, 1), which keeps the division below from being by zero.
    if (!(squared > kFloatEpsilon))
        n = C3DVector(0.0f, 0.0f, 1.0f);
    const float length = std::sqrt(n.SquaredLength());
    n = C3DVector(n.x / length, n.y / length, n.z / length);
    // The distance is the normal's dot product with a point of the plane. Corners (0, 0, 2), (1,
    // 0, 2) and (0, 1, 2) give the normal (0, 0, 1) and the distance 2.
    return C3DPlane(n, DotProduct(n, p0));
}

// The plane through the edge start-end, across the face of normal n, pointing
// into a face that turns counter-clockwise about n; (0, 0, 0, 0) for an edge of
// no length or not finite.
C3DPlane EdgePlane(const C3DVector& n, const C3DVector& start, const C3DVector& end)
{
    // For n = (0, 0, 1) and an edge from (0, 0, 0) to (1, 0, 0) this is (0, 1, 0), the side where
    // a counter-clockwise face lies.
    C3DVector q = CrossProduct(n, end - start);
    const float length = std::sqrt(q.SquaredLength());
    if (!(length > 0.0f))
        return C3DPlane(C3DVector(), 0.0f);
    q = C3DVector(q.x / length, q.y / length, q.z / length);
    const C3DPlane plane(q, DotProduct(q, start));
    // Very large coordinates can pass the length test with an infinite length and then divide into
    // NaN, which this last test turns into the zero plane.
    return Finite(plane) ? plane : C3DPlane(C3DVector(), 0.0f);
}

C3DVector4 Normal4(const C3DVector& n)
{
    return C3DVector4(n.x, n.y, n.z, 0.0f);
}

// Steps 8.5 to 8.7: the render-vertex tables, the mesh's own or computed.
// False when the computed ones do not fit 16 bits.
bool BuildRenderTables(const CDbMesh& d, C3DMesh& m, const std::vector<uint16_t>& groups)
{
    if (HasOwnTables(d)) {
        CopyExact(m.cornerRenderVertices, d.cornerRenderVertices);
        CopyExact(m.groupRenderVertexCounts, d.groupRenderVertexCounts);
        CopyExact(m.renderVertexPositions, d.renderVertexPositions);
        CopyExact(m.renderVertexNormals, d.renderVertexNormals);
        m.normals.clear();
        m.normals.reserve(d.normals.size());
        for (const C3DVector& n : d.normals)
            m.normals.push_back(Normal4(n));
        // Only reports. The bad index stays in renderVertexNormals, and the substitute normal is
        // chosen where the list per render vertex is made below.
        for (uint16_t index : m.renderVertexNormals)
            if (index >= m.normals.size())
                TraceStream << "Error" << std::endl;
    } else if (!d.cornerNormals.empty()) {
        CDbRenderTables tables;
        if (!DbRenderTables(d, groups, tables))
            return false;
        m.cornerRenderVertices.assign(tables.cornerRenderVertices.begin(), tables.cornerRenderVertices.end());
        CopyExact(m.groupRenderVertexCounts, tables.groupRenderVertexCounts);
        CopyExact(m.renderVertexPositions, tables.renderVertexPositions);
        CopyExact(m.renderVertexNormals, tables.renderVertexNormals);
        m.normals.reserve(tables.normals.size());
        for (const C3DVector& n : tables.normals)
            m.normals.push_back(Normal4(n));
    }
    m.renderVertexCount = uint32_t(m.renderVertexPositions.size());
    // A mesh without render vertices is a success, but it gets neither the flag nor the corner
    // normal indices with their end marker.
    if (m.renderVertexCount == 0)
        return true;
    m.renderFlags |= MESH_RENDER_VERTICES;
    m.cornerNormalIndices.reserve(size_t(m.cornerCount) + 1);
    // Both lookups are in range: the corner table holds cornerCount entries, whether checked in
    // Disagreement or sized by DbRenderTables, and its values name existing render vertices.
    for (uint32_t c = 0; c < m.cornerCount; ++c)
        m.cornerNormalIndices.push_back(m.renderVertexNormals[m.cornerRenderVertices[c]]);
    m.cornerNormalIndices.push_back(kMeshListEnd);
    // One normal a render vertex; an index that names no normal takes (0, 0, 1).
    CAlignedList<C3DVector4> perVertex;
    perVertex.reserve(m.renderVertexCount);
    for (uint16_t index : m.renderVertexNormals)
        perVertex.push_back(index < m.normals.size() ? m.normals[index] : C3DVector4(0.0f, 0.0f, 1.0f, 0.0f));
    // From here the normals run parallel to the render vertices. With normals A, B and indices 0,
    // 1, 0 the list becomes A, B, A, and normalCount is 3 instead of 2.
    m.normals.swap(perVertex);
    m.normalCount = uint32_t(m.normals.size());
    return true;
}

// Expects a record that Disagreement accepted, or an empty one; the corner and position lookups
// below are not checked again.
bool Build(const CDbMesh& d, C3DMesh& m, uint32_t options, const std::vector<uint16_t>& groups)
{
    // 1. Name, bounds and counts.
    m.name = d.name;
    m.bounds.centre = d.bounds.centre;
    m.bounds.radius = d.bounds.radius;
    for (int k = 0; k < 3; ++k) {
        m.bounds.axis[k] = d.bounds.axes[k];
        m.bounds.halfExtent[k] = d.bounds.halfExtents[k];
    }
    m.renderFlags = 0;
    m.word = 0;
    m.vertexCount = d.vertexCount;
    m.faceCount = d.faceCount;
    m.cornerCount = d.cornerCount;
    m.renderVertexCount = m.normalCount = m.groupCount = 0;

    // 2-4. Positions, corners and face words, with their end markers.
    m.positions.clear();
    m.positions.reserve(d.positions.size() + 1);
    m.positions.insert(m.positions.end(), d.positions.begin(), d.positions.end());
    // The marker is a bit pattern placed in x, not a coordinate. vertexCount leaves it out, so
    // positions holds one entry more than the count.
    m.positions.push_back(C3DVector(FloatFromBits(kMeshEndMarker), 0.0f, 0.0f));
    m.corners.clear();
    m.corners.reserve(d.corners.size() + 1);
    m.corners.insert(m.corners.end(), d.corners.begin(), d.corners.end());
    m.corners.push_back(kMeshListEnd);
    CopyExact(m.faceWords, d.faceWords);

    // 5. Face planes, the mesh's own or from the corners, then the end plane.
    m.facePlanes.clear();
    m.facePlanes.reserve(size_t(d.faceCount) + 1);
    if (!d.facePlanes.empty()) {
        for (const CDbPlane& p : d.facePlanes)
            m.facePlanes.push_back(C3DPlane(p.normal, p.d));
    } else {
        for (uint32_t f = 0; f < d.faceCount; ++f)
            m.facePlanes.push_back(FacePlane(d.positions[d.corners[3 * f]], d.positions[d.corners[3 * f + 1]],
                d.positions[d.corners[3 * f + 2]]));
    }
    m.facePlanes.push_back(C3DPlane(C3DVector(FloatFromBits(kMeshEndMarker), 0.0f, 1.0f), 0.0f));

    // 6. Vertex marks.
    if ((options & MESH_BUILD_MARKS) && !d.cornerColours.empty()) {
        m.vertexMarks.clear();
        m.vertexMarks.reserve(d.vertexCount);
        m.vertexMarks.resize(d.vertexCount, 0);
        // Disagreement does not compare the colours with the corners, so the shorter of the two
        // bounds the loop. One corner of the exact colour is enough to mark its vertex, and no
        // other corner clears the mark.
        const size_t corners = std::min<size_t>(d.cornerCount, d.cornerColours.size());
        for (size_t c = 0; c < corners; ++c)
            if (d.cornerColours[c] == 0x00FF0000)
                m.vertexMarks[d.corners[c]] = 1;
    }

    // 7. Face groups and edge planes.
    if (options & MESH_BUILD_EDGE_PLANES) {
        m.renderFlags |= MESH_EDGE_PLANES;
        m.faceGroups.clear();
        if (!d.faceGroups.empty()) {
            CopyExact(m.faceGroups, d.faceGroups);
        } else {
            // Assumes the faces are stored group after group: counts 2 and 1 give 0, 0, 1. If the
            // record has no counts either, Disagreement has let it through only with no faces, and
            // the list stays empty.
            m.faceGroups.reserve(Sum(d.groupFaceCounts));
            for (size_t g = 0; g < d.groupFaceCounts.size(); ++g)
                m.faceGroups.insert(m.faceGroups.end(), d.groupFaceCounts[g], uint16_t(g));
        }
        m.edgePlanes.clear();
        if (!d.edgePlanes.empty()) {
            m.edgePlanes.reserve(d.edgePlanes.size());
            for (const CDbPlane& p : d.edgePlanes)
                m.edgePlanes.push_back(C3DPlane(p.normal, p.d));
        } else {
            m.edgePlanes.reserve(d.cornerCount);
            for (uint32_t f = 0; f < d.faceCount; ++f) {
                // Taken from the render mesh, so it is the record's own plane when there is one
                // and the computed one otherwise; step 5 must have run.
                const C3DVector& n = m.facePlanes[f].normal;
                // The edges are 0-1, 1-2 and 2-0, the remainder closing the triangle, so the plane
                // of edge k of face f is at 3 * f + k.
                for (uint32_t k = 0; k < 3; ++k)
                    m.edgePlanes.push_back(EdgePlane(
                        n, d.positions[d.corners[3 * f + k]], d.positions[d.corners[3 * f + (k + 1) % 3]]));
            }
        }
    }

    // 8. Texture coordinates, bones, group face counts and the render-vertex tables.
    if (options & MESH_BUILD_RENDER_DATA) {
        m.renderFlags |= MESH_RENDER_DATA;
        m.textureCoordinates.clear();
        m.textureCoordinates.reserve(d.textureCoordinates.size());
        for (const CDbPair& uv : d.textureCoordinates)
            m.textureCoordinates.push_back(C3DVector2(uv.first, uv.second));
        if (!m.textureCoordinates.empty())
            m.renderFlags |= MESH_TEXTURE_COORDS;
        CopyExact(m.boneNames, d.boneNames);
        CopyExact(m.vertexBones, d.vertexBones);
        // Takes the counts settled by Disagreement, since the record's own list may be empty.
        CopyExact(m.groupFaceCounts, groups);
        if (!BuildRenderTables(d, m, groups))
            return false;
    }

    // 9-10. The group count, the box matrix and the blocks.
    m.groupCount = uint32_t(m.groupFaceCounts.size());
    m.BuildBoxMatrix();
    m.BuildVertexBlocks();
    m.BuildPlaneBlocks();
    return true;
}

} // namespace

bool BuildMesh(const CDbMesh& source, C3DMesh& target, uint32_t options)
{
    std::vector<uint16_t> groups;
    const char* why = Disagreement(source, options, groups);
    if (!why && Build(source, target, options, groups))
        return true;
    // A null reason here means the checks passed and the build failed, which happens only when the
    // render tables cannot be computed.
    Refuse(source, why ? why : "ses tables de rendu ne tiennent pas sur 16 bits");
    CDbMesh empty;
    empty.name = source.name;
    // The failed build may have filled part of the target, so it is replaced before the empty
    // record is built. That second build has no tables to compute, so its result needs no test.
    target = C3DMesh();
    Build(empty, target, options, {});
    return false;
}
