// The sprite blitter library.
//
// Pixel rules:
// - A frame drawn at (x, y) has its top-left pixel at (x - hot spot x, y - hot spot y);
//   SPW frames are drawn at (0, 0) of their face. Everything is clipped to the
//   destination's box.
// - Levels 0-31 weigh the source against the destination: out = (src x w + dst x
//   (32 - w)) / 32 per channel with w = round(level x 32 / 31), so 31 copies the
//   source and 0 leaves the destination. Shadow runs blend black the same way.
// - A translucent draw (AFF_SPRTRS, level t) scales every pixel's level by t / 31;
//   AFF_SPRTRS50 is the half-way blend of every visible pixel.
// - Frames without levels: run-length rows say which pixels are transparent; in raw
//   rows the value 0 (colour 0 or palette index 0) is transparent.
// - AFF_SPRALPHA adds the source, weighed by its level, to the destination (each
//   channel saturating). AFF_SPRECL draws the frame with its colour channels scaled
//   by red, green, blue / 31; AFF_SPROMB scales the destination's channels under the
//   frame's visible pixels by red, green, blue / 31 (weighed by each pixel's level).
// - Textures: the frame with a one-pixel border of zero pixels, its top-left at texel
//   (0, 0); 32-bit textures are a8r8g8b8, 16-bit ones a4r4g4b4; the alpha of a pixel of
//   level l is l x 8 + 7 (255 when opaque), 0 where transparent.
// - 8-bit frames take their colours from the 1024-byte palette when the block has
//   one, else from the 512-byte palette, else from a grey ramp. After loading, the
//   palettes and colours are in the screen's form (the conversion entries below);
//   frames decoded from coded SPW files keep the file's colours and are converted as
//   they are drawn.
#include "gfx2d/sprlib/SprBlendRuns.h"
#include "gfx2d/sprlib/SprColor.h"
#include "gfx2d/sprlib/SprDll.h"
#include "gfx2d/sprlib/SprRows.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
struct SLibrary {
    bool initialised = false;
    SprColorSpace cs;
    SprAllocator allocator = nullptr;
    char cpuName[20] = {};
    uint8_t savedPalettes[SPR_PAL16_BYTES + SPR_PAL32_BYTES] = {};
};
SLibrary g_lib;

enum ESource { SRC_INDEX, SRC_SAME, SRC_555, SRC_888 };

// How the colours of a frame reach the screen. Plain frames of a loaded block are
// already in the screen's 16-bit form; 16-bit file colours are 5-5-5 otherwise.
ESource SourceKind(const SprFrame& f, bool loaded)
{
    switch (f.colorBytes) {
    case 1:
        return SRC_INDEX;
    case 2:
        return loaded && !g_lib.cs.wide ? SRC_SAME : SRC_555;
    default:
        return g_lib.cs.standard32 ? SRC_SAME : SRC_888;
    }
}

// ---- palettes ----

uint8_t* Palette1024(uint8_t* palettes, uint32_t flags)
{
    return palettes + ((flags & SPRF_PAL16) ? SPR_PAL16_BYTES : 0);
}

// Entry i of the block's drawing palette as 0xRRGGBB.
uint32_t PaletteEntryRgb(const uint8_t* palettes, uint32_t flags, int i)
{
    const SprColorSpace& cs = g_lib.cs;
    if (flags & SPRF_PAL32) {
        uint32_t v = LoadLe32(palettes + ((flags & SPRF_PAL16) ? SPR_PAL16_BYTES : 0) + i * 4);
        return cs.wide ? v & 0xffffff : cs.ToRgb(v & 0xffff);
    }
    if (flags & SPRF_PAL16) {
        uint32_t v = LoadLe16(palettes + i * 2);
        return cs.wide ? SprRgbFrom555(v) : cs.ToRgb(v);
    }
    return uint32_t(i) * 0x010101;
}

void SetPaletteEntryRgb(uint8_t* palettes, uint32_t flags, int i, uint32_t rgb)
{
    const SprColorSpace& cs = g_lib.cs;
    if (flags & SPRF_PAL32) {
        StoreLe32(Palette1024(palettes, flags) + i * 4, cs.wide ? rgb : cs.FromRgb(rgb));
    } else if (flags & SPRF_PAL16) {
        uint32_t v = cs.wide ? ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31)
                             : cs.FromRgb(rgb);
        StoreLe16(palettes + i * 2, uint16_t(v));
    }
}

void PaletteRgb(const uint8_t* palettes, uint32_t flags, uint32_t out[256])
{
    for (int i = 0; i < 256; ++i)
        out[i] = PaletteEntryRgb(palettes, flags, i);
}

// ---- fast drawing ----

template <class T> struct CvIndex {
    static constexpr bool kSame = false;
    const T* lut;
    T operator()(const uint8_t* p) const { return lut[*p]; }
};
template <class T> struct CvSame {
    static constexpr bool kSame = true;
    T operator()(const uint8_t* p) const
    {
        T v;
        memcpy(&v, p, sizeof v);
        return v;
    }
};
template <class T> struct Cv555 {
    static constexpr bool kSame = false;
    const SprColorSpace* cs;
    T operator()(const uint8_t* p) const
    {
        uint32_t v = LoadLe16(p);
        return T(cs->red5[(v >> 10) & 31] | cs->green5[(v >> 5) & 31] | cs->blue5[v & 31]);
    }
};
template <class T> struct Cv888 {
    static constexpr bool kSame = false;
    const SprColorSpace* cs;
    T operator()(const uint8_t* p) const { return T(cs->FromRgb(LoadLe32(p))); }
};

