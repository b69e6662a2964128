/*
 * Checks the bookkeeping that lets sprites be painted onto panorama faces and taken off again. A
 * CDirtyBlockMap keeps one 64-bit mask per pixel row, a bit per block of columns, plus the range
 * of rows touched; rectangles and polygons set bits, and Clear empties that range. The global
 * g_DirtyBlockSaver copies the marked blocks of the faces into one buffer on Save and writes them
 * back on Restore. The order is mark, Save, draw, Restore, then Clear, with the maps unchanged
 * between Save and Restore, since the buffer holds bare pixels without positions.
 */
#include "kit/pixel_buffers.h"
#include "warp/DirtyBlocks.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {
constexpr uint64_t kAll = ~uint64_t(0);
// Block 0, the leftmost, is the highest bit of a row mask and block 63 the lowest.
uint64_t Bit(int block) { return uint64_t(1) << (63 - block); }
}

TEST(DirtyBlockMap, InitGivesPowerOfTwoBlocks)
{
    // The expected widths fit width / 64 truncated, then rounded up to a power of two: 768 gives
    // 12, so 16; 1000 gives 15, so 16; 100 gives 1, so its 64 blocks reach just the first 64
    // columns. Width 0 still gets a block width of 1.
    struct {
        uint32_t width, blockWidth;
    } cases[] = { { 1024, 16 }, { 768, 16 }, { 100, 1 }, { 40, 1 }, { 0, 1 }, { 4096, 64 }, { 1000, 16 } };
    for (const auto& c : cases) {
        CDirtyBlockMap map;
        EXPECT_EQ(map.m_blockCount, 64u);
        map.Init(c.width, 7);
        EXPECT_EQ(map.m_blockWidth, c.blockWidth) << c.width;
        EXPECT_EQ(map.m_lastX, c.width - 1);
        EXPECT_EQ(map.m_rowMasks, std::vector<uint64_t>(7, 0));
        EXPECT_EQ(map.m_dirty, 0);
        // An empty range is top above bottom, so the first marked row replaces both limits by
        // plain min and max.
        EXPECT_EQ(map.m_top, INT32_MAX);
        EXPECT_EQ(map.m_bottom, INT32_MIN);
    }
}

TEST(DirtyBlockMap, RectanglesMarkTheirBlocksClipped)
{
    // All four edges are inclusive and blocks are 16 pixels wide: x 15 to 16 touches blocks 0 and
    // 1, while x 1000 to 5000 is cut at 1023 and gives blocks 62 and 63.
    struct {
        CScreenRect rect;
        int firstRow, lastRow;
        uint64_t mask;
    } cases[] = {
        { CScreenRect(17, 3, 30, 5), 3, 5, Bit(1) },
        { CScreenRect(0, 0, 1023, 0), 0, 0, kAll },
        { CScreenRect(15, 10, 16, 10), 10, 10, Bit(0) | Bit(1) },
        { CScreenRect(1000, 1020, 5000, 3000), 1020, 1023, Bit(62) | Bit(63) },
        { CScreenRect(-50, -9, 5, 1), 0, 1, Bit(0) },
    };
    for (const auto& c : cases) {
        CDirtyBlockMap map;
        map.Init(1024, 1024);
        map.AddRect(c.rect);
        EXPECT_EQ(map.m_dirty, 1);
        for (int y = 0; y < 1024; ++y)
            ASSERT_EQ(map.m_rowMasks[y], y >= c.firstRow && y <= c.lastRow ? c.mask : 0) << y;
        EXPECT_EQ(map.m_top, c.firstRow);
        EXPECT_EQ(map.m_bottom, c.lastRow);
    }
    CDirtyBlockMap map;
    map.Init(1024, 1024);
    // Rows 5 to 9 exist in the map, but no column does, so the map must stay clean.
    map.AddRect(CScreenRect(2000, 5, 3000, 9)); // wholly outside
    EXPECT_EQ(map.m_dirty, 0);
}

TEST(DirtyBlockMap, ClearZeroesOnlyTheMarkedRows)
{
    CDirtyBlockMap map;
    map.Init(1024, 64);
    map.AddRect(CScreenRect(0, 10, 100, 20));
    // Written directly, so m_top and m_bottom stay at 10 and 20 and Clear doesn't reach this row.
    map.m_rowMasks[40] = 5; // outside top..bottom
    map.Clear();
    EXPECT_EQ(map.m_rowMasks[15], 0u);
    EXPECT_EQ(map.m_rowMasks[40], 5u);
    EXPECT_EQ(map.m_dirty, 0);
    EXPECT_EQ(map.m_top, INT32_MAX);
    // Set without raising m_dirty, which is what Clear looks at before it touches any row.
    map.m_rowMasks[15] = 7;
    map.Clear(); // clean: nothing
    EXPECT_EQ(map.m_rowMasks[15], 7u);
}

