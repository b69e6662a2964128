/*
 * Works out, for meshes and animations read from older records, the tables and tangents that
 * version 11 holds. Mesh work has two stages: faces are counted per group, then each vertex is
 * split by corner normal and by group into render vertices numbered in group order. Both results
 * stay in locals until neither stage can fail, and only then replace the mesh's lists. Animation
 * work checks a spline track for a zero divisor before writing its tangents in place. The scene
 * pass works out tangents before any flattening, because flattening empties the spline tracks.
 */
#include "scene3d/DbUpgrade.h"

#include "scene3d/DbScene.h"

#include "log/Log.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr uint32_t kNone = 65535; // no normal index yet; the end of the renderer's lists

float SquaredDistance(const C3DVector& a, const C3DVector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The render vertices a vertex splits into: one per distinct corner normal,
// with the corners of each group that take it.
struct NormalEntry {
    C3DVector normal;
    uint32_t normalIndex = kNone;
    std::vector<std::pair<uint8_t, uint32_t>> corners; // (group, corner), in the order met
};

// The constant false lets a caller log the reason and give up in one return statement.
bool Refuse(const CDbMesh& mesh, const char* why)
{
    Log("Erreur ( CDbScene \\ Upgrade ) : maillage %s : %s : laisse tel quel\n", mesh.name.c_str(), why);
    return false;
}

} // namespace

bool DbGroupFaceCounts(const CDbMesh& mesh, std::vector<uint16_t>& counts)
{
    counts.assign(mesh.groupMaterials.size(), 0);
    // Counted in 32 bits, since a 16-bit counter would wrap to 0 at the 65536th face and hide the
    // overflow. A face whose group has no material is left uncounted.
    std::vector<uint32_t> wide(mesh.groupMaterials.size(), 0);
    for (uint8_t group : mesh.faceGroups)
        if (group < wide.size())
            ++wide[group];
    for (size_t g = 0; g < wide.size(); ++g) {
        if (wide[g] > 0xFFFF) {
            counts.clear();
            return Refuse(mesh, "plus de 65535 faces dans un groupe");
        }
        counts[g] = uint16_t(wide[g]);
    }
    return true;
}