template <class T, class Cv, bool Trs> struct SDrawSink {
    T* row;
    int64_t ox;
    int cl, cr;
    const uint8_t* wt;
    uint32_t maskRB, maskG;
    Cv cv;
    ESprBlendLayout layout; // the vectorised form of the blends, or the scalar loops

    // Pixels converted to the screen's form (or weights) a chunk at a time for the
    // vectorised blends.
    static constexpr int kChunk = 64;

    void Skip(int, int) { }
    bool Stop(int x) const { return x >= cr; }
    T* At(int a) const { return row + (ox + a); }

    // The colours of a run in the screen's form: in place when they already are.
    const void* Colours(const uint8_t* c, int stride, int m, T* buf) const
    {
        if constexpr (Cv::kSame) {
            if (stride == int(sizeof(T)))
                return c;
        }
        for (int i = 0; i < m; ++i, c += stride)
            buf[i] = cv(c);
        return buf;
    }

    void Opaque(int x, int n, const uint8_t* c, int stride)
    {
        int a = std::max(x, cl), b = std::min(x + n, cr);
        if (a >= b)
            return;
        c += size_t(a - x) * stride;
        T* d = At(a);
        int m = b - a;
        if constexpr (!Trs) {
            if constexpr (Cv::kSame) {
                if (stride == int(sizeof(T))) {
                    memcpy(d, c, size_t(m) * sizeof(T));
                    return;
                }
            }
            for (int i = 0; i < m; ++i, c += stride)
                d[i] = cv(c);
        } else {
            uint32_t w = wt[31];
            if (layout != SPR_BLEND_SCALAR) {
                T buf[kChunk];
                for (int i = 0; i < m; i += kChunk) {
                    int k = std::min(kChunk, m - i);
                    SprBlendRunSse2(layout, d + i, Colours(c + size_t(i) * stride, stride, k, buf), k, w);
                }
                return;
            }
            for (int i = 0; i < m; ++i, c += stride)
                d[i] = T(SprBlend(cv(c), d[i], w, maskRB, maskG));
        }
    }
    void Translucent(int x, int n, const uint8_t* l, int ls, const uint8_t* c, int cs)
    {
        int a = std::max(x, cl), b = std::min(x + n, cr);
        if (a >= b)
            return;
        l += size_t(a - x) * ls;
        c += size_t(a - x) * cs;
        T* d = At(a);
        if (layout != SPR_BLEND_SCALAR) {
            T buf[kChunk];
            uint8_t w[kChunk];
            for (int i = 0, m = b - a; i < m; i += kChunk) {
                int k = std::min(kChunk, m - i);
                const uint8_t* lk = l + size_t(i) * ls;
                for (int j = 0; j < k; ++j, lk += ls)
                    w[j] = wt[*lk & 31];
                SprBlendWeightsSse2(layout, d + i, Colours(c + size_t(i) * cs, cs, k, buf), w, k);
            }
            return;
        }
        for (int i = 0, m = b - a; i < m; ++i, l += ls, c += cs)
            d[i] = T(SprBlend(cv(c), d[i], wt[*l & 31], maskRB, maskG));
    }
    void Shadow(int x, int n, int level)
    {
        int a = std::max(x, cl), b = std::min(x + n, cr);
        if (a >= b)
            return;
        uint32_t w = wt[level & 31];
        T* d = At(a);
        if (layout != SPR_BLEND_SCALAR) {
            SprBlendRunSse2(layout, d, nullptr, b - a, w);
            return;
        }
        for (int i = 0, m = b - a; i < m; ++i)
            d[i] = T(SprBlend(0, d[i], w, maskRB, maskG));
    }
};

// The part of a frame at (x0, y0) inside the destination's box, in frame coordinates.
struct SClip {
    int r0, r1, c0, c1;
    bool Empty() const { return r0 >= r1 || c0 >= c1; }
};
SClip ClipFrame(int width, int height, const SprDest& d, int64_t x0, int64_t y0)
{
    SClip c;
    c.r0 = int(std::max<int64_t>(0, d.top - y0));
    c.r1 = int(std::clamp<int64_t>(d.bottom - y0, INT32_MIN, height));
    c.c0 = int(std::max<int64_t>(0, d.left - x0));
    c.c1 = int(std::clamp<int64_t>(d.right - x0, INT32_MIN, width));
    return c;
}

template <class T, class Cv, bool Trs>
void DrawRows(const SprFrame& f, const SprDest& d, const SClip& c, int64_t x0, int64_t y0, const uint8_t* wt,
    const Cv& cv)
{
    const SprColorSpace& cs = g_lib.cs;
    SDrawSink<T, Cv, Trs> sink { nullptr, x0, c.c0, c.c1, wt, cs.maskRB, cs.maskG, cv,
        SprChooseBlendLayout(cs.wide, cs.maskRB, cs.maskG) };
    for (int r = c.r0; r < c.r1; ++r) {
        sink.row = static_cast<T*>(d.pixels) + (y0 + r) * int64_t(d.pitch);
        SprWalkRow<false>(f, r, nullptr, sink);
    }
}

template <class T, bool Trs>
void DrawAs(const SprFrame& f, const uint8_t* palettes, ESource kind, const SprDest& d, const SClip& c,
    int64_t x0, int64_t y0, const uint8_t* wt)
{
    const SprColorSpace* cs = &g_lib.cs;
    switch (kind) {
    case SRC_INDEX: {
        uint32_t rgb[256];
        PaletteRgb(palettes, f.flags, rgb);
        T lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = T(cs->FromRgb(rgb[i]));
        DrawRows<T, CvIndex<T>, Trs>(f, d, c, x0, y0, wt, CvIndex<T> { lut });
        break;
    }
    case SRC_SAME:
        DrawRows<T, CvSame<T>, Trs>(f, d, c, x0, y0, wt, CvSame<T> {});
        break;
    case SRC_555:
        DrawRows<T, Cv555<T>, Trs>(f, d, c, x0, y0, wt, Cv555<T> { cs });
        break;
    default:
        DrawRows<T, Cv888<T>, Trs>(f, d, c, x0, y0, wt, Cv888<T> { cs });
        break;
    }
}