TEST(DirtyBlockMap, PolygonsMarkTheirRows)
{
    // A convex quad marks the blocks its rows cover.
    CDirtyBlockMap quad;
    quad.Init(1024, 1024);
    // Both ends count: x 16 to 47 fills blocks 1 and 2, and rows 5 and 9 are marked too.
    const C2DPoint square[4] = { { 16, 5 }, { 47, 5 }, { 47, 9 }, { 16, 9 } };
    quad.AddPolygon(square, 4);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(quad.m_rowMasks[y], y >= 5 && y <= 9 ? Bit(1) | Bit(2) : 0) << y;

    // A polygon that is not monotone in y marks exactly the union of its fan triangles.
    const C2DPoint zigzag[5] = { { 10, 10 }, { 300, 200 }, { 200, 100 }, { 400, 300 }, { 100, 250 } };
    CDirtyBlockMap whole, parts;
    whole.Init(1024, 1024);
    parts.Init(1024, 1024);
    whole.AddPolygon(zigzag, 5);
    for (int i = 1; i + 1 < 5; ++i) {
        const C2DPoint t[3] = { zigzag[0], zigzag[i], zigzag[i + 1] };
        parts.AddPolygon(t, 3);
    }
    EXPECT_EQ(whole.m_rowMasks, parts.m_rowMasks);
    // Guards the comparison above, which two empty maps would also pass.
    EXPECT_NE(whole.m_rowMasks[250], 0u);
    // The convex form does not split: its rows run from the leftmost to the rightmost crossing.
    CDirtyBlockMap convex;
    convex.Init(1024, 1024);
    convex.AddConvexPolygon(zigzag, 5);
    EXPECT_NE(convex.m_rowMasks, whole.m_rowMasks);

    // Past the map: clipped; wholly outside: nothing.
    CDirtyBlockMap edge;
    edge.Init(1024, 100);
    const C2DPoint big[3] = { { -500, -500 }, { 5000, 50 }, { -500, 5000 } };
    edge.AddPolygon(big, 3);
    EXPECT_EQ(edge.m_top, 0);
    EXPECT_EQ(edge.m_bottom, 99);
    EXPECT_GE(edge.m_left, 0);
    EXPECT_LE(edge.m_right, 1023);
    // The rows overlap the map, but every x lies past column 1023.
    const C2DPoint away[3] = { { 2000, 10 }, { 3000, 10 }, { 2500, 50 } };
    CDirtyBlockMap none;
    none.Init(1024, 100);
    none.AddPolygon(away, 3);
    EXPECT_EQ(none.m_dirty, 0);
}

namespace {
// Six faces hooked into the global saver, with a map for each. A pixel holds its own face, y and
// x, so a misplaced copy shows; the fields stay separate up to a side of 64. Constructing one
// resets the saver, so only the latest instance is connected.
struct SFaces {
    std::vector<std::unique_ptr<CCountingBuffer>> faces;
    CDirtyBlockMap maps[WARP_FACE_COUNT];
    explicit SFaces(uint32_t faceSize = 64, uint32_t mapSize = 64)
    {
        g_DirtyBlockSaver.Reset();
        for (int f = 0; f < WARP_FACE_COUNT; ++f) {
            faces.push_back(std::make_unique<CCountingBuffer>(faceSize, faceSize, PFID_R5G6B5));
            for (uint32_t y = 0; y < faceSize; ++y)
                for (uint32_t x = 0; x < faceSize; ++x)
                    SetPixel(*faces.back(), x, y, (f << 12) | (y << 6) | x);
            g_DirtyBlockSaver.m_faces[f] = faces.back().get();
            maps[f].Init(mapSize, mapSize);
        }
    }
    // The body runs before the members are destroyed, so the saver is reset while the buffers it
    // points to still exist.
    ~SFaces() { g_DirtyBlockSaver.Reset(); }
};
}

