// Walking the rows of a frame, run by run. A sink receives the runs:
//   Skip(x, n)                                  transparent pixels
//   Opaque(x, n, colours, stride)               n colours (palette indices, 16- or 32-bit)
//   Translucent(x, n, levels, lstride, colours, cstride)
//   Shadow(x, n, level)                         black at one level (0-31)
//   Stop(x) -> true to leave the row early (unchecked walks only)
// A checked walk refuses any byte outside [.., end), an unknown control byte and
// a row longer than the frame; an unchecked walk trusts a checked frame.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"

#include <cstddef>

template <bool Checked, class Sink> bool SprWalkRawRow(const SprFrame& f, int row, Sink& sink)
{
    const bool levels = (f.flags & SPRF_LEVELS) != 0;
    const int cs = f.colorBytes;
    const int es = cs + (levels ? 1 : 0);
    const uint8_t* p = f.body + size_t(row) * size_t(f.width) * size_t(es);
    int x = 0;
    const int w = f.width;
    auto cls = [&](int at) -> int {
        const uint8_t* e = p + size_t(at) * es;
        if (levels) {
            uint8_t l = e[0];
            return l == 0 ? SPR_RUN_TRANSPARENT : l >= 31 ? SPR_RUN_OPAQUE : SPR_RUN_TRANSLUCENT;
        }
        uint32_t v = 0;
        memcpy(&v, e, cs);
        return v == 0 ? SPR_RUN_TRANSPARENT : SPR_RUN_OPAQUE;
    };
    while (x < w) {
        int c = cls(x);
        int n = 1;
        while (x + n < w && cls(x + n) == c)
            ++n;
        const uint8_t* e = p + size_t(x) * es;
        if (c == SPR_RUN_TRANSPARENT)
            sink.Skip(x, n);
        else if (c == SPR_RUN_OPAQUE)
            sink.Opaque(x, n, e + (levels ? 1 : 0), es);
        else
            sink.Translucent(x, n, e, es, e + 1, es);
        x += n;
        if constexpr (!Checked) {
            if (sink.Stop(x))
                break;
        }
    }
    return true;
}

template <bool Checked, class Sink>
bool SprWalkRleRow(const SprFrame& f, int row, const uint8_t* end, Sink& sink)
{
    const bool levels = (f.flags & SPRF_LEVELS) != 0;
    const int cs = f.colorBytes;
    const bool single = cs == 1;
    const uint8_t* table = f.body;
    const uint8_t* data = table + size_t(f.height) * 4;
    uint32_t offset = LoadLe32(table + size_t(row) * 4);
    if (Checked && offset >= size_t(end - data))
        return false;
    const uint8_t* p = data + offset; // control bytes
    const uint8_t* c = nullptr; // colours (two streams)
    if (!single) {
        if (Checked && size_t(end - p) < 4)
            return false;
        uint32_t link = LoadLe32(p);
        if (Checked && link >= size_t(end - p))
            return false;
        c = p + 4;
        p += link;
    }
    const SprRunDecoder& dec = levels ? g_sprDecodeLevels : g_sprDecodeNoLevels;
    const bool shadowLevel = (f.flags & SPRF_NO_SHADOW_LEVEL) == 0;
    int state = levels ? 4 : 2;
    int x = 0;
    for (;;) {
        if (Checked && p >= end)
            return false;
        const uint8_t b = *p++;
        uint16_t e = dec.entry[state][b];
        int cls = e & 7;
        int n = e >> 3;
        if (cls == SPR_RUN_END)
            return true;
        // After a transparent run 0xFF is both the end of the row and a run of 128
        // pixels: it ends the row when such a run would not fit in it.
        if (state == SPR_RUN_TRANSPARENT && b == 0xff && n > f.width - x)
            return true;
        if (cls == SPR_RUN_INVALID)
            return !Checked;
        if (Checked && n > f.width - x)
            return false;
        switch (cls) {
        case SPR_RUN_TRANSPARENT:
            sink.Skip(x, n);
            break;
        case SPR_RUN_OPAQUE:
            if (single) {
                if (Checked && size_t(end - p) < size_t(n))
                    return false;
                sink.Opaque(x, n, p, 1);
                p += n;
            } else {
                if (Checked && size_t(end - c) < size_t(n) * cs)
                    return false;
                sink.Opaque(x, n, c, cs);
                c += size_t(n) * cs;
            }
            break;
        case SPR_RUN_TRANSLUCENT:
            if (single) {
                if (Checked && size_t(end - p) < size_t(n) * 2)
                    return false;
                sink.Translucent(x, n, p, 2, p + 1, 2);
                p += size_t(n) * 2;
            } else {
                if (Checked && (size_t(end - p) < size_t(n) || size_t(end - c) < size_t(n) * cs))
                    return false;
                sink.Translucent(x, n, p, 1, c, cs);
                p += n;
                c += size_t(n) * cs;
            }
            break;
        default: { // shadow
            int level = SPR_DEFAULT_SHADOW_LEVEL;
            if (shadowLevel) {
                if (Checked && p >= end)
                    return false;
                uint8_t v = *p++;
                level = single ? v >> 3 : v & 31;
            }
            sink.Shadow(x, n, level);
            break;
        }
        }
        x += n;
        state = cls;
        if constexpr (!Checked) {
            if (sink.Stop(x))
                return true;
        }
    }
}

template <bool Checked, class Sink>
bool SprWalkRow(const SprFrame& f, int row, const uint8_t* end, Sink& sink)
{
    if (f.flags & SPRF_RLE)
        return SprWalkRleRow<Checked>(f, row, end, sink);
    return SprWalkRawRow<Checked>(f, row, sink);
}
