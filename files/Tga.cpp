#include "files/Tga.h"

#include "files/ImageExtent.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "pixel/SoftBlit.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

struct StreamSource {
    std::istream& in;
    size_t Read(void* to, size_t count)
    {
        if (count == 0 || !in.good())
            return 0;
        in.read(static_cast<char*>(to), std::streamsize(count));
        return size_t(in.gcount());
    }
};

struct FileSource {
    FILE* in;
    size_t Read(void* to, size_t count) { return count && in ? fread(to, 1, count, in) : 0; }
};

// Byte-wise reading for the run-length packets, a block of the source at a time.
template <class Source> class CBufferedSource {
public:
    explicit CBufferedSource(Source& source)
        : m_source(source)
    {
    }
    // Copies up to `count` bytes; the number copied.
    size_t Read(uint8_t* to, size_t count)
    {
        size_t done = 0;
        while (done < count) {
            if (m_pos == m_end && !Fill())
                break;
            size_t n = std::min(count - done, m_end - m_pos);
            memcpy(to + done, m_block + m_pos, n);
            m_pos += n;
            done += n;
        }
        return done;
    }
    bool Byte(uint8_t* b)
    {
        if (m_pos == m_end && !Fill())
            return false;
        *b = m_block[m_pos++];
        return true;
    }

private:
    bool Fill()
    {
        m_pos = 0;
        m_end = m_source.Read(m_block, sizeof m_block);
        return m_end > 0;
    }
    Source& m_source;
    uint8_t m_block[16384];
    size_t m_pos = 0;
    size_t m_end = 0;
};

template <class Source> void ReadHeader(Source& source, TgaHeader& header)
{
    uint8_t bytes[TgaHeader::kSize] = {};
    if (source.Read(bytes, sizeof bytes) != sizeof bytes) {
        header = TgaHeader();
        return;
    }
    header.Parse(bytes);
    uint8_t id[255];
    if (header.idLength)
        source.Read(id, header.idLength);
}

// Walks the destination rows in file order.
struct RowCursor {
    const CPixelBuffer& dst;
    uint32_t height;
    bool topFirst;
    uint8_t* Row(uint32_t fileRow) const { return dst.Row(topFirst ? fileRow : height - 1 - fileRow); }
};

template <class Source> void ReadPixels(Source& source, const TgaHeader& header, CPixelBuffer& dst)
{
    const uint8_t type = header.imageType;
    if (type != TGA_COLORMAPPED && type != TGA_TRUECOLOR && type != TGA_COLORMAPPED_RLE
        && type != TGA_TRUECOLOR_RLE)
        return;
    const uint32_t b = (uint32_t(header.pixelDepth) + 7) / 8;
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    const size_t r = size_t(width) * b;
    if (width == 0 || height == 0)
        return;
    if (!RowsFit(dst, r, height)) {
        Log("Erreur ( ReadTgaPixels ) : image %u x %u de %u bits plus grande que la destination %u x %u de "
            "%u "
            "bits",
            width, height, unsigned(header.pixelDepth), dst.m_width, dst.m_height, dst.m_format.bpp);
        return;
    }
    const RowCursor rows { dst, height, (header.descriptor & TGA_TOP_FIRST) != 0 };

    if (type == TGA_COLORMAPPED || type == TGA_TRUECOLOR) {
        for (uint32_t y = 0; y < height; ++y)
            if (source.Read(rows.Row(y), r) != r)
                return;
        return;
    }

    // Run-length packets run on across rows; a packet that passes the end of
    // the image is cut there.
    if (b == 0)
        return;
    CBufferedSource<Source> in(source);
    uint32_t y = 0;
    size_t x = 0; // byte offset in the row
    uint8_t* row = rows.Row(0);
    uint8_t pixel[32];
    uint8_t h = 0;
    while (y < height && in.Byte(&h)) {
        uint32_t n = (h & 0x7f) + 1u;
        if (h < 128) {
            while (n && y < height) {
                size_t take = std::min(size_t(n) * b, r - x);
                size_t got = in.Read(row + x, take);
                if (got != take)
                    return;
                x += take;
                n -= uint32_t(take / b);
                if (x == r && ++y < height) {
                    x = 0;
                    row = rows.Row(y);
                }
            }
        } else {
            if (in.Read(pixel, b) != b)
                return;
            while (n && y < height) {
                memcpy(row + x, pixel, b);
                x += b;
                --n;
                if (x == r && ++y < height) {
                    x = 0;
                    row = rows.Row(y);
                }
            }
        }
    }
}

} // namespace

