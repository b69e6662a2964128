// Whole polygons for the rasteriser's comparison tests: drawn through a context of a
// class into a fresh target, and random convex polygons off the ties of the float arithmetic.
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