bool DbRenderTables(const CDbMesh& mesh, const std::vector<uint16_t>& groupFaceCounts, CDbRenderTables& tables)
{
    tables = CDbRenderTables();
    // Widened before multiplying, so that a huge face count cannot wrap and slip past the size
    // checks below.
    const uint64_t cornerCount = uint64_t(mesh.faceCount) * 3;
    if (mesh.corners.size() < cornerCount)
        return Refuse(mesh, "moins de coins que de faces");
    if (mesh.cornerNormals.size() < cornerCount)
        return Refuse(mesh, "moins de normales de coins que de coins");
    // 21844 faces give 65532 corners and pass; 21845 give 65535 and are refused. Each render
    // vertex takes at least one corner of its own, so this also bounds the render vertices.
    if (cornerCount >= kNone)
        return Refuse(mesh, "plus de 65534 coins");
    const size_t vertexCount = mesh.positions.size();
    // The corners of each vertex, face by face.
    std::vector<std::vector<uint32_t>> vertexCorners(vertexCount);
    // Corners are visited in rising order, which fixes the order of each vertex's normals and so
    // the final numbering. The range check has to come before the index into vertexCorners.
    for (uint32_t c = 0; c < cornerCount; ++c) {
        if (mesh.corners[c] >= vertexCount)
            return Refuse(mesh, "un coin nomme un sommet absent");
        vertexCorners[mesh.corners[c]].push_back(c);
    }
    // Each vertex's distinct normals, each with its corners group by group.
    std::vector<std::vector<NormalEntry>> entries(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) {
        for (uint32_t c : vertexCorners[v]) {
            const C3DVector& n = mesh.cornerNormals[c];
            NormalEntry* found = nullptr;
            // A corner joins the first entry close enough to the normal that opened it; entries
            // are not averaged, so the result depends on corner order. Against (0, 0, 1), the
            // normal (0.02, 0, 1) differs by 0.0004 squared and shares the entry, while (0.04, 0,
            // 1) differs by 0.0016 and opens another.
            for (NormalEntry& e : entries[v])
                if (SquaredDistance(n, e.normal) <= kDbSameNormal) {
                    found = &e;
                    break;
                }
            if (!found) {
                entries[v].push_back(NormalEntry { n, kNone, {} });
                found = &entries[v].back();
            }
            const uint32_t face = c / 3;
            found->corners.push_back({ face < mesh.faceGroups.size() ? mesh.faceGroups[face] : uint8_t(0), c });
        }
    }
    // The render vertices, group after group; a group no face is in has none
    // (a face's group is a byte: groups from 256 on are always empty).
    tables.cornerRenderVertices.assign(size_t(cornerCount), 0);
    bool used[256] = {};
    for (uint32_t f = 0; f < mesh.faceCount; ++f)
        used[f < mesh.faceGroups.size() ? mesh.faceGroups[f] : 0] = true;
    uint32_t r = 0, s = 0;
    for (size_t g = 0; g < groupFaceCounts.size(); ++g) {
        uint32_t count = 0;
        // The bound is tested first because used has 256 places. An empty group still pushes a 0,
        // which keeps the counts parallel to groupFaceCounts.
        if (g > 255 || !used[g]) {
            tables.groupRenderVertexCounts.push_back(0);
            continue;
        }
        for (size_t v = 0; v < vertexCount; ++v) {
            // An entry met in several groups gives one render vertex in each. If vertex 7 has a
            // single normal shared by faces of groups 0 and 2, it gets two render vertices, both
            // with position 7 and the same normal index.
            for (NormalEntry& e : entries[v]) {
                bool inGroup = false;
                for (const auto& [group, corner] : e.corners)
                    if (group == g) {
                        inGroup = true;
                        break;
                    }
                if (!inGroup)
                    continue;
                if (r >= kNone || s >= kNone) {
                    tables = CDbRenderTables();
                    return Refuse(mesh, "plus de 65534 sommets de rendu");
                }
                ++count;
                // The normal is stored the first time a group takes the entry; later groups reuse
                // its index, so tables.normals holds it once.
                if (e.normalIndex == kNone) {
                    e.normalIndex = s++;
                    tables.normals.push_back(e.normal);
                }
                tables.renderVertexPositions.push_back(uint16_t(v));
                tables.renderVertexNormals.push_back(uint16_t(e.normalIndex));
                // Only the corners of group g are pointed at r; the entry's other corners wait for
                // the pass of their own group.
                for (const auto& [group, corner] : e.corners)
                    if (group == g)
                        tables.cornerRenderVertices[corner] = uint16_t(r);
                ++r;
            }
        }
        tables.groupRenderVertexCounts.push_back(uint16_t(count));
    }
    return true;
}

bool DbUpgradeMesh(CDbMesh& mesh)
{
    // A copy, so that the mesh is untouched if the render tables are refused afterwards. Counts
    // the mesh already has are kept as they are.
    std::vector<uint16_t> groupFaceCounts = mesh.groupFaceCounts;
    if (groupFaceCounts.empty() && !DbGroupFaceCounts(mesh, groupFaceCounts))
        return false;
    CDbRenderTables tables;
    const bool compute = mesh.cornerRenderVertices.empty() && !mesh.cornerNormals.empty();
    if (compute && !DbRenderTables(mesh, groupFaceCounts, tables))
        return false;
    mesh.groupFaceCounts = std::move(groupFaceCounts);
    if (compute) {
        mesh.cornerRenderVertices = std::move(tables.cornerRenderVertices);
        mesh.groupRenderVertexCounts = std::move(tables.groupRenderVertexCounts);
        mesh.renderVertexPositions = std::move(tables.renderVertexPositions);
        mesh.renderVertexNormals = std::move(tables.renderVertexNormals);
        mesh.normals = std::move(tables.normals);
    }
    // Cleared last, because the counting and the splitting above read the face groups and corner
    // normals. On a second call the corner normals are gone, so no tables are computed again.
    mesh.facePlanes.clear();
    mesh.edgePlanes.clear();
    mesh.faceGroups.clear();
    mesh.cornerNormals.clear();
    return true;
}

