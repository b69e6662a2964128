/*
 * Derives the secondary forms of a mesh from its plain arrays and moves its vertices between
 * frames. The box matrix comes from the bounds, the four-lane blocks from the positions and the
 * face planes, so the arrays must be filled before the build steps run. Binding to bones rewrites
 * positions, bone bytes, marks and every index into the positions together, then rebuilds the
 * vertex blocks, which hold copies. Attaching marked vertices changes positions alone.
 */
#include "render/Mesh.h"

#include "log/Log.h"
#include "math3d/Frame.h"
#include "render/Object.h"

#include <algorithm>
#include <bit>
#include <cstring>

uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// FFFFFFFF is a NaN and compares unequal even to itself, so an end marker must be recognised by
// its bits, not with a float comparison.
float FloatFromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

C3DMesh::C3DMesh()
{
    // The bounds' axes are zero, like the box, until a build copies them.
    for (C3DVector& axis : bounds.axis)
        axis = C3DVector();
}

// Column 0 is the centre and columns 1 to 3 the half-axes, so row i times (1, s0, s1, s2), each s
// in -1..1, gives coordinate i of a point of the box.
void C3DMesh::BuildBoxMatrix()
{
    const C3DVector& c = bounds.centre;
    const C3DVector a[3] = { bounds.axis[0] * bounds.halfExtent[0], bounds.axis[1] * bounds.halfExtent[1],
        bounds.axis[2] * bounds.halfExtent[2] };
    const float centre[3] = { c.x, c.y, c.z };
    for (int i = 0; i < 3; ++i) {
        boxMatrix[i][0] = centre[i];
        for (int k = 0; k < 3; ++k) {
            const float component[3] = { a[k].x, a[k].y, a[k].z };
            boxMatrix[i][k + 1] = component[i];
        }
    }
    for (int k = 0; k < 3; ++k)
        scaledAxes[k] = C3DVector4(a[k].x, a[k].y, a[k].z, 0.0f);
    boxCentre = C3DVector4(c.x, c.y, c.z, 0.0f);
}

namespace {

// The smallest multiple of m at or above n.
size_t RoundUp(size_t n, size_t m)
{
    return (n + m - 1) / m * m;
}

void SetVertexLane(C3DVertexBlock& block, int lane, const C3DVector& p)
{
    block.x[lane] = p.x;
    block.y[lane] = p.y;
    block.z[lane] = p.z;
}

void SetPlaneLane(C3DPlaneBlock& block, int lane, const C3DPlane& plane)
{
    block.nx[lane] = plane.normal.x;
    block.ny[lane] = plane.normal.y;
    block.nz[lane] = plane.normal.z;
    block.d[lane] = plane.distance;
}

} // namespace

// With 9 vertices, block 2 holds vertex 8 in all four lanes, block 3 is filler and the marker goes
// into block 4. Padding repeats real vertices, so it adds no point outside the mesh. An empty mesh
// gets the marker in block 0.
void C3DMesh::BuildVertexBlocks()
{
    // vertexCount may exceed the positions only in a mesh built wrong: never read past them.
    const size_t count = std::min<size_t>(vertexCount, positions.size());
    // The list is longer than what gets filled, so its size says nothing about the number of
    // blocks in use; only the marker does.
    CAlignedList<C3DVertexBlock> blocks(RoundUp(count, 8) + 1);
    size_t filled = 0;
    for (size_t v = 0; v < count; v += 4, ++filled)
        for (int lane = 0; lane < 4; ++lane)
            SetVertexLane(blocks[filled], lane, positions[std::min(v + lane, count - 1)]);
    // Keeps the number of filled blocks even, ahead of the marker.
    if (filled % 2) {
        for (int lane = 0; lane < 4; ++lane)
            SetVertexLane(blocks[filled], lane, positions[0]);
        ++filled;
    }
    blocks[filled].x[0] = FloatFromBits(kMeshEndMarker);
    vertexBlocks.swap(blocks);
}

void C3DMesh::BuildPlaneBlocks()
{
    const size_t count = std::min<size_t>(faceCount, facePlanes.size());
    CAlignedList<C3DPlaneBlock> blocks(RoundUp(count, 4) + 1);
    size_t filled = 0;
    for (size_t f = 0; f < count; f += 4, ++filled)
        for (int lane = 0; lane < 4; ++lane) {
            // With 5 planes, lanes 1 to 3 of block 1 are padding: the last plane's normal at the
            // kMeshNoPlane distance.
            if (f + lane < count)
                SetPlaneLane(blocks[filled], lane, facePlanes[f + lane]);
            else
                SetPlaneLane(blocks[filled], lane, C3DPlane(facePlanes[count - 1].normal, kMeshNoPlane));
        }
    blocks[filled].nx[0] = FloatFromBits(kMeshEndMarker);
    facePlaneBlocks.swap(blocks);
}