// Draws with the plain level weights, or scaled by a whole-sprite weight table.
bool DrawFrame(const SprFrame& f, const uint8_t* palettes, bool loaded, const SprDest* d, int64_t x0,
    int64_t y0, const uint8_t* scaled)
{
    if (!d)
        return false;
    SClip c = ClipFrame(f.width, f.height, *d, x0, y0);
    if (c.Empty())
        return true;
    if (!d->pixels)
        return false;
    ESource kind = SourceKind(f, loaded);
    const uint8_t* wt = scaled ? scaled : g_sprLevelWeight;
    if (g_lib.cs.wide) {
        if (scaled)
            DrawAs<uint32_t, true>(f, palettes, kind, *d, c, x0, y0, wt);
        else
            DrawAs<uint32_t, false>(f, palettes, kind, *d, c, x0, y0, wt);
    } else {
        if (scaled)
            DrawAs<uint16_t, true>(f, palettes, kind, *d, c, x0, y0, wt);
        else
            DrawAs<uint16_t, false>(f, palettes, kind, *d, c, x0, y0, wt);
    }
    return true;
}

// ---- frames by number ----

bool SprFrameOf(const uint8_t* data, int32_t frame, SprFrame& f)
{
    if (!g_lib.initialised || !data)
        return false;
    uint32_t flags = LoadLe32(data);
    if (flags & (SPRF_LZSS | SPRF_JPEG))
        return false;
    const uint8_t* record = SprFrameRecord(data, frame);
    return record && SprParseFrame(record, flags, f);
}

bool SpwFrameOf(const uint8_t* data, int32_t step, int32_t face, SprFrame& f)
{
    if (!g_lib.initialised || !data)
        return false;
    uint32_t flags = LoadLe32(data);
    if (flags & (SPRF_LZSS | SPRF_JPEG))
        return false;
    const uint8_t* record = SpwFrameRecord(data, step, face);
    return record && SprParseFrame(record, flags, f);
}

// A frame decoded from a coded SPW file: an 8-byte header and the body the flags describe.
bool DecodedFrameOf(const uint8_t* frame, uint32_t flags, SprFrame& f)
{
    if (!g_lib.initialised || !frame)
        return false;
    return SprParseFrame(frame, flags & ~(SPRF_PREFIX | SPRF_LZSS | SPRF_JPEG), f);
}

const uint8_t* Palettes(const uint8_t* data)
{
    return data + 4;
}

// ---- rows as levels and colours (the general operations) ----

struct SRgbSink {
    uint8_t* level;
    uint32_t* rgb;
    ESource kind;
    const uint32_t* lut;

    uint32_t Rgb(const uint8_t* c) const
    {
        switch (kind) {
        case SRC_INDEX:
            return lut[*c];
        case SRC_SAME:
            return g_lib.cs.ToRgb(g_lib.cs.wide ? LoadLe32(c) : LoadLe16(c));
        case SRC_555:
            return SprRgbFrom555(LoadLe16(c));
        default:
            return LoadLe32(c) & 0xffffff;
        }
    }
    void Skip(int, int) { }
    bool Stop(int) const { return false; }
    void Opaque(int x, int n, const uint8_t* c, int stride)
    {
        for (int i = 0; i < n; ++i, c += stride) {
            level[x + i] = 31;
            rgb[x + i] = Rgb(c);
        }
    }
    void Translucent(int x, int n, const uint8_t* l, int ls, const uint8_t* c, int cs)
    {
        for (int i = 0; i < n; ++i, l += ls, c += cs) {
            level[x + i] = *l & 31;
            rgb[x + i] = Rgb(c);
        }
    }
    void Shadow(int x, int n, int lv)
    {
        for (int i = 0; i < n; ++i) {
            level[x + i] = uint8_t(lv & 31);
            rgb[x + i] = 0;
        }
    }
};

// Decodes rows on demand into levels (0 transparent, 31 opaque) and 0xRRGGBB colours.
class CFrameRows {
public:
    CFrameRows(const SprFrame& f, const uint8_t* palettes, bool loaded)
        : m_frame(f)
        , m_level(size_t(f.width))
        , m_rgb(size_t(f.width))
    {
        m_sink = { m_level.data(), m_rgb.data(), SourceKind(f, loaded), m_lut };
        if (m_sink.kind == SRC_INDEX)
            PaletteRgb(palettes, f.flags, m_lut);
    }
    void Row(int r)
    {
        if (r == m_row)
            return;
        m_row = r;
        std::fill(m_level.begin(), m_level.end(), 0);
        SprWalkRow<false>(m_frame, r, nullptr, m_sink);
    }
    uint8_t Level(int x) const { return m_level[size_t(x)]; }
    uint32_t Rgb(int x) const { return m_rgb[size_t(x)]; }

private:
    SprFrame m_frame;
    std::vector<uint8_t> m_level;
    std::vector<uint32_t> m_rgb;
    uint32_t m_lut[256] = {};
    SRgbSink m_sink {};
    int m_row = -1;
};

uint32_t BlendRgb(uint32_t s, uint32_t d, uint32_t w)
{
    return SprBlend(s, d, w, 0xff00ff, 0x00ff00);
}

