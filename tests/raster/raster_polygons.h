// Whole polygons for the rasteriser's comparison tests: drawn through a context of a
// class into a fresh target, random convex polygons off the ties of the float arithmetic,
// rectangles whose values are exact in single precision, and one span primed by hand.
#pragma once

#include "kit/pixel_buffers.h"
#include "platform/Clock.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// What one polygon left in the target and the Z buffer, and the record that drew it.
struct SDrawn {
    std::vector<uint32_t> pixels, depths;
    const CRasterRoutine* record;
};

// Where the polygon is drawn: a square target of `size` pixels filled with `background`
// and a Z buffer whose element i holds zfill(i); the light of the variable transparencies.
struct SDrawInto {
    uint32_t size = 64;
    uint32_t background = 0x5A5A;
    uint32_t (*zfill)(uint32_t) = nullptr;
    float light[3] = { 0.5f, 0.75f, 0.25f };
};

// Whole polygons through a context of a class into a fresh target.
inline SDrawn DrawWithClass(uint32_t features, uint32_t state, CPixelBuffer& texture, uint32_t targetFormat,
    const std::vector<CRasterVertex>& polygon, CPixelBuffer* palette = nullptr, const SDrawInto& into = {})
{
    CPUFeatures = features;
    CCountingBuffer target(into.size, into.size, targetFormat), z(into.size, into.size, PFID_Z32);
    FillPixels(target, into.background);
    if (into.zfill)
        for (uint32_t i = 0; i < into.size * into.size; ++i)
            SetPixel(z, i % into.size, i / into.size, into.zfill(i));
    CSoftRasterizer r;
    r.SetViewport(CScreenRect(0, 0, int32_t(into.size) - 1, int32_t(into.size) - 1));
    r.SetRenderTarget(&target);
    r.SetZBuffer(&z);
    r.BeginScene();
    r.SetTexture(&texture);
    r.SetPalette(palette);
    r.SetLight(into.light[0], into.light[1], into.light[2], 1);
    r.SetState(state);
    RasterClearVertices();
    for (const CRasterVertex& v : polygon)
        RasterAppendVertex(v);
    // The record's own set-up, also for the narrow polygons that DrawTriangle gives the Linear twin.
    g_pfnRasterTriangle();
    SDrawn drawn { {}, {}, r.m_pRoutine };
    for (uint32_t y = 0; y < into.size; ++y)
        for (uint32_t x = 0; x < into.size; ++x) {
            drawn.pixels.push_back(GetPixel(target, x, y));
            drawn.depths.push_back(GetPixel(z, x, y));
        }
    return drawn;
}

// Textures whose texels tell where they come from and a palette table of distinct colours.
struct SRasterTestTextures {
    SRasterTestTextures()
    {
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                SetPixel(m_texture16, x, y, 0x0800 * (y & 31) + x * 2 + 1);
                SetPixel(m_texture32, x, y, 0x01000000 * y + 0x10101 * x + 0x010000);
                SetPixel(m_texture8, x, y, (y * 16 + x) | 1); // never the key, 0
            }
        for (uint32_t i = 0; i < 256 * 35; ++i)
            SetPixel(m_palette, i % 256, i / 256, 0x8000 | i);
    }
    CCountingBuffer m_texture16 { 16, 16, PFID_R5G6B5 }, m_texture32 { 16, 16, PFID_A8R8G8B8 },
        m_texture8 { 16, 16, PFID_PALETTE8 };
    CCountingBuffer m_palette { 256, 35, PFID_R5G6B5 };
};

// Convex polygons with corners inside rows and columns 0 to size - 2, texture coordinates
// within two repeats, depths 0.3 to 1 and intensities 0 to 1, off the ties of the float
// arithmetic: no corner and no crossing of an outline edge with a row's centre line within
// 1/1000 of a pixel border. Three to six corners around an ellipse.
inline std::vector<std::vector<CRasterVertex>> RasterTestPolygons(int count, float size = 64, unsigned seed = 97)
{
    std::mt19937 random(seed);
    const float scale = size / 64;
    std::uniform_real_distribution<float> position(0.0f, 60.0f), coordinate(0.0f, 2.0f), depth(0.3f, 1.0f),
        intensity(0.0f, 1.0f);
    auto nearBorder = [](double p) { return std::fabs(p - std::round(p)) < 1e-3; };
    auto tied = [&](const std::vector<CRasterVertex>& corners) {
        for (size_t k = 0; k < corners.size(); ++k) {
            const CRasterVertex &a = corners[k], &b = corners[(k + 1) % corners.size()];
            const double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
            if (nearBorder(ax) || nearBorder(ay))
                return true;
            for (double y = std::ceil(std::min(ay, by)); y <= std::max(ay, by); y += 1)
                if (nearBorder(ax + (bx - ax) * (y - ay) / (by - ay)))
                    return true;
        }
        return false;
    };
    auto polygons = std::vector<std::vector<CRasterVertex>>(size_t(count));
    for (int polygon = 0; polygon < count; ++polygon) {
        std::vector<CRasterVertex>& corners = polygons[size_t(polygon)];
        do {
            corners.clear();
            const float cx = scale * (10 + position(random) / 1.4f), cy = scale * (10 + position(random) / 1.4f);
            const float rx = scale * (2 + position(random) / 8), ry = scale * (2 + position(random) / 8);
            const int n = 3 + polygon % 4;
            for (int k = 0; k < n; ++k) {
                const float a = float(k) * 6.2831853f / float(n) + float(polygon);
                corners.push_back({ cx + rx * std::cos(a), cy + ry * std::sin(a), depth(random), coordinate(random),
                    coordinate(random), 0, 0, intensity(random), 0 });
            }
        } while (tied(corners));
    }
    return polygons;
}

