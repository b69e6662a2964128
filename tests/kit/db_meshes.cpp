/*
 * Builds test meshes as parallel lists: each face adds three entries to the corner and
 * corner-normal lists and one to the face groups. The counts and bounds are filled in separately
 * and must agree with those lists. The textured builders take a finished plain mesh and append one
 * coordinate pair per corner, so they depend on its corner order.
 */
#include "kit/db_meshes.h"

#include <cmath>
#include <iterator>

CDbMesh KitDbCube(bool smooth)
{
    CDbMesh m;
    m.name = "cube";
    // Bit 0 of the index gives the sign of x, bit 1 of y and bit 2 of z: vertex 5 is (1, -1, 1).
    // The quads rely on this numbering.
    for (int i = 0; i < 8; ++i)
        m.positions.push_back(C3DVector(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    const uint16_t quads[6][4]
        = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    // In the order of the quads: the first holds the vertices with bit 2 clear, so it faces -z.
    const C3DVector normals[6] = { C3DVector(0, 0, -1), C3DVector(0, 0, 1), C3DVector(0, -1, 0),
        C3DVector(0, 1, 0), C3DVector(-1, 0, 0), C3DVector(1, 0, 0) };
    for (int q = 0; q < 6; ++q) {
        // Splits the side along its 0-2 diagonal: the first quad gives faces 0, 2, 3 and 0, 3, 1.
        for (uint16_t c : { quads[q][0], quads[q][1], quads[q][2], quads[q][0], quads[q][2], quads[q][3] }) {
            m.corners.push_back(c);
            const C3DVector& p = m.positions[c];
            // Each vertex lies sqrt(3) from the centre, so this scaling yields a unit vector.
            m.cornerNormals.push_back(smooth ? p * (1.0f / std::sqrt(3.0f)) : normals[q]);
        }
        m.faceGroups.push_back(0);
        m.faceGroups.push_back(0);
    }
    m.vertexCount = 8;
    m.faceCount = 12;
    m.cornerCount = 36;
    m.groupMaterials = { "wood" };
    m.bounds.axes[0] = C3DVector(1, 0, 0);
    m.bounds.axes[1] = C3DVector(0, 1, 0);
    m.bounds.axes[2] = C3DVector(0, 0, 1);
    m.bounds.halfExtents[0] = m.bounds.halfExtents[1] = m.bounds.halfExtents[2] = 1.0f;
    m.bounds.radius = std::sqrt(3.0f);
    return m;
}

CDbMesh KitDbTexturedCube()
{
    CDbMesh m = KitDbCube(false);
    // The two faces of a side: its corners 0, 1, 2 and 0, 2, 3.
    const CDbPair square[6] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 0 }, { 1, 1 }, { 0, 1 } };
    for (int side = 0; side < 6; ++side)
        m.textureCoordinates.insert(m.textureCoordinates.end(), std::begin(square), std::end(square));
    return m;
}

CDbMesh KitDbGrid(uint32_t cells)
{
    return KitDbGrid(cells, cells);
}

CDbMesh KitDbTexturedGrid(uint32_t cells, float tile)
{
    CDbMesh m = KitDbGrid(cells);
    for (uint16_t corner : m.corners) {
        const C3DVector& p = m.positions[corner];
        // Coordinates run on past 1 instead of restarting: with a tile of 4, x = 8 gives 2.0.
        // `tile` must not be zero.
        m.textureCoordinates.push_back(CDbPair { p.x / tile, p.y / tile });
    }
    return m;
}

CDbMesh KitDbGrid(uint32_t cellsX, uint32_t cellsY)
{
    CDbMesh m;
    m.name = "grid";
    const uint32_t side = cellsX + 1;
    auto height = [](float x, float y) { return 0.5f * std::sin(0.3f * x) * std::cos(0.2f * y); };
    std::vector<C3DVector> vertexNormals;
    for (uint32_t j = 0; j <= cellsY; ++j)
        for (uint32_t i = 0; i < side; ++i) {
            const float x = float(i), y = float(j);
            m.positions.push_back(C3DVector(x, y, height(x, y)));
            // The slopes of `height` in x and y; the normal of such a surface is (-dx, -dy, 1),
            // normalised.
            const float dx = 0.15f * std::cos(0.3f * x) * std::cos(0.2f * y);
            const float dy = -0.1f * std::sin(0.3f * x) * std::sin(0.2f * y);
            vertexNormals.push_back(C3DVector(-dx, -dy, 1.0f).Normalize());
        }
    m.groupMaterials = { "g0", "g1", "g2", "g3" };
    for (uint32_t j = 0; j < cellsY; ++j)
        for (uint32_t i = 0; i < cellsX; ++i) {
            // Indices are 16-bit, so the grid may hold at most 65536 vertices: 255 x 255 cells
            // just fit.
            const uint16_t a = uint16_t(j * side + i), b = uint16_t(a + 1), c = uint16_t(a + side),
                           d = uint16_t(c + 1);
            for (uint16_t v : { a, b, d, a, d, c }) {
                m.corners.push_back(v);
                m.cornerNormals.push_back(vertexNormals[v]);
            }
            // Never decreases with j, which keeps each group's faces together: with 8 rows, rows 0
            // and 1 go to group 0, rows 6 and 7 to group 3.
            const uint8_t group = uint8_t(j * 4 / cellsY);
            m.faceGroups.push_back(group);
            m.faceGroups.push_back(group);
        }
    m.vertexCount = uint32_t(m.positions.size());
    m.faceCount = 2 * cellsX * cellsY;
    m.cornerCount = 3 * m.faceCount;
    m.bounds.centre = C3DVector(0.5f * float(cellsX), 0.5f * float(cellsY), 0.0f);
    m.bounds.axes[0] = C3DVector(1, 0, 0);
    m.bounds.axes[1] = C3DVector(0, 1, 0);
    m.bounds.axes[2] = C3DVector(0, 0, 1);
    m.bounds.halfExtents[0] = 0.5f * float(cellsX);
    m.bounds.halfExtents[1] = 0.5f * float(cellsY);
    // The height's amplitude is 0.5, so the box holds every vertex.
    m.bounds.halfExtents[2] = 0.5f;
    return m;
}
