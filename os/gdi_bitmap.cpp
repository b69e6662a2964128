/*
 * Keeps GDI bitmaps in plain memory and copies pixels between whatever device contexts stand for:
 * a selected bitmap, a surface or a 32-bit buffer. Bitmaps are made from DIB bytes or from a
 * header and entered in a set of live handles, which is how a handle is later told from a brush.
 * Drawing first reduces a context to a PixelView, then a Codec carries each row over by way of
 * COLORREF values, so two pixel formats need no conversion of their own. Printer contexts branch
 * off to the printer functions before a view is made. One mutex guards the handle sets, resources
 * and system palette, and drawing holds it while it touches pixels.
 */
#include "os/gdi_bitmap.h"

#include "os/bytes.h"
#include "os/fs.h"
#include "os/gdi_draw.h"
#include "os/print.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

// A device-independent bitmap section: its rows as the DIB keeps them
// (bottom-up unless the header's height was negative).
struct HBITMAP__ {
    LONG width = 0;
    LONG height = 0;
    bool topDown = false;
    int bitCount = 0;
    // Red, green and blue, in that order; they matter only above 8 bits per pixel.
    DWORD masks[3] = {};
    // Filled only for 1, 4 and 8 bits per pixel, and possibly shorter than the bit count allows.
    std::vector<RGBQUAD> colours;
    // Bytes per stored row, rounded up to a multiple of four.
    size_t stride = 0;
    std::vector<uint8_t> bits;
    int selections = 0; // memory contexts it is selected into

    // Counts y from the top of the picture whatever the storage order: in a bottom-up bitmap of
    // height 3, row 0 is stored row 2. There is no range check, so callers clip y first.
    uint8_t* Row(LONG y) { return bits.data() + (topDown ? y : height - 1 - y) * stride; }
};

namespace {

// A file larger than this is not taken for a bitmap.
constexpr long kMaxBitmapFile = 256L << 20;

// Not recursive: a helper that runs under it, such as IsBitmap or FillPixels, must not lock it
// again, and BrushColour, which does lock it, must be called before it is taken.
std::mutex g_lock;
// Bitmaps created and not yet deleted. The stock bitmap is not among them and is tested for
// separately.
std::set<HBITMAP> g_bitmaps;
// Map entries do not move when others come or go, so FindResourceA can hand out the address of a
// value as a handle. It holds until that entry is erased.
std::map<std::string, std::vector<uint8_t>> g_resources;
PALETTEENTRY g_systemPalette[256];
// False until the palette is first asked for or set; clearing it makes the next query restore the
// defaults.
bool g_systemPaletteSet = false;

// The 1 by 1 monochrome bitmap that a memory context counts as holding when none is selected. It
// is a static object, so it must never reach delete.
HBITMAP StockBitmap()
{
    static HBITMAP__ stock = [] {
        HBITMAP__ b;
        b.width = b.height = 1;
        b.bitCount = 1;
        b.colours = { { 0, 0, 0, 0 }, { 255, 255, 255, 0 } };
        b.stride = 4;
        b.bits.assign(4, 0);
        return b;
    }();
    return &stock;
}

// Compares the pointer without following it, so a handle of another kind can be passed. The caller
// holds g_lock, because the set is read here.
bool IsBitmap(HGDIOBJ object)
{
    HBITMAP b = static_cast<HBITMAP>(object);
    return b == StockBitmap() || g_bitmaps.count(b) != 0;
}

// The layout of uncompressed pixels: 5-5-5 for 16 bits, 8-8-8 for every other depth. Palette
// bitmaps receive masks too, but Codec ignores them.
void DefaultMasks(int bitCount, DWORD masks[3])
{
    masks[0] = bitCount == 16 ? 0x7C00 : 0xFF0000;
    masks[1] = bitCount == 16 ? 0x03E0 : 0x00FF00;
    masks[2] = bitCount == 16 ? 0x001F : 0x0000FF;
}

// The pixels behind a device context, row 0 at the top.
struct PixelView {
    uint8_t* bits = nullptr; // the top row
    // Negative for a bottom-up bitmap, where the next row down lies at a lower address.
    ptrdiff_t pitch = 0;     // bytes from one row to the next one down
    LONG width = 0;
    LONG height = 0;
    int bitCount = 0;
    DWORD masks[3] = {};
    const RGBQUAD* colours = nullptr;
    int colourCount = 0;