namespace {
// The true-colour formats shared by the pixels and the colour map entries.
CPixelFormat TrueColourFormat(uint8_t bits)
{
    switch (bits) {
    case 15:
    case 16:
        return PixelFormatFromId(PFID_R5G5B5);
    case 24:
        return PixelFormatFromId(PFID_R8G8B8);
    case 32:
        return PixelFormatFromId(PFID_A8R8G8B8);
    default:
        return CPixelFormat();
    }
}
} // namespace

CPixelFormat TgaHeader::GetPixelFormat(const TgaHeader& header)
{
    if (header.pixelDepth == 8)
        return PixelFormatFromId(PFID_PALETTE8);
    if ((header.pixelDepth == 15 || header.pixelDepth == 16) && header.colorMapType)
        return PixelFormatFromId(PFID_PALETTE16);
    return TrueColourFormat(header.pixelDepth);
}

CPixelFormat TgaHeader::GetColorMapFormat(const TgaHeader& header)
{
    if (header.colorMapEntrySize == 8)
        return PixelFormatFromId(PFID_R3G3B2);
    return TrueColourFormat(header.colorMapEntrySize);
}

void TgaHeader::Parse(const uint8_t p[kSize])
{
    CByteReader in(p, kSize);
    idLength = in.U8();
    colorMapType = in.U8();
    imageType = in.U8();
    colorMapFirst = in.U16();
    colorMapLength = in.U16();
    colorMapEntrySize = in.U8();
    xOrigin = in.U16();
    yOrigin = in.U16();
    width = in.U16();
    height = in.U16();
    pixelDepth = in.U8();
    descriptor = in.U8();
}

void TgaHeader::Store(uint8_t p[kSize]) const
{
    CByteWriter out(p, kSize);
    out.U8(idLength);
    out.U8(colorMapType);
    out.U8(imageType);
    out.U16(colorMapFirst);
    out.U16(colorMapLength);
    out.U8(colorMapEntrySize);
    out.U16(xOrigin);
    out.U16(yOrigin);
    out.U16(width);
    out.U16(height);
    out.U8(pixelDepth);
    out.U8(descriptor);
}

void ReadTgaHeader(std::istream& in, TgaHeader& header)
{
    StreamSource source { in };
    ReadHeader(source, header);
}

void ReadTgaHeader(FILE* in, TgaHeader& header)
{
    FileSource source { in };
    ReadHeader(source, header);
}

void ReadTgaColorMap(std::istream& in, const TgaHeader& header, CPixelBuffer& palette)
{
    if (header.imageType != TGA_COLORMAPPED && header.imageType != TGA_COLORMAPPED_RLE)
        return;
    const uint32_t entryBytes = palette.BytesPerPixel();
    if (entryBytes == 0)
        return;
    // Entries are numbered along the palette's rows.
    const uint64_t capacity = palette.m_data ? uint64_t(palette.m_width) * palette.m_height : 0;
    uint8_t sink[32];
    if (entryBytes > sizeof sink)
        return;
    StreamSource source { in };
    bool warned = false;
    for (uint32_t i = 0; i < header.colorMapLength; ++i) {
        uint64_t index = uint64_t(header.colorMapFirst) + i;
        uint8_t* to = sink;
        if (index < capacity)
            to = palette.PixelAt(uint32_t(index % palette.m_width), uint32_t(index / palette.m_width));
        else if (!warned) {
            Log("Erreur ( ReadTgaColorMap ) : entree %u hors de la palette de %u entrees", unsigned(index),
                unsigned(capacity));
            warned = true;
        }
        if (source.Read(to, entryBytes) != entryBytes)
            return;
    }
}

void ReadTgaPixels(std::istream& in, const TgaHeader& header, CPixelBuffer& destination)
{
    StreamSource source { in };
    ReadPixels(source, header, destination);
}

void ReadTgaPixels(FILE* in, const TgaHeader& header, CPixelBuffer& destination)
{
    FileSource source { in };
    ReadPixels(source, header, destination);
}