uint32_t ScaleRgb(uint32_t c, uint32_t r, uint32_t g, uint32_t b)
{
    r &= 31, g &= 31, b &= 31;
    return (((c >> 16) & 255) * r / 31) << 16 | (((c >> 8) & 255) * g / 31) << 8 | ((c & 255) * b / 31);
}

uint32_t AddRgb(uint32_t s, uint32_t d, uint32_t w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = ((d >> shift) & 255) + (((s >> shift) & 255) * w >> 5);
        out |= std::min<uint32_t>(v, 255) << shift;
    }
    return out;
}

struct SDestPixels {
    const SprDest& d;
    uint8_t* At(int64_t x, int64_t y) const
    {
        return static_cast<uint8_t*>(d.pixels) + (y * d.pitch + x) * (g_lib.cs.wide ? 4 : 2);
    }
    uint32_t Get(int64_t x, int64_t y) const
    {
        uint8_t* p = At(x, y);
        return g_lib.cs.ToRgb(g_lib.cs.wide ? LoadLe32(p) : LoadLe16(p));
    }
    void Set(int64_t x, int64_t y, uint32_t rgb) const
    {
        uint8_t* p = At(x, y);
        if (g_lib.cs.wide)
            StoreLe32(p, g_lib.cs.FromRgb(rgb));
        else
            StoreLe16(p, uint16_t(g_lib.cs.FromRgb(rgb)));
    }
};

// Runs op(level, colour, destination colour) -> new colour over every visible pixel
// of the frame at (x0, y0), clipped.
template <class Op>
bool ComposeFrame(
    const SprFrame& f, const uint8_t* palettes, bool loaded, const SprDest* d, int64_t x0, int64_t y0, Op op)
{
    if (!d)
        return false;
    SClip c = ClipFrame(f.width, f.height, *d, x0, y0);
    if (c.Empty())
        return true;
    if (!d->pixels)
        return false;
    CFrameRows rows(f, palettes, loaded);
    SDestPixels out { *d };
    for (int r = c.r0; r < c.r1; ++r) {
        rows.Row(r);
        for (int x = c.c0; x < c.c1; ++x) {
            uint8_t l = rows.Level(x);
            if (l)
                out.Set(x0 + x, y0 + r, op(l, rows.Rgb(x), out.Get(x0 + x, y0 + r)));
        }
    }
    return true;
}

uint32_t Over(uint8_t level, uint32_t s, uint32_t d)
{
    return BlendRgb(s, d, g_sprLevelWeight[level]);
}

// The zone of a box {x0, y0, w, h} inside the destination's box; true when not empty.
bool ZoneOf(int64_t x0, int64_t y0, int64_t w, int64_t h, const SprDest* d, SprZone* zone)
{
    if (!d || !zone)
        return false;
    int64_t left = std::max<int64_t>(x0, d->left), top = std::max<int64_t>(y0, d->top);
    int64_t right = std::min<int64_t>(x0 + w, d->right), bottom = std::min<int64_t>(y0 + h, d->bottom);
    zone->x = int32_t(left);
    zone->y = int32_t(top);
    zone->width = int32_t(std::max<int64_t>(0, right - left));
    zone->height = int32_t(std::max<int64_t>(0, bottom - top));
    return zone->width > 0 && zone->height > 0;
}

// The frame with a one-pixel border into a texture: the area (x0 - 1, y0 - 1,
// width + 2, height + 2) clipped to the record's box, written from texel (0, 0).
bool TextureFrame(
    const SprFrame& f, const uint8_t* palettes, bool loaded, const SprDest* t, int64_t x0, int64_t y0)
{
    SprZone zone;
    if (!t)
        return false;
    if (!ZoneOf(x0 - 1, y0 - 1, int64_t(f.width) + 2, int64_t(f.height) + 2, t, &zone))
        return true;
    if (!t->pixels)
        return false;
    CFrameRows rows(f, palettes, loaded);
    const bool wide = g_lib.cs.wide;
    for (int ty = 0; ty < zone.height; ++ty) {
        int64_t fy = zone.y + ty - y0;
        bool inRow = fy >= 0 && fy < f.height;
        if (inRow)
            rows.Row(int(fy));
        uint8_t* p = static_cast<uint8_t*>(t->pixels) + int64_t(ty) * t->pitch * (wide ? 4 : 2);
        for (int tx = 0; tx < zone.width; ++tx) {
            int64_t fx = zone.x + tx - x0;
            uint32_t a = 0, rgb = 0;
            if (inRow && fx >= 0 && fx < f.width && rows.Level(int(fx))) {
                a = rows.Level(int(fx)) * 8u + 7;
                rgb = rows.Rgb(int(fx));
            }
            if (wide)
                StoreLe32(p + tx * 4, a << 24 | rgb);
            else
                StoreLe16(p + tx * 2,
                    uint16_t((a >> 4) << 12 | ((rgb >> 20) & 15) << 8 | ((rgb >> 12) & 15) << 4
                        | ((rgb >> 4) & 15)));
        }
    }
    return true;
}

bool HitFrame(
    const SprFrame& f, const uint8_t* palettes, bool loaded, const SprPoint* point, int64_t x0, int64_t y0)
{
    if (!point)
        return false;
    int64_t fx = point->x - x0, fy = point->y - y0;
    if (fx < 0 || fy < 0 || fx >= f.width || fy >= f.height)
        return false;
    CFrameRows rows(f, palettes, loaded);
    rows.Row(int(fy));
    return rows.Level(int(fx)) != 0;
}

int8_t TintResult(bool ok)
{
    return ok ? 1 : 0;
}

// ---- conversions at load ----