    uint8_t* Row(LONG y) const { return bits + y * pitch; }
};

// Tries the selected bitmap, then the surface, then the context's own pixel buffer, and fails when
// there is none. The view borrows its pointers and owns nothing, so it must not outlive the bitmap
// or surface behind it.
bool ViewOf(HDC dc, PixelView& v)
{
    if (!dc)
        return false;
    if (dc->memory) {
        HBITMAP b = dc->bitmap ? dc->bitmap : StockBitmap();
        v.width = b->width;
        v.height = b->height;
        v.bitCount = b->bitCount;
        v.bits = b->Row(0);
        // With stride 8 and height 3, a bottom-up bitmap has its top row at offset 16 and a pitch
        // of -8, so row 1 is found at offset 8.
        v.pitch = b->topDown ? ptrdiff_t(b->stride) : -ptrdiff_t(b->stride);
        std::copy(b->masks, b->masks + 3, v.masks);
        v.colours = b->colours.data();
        v.colourCount = int(b->colours.size());
        return true;
    }
    if (GetSurfaceDCBits(dc)) {
        const GDISURFACEBITS& s = dc->surface;
        v.bits = static_cast<uint8_t*>(s.bits);
        v.pitch = s.pitch;
        v.width = s.width;
        v.height = s.height;
        v.bitCount = int(s.bitCount);
        v.masks[0] = s.redMask;
        v.masks[1] = s.greenMask;
        v.masks[2] = s.blueMask;
        return true;
    }
    if (dc->pixels) {
        v.bits = reinterpret_cast<uint8_t*>(dc->pixels);
        // The context counts its pitch in 32-bit pixels, the view in bytes.
        v.pitch = ptrdiff_t(dc->pitch) * 4;
        v.width = dc->width;
        v.height = dc->height;
        v.bitCount = 32;
        DefaultMasks(32, v.masks);
        return true;
    }
    return false;
}

// Reads a palette index of 1, 4 or 8 bits; the leftmost pixel sits in the highest bits of its
// byte. For 4 bits and x = 3, bit is 12, so byte 1 is read with shift 0, its low half.
unsigned IndexAt(const uint8_t* row, LONG x, int bitCount)
{
    if (bitCount == 8)
        return row[x];
    size_t bit = size_t(x) * unsigned(bitCount);
    unsigned shift = 8 - unsigned(bitCount) - unsigned(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
}

// One colour channel of a pixel layout, with its widening to 8 bits made in advance.
struct Channel {
    // Mask, lowest bit and span describe where the channel sits in a pixel; widen is used only for
    // spans below 8 bits.
    DWORD mask = 0;
    int shift = 0;
    int width = 0;
    uint8_t widen[256] = {};

    explicit Channel(DWORD m = 0) : mask(m)
    {
        // Counting the zeros of a zero mask is undefined, so an absent channel stops here. It then
        // reads as 0 and places nothing.
        if (!mask)
            return;
        shift = __builtin_ctz(mask);
        // The span from the lowest bit to the highest: a mask with holes in it
        // (a broken file's) still reads values below 1 << width.
        width = 32 - __builtin_clz(mask) - shift;
        // A 5-bit channel fills 32 entries, which spares the widening for each pixel. Channels of
        // 8 bits or more need only a shift.
        if (width < 8)
            for (DWORD v = 0; v < (1u << width); ++v)
                widen[v] = uint8_t(ReadChannel8(v << shift, mask));
    }
    DWORD Read(DWORD pixel) const
    {
        DWORD v = (pixel & mask) >> shift;
        // A 10-bit channel drops its two lowest bits to come down to 8.
        return width >= 8 ? v >> (width - 8) : widen[v];
    }
    DWORD Place(DWORD value8) const
    {
        // For a 5-bit channel at shift 10, 255 becomes 31 and then 0x7C00. The mask afterwards
        // keeps a mask with holes from spilling into another channel's bits.
        DWORD v = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
        return (v << shift) & mask;
    }
};

// How the pixels of a view turn into GDI colours and back.
struct Codec {
    Channel red, green, blue;
    COLORREF table[256] = {}; // up to 8 bits: the colours of the indices
    // A reference, so the view must live as long as the codec.
    const PixelView& view;
    COLORREF last = CLR_INVALID; // the nearest-index search's last question and answer
    unsigned lastIndex = 0;

    // Up to 8 bits the pixels are indices, so the channels get zero masks and the colour table is
    // used instead.
    explicit Codec(const PixelView& v) : red(v.bitCount > 8 ? v.masks[0] : 0), green(v.bitCount > 8 ? v.masks[1] : 0),
        blue(v.bitCount > 8 ? v.masks[2] : 0), view(v)
    {
        // Entries past the end of a short colour table stay 0, so a pixel with such an index reads
        // as black instead of reaching beyond the table.
        for (int i = 0; i < v.colourCount && i < 256; ++i)
            table[i] = COLORREF(v.colours[i].rgbRed) | COLORREF(v.colours[i].rgbGreen) << 8
                | COLORREF(v.colours[i].rgbBlue) << 16;
    }

    // The colours of the source columns `xs` of a row.
    void ReadRow(const uint8_t* row, const int64_t* xs, size_t count, COLORREF* out) const
    {
        // The columns in xs may repeat or skip; that is how a row gets stretched or shrunk. They
        // are not checked here and must already lie inside the row.
        const int bits = view.bitCount;
        if (bits <= 8) {
            for (size_t i = 0; i < count; ++i)
                out[i] = table[IndexAt(row, LONG(xs[i]), bits)];
            return;
        }
        const int bytes = bits / 8;
        for (size_t i = 0; i < count; ++i) {
            DWORD p = LoadLeN(row + xs[i] * bytes, bytes);
            out[i] = red.Read(p) | green.Read(p) << 8 | blue.Read(p) << 16;
        }
    }

    // Finds the palette index with the smallest squared distance in red, green and blue. The
    // comparison is strict, so the lowest index wins a tie, and an empty table gives 0.
    unsigned Nearest(COLORREF c)
    {
        // Pays off in runs of one colour, as in a fill. The starting value CLR_INVALID has its top
        // byte set, so it matches no 24-bit colour and the first call does search.
        if (c == last)
            return lastIndex;
        int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
        long best = LONG_MAX;
        lastIndex = 0;
        for (int i = 0; i < view.colourCount; ++i) {
            const RGBQUAD& q = view.colours[i];
            long d = long(q.rgbRed - r) * (q.rgbRed - r) + long(q.rgbGreen - g) * (q.rgbGreen - g)
                + long(q.rgbBlue - b) * (q.rgbBlue - b);
            if (d < best) {
                best = d;
                lastIndex = unsigned(i);
            }
        }
        last = c;
        return lastIndex;
    }

    // Writes `count` colours from column `x` on.
    void WriteRow(uint8_t* row, int64_t x, const COLORREF* colours, size_t count)
    {
        const int bits = view.bitCount;
        if (bits <= 8) {
            for (size_t i = 0; i < count; ++i) {
                unsigned index = Nearest(colours[i]);
                // Pixels share bytes here, so only the bits of this one may change. With 4 bits,
                // column 2 and index 5, bit is 8, shift 4 and mask 0xF0: byte 1 gets 5 in its high
                // half and keeps its low half.
                size_t bit = size_t(x + int64_t(i)) * unsigned(bits);
                unsigned shift = 8 - unsigned(bits) - unsigned(bit % 8);
                uint8_t mask = uint8_t(((1u << bits) - 1) << shift);
                row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((index << shift) & mask));
            }
            return;
        }
        const int bytes = bits / 8;
        // Columns are written one after another from x, so the caller must pass a run without gaps
        // that fits in the row.
        uint8_t* out = row + x * bytes;
        for (size_t i = 0; i < count; ++i, out += bytes) {
            COLORREF c = colours[i];
            DWORD p = red.Place(c & 0xFF) | green.Place((c >> 8) & 0xFF) | blue.Place((c >> 16) & 0xFF);
            if (bytes == 2)
                StoreLe16(out, uint16_t(p));
            else if (bytes == 4)
                StoreLe32(out, p);
            else
                StoreLe24(out, p);
        }
    }
};

// The source rectangle as x8r8g8b8 pixels, top row first; false when it does
// not lie wholly inside the source's pixels.
bool ReadXrgb(HDC source, int x, int y, int width, int height, std::vector<uint32_t>& out)
{
    // The caller holds g_lock and passes a positive width and height. The sums are made in 64 bits
    // so that a large x or y cannot wrap around and pass the test.
    PixelView s;
    if (!ViewOf(source, s) || x < 0 || y < 0 || int64_t(x) + width > s.width || int64_t(y) + height > s.height)
        return false;
    Codec from(s);
    std::vector<int64_t> xs(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        xs[size_t(i)] = int64_t(x) + i;
    out.resize(size_t(width) * size_t(height));
    std::vector<COLORREF> colours(static_cast<size_t>(width));
    for (int row = 0; row < height; ++row) {
        from.ReadRow(s.Row(LONG(y + row)), xs.data(), xs.size(), colours.data());
        uint32_t* line = out.data() + size_t(row) * size_t(width);
        for (size_t i = 0; i < colours.size(); ++i) {
            COLORREF c = colours[i];
            // COLORREF has red in its lowest byte and x8r8g8b8 has blue there, so the outer two
            // change places: 0x0000FF, pure red, becomes 0xFF0000.
            line[i] = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    }
    return true;
}

// True when pixels can be copied as raw bytes. Palette depths are refused even when equal, because
// the same index may mean different colours in two tables.
bool SameLayout(const PixelView& a, const PixelView& b)
{
    return a.bitCount == b.bitCount && a.bitCount >= 16 && a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1]
        && a.masks[2] == b.masks[2];
}

// Gives numbered and named resources one key space: the number 101 becomes "#101", and names are
// lowered so that lookups ignore case. The string "#101" therefore finds the same entry as the
// number.
std::string ResourceKey(LPCSTR name)
{
    if (IS_INTRESOURCE(name)) {
        std::string key = "#";
        key += std::to_string(reinterpret_cast<uintptr_t>(name));
        return key;
    }
    std::string key(name);
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Measures the file by seeking to its end and checks the size before allocating. A failed ftell
// gives -1 and is refused by the same test; a short read counts as failure.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = OpenWindowsFile(path, "rb");
    if (!f)
        return false;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long size = ok ? ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxBitmapFile && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    fclose(f);
    return ok;
}

} // namespace

// Builds a bitmap from an uncompressed or bit-field DIB, with or without the file header in front,
// and returns null for anything else. The pixels are copied, so the input may be freed afterwards.
// The handle stays valid until OsDeleteBitmap deletes it.
HBITMAP OsReadDib(const void* data, size_t size, bool withFileHeader)
{
    CByteReader r(data, size);
    size_t base = 0;
    uint32_t pixelOffset = 0;
    if (withFileHeader) {
        if (r.U16() != 0x4D42) // "BM"
            return nullptr;
        r.Skip(8);
        pixelOffset = r.U32();
        base = kBmpFileHeaderSize;
    }
    uint32_t headerSize = r.U32();
    int64_t width = 0, height = 0;
    unsigned bitCount = 0;
    uint32_t compression = BI_RGB, coloursUsed = 0;
    // The old 12-byte header has unsigned 16-bit sizes and no compression field, so its pictures
    // are always bottom-up and uncompressed.
    if (headerSize == 12) {
        width = r.U16();
        height = r.U16();
        r.U16();
        bitCount = r.U16();
    } else if (headerSize >= 40) {
        width = r.I32();
        height = r.I32();
        r.U16();
        bitCount = r.U16();
        compression = r.U32();
        r.Skip(12);
        coloursUsed = r.U32();
    } else
        return nullptr;
    // One check covers all the header reads above. INT32_MIN is refused because its negation does
    // not fit the 32-bit height.
    if (r.Failed() || width <= 0 || height == 0 || height == INT32_MIN)
        return nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return nullptr;
    bool fields = compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
    if (compression != BI_RGB && !fields)
        return nullptr;

    auto b = std::unique_ptr<HBITMAP__>(new (std::nothrow) HBITMAP__);
    if (!b)
        return nullptr;
    b->width = LONG(width);
    b->height = LONG(height < 0 ? -height : height);
    b->topDown = height < 0;
    b->bitCount = int(bitCount);
    DefaultMasks(int(bitCount), b->masks);
    size_t tableAt = base + headerSize;
    if (fields) {
        // Inside the larger headers, else three words after the 40 bytes.
        size_t masksAt = base + 40;
        // With a 40-byte header the masks stand between the header and what follows, so without a
        // pixel offset the pixels start 52 bytes after base. Larger headers already contain them.
        if (headerSize == 40)
            tableAt += 12;
        if (!r.Seek(masksAt))
            return nullptr;
        for (DWORD& m : b->masks)
            m = r.U32();
        if (r.Failed() || (b->masks[0] | b->masks[1] | b->masks[2]) == 0)
            return nullptr;
    }
    if (bitCount <= 8) {
        // A used count of 0 means the full table, and a count above it is cut: 8 bits give at most
        // 256 entries.
        uint32_t count = 1u << bitCount;
        if (coloursUsed != 0 && coloursUsed < count)
            count = coloursUsed;
        // The old header's colour entries have three bytes, without the reserved fourth.
        size_t entry = headerSize == 12 ? 3 : 4;
        if (!r.Seek(tableAt))
            return nullptr;
        b->colours.resize(count);
        for (RGBQUAD& q : b->colours) {
            q.rgbBlue = r.U8();
            q.rgbGreen = r.U8();
            q.rgbRed = r.U8();
            q.rgbReserved = 0;
            if (entry == 4)
                r.U8();
        }
        if (r.Failed())
            return nullptr;
        tableAt += count * entry;
    }
    // The file's pixel offset counts from the start of the data. Without one, the pixels follow
    // directly after the colour table or masks.
    size_t pixelsAt = withFileHeader && pixelOffset != 0 ? pixelOffset : tableAt;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
    // words, or 16 bytes.
    uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    uint64_t bytes = stride * uint64_t(b->height);
    // pixelsAt is tested first so that the subtraction cannot wrap. The test also bounds the
    // allocation below by the size of the input.
    if (pixelsAt > size || bytes > size - pixelsAt)
        return nullptr;
    b->stride = size_t(stride);
    try {
        b->bits.assign(static_cast<const uint8_t*>(data) + pixelsAt, static_cast<const uint8_t*>(data) + pixelsAt + bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    // Entered in the set before the pointer is released, so if the insertion throws, the
    // unique_ptr still frees the bitmap.
    g_bitmaps.insert(b.get());
    return b.release();
}

// Loads from a file or from the registered resources; the requested size and the other flags have
// no effect. A file needs a real name, so a numeric one is refused. Resource data starts at the
// info header, hence the false in the last call.
HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags)
{
    if (!name || type != IMAGE_BITMAP)
        return nullptr;
    if (flags & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name))
            return nullptr;
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(name, bytes))
            return nullptr;
        return OsReadDib(bytes.data(), bytes.size(), true);
    }
    HRSRC resource = FindResourceA(nullptr, name, RT_BITMAP);
    if (!resource)
        return nullptr;
    return OsReadDib(LockResource(LoadResource(nullptr, resource)), SizeofResource(nullptr, resource), false);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    return static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// Makes a zero-filled bitmap whose pixels the caller may write directly through the returned
