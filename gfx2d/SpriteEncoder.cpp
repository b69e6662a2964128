#include "gfx2d/SpriteEncoder.h"

#include "gfx2d/Quantize.h"
#include "gfx2d/SprLib.h"
#include "os/bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
SSprEncoder g_enc;

struct SRun {
    int32_t count;
    uint8_t cls;
};

const uint8_t* PixelAt(const uint8_t* image, int32_t x, int32_t y)
{
    return image + (size_t(y) * g_enc.pitch + x) * g_enc.bytesPerPixel;
}

uint32_t ReadPixel(const uint8_t* p)
{
    return g_enc.bytesPerPixel == 4 ? LoadLe32(p) : LoadLe16(p);
}

// The three 5-bit channels of a pixel, as the coverage reads them.
uint32_t MaxChannel(uint32_t v, int bytes)
{
    int gap = std::max(0, int(g_enc.redShift) - int(g_enc.greenShift));
    uint32_t r, g, b;
    if (bytes == 4) {
        b = (v & 0xff) >> 3;
        g = ((v >> gap) & 0xff) >> 3;
        r = ((v >> g_enc.redShift) & 0xff) >> 3;
    } else {
        b = v & 31;
        g = (v >> gap) & 31;
        r = (v >> g_enc.redShift) & 31;
    }
    return std::max({ r, g, b });
}

int32_t LevelOf(int32_t coverage, uint32_t colour, int bytes)
{
    if (coverage < 8)
        return 0;
    return std::max<int32_t>(coverage >> 3, int32_t(MaxChannel(colour, bytes)));
}

bool Levels()
{
    return (g_enc.flags & SPRF_LEVELS) != 0;
}

int ColourBytes()
{
    return SprColorBytes(g_enc.flags);
}

// The colour of pixel (x, y) of the box as stored: index, 16- or 32-bit colour.
uint32_t StoredColour(int32_t x, int32_t y)
{
    if (ColourBytes() == 1)
        return g_enc.indices[size_t(y) * g_enc.pitch + x];
    return ReadPixel(PixelAt(g_enc.colours, x, y));
}

// The colour the level reads: the palette colour of an index, else the pixel's.
int32_t PixelLevel(int32_t x, int32_t y, int32_t coverage)
{
    if (ColourBytes() == 1)
        return LevelOf(coverage, LoadLe32(g_enc.palette + StoredColour(x, y) * 4), 4);
    return LevelOf(coverage, ReadPixel(PixelAt(g_enc.colours, x, y)), g_enc.bytesPerPixel);
}

uint8_t Classify(int32_t x, int32_t y)
{
    int32_t coverage = Spr_Coverage(PixelAt(g_enc.coverage, x, y));
    if (!Levels())
        return coverage == 0 ? SPR_RUN_TRANSPARENT : SPR_RUN_OPAQUE;
    if (coverage < 8)
        return SPR_RUN_TRANSPARENT;
    if (coverage == 255)
        return SPR_RUN_OPAQUE;
    uint32_t colour = ReadPixel(PixelAt(g_enc.colours, x, y));
    if ((g_enc.bytesPerPixel == 4 ? colour & 0xffffff : colour) == 0)
        return SPR_RUN_SHADOW;
    return SPR_RUN_TRANSLUCENT;
}

void Put(std::vector<uint8_t>& s, uint32_t value, int bytes)
{
    CByteWriter(s).UN(value, bytes);
}

// Trims the empty border; false when no frame remains.
bool Trim()
{
    SSprEncoder& e = g_enc;
    e.left = 0, e.top = 0, e.boxWidth = e.width, e.boxHeight = e.height;
    for (;;) {
        bool l = !Spr_SpanVisible(e.left, e.top, 0, e.boxHeight);
        bool r = !Spr_SpanVisible(e.left + e.boxWidth - 1, e.top, 0, e.boxHeight);
        bool t = !Spr_SpanVisible(e.left, e.top, e.boxWidth, 0);
        bool b = !Spr_SpanVisible(e.left, e.top + e.boxHeight - 1, e.boxWidth, 0);
        if (!(l || r || t || b))
            return true;
        if (l)
            ++e.left, --e.boxWidth;
        if (r)
            --e.boxWidth;
        if (t)
            ++e.top, --e.boxHeight;
        if (b)
            --e.boxHeight;
        if (e.boxWidth - 1 <= 0 || e.boxHeight - 1 <= 0)
            return false;
    }
}