namespace {

bool IsRead(uint8_t imageType)
{
    return imageType == TGA_COLORMAPPED || imageType == TGA_TRUECOLOR || imageType == TGA_COLORMAPPED_RLE
        || imageType == TGA_TRUECOLOR_RLE;
}

bool IsColorMapped(uint8_t imageType)
{
    return imageType == TGA_COLORMAPPED || imageType == TGA_COLORMAPPED_RLE;
}

// Reads the header and checks that its image can be read (with a colour map or not).
bool ReadReadableHeader(std::istream& in, TgaHeader& header, bool colorMap, const char* method)
{
    ReadTgaHeader(in, header);
    // A file that ends within its header or its identification field has no
    // pixels, and its size could not be checked below.
    if (!in.good()) {
        Log("Erreur ( %s ) : en-tete tronque", method);
        return false;
    }
    if (!IsRead(header.imageType) || (IsColorMapped(header.imageType) && !colorMap)) {
        Log("Erreur ( %s ) : image de type %u non lue", method, unsigned(header.imageType));
        return false;
    }
    if (TgaHeader::GetPixelFormat(header).bpp == 0
        || (IsColorMapped(header.imageType) && TgaHeader::GetColorMapFormat(header).bpp == 0)) {
        Log("Erreur ( %s ) : pixels de %u bits (table de %u bits) non lus", method, unsigned(header.pixelDepth),
            unsigned(header.colorMapEntrySize));
        return false;
    }
    // The surface is made from the header's size: a file too short to hold the
    // image in any coding (a repeat packet of 128 pixels at best) is refused
    // before a surface of that size is made.
    const std::streampos at = in.tellg();
    if (at != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.seekg(at);
        const uint64_t pixels = uint64_t(header.width) * header.height;
        const uint64_t least = (pixels + 127) / 128 * (1 + (header.pixelDepth + 7u) / 8u);
        if (end != std::streampos(-1) && uint64_t(end - at) < least) {
            Log("Erreur ( %s ) : %u x %u pixels dans %llu octets", method, unsigned(header.width),
                unsigned(header.height), static_cast<unsigned long long>(end - at));
            return false;
        }
    }
    return true;
}

// Skips the colour map of a true-colour image (the format allows one).
void SkipColorMap(std::istream& in, const TgaHeader& header)
{
    const uint32_t mapBytes = uint32_t(header.colorMapLength) * ((header.colorMapEntrySize + 7u) / 8u);
    if (header.colorMapType && mapBytes && in.good())
        in.ignore(std::streamsize(mapBytes));
}

} // namespace

bool ReadTga(std::istream& in, TgaHeader& header, CMemorySurface& image)
{
    if (!ReadReadableHeader(in, header, false, "ReadTga"))
        return false;
    if (!image.Create(header.width, header.height, TgaHeader::GetPixelFormat(header), 0, 1))
        return false;
    SkipColorMap(in, header);
    ReadTgaPixels(in, header, image);
    return true;
}

bool ReadTgaWithColorMap(std::istream& in, TgaHeader& header, CMemorySurface& image)
{
    if (!ReadReadableHeader(in, header, true, "ReadTgaWithColorMap"))
        return false;
    if (!IsColorMapped(header.imageType)) {
        if (!image.Create(header.width, header.height, TgaHeader::GetPixelFormat(header), 0, 1))
            return false;
        SkipColorMap(in, header);
        ReadTgaPixels(in, header, image);
        return true;
    }
    const uint32_t values = header.pixelDepth <= 8 ? 256u : 65536u;
    const uint32_t entries = std::max(values, uint32_t(header.colorMapFirst) + header.colorMapLength);
    if (!image.CreateWithPalette(header.width, header.height, TgaHeader::GetPixelFormat(header), entries, 1,
            TgaHeader::GetColorMapFormat(header)))
        return false;
    memset(image.Palette().m_data, 0, size_t(entries) * image.Palette().BytesPerPixel());
    ReadTgaColorMap(in, header, image.Palette());
    ReadTgaPixels(in, header, image);
    return true;
}

bool WriteTga(std::ostream& out, CPixelBuffer& source)
{
    if (source.m_width > 0xffff || source.m_height > 0xffff) {
        Log("Erreur ( WriteTga ) : image %u x %u trop grande", source.m_width, source.m_height);
        return false;
    }
    const uint32_t id = source.m_format.bpp < 24 ? PFID_R5G5B5 : PFID_A8R8G8B8;
    CMemorySurface work;
    if (!work.Create(source.m_width, source.m_height, PixelFormatFromId(id), 0, 1))
        return false;
    SoftBlit(work, source);

    TgaHeader header;
    header.imageType = TGA_TRUECOLOR;
    header.width = uint16_t(work.m_width);
    header.height = uint16_t(work.m_height);
    header.pixelDepth = uint8_t(work.m_format.bpp);
    header.descriptor = TGA_TOP_FIRST;
    uint8_t bytes[TgaHeader::kSize];
    header.Store(bytes);

    CPixelBufferLock lock(&work, PB_LOCK_READ);
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    if (work.m_data) {
        size_t size = size_t(work.BytesPerPixel()) * size_t(work.m_pitch) * work.m_height;
        out.write(reinterpret_cast<const char*>(work.m_data), std::streamsize(size));
    }
    lock.Release();
    work.Release();
    return bool(out);
}