namespace {

// Continuity, bias and tension of a key.
struct Tcb {
    float c, b, t;
    explicit Tcb(const float* parameters)
        : c(parameters[0])
        , b(parameters[1])
        , t(parameters[2])
    {
    }
};

// Half the time between an inner key's neighbours: the interval ratios' divisor.
template <class Key> float HalfSpan(const std::vector<Key>& keys, size_t i)
{
    return (float(keys[i + 1].time) - float(keys[i - 1].time)) / 2;
}

// Whether no inner key's neighbours share one time (the one division the
// tangents make would be by zero).
template <class Key> bool HalfSpansNonZero(const std::vector<Key>& keys)
{
    // Written as i + 1 < size so that an empty track does not wrap. Times 5, 9, 5 give the middle
    // key a half span of 0; a track of two keys has no inner key and passes.
    for (size_t i = 1; i + 1 < keys.size(); ++i)
        if (HalfSpan(keys, i) == 0)
            return false;
    return true;
}

// Needs at least two keys, which TrackTangents ensures: the first key reads keys[1]. The first
// key's incoming tangent and the last key's outgoing one are not written.
void PositionTangents(std::vector<CDbPositionSplineKey>& keys)
{
    const size_t n = keys.size() - 1;
    for (size_t i = 0; i <= n; ++i) {
        CDbPositionSplineKey& k = keys[i];
        const Tcb p(k.parameters);
        const float ac = std::fabs(p.c);
        if (i == 0) {
            k.outTangent = (keys[1].value - k.value) * ((1 - p.t) * (1 - p.c) * (1 - p.b) * (2 - ac));
            continue;
        }
        if (i == n) {
            k.inTangent = (k.value - keys[n - 1].value) * ((1 - p.t) * (1 - p.c) * (1 + p.b) * (2 - ac));
            continue;
        }
        const float dp = float(k.time) - float(keys[i - 1].time);
        const float dn = float(keys[i + 1].time) - float(k.time);
        const float h = HalfSpan(keys, i);
        // Scales each tangent by its side's share of the time; full continuity, 1 or -1, makes the
        // factor 1 and removes that effect. With times 0, 10, 40, values 0, 1, 4 and zero
        // parameters, the middle key has h = 20, aIn = 0.5 and aOut = 1.5, so its tangents are 4 *
        // 0.25 = 1 in and 4 * 0.75 = 3 out.
        const float aIn = ac + (1 - ac) * dp / h;
        const float aOut = ac + (1 - ac) * dn / h;
        const C3DVector before = k.value - keys[i - 1].value;
        const C3DVector after = keys[i + 1].value - k.value;
        k.inTangent = (before * ((1 - p.t) * (1 - p.c) * (1 + p.b)) + after * ((1 - p.t) * (1 + p.c) * (1 - p.b)))
            * (aIn / 2);
        k.outTangent = (before * ((1 - p.t) * (1 + p.c) * (1 + p.b)) + after * ((1 - p.t) * (1 - p.c) * (1 - p.b)))
            * (aOut / 2);
    }
}

// The logarithm of a unit quaternion has no real part, so x, y and z carry all of it.
C3DVector LogOf(const CQuaternion& q)
{
    const CQuaternion l = QuaternionLog(q);
    return C3DVector(l.x, l.y, l.z);
}

void RotationTangents(std::vector<CDbRotationSplineKey>& keys)
{
    const size_t n = keys.size() - 1;
    for (size_t i = 0; i <= n; ++i) {
        CDbRotationSplineKey& k = keys[i];
        const Tcb p(k.parameters);
        const float ac = std::fabs(p.c);
        // The conjugate serves as the inverse, which holds for unit quaternions; its product with
        // a neighbour is the turn from this key to that neighbour.
        const CQuaternion conj = k.value.Conjugate();
        C3DVector lp, ln;
        float rIn, rOut;
        if (i > 0)
            lp = LogOf(conj * keys[i - 1].value);
        if (i < n)
            ln = LogOf(conj * keys[i + 1].value);
        // An end key has one neighbour, whose logarithm stands in for the missing one. The ratios
        // 2 and 0 replace the time ratios, so no half span is needed here.
        if (i == 0) {
            lp = ln;
            rIn = 2;
            rOut = 0;
        } else if (i == n) {
            ln = lp;
            rIn = 0;
            rOut = 2;
        } else {
            const float h = HalfSpan(keys, i);
            rIn = (float(k.time) - float(keys[i - 1].time)) / h;
            rOut = (float(keys[i + 1].time) - float(k.time)) / h;
        }
        const float aIn = ac + (1 - ac) * rIn;
        const float aOut = ac + (1 - ac) * rOut;
        float k1 = (1 + p.b) * (1 - p.c) * (1 - p.t) * aIn / 2;
        const float k2 = (1 + p.c) * (1 - p.b) * (1 - p.t) * aIn / 2;
        const float k3 = (1 + p.c) * (1 + p.b) * (1 - p.t) * aOut / 2;
        float k4 = (1 - p.c) * (1 - p.b) * (1 - p.t) * aOut / 2;
        // Inner keys only. With even spacing and zero parameters k1 to k4 are all 0.5 and stay so
        // after the flip, and both tangents become the key's value times the exponential of -(lp +
        // ln) / 4.
        if (i > 0 && i < n) {
            k1 = 1 - k1;
            k4 = 1 - k4;
        }
        k.inTangent = k.value * QuaternionExp((lp * k1 + ln * k2) * -0.5f);
        k.outTangent = k.value * QuaternionExp((lp * k3 + ln * k4) * -0.5f);
    }
}

} // namespace