void EncodeRaw(std::vector<uint8_t>& body)
{
    const SSprEncoder& e = g_enc;
    const int cb = ColourBytes();
    for (int32_t y = e.top; y < e.top + e.boxHeight; ++y) {
        for (int32_t x = e.left; x < e.left + e.boxWidth; ++x) {
            if (Levels())
                body.push_back(uint8_t(PixelLevel(x, y, Spr_Coverage(PixelAt(e.coverage, x, y)))));
            Put(body, StoredColour(x, y), cb);
        }
    }
}

// Runs of one row of the box, left to right, up to its last visible pixel.
void RowRuns(int32_t y, std::vector<SRun>& runs)
{
    runs.clear();
    const SSprEncoder& e = g_enc;
    int32_t end = e.left + e.boxWidth;
    while (end > e.left && Classify(end - 1, y) == SPR_RUN_TRANSPARENT)
        --end;
    for (int32_t x = end - 1; x >= e.left;) {
        uint8_t cls = Classify(x, y);
        int32_t n = 1;
        while (x - n >= e.left && Classify(x - n, y) == cls)
            ++n;
        runs.push_back({ n, cls });
        x -= n;
    }
    std::reverse(runs.begin(), runs.end());
}

void EncodeRle(std::vector<uint8_t>& body)
{
    const SSprEncoder& e = g_enc;
    const bool levels = Levels();
    const bool single = ColourBytes() == 1;
    const bool shadowLevel = (e.flags & SPRF_NO_SHADOW_LEVEL) == 0;
    const int cb = ColourBytes();
    const int startState = levels ? 4 : 2;
    const int endClass = levels ? 4 : 2;

    std::vector<uint32_t> rowTable(size_t(e.boxHeight), 0);
    std::vector<uint8_t> stream; // 8-bit: everything; else the colour stream
    std::vector<uint8_t> control; // 16/32-bit: control bytes and levels
    std::vector<size_t> links;
    std::vector<SRun> runs;
    for (int32_t row = 0; row < e.boxHeight; ++row) {
        int32_t y = e.top + row;
        std::vector<uint8_t>& ctl = single ? stream : control;
        if (!single) {
            links.push_back(stream.size());
            Put(stream, uint32_t(control.size() - stream.size()), 4);
        }
        RowRuns(y, runs);
        int previous = startState;
        int32_t x = e.left;
        for (const SRun& run : runs) {
            int32_t remaining = run.count;
            while (remaining > 0) {
                const SprRunCode& rc = SprRunCodeOf(levels, previous, run.cls);
                int32_t n = std::min(remaining, 256 >> rc.shift);
                int32_t firstCoverage = 0;
                if (run.cls == SPR_RUN_SHADOW && shadowLevel) {
                    firstCoverage = Spr_Coverage(PixelAt(e.coverage, x, y));
                    int32_t same = 1;
                    while (same < n && Spr_Coverage(PixelAt(e.coverage, x + same, y)) == firstCoverage)
                        ++same;
                    n = same;
                }
                ctl.push_back(SprControlByte(rc, n));
                switch (run.cls) {
                case SPR_RUN_OPAQUE:
                    for (int32_t i = 0; i < n; ++i)
                        Put(stream, StoredColour(x + i, y), cb);
                    break;
                case SPR_RUN_TRANSLUCENT:
                    for (int32_t i = 0; i < n; ++i) {
                        int32_t coverage = Spr_Coverage(PixelAt(e.coverage, x + i, y));
                        ctl.push_back(uint8_t(PixelLevel(x + i, y, coverage)));
                        if (single)
                            stream.push_back(uint8_t(StoredColour(x + i, y)));
                        else
                            Put(stream, StoredColour(x + i, y), cb);
                    }
                    break;
                case SPR_RUN_SHADOW:
                    if (shadowLevel)
                        ctl.push_back(uint8_t(single ? firstCoverage : firstCoverage >> 3));
                    break;
                default:
                    break;
                }
                x += n;
                remaining -= n;
                previous = run.cls;
            }
        }
        ctl.push_back(SprControlByte(SprRunCodeOf(levels, previous, endClass), 0));
        if (row + 1 < e.boxHeight)
            rowTable[size_t(row) + 1] = uint32_t(stream.size());
    }
    for (uint32_t v : rowTable)
        Put(body, v, 4);
    if (!single) {
        uint32_t colourBytes = uint32_t(stream.size());
        for (size_t at : links)
            StoreLe32(stream.data() + at, LoadLe32(stream.data() + at) + colourBytes);
        stream.insert(stream.end(), control.begin(), control.end());
    }
    body.insert(body.end(), stream.begin(), stream.end());
}