// pointer. The vector is not resized after this, so that pointer holds until the bitmap is
// deleted. The colour table must follow the header in memory.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD)
{
    // Cleared first, so every failure below leaves the caller with null and not a stale pointer.
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bitCount = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
    if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN
        || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        || (h.biCompression != BI_RGB && !fields))
        return nullptr;
    const uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
    const uint64_t stride = (uint64_t(h.biWidth) * unsigned(bitCount) + 31) / 32 * 4;
    // The size comes from the caller's header alone, with no input length to check it against, so
    // it is capped at 256 MiB before allocating.
    if (stride * rows > (uint64_t(256) << 20))
        return nullptr;
    auto b = std::unique_ptr<HBITMAP__>(new (std::nothrow) HBITMAP__);
    if (!b)
        return nullptr;
    b->width = h.biWidth;
    b->height = LONG(rows);
    b->topDown = h.biHeight < 0;
    b->bitCount = bitCount;
    b->stride = size_t(stride);
    DefaultMasks(bitCount, b->masks);
    const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (fields)
        for (int i = 0; i < 3; ++i)
            b->masks[i] = LoadLe32(after + 4 * i);
    if (bitCount <= 8) {
        uint32_t count = 1u << bitCount;
        if (h.biClrUsed != 0 && h.biClrUsed < count)
            count = h.biClrUsed;
        b->colours.assign(reinterpret_cast<const RGBQUAD*>(after), reinterpret_cast<const RGBQUAD*>(after) + count);
    }
    try {
        b->bits.assign(size_t(stride * rows), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (bits)
        *bits = b->bits.data();
    std::lock_guard<std::mutex> hold(g_lock);
    g_bitmaps.insert(b.get());
    return b.release();
}

// Answers for bitmaps only; a brush or an unknown handle gives 0. The bits pointer is the first
// stored row, which is the bottom of the picture in a bottom-up bitmap.
int GetObjectA(HGDIOBJ object, int size, void* buffer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!IsBitmap(object) || !buffer || size < int(sizeof(BITMAP)))
        return 0;
    HBITMAP b = static_cast<HBITMAP>(object);
    BITMAP bm {};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = LONG(b->stride);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(b->bitCount);
    bm.bmBits = b->bits.data();
    std::memcpy(buffer, &bm, sizeof bm);
    return int(sizeof bm);
}

UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colours)
{
    if (!dc || !dc->memory || !dc->bitmap || !colours)
        return 0;
    const std::vector<RGBQUAD>& table = dc->bitmap->colours;
    // Also keeps the subtraction below from wrapping. With 256 entries, first 250 and count 10, 6
    // are copied.
    if (first >= table.size())
        return 0;
    UINT n = std::min<UINT>(count, UINT(table.size()) - first);
    std::copy_n(table.begin() + first, n, colours);
    return n;
}

// The model context is ignored. The new one draws on the stock bitmap until another is selected
// into it.
HDC CreateCompatibleDC(HDC)
{
    HDC dc = new (std::nothrow) HDC__;
    if (dc)
        dc->memory = true;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE;
    if (OsIsPrinterDC(dc))
        OsDeletePrinterDC(dc);
    // Gives the selection back without deleting the bitmap. Without this the count would stay
    // above zero and OsDeleteBitmap would keep refusing the bitmap.
    if (dc->memory) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (dc->bitmap)
            --dc->bitmap->selections;
    }
    delete dc;
    return TRUE;
}

// The return value tells whether the object is a bitmap at all, so false lets a caller try other
// kinds. The outcome is in result: the previously selected bitmap, or null when the selection was
// refused.
bool OsSelectBitmap(HDC dc, HGDIOBJ object, HGDIOBJ* result)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!object || !IsBitmap(object))
        return false;
    HBITMAP b = static_cast<HBITMAP>(object);
    *result = nullptr;
    // Only a memory context takes a bitmap, and a bitmap goes into one context at a time.
    if (!dc || !dc->memory || (b != StockBitmap() && b->selections > 0 && dc->bitmap != b))
        return true;
    HBITMAP previous = dc->bitmap ? dc->bitmap : StockBitmap();
    // The old bitmap is released before the new one is counted, so selecting the same bitmap again
    // goes from 1 to 0 and back to 1.
    if (dc->bitmap)
        --dc->bitmap->selections;
    // The stock bitmap is stored as null and never counted, so it can be in many contexts at once.
    dc->bitmap = b == StockBitmap() ? nullptr : b;
    if (dc->bitmap)
        ++dc->bitmap->selections;
    *result = previous;
    return true;
}

