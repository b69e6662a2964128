// What the K6-3D span tests share: the coordinate words of a span's pixels, one pixel at
// a time as the records step them, from the values the span was primed with.
#pragma once

#include "raster/RasterScratch.h"
#include "raster/RasterSetup.h"

#include <cstdint>
#include <utility>
#include <vector>

// The coordinate words of each pixel of the span the globals describe (the left edge, the
// gradients, the span's columns): Linear by the integer steps, FastPerspective by exact
// values every 32 pixels and the rest stepped toward its last pixel.
inline std::vector<std::pair<uint32_t, uint32_t>> K63DCoordinateWords(uint32_t state)
{
    const CRasterEdge& e = *g_pRasterLeftEdge;
    const int32_t n = g_nRasterSpanEnd - g_nRasterSpanStart;
    const float dx = float(g_nRasterSpanStart + 1) - e.x;
    auto word = [](float s) { return uint32_t(RasterTruncSaturate(s)) << 6; };
    std::vector<std::pair<uint32_t, uint32_t>> words;
    if (!(state & RASTER_PERSPECTIVE)) {
        uint32_t u = word(e.u + dx * g_fRasterDuDx), v = word(e.v + dx * g_fRasterDvDx);
        for (int32_t k = 0; k < n; ++k, u += uint32_t(g_nRasterDu), v += uint32_t(g_nRasterDv))
            words.push_back({ u, v });
        return words;
    }
    float q = e.z + dx * g_fRasterDzDx, a = e.u + dx * g_fRasterDuDx, b = e.v + dx * g_fRasterDvDx;
    float us = a * (1.0f / q), vs = b * (1.0f / q);
    int32_t left = n;
    while (left >= 32) {
        q += g_fRasterDzDx32;
        a += g_fRasterDuDx32;
        b += g_fRasterDvDx32;
        const float ue = a * (1.0f / q), ve = b * (1.0f / q);
        const int32_t su = int32_t(ue - us) >> 5, sv = int32_t(ve - vs) >> 5;
        for (int32_t k = 0; k < 32; ++k)
            words.push_back({ word(us) + uint32_t(k * su) * 64, word(vs) + uint32_t(k * sv) * 64 });
        us = ue;
        vs = ve;
        left -= 32;
    }
    if (left > 0) {
        const float c = float(left - 1), r = left > 1 ? 1.0f / c : 0.0f;
        const float qe = q + c * g_fRasterDzDx;
        const float ue = (a + c * g_fRasterDuDx) * (1.0f / qe), ve = (b + c * g_fRasterDvDx) * (1.0f / qe);
        const int32_t su = int32_t((ue - us) * r), sv = int32_t((ve - vs) * r);
        for (int32_t k = 0; k < left; ++k)
            words.push_back({ word(us) + uint32_t(k * su) * 64, word(vs) + uint32_t(k * sv) * 64 });
    }
    return words;
}