// The colour runs of every distinct plain frame: (first colour, count, stride).
struct SSpan {
    uint8_t* at;
    uint32_t count;
    uint32_t stride;
    bool operator<(const SSpan& o) const { return at < o.at; }
};

struct SSpanSink {
    uint8_t* rowColours = nullptr; // two-stream rows: the row's colours, counted as one span
    uint32_t rowCount = 0;
    void Skip(int, int) { }
    bool Stop(int) const { return false; }
    void Opaque(int, int n, const uint8_t* c, int stride) { Add(c, n, stride); }
    void Translucent(int, int n, const uint8_t*, int, const uint8_t* c, int cs) { Add(c, n, cs); }
    void Shadow(int, int, int) { }
    void Add(const uint8_t* c, int n, int stride)
    {
        if (!rowColours)
            rowColours = const_cast<uint8_t*>(c);
        rowCount += n;
    }
};

void CollectFrameSpans(const uint8_t* record, uint32_t flags, std::vector<SSpan>& spans)
{
    SprFrame f;
    if (!SprParseFrame(record, flags, f))
        return;
    uint8_t* body = const_cast<uint8_t*>(f.body);
    if (!(flags & SPRF_RLE)) {
        uint32_t es = f.colorBytes + ((flags & SPRF_LEVELS) ? 1 : 0);
        spans.push_back({ body + ((flags & SPRF_LEVELS) ? 1 : 0), uint32_t(f.width) * f.height, es });
        return;
    }
    for (int r = 0; r < f.height; ++r) {
        SSpanSink sink;
        SprWalkRleRow<false>(f, r, nullptr, sink);
        if (sink.rowCount)
            spans.push_back({ sink.rowColours, sink.rowCount, uint32_t(f.colorBytes) });
    }
}