// Returns false only when the object is not a bitmap; whether it was deleted is told by result.
// The stock bitmap reports success though it is kept, a selected one reports failure.
bool OsDeleteBitmap(HGDIOBJ object, BOOL* result)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!object || !IsBitmap(object))
        return false;
    HBITMAP b = static_cast<HBITMAP>(object);
    // The stock bitmap stays; a bitmap still selected into a context is not deleted.
    if (b == StockBitmap() || b->selections > 0) {
        *result = b == StockBitmap();
        return true;
    }
    g_bitmaps.erase(b);
    delete b;
    *result = TRUE;
    return true;
}

// Copies with nearest-pixel sampling and no blending; only SRCCOPY and positive sizes are taken.
// On a pixel target the parts outside either picture are skipped, and a copy clipped away entirely
// still succeeds.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource,
    int sourceWidth, int sourceHeight, DWORD rop)
{
    if (rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return FALSE;
    if (OsIsPrinterDC(destination)) {
        std::vector<uint32_t> pixels;
        {
            // The lock covers only the reading of the source. The printer gets a copy of the
            // pixels, and g_lock is free again when it is called. Here the source rectangle must
            // lie wholly inside the source.
            std::lock_guard<std::mutex> hold(g_lock);
            if (!ReadXrgb(source, xSource, ySource, sourceWidth, sourceHeight, pixels))
                return FALSE;
        }
        return OsPrinterPicture(destination, RECT { x, y, x + width, y + height }, pixels.data(), sourceWidth,
                   sourceHeight)
            ? TRUE
            : FALSE;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    PixelView d, s;
    if (!ViewOf(destination, d) || !ViewOf(source, s))
        return FALSE;
    // The destination columns that land inside both pictures, and their source columns.
    int64_t first = -1, last = -1;
    std::vector<int64_t> xs;
    // Only the part of the destination rectangle inside the destination is walked.
    const int64_t dxEnd = std::min<int64_t>(width, int64_t(d.width) - x);
    const int64_t dyEnd = std::min<int64_t>(height, int64_t(d.height) - y);
    // Starts at the first column that is not left of the target. With x = -3, width 10 and a
    // target 5 wide, dx runs from 3 to 7 and lands on columns 0 to 4.
    for (int64_t dx = std::max<int64_t>(0, -int64_t(x)); dx < dxEnd; ++dx) {
        int64_t tx = int64_t(x) + dx;
        // Doubling 4 source columns to 8 maps dx = 5 to column 2. The product is made in 64 bits,
        // so large sizes do not overflow it.
        int64_t sx = int64_t(xSource) + dx * sourceWidth / width;
        if (tx < 0 || tx >= d.width || sx < 0 || sx >= s.width)
            continue;
        // The source column never decreases as dx grows, so the accepted columns form one unbroken
        // run from first to last. WriteRow and the raw copy both depend on that.
        if (first < 0)
            first = tx;
        last = tx;
        xs.push_back(sx);
    }
    if (xs.empty())
        return TRUE;
    // Equal widths make the source columns consecutive as well, so a whole run can be moved as
    // bytes. Heights may differ, because the source row is worked out anew for each target row.
    const bool copyRows = SameLayout(d, s) && width == sourceWidth;
    const size_t pixelBytes = size_t(d.bitCount / 8);
    Codec from(s), to(d);
    std::vector<COLORREF> colours(xs.size());
    for (int64_t dy = std::max<int64_t>(0, -int64_t(y)); dy < dyEnd; ++dy) {
        int64_t ty = int64_t(y) + dy;
        int64_t sy = int64_t(ySource) + dy * sourceHeight / height;
        if (ty < 0 || ty >= d.height || sy < 0 || sy >= s.height)
            continue;
        uint8_t* out = d.Row(LONG(ty));
        const uint8_t* in = s.Row(LONG(sy));
        if (copyRows) {
            // memmove and not memcpy, since both contexts may show the same pixels and the two
            // runs can overlap within a row.
            std::memmove(out + first * pixelBytes, in + xs.front() * pixelBytes, size_t(last - first + 1) * pixelBytes);
            continue;
        }
        from.ReadRow(in, xs.data(), xs.size(), colours.data());
        to.WriteRow(out, first, colours.data(), colours.size());
    }
    return TRUE;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop)
{
    return StretchBlt(destination, x, y, width, height, source, xSource, ySource, width, height, rop);
}

// The data must start at the info header, without the file header, since LoadImageA reads it that
// way. Empty data removes the entry.
void OsSetBitmapResource(const char* name, std::vector<uint8_t> dib)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (dib.empty())
        g_resources.erase(ResourceKey(name));
    else
        g_resources[ResourceKey(name)] = std::move(dib);
}

void OsClearBitmapResources()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_resources.clear();
}