void C3DMesh::BindToBones(const std::vector<const C3DObject*>& objects, const C3DFrame& meshFrame)
{
    const size_t count = std::min<size_t>(vertexCount, positions.size());
    // Each bone name's object: the first of that name; -1 for none.
    std::vector<int> boneObject(boneNames.size(), -1);
    for (size_t b = 0; b < boneNames.size(); ++b) {
        for (size_t o = 0; o < objects.size(); ++o)
            if (objects[o] && objects[o]->name == boneNames[b]) {
                // Stops at the first match, so a later object of the same name gets no vertices.
                boneObject[b] = int(o);
                break;
            }
        if (boneObject[b] < 0)
            Log("Erreur ( C3DMesh \\ BindToBones ) : maillage %s : l'os %s ne nomme aucun objet",
                name.c_str(), boneNames[b].c_str());
        else if (boneObject[b] > 255) {
            // The object index is stored in vertexBones, a list of bytes, hence the limit of 255.
            Log("Erreur ( C3DMesh \\ BindToBones ) : maillage %s : l'os %s est l'objet %d, au-dela de 255",
                name.c_str(), boneNames[b].c_str(), boneObject[b]);
            boneObject[b] = -1;
        }
    }
    // Each vertex's object, or -1 when it stays as it is.
    std::vector<int> vertexObject(count, -1);
    bool pastNames = false;
    for (size_t v = 0; v < count; ++v) {
        // A vertex with no bone byte gets an index just past the names and so stays unbound.
        const size_t b = v < vertexBones.size() ? vertexBones[v] : boneNames.size();
        if (b < boneNames.size())
            vertexObject[v] = boneObject[b];
        else
            pastNames = true;
    }
    if (pastNames)
        Log("Erreur ( C3DMesh \\ BindToBones ) : maillage %s : un sommet nomme un os absent", name.c_str());

    for (size_t v = 0; v < count; ++v) {
        if (vertexObject[v] < 0)
            continue;
        const C3DFrame& bone = objects[size_t(vertexObject[v])]->frame;
        // Goes through world space, so the vertex keeps its place in the world while its
        // coordinates become the bone's.
        positions[v] = bone.PointFromWorld(meshFrame.PointToWorld(positions[v]));
    }

    // The new order: object by object, the unbound vertices last, each in its old order.
    std::vector<uint32_t> order;
    order.reserve(count);
    boneVertexCounts.clear();
    boneVertexCounts.reserve(objects.size());
    for (size_t o = 0; o < objects.size(); ++o) {
        const size_t before = order.size();
        for (size_t v = 0; v < count; ++v)
            if (vertexObject[v] == int(o))
                order.push_back(uint32_t(v));
        // Objects without vertices, null ones included, still push a 0, so the counts stay
        // parallel to `objects`.
        boneVertexCounts.push_back(uint16_t(order.size() - before));
    }
    for (size_t v = 0; v < count; ++v)
        if (vertexObject[v] < 0)
            order.push_back(uint32_t(v));

    std::vector<uint16_t> newIndex(count);
    // Starting from copies keeps the entries past `count`, such as the end position, where they
    // are.
    CAlignedList<C3DVector> newPositions(positions);
    CAlignedList<uint8_t> newBones(vertexBones);
    CAlignedList<uint8_t> newMarks(vertexMarks);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = order[i];
        // If the order is 2, 0, 1, old vertex 2 becomes 0, and a corner that named 2 now names 0.
        newIndex[v] = uint16_t(i);
        newPositions[i] = positions[v];
        if (i < newBones.size())
            newBones[i] = vertexObject[v] >= 0 ? uint8_t(vertexObject[v])
                                               : (v < vertexBones.size() ? vertexBones[v] : 0);
        if (i < newMarks.size() && v < vertexMarks.size())
            newMarks[i] = vertexMarks[v];
    }
    positions.swap(newPositions);
    vertexBones.swap(newBones);
    vertexMarks.swap(newMarks);
    // The bound also leaves the closing kMeshListEnd as it is.
    for (uint16_t& c : corners)
        if (c < count)
            c = newIndex[c];
    for (uint16_t& p : renderVertexPositions)
        if (p < count)
            p = newIndex[p];
    BuildVertexBlocks();
}

void C3DMesh::AttachMarkedVertices(const C3DFrame& frame)
{
    const C3DFrame* parent = frame.GetParent();
    // Without a parent there is no frame to re-express the vertices in.
    if (vertexMarks.empty() || (renderFlags & MESH_MARKS_ATTACHED) || !parent)
        return;
    const size_t count = std::min<size_t>({ vertexCount, positions.size(), vertexMarks.size() });
    for (size_t v = 0; v < count; ++v)
        if (vertexMarks[v] & 1)
            positions[v] = parent->PointFromWorld(frame.PointToWorld(positions[v]));
}