TEST(DirtyBlockSaver, SavesRunsOfBlocks)
{
    SFaces s;
    g_DirtyBlockSaver.Save(s.maps);
    // Even with nothing marked, Save allocates one step of 4096 bytes.
    EXPECT_EQ(g_DirtyBlockSaver.m_buffer.size(), 4096u);

    // Row 3 of face 1: blocks 2-3 and 10 (one-pixel blocks): block 10 is saved first.
    s.maps[1].AddRect(CScreenRect(2, 3, 3, 3));
    s.maps[1].AddRect(CScreenRect(10, 3, 10, 3));
    memset(g_DirtyBlockSaver.m_buffer.data(), 0xEE, 16);
    g_DirtyBlockSaver.Save(s.maps);
    uint16_t saved[3];
    memcpy(saved, g_DirtyBlockSaver.m_buffer.data(), 6);
    // Runs are stored from right to left, but pixels within a run from left to right: 10, then 2,
    // 3. Here the value is 0x10CA.
    EXPECT_EQ(saved[0], (1 << 12) | (3 << 6) | 10);
    EXPECT_EQ(saved[1], (1 << 12) | (3 << 6) | 2);
    EXPECT_EQ(saved[2], (1 << 12) | (3 << 6) | 3);
    // Three 16-bit pixels take bytes 0 to 5; the filler after them must survive.
    EXPECT_EQ(g_DirtyBlockSaver.m_buffer[6], 0xEE);

    // Save, scribble, restore: the marked blocks come back, the rest keeps the scribbles.
    for (auto& face : s.faces)
        FillPixels(*face, 0xBEEF);
    g_DirtyBlockSaver.Restore(s.maps);
    EXPECT_EQ(GetPixel(*s.faces[1], 10, 3), uint32_t((1 << 12) | (3 << 6) | 10));
    EXPECT_EQ(GetPixel(*s.faces[1], 2, 3), uint32_t((1 << 12) | (3 << 6) | 2));
    EXPECT_EQ(GetPixel(*s.faces[1], 4, 3), 0xBEEFu);
    EXPECT_EQ(GetPixel(*s.faces[0], 10, 3), 0xBEEFu);
}

TEST(DirtyBlockSaver, GrowsBySteps)
{
    SFaces s(64, 64);
    for (int f = 0; f < WARP_FACE_COUNT; ++f)
        s.maps[f].AddRect(CScreenRect(0, 0, 63, 63)); // 6 x 8192 bytes
    g_DirtyBlockSaver.Save(s.maps);
    EXPECT_EQ(g_DirtyBlockSaver.m_buffer.size(), 6u * 8192);
    for (int f = 0; f < WARP_FACE_COUNT; ++f)
        s.maps[f].Clear();
    s.maps[0].AddRect(CScreenRect(0, 0, 0, 0));
    g_DirtyBlockSaver.Save(s.maps);
    EXPECT_EQ(g_DirtyBlockSaver.m_buffer.size(), 6u * 8192); // never shrinks

    // The constructor resets the saver while s is still alive, so the buffer grows from nothing
    // again; 4224 bytes need two steps of 4096.
    SFaces t(64, 64);
    t.maps[0].AddRect(CScreenRect(0, 0, 63, 32)); // 33 rows x 128 bytes = 4224
    g_DirtyBlockSaver.Save(t.maps);
    EXPECT_EQ(g_DirtyBlockSaver.m_buffer.size(), 8192u);
}

TEST(DirtyBlockSaver, RestoreBeforeSaveAndFacesSmallerThanTheirMaps)
{
    SFaces s;
    s.maps[2].AddRect(CScreenRect(0, 0, 63, 63));
    FillPixels(*s.faces[2], 0x1234);
    // The map is marked but nothing was saved, so Restore must leave the face alone and allocate
    // nothing.
    g_DirtyBlockSaver.Restore(s.maps);
    EXPECT_EQ(GetPixel(*s.faces[2], 5, 5), 0x1234u);
    EXPECT_TRUE(g_DirtyBlockSaver.m_buffer.empty());

    // A 1024 map over 768 faces, and a face larger than its map: only what both hold.
    struct {
        uint32_t face, map;
    } cases[] = { { 768, 1024 }, { 100, 64 } };
    for (const auto& c : cases) {
        SFaces big(c.face, c.map);
        for (int f = 0; f < WARP_FACE_COUNT; ++f)
            big.maps[f].AddRect(CScreenRect(0, 0, int32_t(c.map) - 1, int32_t(c.map) - 1));
        g_DirtyBlockSaver.Save(big.maps);
        // Marked blocks beyond the face, or face pixels beyond the map, are left out, so the
        // smaller side bounds what is copied.
        const uint32_t side = std::min(c.face, c.map);
        EXPECT_GE(g_DirtyBlockSaver.m_buffer.size(), size_t(side) * side * 2 * 6);
        for (auto& face : big.faces)
            FillPixels(*face, 0);
        g_DirtyBlockSaver.Restore(big.maps);
        // At side 768 the y and x fields overlap and give 0xBFFF, at side 64 0x3FFF; either
        // differs from the 0 fill, so the last shared pixel was really restored.
        EXPECT_EQ(GetPixel(*big.faces[3], side - 1, side - 1), uint32_t((3 << 12) | ((side - 1) << 6) | (side - 1)) & 0xFFFF);
        if (c.face > c.map) {
            // Pixel (99, 99) lies outside the 64-pixel map, so it was never saved and keeps the
            // fill.
            EXPECT_EQ(GetPixel(*big.faces[3], c.face - 1, c.face - 1), 0u);
        }
    }
}