// Knows bitmap resources only. The handle is the address of the stored vector, which LoadResource
// passes on unchanged and LockResource and SizeofResource cast back.
HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
    if (!name || type != RT_BITMAP)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_resources.find(ResourceKey(name));
    return it == g_resources.end() ? nullptr : reinterpret_cast<HRSRC>(&it->second);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource; }

void* LockResource(HGLOBAL data)
{
    return data ? static_cast<std::vector<uint8_t>*>(data)->data() : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? DWORD(reinterpret_cast<std::vector<uint8_t>*>(resource)->size()) : 0;
}

struct HBRUSH__ {
    COLORREF colour;
};

namespace {
// Live brushes, guarded by g_lock like the bitmaps.
std::set<HBRUSH> g_brushes;

// Fills the rectangle, clipped to the pixels of the context.
bool FillPixels(HDC dc, const RECT& r, COLORREF colour)
{
    // The caller holds g_lock. A rectangle that is empty or wholly outside the pixels counts as
    // success; false means that the context has no pixels.
    PixelView v;
    if (!ViewOf(dc, v))
        return false;
    const LONG left = std::max<LONG>(r.left, 0), right = std::min<LONG>(r.right, v.width);
    if (right <= left)
        return true;
    Codec to(v);
    // One row of the colour is made once and written to each line.
    std::vector<COLORREF> row(size_t(right - left), colour);
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, v.height); ++y)
        to.WriteRow(v.Row(y), left, row.data(), row.size());
    return true;
}