std::vector<SSpan> CollectSpans(uint8_t* data, bool spw)
{
    uint32_t flags = LoadLe32(data);
    std::vector<const uint8_t*> records;
    int32_t count = SprFrameCount(data);
    for (int32_t i = 0; i < count; ++i) {
        if (!spw) {
            records.push_back(SprFrameRecord(data, i));
            continue;
        }
        for (int face = 0; face < SPW_FACES; ++face)
            if (const uint8_t* r = SpwFrameRecord(data, i, face))
                records.push_back(r);
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    std::vector<SSpan> spans;
    for (const uint8_t* r : records)
        CollectFrameSpans(r, flags, spans);
    std::sort(spans.begin(), spans.end());
    spans.erase(
        std::unique(spans.begin(), spans.end(), [](const SSpan& a, const SSpan& b) { return a.at == b.at; }),
        spans.end());
    return spans;
}

// 32-bit colours to the 16-bit screen form, packed in place: raw bodies shrink
// element by element, each run-length row's colours shrink within the row.
int32_t Convert32To16(uint8_t* data, bool spw)
{
    if (!g_lib.initialised || !data)
        return 0;
    uint32_t flags = LoadLe32(data);
    if ((flags & SPRF_SIZE_MASK) != SPRF_COLOR32 || g_lib.cs.wide)
        return 0;
    if (flags & (SPRF_LZSS | SPRF_JPEG))
        return 1; // coded frames are converted as they are drawn
    for (const SSpan& s : CollectSpans(data, spw)) {
        bool raw = s.stride == 5; // raw with levels: {level, colour}
        uint32_t outStride = raw ? s.stride - 2 : 2;
        for (uint32_t i = 0; i < s.count; ++i) {
            uint32_t v = LoadLe32(s.at + size_t(i) * s.stride);
            if (raw)
                s.at[ptrdiff_t(i) * outStride - 1] = s.at[ptrdiff_t(i) * s.stride - 1];
            StoreLe16(s.at + size_t(i) * outStride, uint16_t(g_lib.cs.FromRgb(v)));
        }
    }
    StoreLe32(data, (flags & ~SPRF_SIZE_MASK) | SPRF_COLOR16);
    return 1;
}

// 16-bit file colours (5-5-5) to the screen's 16-bit form in place.
int32_t Convert555(uint8_t* data, bool spw)
{
    if (!g_lib.initialised || !data)
        return 0;
    uint32_t flags = LoadLe32(data);
    if ((flags & SPRF_SIZE_MASK) != SPRF_COLOR16 || g_lib.cs.wide)
        return 0;
    if (flags & (SPRF_LZSS | SPRF_JPEG))
        return 1;
    const SprColorSpace& cs = g_lib.cs;
    for (const SSpan& s : CollectSpans(data, spw)) {
        for (uint32_t i = 0; i < s.count; ++i) {
            uint8_t* p = s.at + size_t(i) * s.stride;
            uint32_t v = LoadLe16(p);
            StoreLe16(p, uint16_t(cs.red5[(v >> 10) & 31] | cs.green5[(v >> 5) & 31] | cs.blue5[v & 31]));
        }
    }
    return 1;
}

// ---- the exports ----

int8_t SprDll_Init(const char* cpuName, const SprScreenMode* mode, SprAllocator allocator)
{
    g_lib.initialised = false;
    if (!mode || mode->mode > 2)
        return 6;
    const int bits = mode->mode == 2 ? 32 : 16;
    const uint8_t shifts[3] = { mode->rShift, mode->gShift, mode->bShift };
    const uint8_t losses[3] = { mode->rLoss, mode->gLoss, mode->bLoss };
    for (int i = 0; i < 3; ++i)
        if (losses[i] > 8 || (losses[i] < 8 && shifts[i] + 8 - losses[i] > bits))
            return 6;
    memset(g_lib.cpuName, 0, sizeof g_lib.cpuName);
    if (cpuName)
        memcpy(g_lib.cpuName, cpuName, strnlen(cpuName, sizeof g_lib.cpuName - 1));
    g_lib.cs.Set(*mode);
    g_lib.allocator = allocator;
    g_lib.initialised = true;
    return 0;
}

void SprDll_Free()
{
    g_lib = SLibrary {};
}

uint8_t AFF_SPR(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame)
{
    SprFrame f;
    return SprFrameOf(data, frame, f)
        && DrawFrame(f, Palettes(data), true, dest, int64_t(x) - f.hotX, int64_t(y) - f.hotY, nullptr);
}

uint8_t AFF_SPRTRS(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t level)
{
    SprFrame f;
    if (!SprFrameOf(data, frame, f))
        return 0;
    uint8_t wt[32];
    SprScaledWeights(level & 31, wt);
    return DrawFrame(f, Palettes(data), true, dest, int64_t(x) - f.hotX, int64_t(y) - f.hotY,
        (level & 31) == 31 ? nullptr : wt);
}

uint8_t AFF_SPRTRS50(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame)
{
    SprFrame f;
    if (!SprFrameOf(data, frame, f))
        return 0;
    uint8_t wt[32];
    for (int l = 0; l < 32; ++l)
        wt[l] = uint8_t((g_sprLevelWeight[l] + 1) / 2);
    return DrawFrame(f, Palettes(data), true, dest, int64_t(x) - f.hotX, int64_t(y) - f.hotY, wt);
}

uint8_t AFF_SPRZOOM(
    uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t frame)
{
    SprFrame f;
    if (!SprFrameOf(data, frame, f) || !dest || width < 0 || height < 0)
        return 0;
    if (width == 0 || height == 0 || f.width == 0 || f.height == 0)
        return 1;
    int64_t x0 = int64_t(x) - int64_t(f.hotX) * width / f.width;
    int64_t y0 = int64_t(y) - int64_t(f.hotY) * height / f.height;
    SClip c = ClipFrame(width, height, *dest, x0, y0);
    if (c.Empty())
        return 1;
    if (!dest->pixels)
        return 0;
    CFrameRows rows(f, Palettes(data), true);
    SDestPixels out { *dest };
    for (int r = c.r0; r < c.r1; ++r) {
        rows.Row(int(int64_t(r) * f.height / height));
        for (int col = c.c0; col < c.c1; ++col) {
            int sx = int(int64_t(col) * f.width / width);
            if (uint8_t l = rows.Level(sx))
                out.Set(x0 + col, y0 + r, Over(l, rows.Rgb(sx), out.Get(x0 + col, y0 + r)));
        }
    }
    return 1;
}

uint8_t AFF_SPRALPHA(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame)
{
    SprFrame f;
    return SprFrameOf(data, frame, f)
        && ComposeFrame(f, Palettes(data), true, dest, int64_t(x) - f.hotX, int64_t(y) - f.hotY,
            [](uint8_t l, uint32_t s, uint32_t d) { return AddRgb(s, d, g_sprLevelWeight[l]); });
}

int8_t AFF_SPRECL(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t red,
    uint8_t green, uint8_t blue)
{
    SprFrame f;
    return TintResult(SprFrameOf(data, frame, f)
        && ComposeFrame(f, Palettes(data), true, dest, int64_t(x) - f.hotX, int64_t(y) - f.hotY,
            [=](uint8_t l, uint32_t s, uint32_t d) { return Over(l, ScaleRgb(s, red, green, blue), d); }));
}

int8_t AFF_SPROMB(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t red,
    uint8_t green, uint8_t blue)
{
    SprFrame f;
    return TintResult(SprFrameOf(data, frame, f)
        && ComposeFrame(f, Palettes(data), true, dest, int64_t(x) - f.hotX, int64_t(y) - f.hotY,
            [=](uint8_t l, uint32_t, uint32_t d) { return Over(l, ScaleRgb(d, red, green, blue), d); }));
}

int8_t AFF_SPWECL(
    uint8_t* data, const SprDest* dest, int32_t step, int32_t face, uint8_t red, uint8_t green, uint8_t blue)
{
    SprFrame f;
    return TintResult(SpwFrameOf(data, step, face, f)
        && ComposeFrame(f, Palettes(data), true, dest, -int64_t(f.hotX), -int64_t(f.hotY),
            [=](uint8_t l, uint32_t s, uint32_t d) { return Over(l, ScaleRgb(s, red, green, blue), d); }));
}

uint8_t AFF_SPW(uint8_t* data, const SprDest* dest, int32_t step, int32_t face)
{
    SprFrame f;
    return SpwFrameOf(data, step, face, f)
        && DrawFrame(f, Palettes(data), true, dest, -int64_t(f.hotX), -int64_t(f.hotY), nullptr);
}

uint8_t AFF_SPWC(const uint8_t* frame, const SprDest* dest, uint32_t flags, const uint8_t* palette)
{
    SprFrame f;
    return DecodedFrameOf(frame, flags, f)
        && DrawFrame(f, palette, false, dest, -int64_t(f.hotX), -int64_t(f.hotY), nullptr);
}

uint8_t SPR_TEXTURE(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t frame)
{
    SprFrame f;
    return SprFrameOf(data, frame, f)
        && TextureFrame(f, Palettes(data), true, texture, int64_t(x) - f.hotX, int64_t(y) - f.hotY);
}

uint8_t SPW_TEXTURE(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t step, int32_t face)
{
    SprFrame f;
    return SpwFrameOf(data, step, face, f)
        && TextureFrame(f, Palettes(data), true, texture, int64_t(x) - f.hotX, int64_t(y) - f.hotY);
}

uint8_t SPWC_TEXTURE(const uint8_t* frame, const SprDest* texture, int32_t x, int32_t y, uint32_t flags,
    const uint8_t* palette)
{
    SprFrame f;
    return DecodedFrameOf(frame, flags, f)
        && TextureFrame(f, palette, false, texture, int64_t(x) - f.hotX, int64_t(y) - f.hotY);
}

int8_t SPR_COLLISION(uint8_t* data, const SprPoint* point, int32_t x, int32_t y, int32_t frame)
{
    SprFrame f;
    return SprFrameOf(data, frame, f)
        && HitFrame(f, Palettes(data), true, point, int64_t(x) - f.hotX, int64_t(y) - f.hotY);
}

int8_t SPW_COLLISION(uint8_t* data, const SprPoint* point, int32_t step, int32_t face)
{
    SprFrame f;
    return SpwFrameOf(data, step, face, f)
        && HitFrame(f, Palettes(data), true, point, -int64_t(f.hotX), -int64_t(f.hotY));
}

int8_t SPWC_COLLISION(const uint8_t* frame, const SprPoint* point, uint32_t flags, const uint8_t* palette)
{
    SprFrame f;
    return DecodedFrameOf(frame, flags, f)
        && HitFrame(f, palette, false, point, -int64_t(f.hotX), -int64_t(f.hotY));
}

int32_t GET_SPRZ(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone)
{
    SprFrame f;
    return SprFrameOf(data, frame, f)
        && ZoneOf(int64_t(x) - f.hotX, int64_t(y) - f.hotY, f.width, f.height, dest, zone);
}

int32_t GET_SPRTZ(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone)
{
    SprFrame f;
    return SprFrameOf(data, frame, f)
        && ZoneOf(int64_t(x) - f.hotX - 1, int64_t(y) - f.hotY - 1, int64_t(f.width) + 2,
            int64_t(f.height) + 2, dest, zone);
}

int32_t GET_SPWZ(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone)
{
    SprFrame f;
    return SpwFrameOf(data, step, face, f)
        && ZoneOf(-int64_t(f.hotX), -int64_t(f.hotY), f.width, f.height, dest, zone);
}

int32_t GET_SPWTZ(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone)
{
    SprFrame f;
    return SpwFrameOf(data, step, face, f)
        && ZoneOf(-int64_t(f.hotX) - 1, -int64_t(f.hotY) - 1, int64_t(f.width) + 2, int64_t(f.height) + 2,
            dest, zone);
}

int32_t GET_SPRT(uint8_t* data, int32_t frame, int32_t* out)
{
    SprFrame f;
    if (!out || !SprFrameOf(data, frame, f))
        return 0;
    out[0] = f.width;
    out[1] = f.height;
    return 1;
}

int32_t GET_SPROFF(uint8_t* data, int32_t frame, int32_t* out)
{
    SprFrame f;
    if (!out || !SprFrameOf(data, frame, f))
        return 0;
    out[0] = f.hotX;
    out[1] = f.hotY;
    return 1;
}

int32_t GET_SPRCOORD(uint8_t* data, int32_t frame, int32_t* out)
{
    SprFrame f;
    if (!out || !SprFrameOf(data, frame, f))
        return 0;
    out[0] = f.left;
    out[1] = f.top;
    return 1;
}

int32_t MOD_SPROFF(uint8_t* data, int32_t x, int32_t y, int32_t frame)
{
    SprFrame f;
    if (!SprFrameOf(data, frame, f))
        return 0;
    uint8_t* h = const_cast<uint8_t*>(f.header);
    StoreLe16(h + 4, uint16_t(int16_t(x)));
    StoreLe16(h + 6, uint16_t(int16_t(y)));
    return 1;
}

int32_t GET_NBSPR(uint8_t* data)
{
    return data ? SprFrameCount(data) : 0;
}

int32_t CONV_SPR32_16(uint8_t* data)
{
    return Convert32To16(data, false);
}

int32_t CONV_SPW32_16(uint8_t* data)
{
    return Convert32To16(data, true);
}

int32_t CONV_SPR32_64(uint8_t* data)
{
    return Convert555(data, false);
}

int32_t CONV_SPW32_64(uint8_t* data)
{
    return Convert555(data, true);
}

// The 512-byte palette (5-5-5) to the 5-6-5 screen form; other modes keep it.
int32_t SPR_CONVPAL32(uint8_t* data)
{
    if (!g_lib.initialised || !data)
        return 0;
    if (g_lib.cs.mode.mode != 0 || !(LoadLe32(data) & SPRF_PAL16))
        return 1;
    for (int i = 0; i < 256; ++i) {
        uint8_t* p = data + 4 + i * 2;
        StoreLe16(p, uint16_t(g_lib.cs.FromRgb(SprRgbFrom555(LoadLe16(p)))));
    }
    return 1;
}

// The 1024-byte palette to 16-bit screen pixels (kept in the low half of each entry).
int32_t SPR_CONVPAL16(uint8_t* data)
{
    if (!g_lib.initialised || !data)
        return 0;
    uint32_t flags = LoadLe32(data);
    if (g_lib.cs.wide || !(flags & SPRF_PAL32))
        return 1;
    uint8_t* pal = Palette1024(data + 4, flags);
    for (int i = 0; i < 256; ++i)
        StoreLe32(pal + i * 4, g_lib.cs.FromRgb(LoadLe32(pal + i * 4) & 0xffffff));
    return 1;
}

// Textures take their colours from the drawing palette as it stands.
int32_t SPR_TEXTUREPAL32(uint8_t* data)
{
    return data != nullptr;
}

int32_t SPR_TEXTUREPAL16(uint8_t* data)
{
    return data != nullptr;
}

size_t PaletteBytes(uint32_t flags)
{
    return SprCountOffset(flags) - 4;
}

int32_t SPR_SAVPAL(uint8_t* data)
{
    if (!data)
        return 0;
    memcpy(g_lib.savedPalettes, data + 4, PaletteBytes(LoadLe32(data)));
    return 1;
}

int32_t SPR_RESTOPAL(uint8_t* data)
{
    if (!data)
        return 0;
    memcpy(data + 4, g_lib.savedPalettes, PaletteBytes(LoadLe32(data)));
    return 1;
}

// Scales the colours of palette entries first to last by red, green, blue / 31.
int32_t SPR_REPAL(uint8_t* data, int32_t first, int32_t last, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!g_lib.initialised || !data)
        return 0;
    uint32_t flags = LoadLe32(data);
    first = std::max(first, 0);
    last = std::min(last, 255);
    for (int i = first; i <= last; ++i)
        SetPaletteEntryRgb(
            data + 4, flags, i, ScaleRgb(PaletteEntryRgb(data + 4, flags, i), red, green, blue));
    return 1;
}