// Writes the flags word, the palette when given, the count 1 and the offset 4.
uint8_t* WriteBlockHeader(uint8_t* out, uint32_t flags, const uint8_t* palette)
{
    StoreLe32(out, flags);
    out += 4;
    if (palette) {
        memcpy(out, palette, SPR_PAL32_BYTES);
        out += SPR_PAL32_BYTES;
    }
    StoreLe32(out, 1);
    StoreLe32(out + 4, 4);
    return out + 8;
}

uint32_t Encode(const void* colours, const void* coverage, uint8_t* out, int32_t width, int32_t height,
    int32_t pitch, uint32_t flags32, uint32_t flags16)
{
    if (!out)
        return 0;
    SSprEncoder& e = g_enc;
    const SprScreenMode& mode = SprGetScreenMode();
    bool wide = mode.mode == 2;
    e.colours = static_cast<const uint8_t*>(colours);
    e.coverage = static_cast<const uint8_t*>(coverage);
    e.indices = nullptr;
    e.width = width;
    e.height = height;
    e.pitch = pitch ? pitch : width;
    e.bytesPerPixel = wide ? 4 : 2;
    e.flags = wide ? flags32 : flags16;
    e.redShift = mode.rShift;
    e.greenShift = mode.gShift;
    e.out = WriteBlockHeader(out, e.flags, nullptr);
    if (!colours || !coverage)
        return 0;
    uint32_t length = Spr_EncodeFrame();
    return length ? length + 12 : 0;
}
} // namespace

SSprEncoder& SprEncoderState()
{
    return g_enc;
}

int32_t Spr_Coverage(const uint8_t* pixel)
{
    uint32_t m = MaxChannel(ReadPixel(pixel), g_enc.bytesPerPixel);
    return m == 0 ? 0 : int32_t(m * 8 + 7);
}

int32_t Spr_Level16(int32_t coverage, uint16_t colour)
{
    return LevelOf(coverage, colour, 2);
}

int32_t Spr_Level32(int32_t coverage, uint32_t colour)
{
    return LevelOf(coverage, colour, 4);
}

int32_t Spr_SpanVisible(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!Levels())
        return 1;
    const SSprEncoder& e = g_enc;
    if (y < 0 || y >= e.height || x < 0 || x >= e.width)
        return 0;
    if (width >= 1) {
        for (int32_t i = x; i < std::min(x + width, e.width); ++i)
            if (Spr_Coverage(PixelAt(e.coverage, i, y)) > 7)
                return 1;
        return 0;
    }
    for (int32_t j = y; j < std::min(y + std::max(height, 0), e.height); ++j)
        if (Spr_Coverage(PixelAt(e.coverage, x, j)) > 7)
            return 1;
    return 0;
}

uint32_t Spr_EncodeFrame()
{
    SSprEncoder& e = g_enc;
    if (!e.out || !e.coverage || e.width <= 0 || e.height <= 0)
        return 0;
    if (!Trim())
        return 0;
    if (e.boxWidth < 2 || e.boxHeight < 2)
        return 0;
    std::vector<uint8_t> frame;
    e.headerLength = (e.flags & SPRF_PREFIX) ? 12 : 8;
    if (e.flags & SPRF_PREFIX) {
        Put(frame, uint16_t(e.left), 2);
        Put(frame, uint16_t(e.top), 2);
    }
    Put(frame, uint16_t(e.boxWidth), 2);
    Put(frame, uint16_t(e.boxHeight), 2);
    Put(frame, 0, 4);
    if (e.flags & SPRF_RLE)
        EncodeRle(frame);
    else
        EncodeRaw(frame);
    if (ColourBytes() != 1 && (e.flags & SPRF_RLE) && (frame.size() & 1))
        frame.push_back(0);
    memcpy(e.out, frame.data(), frame.size());
    return uint32_t(frame.size());
}