// The colour of a brush of ours.
bool BrushColour(HBRUSH brush, COLORREF& colour)
{
    // Looks the handle up before following it and copies the colour out, so the brush may be
    // deleted once this returns. It takes g_lock itself and must not be called with the lock held.
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_brushes.count(brush))
        return false;
    colour = brush->colour;
    return true;
}
} // namespace

HBRUSH CreateSolidBrush(COLORREF colour)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Dropping the top byte leaves a plain 24-bit colour, which can never equal the CLR_INVALID
    // that marks an empty cache in Codec.
    HBRUSH brush = new (std::nothrow) HBRUSH__ { colour & 0xFFFFFF };
    if (brush)
        g_brushes.insert(brush);
    return brush;
}

// Returns false when the object is not a live brush. The erase looks at the pointer value only, so
// a handle of another kind does no harm here.
bool OsDeleteBrush(HGDIOBJ object, BOOL* result)
{
    std::lock_guard<std::mutex> hold(g_lock);
    HBRUSH brush = static_cast<HBRUSH>(object);
    if (!object || !g_brushes.erase(brush))
        return false;
    delete brush;
    *result = TRUE;
    return true;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    COLORREF colour = 0;
    if (!dc || !rect || !BrushColour(brush, colour))
        return 0;
    // Printer contexts are served before g_lock is taken, and the brush lookup has already
    // released it.
    if (OsIsPrinterDC(dc))
        return OsPrinterFill(dc, *rect, colour, false) ? 1 : 0;
    std::lock_guard<std::mutex> hold(g_lock);
    return FillPixels(dc, *rect, colour) ? 1 : 0;
}