// The colour of texel (x, y) of the 16 x 16 comparison textures: 0x0800 y + 2x + 1 (and bit
// 10 where x + y is odd); the texel a pixel shows.
inline uint32_t TexelColour(uint32_t x, uint32_t y) { return 0x0800 * y + 0x0400 * ((x + y) & 1) + 2 * x + 1; }
struct STexelAt {
    int32_t x, y;
};
inline STexelAt TexelOf(uint32_t pixel) { return { int32_t(((pixel & 31) - 1) / 2), int32_t(pixel >> 11) }; }
inline int32_t WrapDistance(int32_t a, int32_t b)
{
    const int32_t d = (a - b) & 15;
    return d > 8 ? 16 - d : d;
}
// Two perspective chains' pixels of the comparison texture: the same texel at a run's first
// pixel (counted in runStarts), elsewhere within one texel each way (the differing ones
// counted in neighbours).
inline bool SameRunTexels(uint32_t a, uint32_t b, bool runStart, size_t& runStarts, size_t& neighbours)
{
    const STexelAt s = TexelOf(a), t = TexelOf(b);
    if (runStart) {
        ++runStarts;
        return s.x == t.x && s.y == t.y;
    }
    neighbours += s.x != t.x || s.y != t.y;
    return WrapDistance(s.x, t.x) <= 1 && WrapDistance(s.y, t.y) <= 1;
}
// Depths: 0 (every pixel passes) or the largest value (none does): in the even rows of a
// 160-pixel target every pixel passes, in the odd ones by a hash of the pixel.
inline uint32_t PassOrFail(uint32_t i) { return (i / 160) % 2 && (i * 2654435761u) >> 31 ? 0xFFFFFFFFu : 0; }

// Rectangles whose sides are powers of two (8 to 128 wide, 4 to 64 high), corners a quarter
// pixel off the pixel borders, with depths, texture coordinates (a quarter texel or less a
// pixel, off the texel borders) and one intensity of few bits: every value of both set-ups
// and walkers is exact in single precision, so the portable chain and the processor
// chains hand the spans the same values.
inline std::vector<std::vector<CRasterVertex>> ExactRectangles(int count, uint32_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::vector<CRasterVertex>> rectangles;
    for (int k = 0; k < count; ++k) {
        const float w = float(8 << (random() % 5)), h = float(4 << (random() % 5));
        const float x = float(random() % uint32_t(float(size) - w - 1)) + 0.25f;
        const float y = float(random() % uint32_t(float(size) - h - 1)) + 0.25f;
        const float i = float(random() % 9) / 8;
        const float u = float(random() % 16) / 16 + 1.0f / 64, v = float(random() % 16) / 16 + 1.0f / 64;
        auto corner = [&](float dx, float dy) {
            const float q = float(2 + random() % 7) / 8;
            return CRasterVertex { x + dx, y + dy, q, u + dx / 64, v + dy / 64, 0, 0, i, 0 };
        };
        rectangles.push_back({ corner(0, 0), corner(w, 0), corner(w, h), corner(0, h) });
    }
    return rectangles;
}

// The values of the left edge and the gradients a span starts from.
struct SEdgeValues {
    float u = 0, v = 0, z = 0.5f, i = 0;
    float dudx = 0, dvdx = 0, dzdx = 0, didx = 0;
};

// The span from column x0, n pixels, with the left edge `edge` at x and the values e; the
// steps as the walker of the state makes them.
inline void PrimeSpan(CRasterEdge& edge, int32_t x0, int32_t n, float x, const SEdgeValues& e, bool perspective)
{
    edge = {};
    edge.x = x;
    edge.u = e.u;
    edge.v = e.v;
    edge.z = e.z;
    edge.i = e.i;
    g_pRasterLeftEdge = &edge;
    g_fRasterDuDx = e.dudx;
    g_fRasterDvDx = e.dvdx;
    g_fRasterDzDx = e.dzdx;
    g_fRasterDiDx = e.didx;
    g_fRasterDuDx32 = e.dudx * 32;
    g_fRasterDvDx32 = e.dvdx * 32;
    g_fRasterDzDx32 = e.dzdx * 32;
    g_nRasterDu = int32_t(uint32_t(RasterTrunc(e.dudx)) << 6);
    g_nRasterDv = int32_t(uint32_t(RasterTrunc(e.dvdx)) << 6);
    g_nRasterDz = perspective ? RasterTrunc(double(e.dzdx) * 2147483648.0) : RasterTrunc(e.dzdx);
    g_nRasterDi = RasterTrunc(e.didx);
    g_nRasterSpanStart = x0;
    g_nRasterSpanEnd = x0 + n;
}

// Whether a state's spans write depth: those that replace the pixel.
inline bool Opaque(uint32_t state) { return !(state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR)); }

// A Linear state and its FastPerspective, Zi32 and FastPerspective Zi32 forms.
inline std::vector<uint32_t> Walks(uint32_t linear)
{
    return { linear, linear | RASTER_FASTPERSPECTIVE, linear | 0x106, linear | RASTER_FASTPERSPECTIVE | 0x106 };
}