namespace {

// One track's tangents, unless an inner key's neighbours share one time.
template <class Key>
bool TrackTangents(const CDbAnimation& animation, std::vector<Key>& keys, const char* track,
    void (*tangents)(std::vector<Key>&))
{
    // A single key has no neighbour to take a tangent from; that counts as success, not as an
    // error.
    if (keys.size() < 2)
        return true;
    if (!HalfSpansNonZero(keys)) {
        Log("Erreur ( CDbScene \\ Upgrade ) : animation %s : %s : deux cles voisines d'une autre au meme temps : "
            "tangentes laissees\n",
            animation.name.c_str(), track);
        return false;
    }
    tangents(keys);
    return true;
}

} // namespace

bool DbSplineTangents(CDbAnimation& animation)
{
    // Both calls run before the results are combined, so a refused rotation track does not keep
    // the position track from being worked out.
    const bool rotations = TrackTangents(animation, animation.rotationSplineKeys, "rotations", RotationTangents);
    const bool positions = TrackTangents(animation, animation.positionSplineKeys, "positions", PositionTangents);
    return rotations && positions;
}

void DbFlattenSplines(CDbAnimation& a)
{
    // The early return protects the plain tracks, which are cleared next. Past it, a plain track
    // whose spline track is empty ends empty too.
    if (!a.HasSplines())
        return;
    a.rotationKeys.clear();
    a.positionKeys.clear();
    a.scaleKeys.clear();
    for (const CDbRotationSplineKey& k : a.rotationSplineKeys)
        a.rotationKeys.push_back({ k.time, k.value });
    for (const CDbPositionSplineKey& k : a.positionSplineKeys)
        a.positionKeys.push_back({ k.time, k.value });
    for (const CDbScaleSplineKey& k : a.scaleSplineKeys)
        a.scaleKeys.push_back({ k.time, k.value });
    a.rotationSplineKeys.clear();
    a.positionSplineKeys.clear();
    a.scaleSplineKeys.clear();
}

void CDbScene::Upgrade(uint8_t options)
{
    for (auto& [key, mesh] : meshes)
        DbUpgradeMesh(mesh);
    for (auto& [key, animation] : animations) {
        DbSplineTangents(animation);
        if (options & DB_UPGRADE_FLATTEN)
            DbFlattenSplines(animation);
    }
    // Set even when a mesh was refused: the results of the calls above are not looked at, as the
    // refusals have already been logged.
    version = kNewestVersion;
}