uint32_t Spr_EncodeLevels(const void* source, uint8_t* out, int32_t width, int32_t height, int32_t pitch)
{
    return Encode(source, source, out, width, height, pitch, 0x130, 0xb0);
}

uint32_t Spr_EncodeOpaque(const void* source, uint8_t* out, int32_t width, int32_t height, int32_t pitch)
{
    return Encode(source, source, out, width, height, pitch, 0x120, 0xa0);
}

uint32_t Spr_EncodeLevelSource(
    const void* colours, const void* coverage, uint8_t* out, int32_t width, int32_t height, int32_t pitch)
{
    return Encode(colours, coverage, out, width, height, pitch, 0x130, 0xb0);
}

void Spr_BuildPalette(const void* source)
{
    SQuantState& q = QuantState();
    memset(q.histogram, 0, sizeof q.histogram);
    const uint8_t* image = static_cast<const uint8_t*>(source);
    for (int32_t y = 0; y < g_enc.height; ++y)
        for (int32_t x = 0; x < g_enc.width; ++x) {
            const uint8_t* p = image + (size_t(y) * g_enc.pitch + x) * 4;
            Quant_Add(p[0], p[1], p[2]);
        }
    Quant_MedianCut(256, q.histogram, q.palette);
    memset(g_enc.palette, 0, sizeof g_enc.palette);
    for (int i = 0; i < 256; ++i)
        memcpy(g_enc.palette + i * 4, q.palette + i * 3, 3);
}

void Spr_MapToIndices(uint8_t* indices, const void* source)
{
    const uint8_t* image = static_cast<const uint8_t*>(source);
    const SQuantState& q = QuantState();
    for (int32_t y = 0; y < g_enc.height; ++y)
        for (int32_t x = 0; x < g_enc.width; ++x) {
            const uint8_t* p = image + (size_t(y) * g_enc.pitch + x) * 4;
            indices[size_t(y) * g_enc.pitch + x]
                = uint8_t(q.histogram[(p[2] & 0xf8) << 7 | (p[1] & 0xf8) << 2 | p[0] >> 3]);
        }
}

uint32_t Spr_EncodePaletted(const void* source, uint8_t* out, int32_t width, int32_t height, int32_t pitch)
{
    if (!out)
        return 0;
    SSprEncoder& e = g_enc;
    e.colours = e.coverage = static_cast<const uint8_t*>(source);
    e.width = width;
    e.height = height;
    e.pitch = pitch ? pitch : width;
    e.bytesPerPixel = 4;
    e.flags = 0x68;
    // The source's own layout {blue, green, red, unused}, whatever the screen's.
    e.redShift = 16;
    e.greenShift = 8;
    if (!source || width <= 0 || height <= 0) {
        e.out = WriteBlockHeader(out, e.flags, e.palette);
        return 0;
    }
    Spr_BuildPalette(source);
    size_t bytes = size_t(e.pitch) * size_t(height);
    SprAllocator allocator = SprGetAllocator();
    uint8_t* indices = static_cast<uint8_t*>(allocator ? allocator(uint32_t(bytes)) : malloc(bytes));
    if (!indices)
        return SPR_ERR_MEMORY;
    Spr_MapToIndices(indices, source);
    e.indices = indices;
    e.out = WriteBlockHeader(out, e.flags, e.palette);
    uint32_t length = Spr_EncodeFrame();
    e.indices = nullptr;
    if (!allocator)
        free(indices);
    return length ? length + 12 + SPR_PAL32_BYTES : 0;
}

size_t SprEncodeBound(int32_t width, int32_t height)
{
    size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
    // Header words, palette, frame header, row table, and per pixel at most a
    // control byte, a level byte and four colour bytes, a link and an end byte per row.
    return 12 + SPR_PAL32_BYTES + 12 + h * 4 + w * h * 6 + h * 5 + 2;
}
