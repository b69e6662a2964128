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

// Whole polygons through a context of a class into a fresh target.
struct SDrawn {
    std::vector<uint32_t> pixels, depths;
    const CRasterRoutine* record;
};

inline SDrawn DrawWithClass(uint32_t features, uint32_t state, CPixelBuffer& texture, uint32_t targetFormat,
    const std::vector<CRasterVertex>& polygon, CPixelBuffer* palette = nullptr)
{
    CPUFeatures = features;
    CCountingBuffer target(64, 64, targetFormat), z(64, 64, PFID_Z32);
    FillPixels(target, 0x5A5A);
    CSoftRasterizer r;
    r.SetViewport(CScreenRect(0, 0, 63, 63));
    r.SetRenderTarget(&target);
    r.SetZBuffer(&z);
    r.BeginScene();
    r.SetTexture(&texture);
    r.SetPalette(palette);
    r.SetLight(0.5f, 0.75f, 0.25f, 1);
    r.SetState(state);
    RasterClearVertices();
    for (const CRasterVertex& v : polygon)
        RasterAppendVertex(v);
    // The record's own set-up, also for the narrow polygons that DrawTriangle gives the Linear twin.
    g_pfnRasterTriangle();
    SDrawn drawn { {}, {}, r.m_pRoutine };
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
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

// Convex polygons with corners inside rows and columns 0 to 62, texture coordinates within two
// repeats and intensities 0 to 1, off the ties of the float arithmetic: no corner and no crossing
// of an outline edge with a row's centre line within 1/1000 of a pixel border.
inline std::vector<std::vector<CRasterVertex>> RasterTestPolygons(int count)
{
    std::mt19937 random(97);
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
    std::vector<std::vector<CRasterVertex>> polygons(count);
    for (int polygon = 0; polygon < count; ++polygon) {
        std::vector<CRasterVertex>& corners = polygons[polygon];
        do {
            // Corners around an ellipse.
            corners.clear();
            const float cx = 10 + position(random) / 1.4f, cy = 10 + position(random) / 1.4f;
            const float rx = 2 + position(random) / 8, ry = 2 + position(random) / 8;
            const int n = 3 + polygon % 4;
            for (int k = 0; k < n; ++k) {
                const float a = float(k) * 6.2831853f / float(n) + float(polygon);
                corners.push_back({ cx + rx * std::cos(a), cy + ry * std::sin(a), depth(random),
                    coordinate(random), coordinate(random), 0, 0, intensity(random), 0 });
            }
        } while (tied(corners));
    }
    return polygons;
}