// Draws a border one pixel thick just inside the rectangle. An empty rectangle is refused, since
// its sides would otherwise fall outside it.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    COLORREF colour = 0;
    if (!dc || !rect || !BrushColour(brush, colour) || rect->right <= rect->left || rect->bottom <= rect->top)
        return 0;
    if (OsIsPrinterDC(dc))
        return OsPrinterFill(dc, *rect, colour, true) ? 1 : 0;
    std::lock_guard<std::mutex> hold(g_lock);
    const RECT& r = *rect;
    // Right and bottom are exclusive: for 0, 0, 10, 5 the lower side is row 4 and the right side
    // column 9. The corners are painted twice in the same colour.
    const RECT sides[4] = { { r.left, r.top, r.right, r.top + 1 }, { r.left, r.bottom - 1, r.right, r.bottom },
        { r.left, r.top, r.left + 1, r.bottom }, { r.right - 1, r.top, r.right, r.bottom } };
    for (const RECT& side : sides)
        if (!FillPixels(dc, side, colour))
            return 0;
    return 1;
}

namespace {
// Sets ten fixed colours at each end, indices 0 to 9 and 246 to 255, and leaves the 236 between
// them black.
void DefaultSystemPalette(PALETTEENTRY* p)
{
    static const PALETTEENTRY kLow[10] = { { 0, 0, 0, 0 }, { 128, 0, 0, 0 }, { 0, 128, 0, 0 }, { 128, 128, 0, 0 },
        { 0, 0, 128, 0 }, { 128, 0, 128, 0 }, { 0, 128, 128, 0 }, { 192, 192, 192, 0 }, { 192, 220, 192, 0 },
        { 166, 202, 240, 0 } };
    static const PALETTEENTRY kHigh[10] = { { 255, 251, 240, 0 }, { 160, 160, 164, 0 }, { 128, 128, 128, 0 },
        { 255, 0, 0, 0 }, { 0, 255, 0, 0 }, { 255, 255, 0, 0 }, { 0, 0, 255, 0 }, { 255, 0, 255, 0 },
        { 0, 255, 255, 0 }, { 255, 255, 255, 0 } };
    std::fill_n(p, 256, PALETTEENTRY { 0, 0, 0, 0 });
    std::copy_n(kLow, 10, p);
    std::copy_n(kHigh, 10, p + 246);
}
} // namespace

int GetDeviceCaps(HDC dc, int index)
{
    if (OsIsPrinterDC(dc))
        return OsPrinterDeviceCaps(dc, index);
    PixelView v;
    if (!ViewOf(dc, v))
        return 0;
    switch (index) {
    case SIZEPALETTE:
        // The same answer for every context with pixels, whatever its depth.
        return 256;
    case BITSPIXEL:
        return v.bitCount;
    default:
        return 0;
    }
}

// The context must not be null but is otherwise unused: there is one palette for all. A request
// past the end is cut, so first 250 with count 10 gives 6 entries.
UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries)
{
    if (!dc || !entries || first >= 256)
        return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_systemPaletteSet) {
        DefaultSystemPalette(g_systemPalette);
        g_systemPaletteSet = true;
    }
    UINT n = std::min<UINT>(count, 256 - first);
    std::copy_n(g_systemPalette + first, n, entries);
    return n;
}

void OsSetSystemPalette(const PALETTEENTRY* entries, UINT count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Defaults go in first, so when fewer than 256 entries are given the rest keep their default
    // colours.
    DefaultSystemPalette(g_systemPalette);
    std::copy_n(entries, std::min<UINT>(count, 256), g_systemPalette);
    g_systemPaletteSet = true;
}

void OsResetSystemPalette()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The old entries stay in the array; the next query sees the cleared flag and overwrites them
    // with the defaults.
    g_systemPaletteSet = false;
}