// Darkens the whole palette to level / 31.
int32_t SPR_OMBREPAL(uint8_t* data, int32_t level)
{
    return SPR_REPAL(data, 0, 255, uint8_t(level), uint8_t(level), uint8_t(level));
}

template <class F> void* Address(F f)
{
    return reinterpret_cast<void*>(f);
}

const SprDllModule g_blitterP5 = { "spr_p5.dll", g_sprBlitterExports };
const SprDllModule g_blitterP6 = { "spr_p6.dll", g_sprBlitterExports };
const SprDllModule* const g_programModules[] = { &g_blitterP5, &g_blitterP6, nullptr };
const SprDllModule* const* g_modules = g_programModules;
} // namespace

const SprDllExport g_sprBlitterExports[] = {
    { "SprDll_Init", Address(&SprDll_Init) },
    { "SprDll_Free", Address(&SprDll_Free) },
    { "AFF_SPR", Address(&AFF_SPR) },
    { "AFF_SPRZOOM", Address(&AFF_SPRZOOM) },
    { "AFF_SPW", Address(&AFF_SPW) },
    { "AFF_SPRTRS50", Address(&AFF_SPRTRS50) },
    { "AFF_SPRTRS", Address(&AFF_SPRTRS) },
    { "AFF_SPRALPHA", Address(&AFF_SPRALPHA) },
    { "AFF_SPRECL", Address(&AFF_SPRECL) },
    { "AFF_SPROMB", Address(&AFF_SPROMB) },
    { "SPR_CONVPAL32", Address(&SPR_CONVPAL32) },
    { "SPR_CONVPAL16", Address(&SPR_CONVPAL16) },
    { "SPR_TEXTUREPAL32", Address(&SPR_TEXTUREPAL32) },
    { "SPR_TEXTUREPAL16", Address(&SPR_TEXTUREPAL16) },
    { "GET_SPRZ", Address(&GET_SPRZ) },
    { "GET_SPWZ", Address(&GET_SPWZ) },
    { "GET_SPRT", Address(&GET_SPRT) },
    { "MOD_SPROFF", Address(&MOD_SPROFF) },
    { "GET_SPROFF", Address(&GET_SPROFF) },
    { "GET_NBSPR", Address(&GET_NBSPR) },
    { "CONV_SPR32_64", Address(&CONV_SPR32_64) },
    { "SPR_RESTOPAL", Address(&SPR_RESTOPAL) },
    { "SPR_SAVPAL", Address(&SPR_SAVPAL) },
    { "SPR_OMBREPAL", Address(&SPR_OMBREPAL) },
    { "SPR_REPAL", Address(&SPR_REPAL) },
    { "SPR_COLLISION", Address(&SPR_COLLISION) },
    { "SPW_COLLISION", Address(&SPW_COLLISION) },
    { "SPW_TEXTURE", Address(&SPW_TEXTURE) },
    { "GET_SPWTZ", Address(&GET_SPWTZ) },
    { "SPR_TEXTURE", Address(&SPR_TEXTURE) },
    { "GET_SPRTZ", Address(&GET_SPRTZ) },
    { "CONV_SPR32_16", Address(&CONV_SPR32_16) },
    { "CONV_SPW32_16", Address(&CONV_SPW32_16) },
    { "GET_SPRCOORD", Address(&GET_SPRCOORD) },
    { "AFF_SPWECL", Address(&AFF_SPWECL) },
    { "AFF_SPWC", Address(&AFF_SPWC) },
    { "SPWC_TEXTURE", Address(&SPWC_TEXTURE) },
    { "SPWC_COLLISION", Address(&SPWC_COLLISION) },
    { "CONV_SPW32_64", Address(&CONV_SPW32_64) },
    { nullptr, nullptr },
};

const SprScreenMode& SprDllScreenMode()
{
    return g_lib.cs.mode;
}

SprDllHandle SprDllLoadLibrary(const char* name)
{
    if (!name)
        return nullptr;
    for (const SprDllModule* const* m = g_modules; *m; ++m)
        if (strcasecmp((*m)->name, name) == 0)
            return *m;
    return nullptr;
}

void SprDllFreeLibrary(SprDllHandle) { }

void* SprDllGetProcAddress(SprDllHandle module, const char* name)
{
    if (!module || !name)
        return nullptr;
    for (const SprDllExport* e = module->exports; e->name; ++e)
        if (strcmp(e->name, name) == 0)
            return e->address;
    return nullptr;
}

void SprDllSetModules(const SprDllModule* const* modules)
{
    g_modules = modules ? modules : g_programModules;
}
