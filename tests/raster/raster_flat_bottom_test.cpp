// Slivers with a flat bottom whose two corners share a pixel row but not a y: every
// textured family of every processor class, selected through the context, draws the
// portable chain's pixels, which are the pixel centres inside the triangle.
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using SPixels = std::set<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kSize = 32, kBackground = 0x5A5A;

// The pixels that differ from the background.
SPixels Covered(const SDrawn& drawn)
{
    SPixels out;
    for (uint32_t i = 0; i < drawn.pixels.size(); ++i)
        if (drawn.pixels[i] != kBackground)
            out.insert({ i / kSize, i % kSize });
    return out;
}

// The pixel centres strictly inside the triangle.
SPixels Inside(const std::vector<CRasterVertex>& t)
{
    SPixels out;
    auto side = [](const CRasterVertex& p, const CRasterVertex& q, double x, double y) {
        return (double(q.x) - p.x) * (y - p.y) - (double(q.y) - p.y) * (x - p.x);
    };
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double s0 = side(t[0], t[1], cx, cy), s1 = side(t[1], t[2], cx, cy), s2 = side(t[2], t[0], cx, cy);
            if ((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0))
                out.insert({ y, x });
        }
    return out;
}

CRasterVertex Corner(float x, float y) { return { x, y, 0.5f, x / 16, y / 16, 0, 0, 0.75f, 0 }; }

// The textured families: perspective, intensity, 32-bit Z buffer.
constexpr uint32_t kFamilyBits[] = { 0, RASTER_FASTPERSPECTIVE, RASTER_GOURAUDMONO,
    RASTER_FASTPERSPECTIVE | RASTER_GOURAUDMONO, RASTER_DEPTH | RASTER_ZBUFFER | RASTER_Z32,
    RASTER_FASTPERSPECTIVE | RASTER_ZBUFFER | RASTER_Z32, RASTER_GOURAUDMONO | RASTER_DEPTH | RASTER_ZBUFFER | RASTER_Z32,
    RASTER_FASTPERSPECTIVE | RASTER_GOURAUDMONO | RASTER_ZBUFFER | RASTER_Z32 };

class RasterFlatBottom : public RasterTest, protected SRasterTestTextures {};

} // namespace

TEST_F(RasterFlatBottom, SliversOnOneRowDrawThePortablePixelsInEveryFamily)
{
    // The bottom corners share row 6 (5 after the bias of one of them) at different heights,
    // the one with the larger x lower or higher, the pair first, last or split in the fan.
    const std::vector<std::vector<CRasterVertex>> slivers = {
        { Corner(0.2f, 0.2f), Corner(10, 5.55f), Corner(10.5f, 6.45f) },
        { Corner(10.5f, 6.45f), Corner(0.2f, 0.2f), Corner(10, 5.55f) },
        { Corner(10, 5.55f), Corner(10.5f, 6.45f), Corner(0.2f, 0.2f) },
        { Corner(0.2f, 0.2f), Corner(10.5f, 5.55f), Corner(10, 6.45f) },
        { Corner(20.2f, 0.3f), Corner(10.5f, 6.45f), Corner(10, 5.55f) },
        { Corner(20.2f, 0.3f), Corner(10, 6.45f), Corner(10.5f, 5.55f) },
    };
    const struct {
        const char* name;
        uint32_t texel;
        CPixelBuffer* texture;
        uint32_t target;
    } kinds[] = {
        { "Texture16", 0, &m_texture16, PFID_R5G6B5 },
        { "Texture8", RASTER_TEXTURE8, &m_texture8, PFID_R5G6B5 },
        { "Texture32", RASTER_TEXTURE32, &m_texture32, PFID_A8R8G8B8 },
    };
    const std::pair<const char*, uint32_t> classes[] = { { "Pentium MMX", kFeaturesMmx },
        { "Pentium II", kFeaturesCmov }, { "Pentium III", kFeaturesSse }, { "K6-3D", kFeatures3DNow } };
    const SDrawInto into { kSize, kBackground, [](uint32_t) { return 0u; } };
    size_t ownRecords = 0;
    for (const auto& kind : kinds)
        for (uint32_t family : kFamilyBits) {
            const uint32_t state = RASTER_TEXTURE | kind.texel | family;
            for (size_t s = 0; s < slivers.size(); ++s) {
                const SPixels inside = Inside(slivers[s]);
                ASSERT_GE(inside.size(), 2u) << s;
                const SDrawn portable
                    = DrawWithClass(kFeaturesFpu, state, *kind.texture, kind.target, slivers[s], &m_palette, into);
                ASSERT_EQ(Covered(portable), inside) << kind.name << std::hex << " " << state << " sliver " << s;
                for (const auto& [name, features] : classes) {
                    const SDrawn own = DrawWithClass(features, state, *kind.texture, kind.target, slivers[s], &m_palette, into);
                    ASSERT_NE(own.record, &g_RasterRoutines[0]) << name << " " << std::hex << state;
                    ownRecords += (own.record->kind & RASTER_CLASS_PORTABLE) == 0;
                    EXPECT_EQ(Covered(own), inside)
                        << name << " " << own.record->name << std::hex << " " << state << " sliver " << s;
                }
            }
        }
    // The processor records drew most of them (the Texture16 and paletted families of four
    // classes, the Texture32 ones of two).
    EXPECT_GE(ownRecords, slivers.size() * 8 * 10);
}
