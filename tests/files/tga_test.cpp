/*
 * Checks the TGA reader and writer on small files held in memory. Most tests build a file from a
 * header, an image id, a colour map and a body, then run the header, colour map and pixel readers
 * in that order over one stream, since each goes on where the last one stopped. Destinations are
 * filled beforehand, so bytes the reader leaves alone can be told from bytes it wrote. Files typed
 * byte by byte follow, so that a mistake shared by the kit's writer and the reader cannot hide.
 * The last tests cover the calls that also make the surface.
 */
#include "files/Tga.h"
#include "kit/hand_bytes.h"
#include "kit/reader_checks.h"
#include "kit/tga_writer.h"
#include "pixel/SoftBlit.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Sets only what the pixel readers need; the id length and colour map fields stay as default
// construction leaves them. A test that wants a colour map sets those fields on the result.
// Descriptor 0 means bottom row first.
TgaHeader Header(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor = 0)
{
    TgaHeader header;
    header.imageType = type;
    header.width = w;
    header.height = h;
    header.pixelDepth = depth;
    header.descriptor = descriptor;
    return header;
}

// A destination for the header's image in the header's format, filled with 0xee.
struct Image {
    CMemPixelBuffer buffer;
    explicit Image(const TgaHeader& h)
        : buffer(h.width, h.height, TgaHeader::GetPixelFormat(h))
    {
        // The size_t cast comes first so that the whole product is worked out in size_t and not in
        // int.
        memset(buffer.m_data, 0xee, size_t(h.width) * h.height * buffer.BytesPerPixel());
    }
    std::vector<uint8_t> Bytes() const
    {
        // Copies the pixels as one block, which takes the rows to lie back to back with no padding
        // between them.
        return std::vector<uint8_t>(
            buffer.m_data, buffer.m_data + size_t(buffer.m_width) * buffer.m_height * buffer.BytesPerPixel());
    }
};

// Reads a whole file as the callers do: header, then pixels.
std::vector<uint8_t> ReadAll(const std::string& file, TgaHeader* out = nullptr)
{
    std::istringstream in(file);
    TgaHeader header;
    ReadTgaHeader(in, header);
    // The header is handed out before the pixels are read, so a caller can check it whatever
    // becomes of the pixels.
    if (out)
        *out = header;
    // Size and format come from the header just read, not from the test's own, so a misread header
    // also shows in the length of the result.
    Image image(header);
    // The pixel reader's outcome is not looked at here; a refused or short file shows as 0xee
    // bytes in the result.
    ReadTgaPixels(in, header, image.buffer);
    return image.Bytes();
}

TEST(TgaReader, RowOrderFollowsTheDescriptor)
{
    // Two rows of two 24-bit pixels, the first row in the file A A, the second B B.
    std::vector<uint8_t> body = { 1, 2, 3, 1, 2, 3, 7, 8, 9, 7, 8, 9 };
    // With descriptor 0 the file's first row is the bottom one, so 1 2 3 1 2 3 must land in the
    // second row of the buffer and 7 8 9 7 8 9 in the first.
    std::vector<uint8_t> bottomFirst = ReadAll(KitTga(Header(TGA_TRUECOLOR, 2, 2, 24, 0), {}, {}, body));
    std::vector<uint8_t> topFirst
        = ReadAll(KitTga(Header(TGA_TRUECOLOR, 2, 2, 24, TGA_TOP_FIRST), {}, {}, body));
    EXPECT_EQ(bottomFirst, (std::vector<uint8_t> { 7, 8, 9, 7, 8, 9, 1, 2, 3, 1, 2, 3 }));
    EXPECT_EQ(topFirst, body);
}

TEST(TgaReader, RepeatPacketFillsTheImage)
{
    // The top bit of 0x83 marks a repeat packet and the low seven bits hold the count less one: 3
    // + 1 = 4 pixels of the bytes 0x34 0x12, the whole 2 x 2 image.
    std::vector<uint8_t> body = { 0x83, 0x34, 0x12 };
    EXPECT_EQ(ReadAll(KitTga(Header(TGA_TRUECOLOR_RLE, 2, 2, 16), {}, {}, body)),
        (std::vector<uint8_t> { 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12 }));
}

TEST(TgaReader, RawPacketRunsOnAcrossRows)
{
    // Width 2, top row first: one raw packet of three pixels, then a repeat of one.
    std::vector<uint8_t> body = { 0x02, 1, 2, 3, 0x80, 4 };
    // 0x02 has the top bit clear, so 2 + 1 = 3 raw pixels follow: 1 and 2 fill the first row and 3
    // opens the second. 0x80 repeats the 4 once.
    EXPECT_EQ(ReadAll(KitTga(Header(TGA_COLORMAPPED_RLE, 2, 2, 8, TGA_TOP_FIRST), {}, {}, body)),
        (std::vector<uint8_t> { 1, 2, 3, 4 }));
    // Bottom row first: the packet's third pixel starts the upper row.
    EXPECT_EQ(ReadAll(KitTga(Header(TGA_COLORMAPPED_RLE, 2, 2, 8, 0), {}, {}, body)),
        (std::vector<uint8_t> { 3, 4, 1, 2 }));
}

TEST(TgaReader, PacketsPastTheImageAreCut)
{
    // 0x82 gives three fives, which leaves room for one pixel. 0x05 announces six raw pixels, of
    // which only the 1 fits; the rest of it and the 0xff packet must not be written anywhere.
    std::vector<uint8_t> body = { 0x82, 5, 0x05, 1, 2, 3, 4, 5, 6, 0xff, 9 };
    EXPECT_EQ(ReadAll(KitTga(Header(TGA_COLORMAPPED_RLE, 2, 2, 8, TGA_TOP_FIRST), {}, {}, body)),
        (std::vector<uint8_t> { 5, 5, 5, 1 }));
}

TEST(TgaReader, ShortStreamLeavesTheRestAsItWas)
{
    // The image needs 8 bytes and the body has 3. The half pixel at the end is kept as far as it
    // goes: byte 3 is written and its other half stays 0xee.
    EXPECT_EQ(ReadAll(KitTga(Header(TGA_TRUECOLOR, 2, 2, 16, TGA_TOP_FIRST), {}, {}, { 1, 2, 3 })),
        (std::vector<uint8_t> { 1, 2, 3, 0xee, 0xee, 0xee, 0xee, 0xee }));
    // 0x81 repeats the pixel 1 2 twice, four bytes in all. The raw packet 0x01 promises two pixels
    // but holds one byte, so only the fifth byte of the image changes.
    EXPECT_EQ(
        ReadAll(KitTga(Header(TGA_TRUECOLOR_RLE, 2, 2, 16, TGA_TOP_FIRST), {}, {}, { 0x81, 1, 2, 0x01, 3 })),
        (std::vector<uint8_t> { 1, 2, 1, 2, 3, 0xee, 0xee, 0xee }));
}

TEST(TgaReader, UnreadTypesLeaveTheDestination)
{
    // For these types the pixel reader must write nothing, although two bytes of body are there to
    // read.
    for (uint8_t type : { 0, 3, 11 }) {
        TgaHeader header = Header(type, 2, 1, 8);
        std::vector<uint8_t> bytes = ReadAll(KitTga(header, {}, {}, { 1, 2 }));
        // The cast prints the type as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(bytes, (std::vector<uint8_t> { 0xee, 0xee })) << int(type);
    }
}

TEST(TgaReader, ImageIdIsSkipped)
{
    // The body differs from the five id bytes before it. A reader that failed to skip them would
    // return 1 2 3 4.
    std::vector<uint8_t> body = { 9, 8, 7, 6 };
    TgaHeader header;
    EXPECT_EQ(
        ReadAll(KitTga(Header(TGA_TRUECOLOR, 2, 1, 16, TGA_TOP_FIRST), { 1, 2, 3, 4, 5 }, {}, body), &header),
        body);
    // Header() does not set the id length, so the 5 comes from the id given to KitTga, by way of
    // the file.
    EXPECT_EQ(header.idLength, 5);
}

TEST(TgaReader, PixelAndColourMapFormats)
{
    // The first loop uses depth as the pixel depth, the second as the size of a colour map entry,
    // where mapType plays no part.
    struct Case {
        uint8_t depth, mapType;
        uint32_t id; // 0: the empty format
    };
    // The colour map type decides first: 16 bits are palette indices with a map and direct colours
    // without one. 15 and 16 bits share a format, and 12 bits have none.
    for (Case c : { Case { 8, 1, PFID_PALETTE8 }, Case { 15, 1, PFID_PALETTE16 },
             Case { 16, 1, PFID_PALETTE16 }, Case { 15, 0, PFID_R5G5B5 }, Case { 16, 0, PFID_R5G5B5 },
             Case { 24, 0, PFID_R8G8B8 }, Case { 32, 0, PFID_A8R8G8B8 }, Case { 12, 0, 0 } }) {
        TgaHeader h;
        h.pixelDepth = c.depth;
        h.colorMapType = c.mapType;
        EXPECT_EQ(TgaHeader::GetPixelFormat(h), c.id ? PixelFormatFromId(c.id) : CPixelFormat())
            << int(c.depth);
    }
    // Map entries of 8 bits are direct colours, unlike 8-bit pixels with a map, which are indices.
    for (Case c : { Case { 8, 0, PFID_R3G3B2 }, Case { 15, 0, PFID_R5G5B5 }, Case { 16, 0, PFID_R5G5B5 },
             Case { 24, 0, PFID_R8G8B8 }, Case { 32, 0, PFID_A8R8G8B8 }, Case { 4, 0, 0 } }) {
        TgaHeader h;
        h.colorMapEntrySize = c.depth;
        EXPECT_EQ(TgaHeader::GetColorMapFormat(h), c.id ? PixelFormatFromId(c.id) : CPixelFormat())
            << int(c.depth);
    }
}

// The image is 4 x 1 with one-byte indices, so a body of one repeat packet, 0x83 and an index,
// fills it. A map entry takes three bytes.
TgaHeader MappedHeader(uint16_t first, uint16_t length)
{
    TgaHeader header = Header(TGA_COLORMAPPED_RLE, 4, 1, 8, TGA_TOP_FIRST);
    header.colorMapType = 1;
    header.colorMapFirst = first;
    header.colorMapLength = length;
    header.colorMapEntrySize = 24;
    return header;
}

TEST(TgaReader, ColourMapFillsThePalette)
{
    TgaHeader header = MappedHeader(0, 256);
    std::vector<uint8_t> map;
    // The three bytes of an entry follow different rules, so swapped channels or a shifted entry
    // would show. Entry 200, for instance, is 200, 55, 100.
    for (int i = 0; i < 256; ++i)
        map.insert(map.end(), { uint8_t(i), uint8_t(255 - i), uint8_t(i / 2) });
    std::istringstream in(KitTga(header, {}, map, { 0x83, 200 }));
    TgaHeader read;
    ReadTgaHeader(in, read);
    CMemorySurface surface;
    ASSERT_TRUE(surface.CreateWithPalette(read.width, read.height, TgaHeader::GetPixelFormat(read), 256, 1,
        TgaHeader::GetColorMapFormat(read)));
    // The map lies before the pixels in the file, so it has to be read first; reading pixels at
    // this point would take map bytes for packets.
    ReadTgaColorMap(in, read, surface.Palette());
    ReadTgaPixels(in, read, surface);
    EXPECT_EQ(0, memcmp(surface.Palette().m_data, map.data(), map.size()));
    EXPECT_EQ(std::vector<uint8_t>(surface.m_data, surface.m_data + 4),
        (std::vector<uint8_t> { 200, 200, 200, 200 }));
}

TEST(TgaReader, ColourMapEntriesPastThePaletteAreDropped)
{
    // Entries 6 to 9 of a 8-entry palette: two fit, two are read and dropped.
    TgaHeader header = MappedHeader(6, 4);
    std::vector<uint8_t> map = { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4 };
    std::istringstream in(KitTga(header, {}, map, { 0x83, 7 }));
    TgaHeader read;
    ReadTgaHeader(in, read);
    // Eight entries of three bytes make 24 bytes, the size that is cleared next.
    CMemPixelBuffer palette(8, 1, TgaHeader::GetColorMapFormat(read));
    memset(palette.m_data, 0, 24);
    CLogCatcher log;
    ReadTgaColorMap(in, read, palette);
    // A map that does not fit is reported in the log, while the entries that do fit are still
    // stored.
    EXPECT_NE(log.Text().find("ReadTgaColorMap"), std::string::npos);
    // Entry 6 starts at byte 6 * 3 = 18 and entry 7 at byte 21.
    EXPECT_EQ(palette.m_data[18], 1);
    EXPECT_EQ(palette.m_data[21], 2);
    Image image(read);
    ReadTgaPixels(in, read, image.buffer);
    // The sevens come out only if the map reader consumed all 12 map bytes, the two dropped
    // entries included; stopping early would leave map bytes where the first packet is expected.
    EXPECT_EQ(image.Bytes(), (std::vector<uint8_t> { 7, 7, 7, 7 }));
    // A true-colour image has no colour map to read.
    header.imageType = TGA_TRUECOLOR;
    std::istringstream plain(KitTga(header, {}, map, {}));
    ReadTgaHeader(plain, read);
    // Clears what the first read stored, so the zero checked below proves that this call wrote
    // nothing there.
    memset(palette.m_data, 0, 24);
    ReadTgaColorMap(plain, read, palette);
    EXPECT_EQ(palette.m_data[18], 0);
}

TEST(TgaReader, DestinationSmallerThanTheImageIsRefused)
{
    std::vector<uint8_t> body(4 * 4 * 4, 0x55);
    struct Case {
        uint8_t type;
        uint32_t w, h, id;
    };
    // One destination is a row short, one a column short, and the last has the right size in
    // pixels but two bytes for each where the file has four.
    for (Case c : { Case { TGA_TRUECOLOR, 4, 3, PFID_A8R8G8B8 }, Case { TGA_TRUECOLOR, 3, 4, PFID_A8R8G8B8 },
             Case { TGA_TRUECOLOR_RLE, 4, 4, PFID_R5G6B5 } }) {
        std::istringstream in(KitTga(Header(c.type, 4, 4, 32), {}, {}, body));
        TgaHeader header;
        ReadTgaHeader(in, header);
        CMemPixelBuffer dest(c.w, c.h, PixelFormatFromId(c.id));
        size_t size = size_t(c.w) * c.h * dest.BytesPerPixel();
        memset(dest.m_data, 0, size);
        CLogCatcher log;
        ReadTgaPixels(in, header, dest);
        EXPECT_NE(log.Text().find("ReadTgaPixels"), std::string::npos);
        // A refusal comes before any pixel is written: not even the part that would fit may
        // change.
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(dest.m_data[i], 0);
    }
}

TEST(TgaReader, CRuntimeStreamReadsTheSame)
{
    // Six pixels of two bytes: the file's first row is 1 1, 1 1, 2 3 and its second 4 5, 6 6, 6 6.
    // The descriptor is 0, so the second row comes first in the result.
    std::vector<uint8_t> pixels = { 1, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6, 6 };
    std::vector<uint8_t> body = KitTgaRle(pixels.data(), 6, 2);
    std::string file = KitTga(Header(TGA_TRUECOLOR_RLE, 3, 2, 16), { 42 }, {}, body);
    // The FILE reads straight from the string's memory, so the string must live until fclose.
    FILE* f = fmemopen(file.data(), file.size(), "rb");
    ASSERT_TRUE(f);
    TgaHeader header;
    ReadTgaHeader(f, header);
    Image image(header);
    ReadTgaPixels(f, header, image.buffer);
    fclose(f);
    EXPECT_EQ(image.Bytes(), ReadAll(file));
    EXPECT_EQ(image.Bytes(), (std::vector<uint8_t> { 4, 5, 6, 6, 6, 6, 1, 1, 1, 1, 2, 3 }));
}

// The format of the buffer given to the writer, and the format its pixels must have in the file.
struct WriterCase {
    uint32_t sourceId;
    uint32_t writtenId;
};

class TgaWriter : public testing::TestWithParam<WriterCase> { };

TEST_P(TgaWriter, WrittenFileReadsBackAsTheConvertedSource)
{
    const WriterCase& c = GetParam();
    CMemPixelBuffer source(5, 3, PixelFormatFromId(c.sourceId));
    // 37 is odd, so the values repeat only after 256 bytes. The largest source here has 5 * 3 * 4
    // = 60 bytes, all different: 11, 48, 85 and so on.
    for (uint32_t i = 0; i < 5 * 3 * source.BytesPerPixel(); ++i)
        source.m_data[i] = uint8_t(i * 37 + 11);
    std::ostringstream out;
    ASSERT_TRUE(WriteTga(out, source));
    std::string file = out.str();

    TgaHeader header;
    std::vector<uint8_t> bytes = ReadAll(file, &header);
    EXPECT_EQ(header.imageType, TGA_TRUECOLOR);
    EXPECT_EQ(header.colorMapType, 0);
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.descriptor, TGA_TOP_FIRST);
    EXPECT_EQ(TgaHeader::GetPixelFormat(header).GetId(), c.writtenId);
    CMemPixelBuffer expected(5, 3, PixelFormatFromId(c.writtenId));
    // SoftBlit supplies the expected pixels, which ties the writer to its conversion and rounding,
    // as in the step from 5-6-5 to 5-5-5.
    SoftBlit(expected, source);
    // An 18-byte header and the pixels are all there is: no id, no colour map and nothing after
    // the image. A 32-bit file is 18 + 60 = 78 bytes long.
    EXPECT_EQ(file.size(), 18 + bytes.size());
    EXPECT_EQ(0, memcmp(bytes.data(), expected.m_data, bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Formats, TgaWriter,
    testing::Values(WriterCase { PFID_R8G8B8, PFID_A8R8G8B8 }, WriterCase { PFID_A8R8G8B8, PFID_A8R8G8B8 },
        WriterCase { PFID_R5G6B5, PFID_R5G5B5 }, WriterCase { PFID_R5G5B5, PFID_R5G5B5 }));

// The reader against a file written byte by byte from the format's layout
// (not by the test kit's writers).
// Reads a TGA file image as the callers do.
std::vector<uint8_t> ReadTga(const kit::HandBytes& file, uint32_t fill = 0xee)
{
    std::istringstream in(std::string(file.b.begin(), file.b.end()));
    TgaHeader header;
    ReadTgaHeader(in, header);
    CMemPixelBuffer dest(header.width, header.height, TgaHeader::GetPixelFormat(header));
    const size_t size = size_t(header.width) * header.height * dest.BytesPerPixel();
    // memset uses only the low byte of fill.
    memset(dest.m_data, int(fill), size);
    ReadTgaPixels(in, header, dest);
    return std::vector<uint8_t>(dest.m_data, dest.m_data + size);
}

TEST(TgaHandMade, ReadsAHandMadeRunLengthFile)
{
    // Type 10, 24 bits, 3 x 2, bottom row first, an image id of two bytes.
    kit::HandBytes f;
    // The origin 5, 7 must not move the image. Descriptor 0x08 has low bits set but not 0x20, the
    // bit for top row first, so the rows still start at the bottom.
    f.U8({ 2, 0, 10 }).U16(0).U16(0).U8({ 0 }).U16(5).U16(7).U16(3).U16(2).U8({ 24, 0x08 });
    ASSERT_EQ(f.b.size(), 18u);
    f.U8({ 0x99, 0x98 }); // the image id
    f.U8({ 0x81, 1, 2, 3 }); // two pixels 1 2 3
    f.U8({ 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12 }); // three raw pixels across the row end
    f.U8({ 0x80, 13, 14, 15 });
    // The file's first row is 1 2 3, 1 2 3, 4 5 6. The raw packet goes on with 7 8 9 and 10 11 12,
    // and the last packet adds 13 14 15; being the upper row, these come first.
    EXPECT_EQ(
        ReadTga(f), (std::vector<uint8_t> { 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 1, 2, 3, 4, 5, 6 }));

    // The same pixels top row first, as 15-bit pixels of two bytes.
    kit::HandBytes g;
    g.U8({ 0, 0, 10 }).U16(0).U16(0).U8({ 0 }).U16(0).U16(0).U16(2).U16(2).U8({ 15, 0x20 });
    // 0x01 is two raw pixels, 1 2 and 3 4; 0x81 repeats 5 6 twice.
    g.U8({ 0x01, 1, 2, 3, 4, 0x81, 5, 6 });
    EXPECT_EQ(ReadTga(g), (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 5, 6 }));
}

TEST(TgaHandMade, ReadsAHandMadeColourMappedFile)
{
    // Type 1, 8-bit indices, 2 x 1, a colour map of two 24-bit entries from entry 1 on.
    kit::HandBytes f;
    f.U8({ 0, 1, 1 }).U16(1).U16(2).U8({ 24 }).U16(0).U16(0).U16(2).U16(1).U8({ 8, 0x20 });
    f.U8({ 10, 11, 12, 20, 21, 22 }); // the colour map
    f.U8({ 2, 1 }); // the pixels
    std::istringstream in(std::string(f.b.begin(), f.b.end()));
    TgaHeader header;
    ReadTgaHeader(in, header);
    EXPECT_EQ(header.colorMapFirst, 1);
    EXPECT_EQ(header.colorMapLength, 2);
    EXPECT_EQ(header.colorMapEntrySize, 24);
    CMemorySurface surface;
    // The palette has four entries but the map sets only 1 and 2, so entries 0 and 3 must keep
    // their zeros.
    ASSERT_TRUE(surface.CreateWithPalette(
        2, 1, TgaHeader::GetPixelFormat(header), 4, 1, TgaHeader::GetColorMapFormat(header)));
    memset(surface.Palette().m_data, 0, 12);
    ReadTgaColorMap(in, header, surface.Palette());
    ReadTgaPixels(in, header, surface);
    EXPECT_EQ(std::vector<uint8_t>(surface.Palette().m_data, surface.Palette().m_data + 12),
        (std::vector<uint8_t> { 0, 0, 0, 10, 11, 12, 20, 21, 22, 0, 0, 0 }));
    // The surface keeps the indices as they are in the file; they are not looked up in the
    // palette.
    EXPECT_EQ(surface.m_data[0], 2);
    EXPECT_EQ(surface.m_data[1], 1);
}

TEST(TgaHandMade, WriterWritesTheExactBytes)
{
    // 16-bit "r5g5b5" goes out as it is, 2 x 1.
    CMemPixelBuffer small(2, 1, PixelFormatFromId(PFID_R5G5B5));
    const uint8_t pixels[4] = { 0xff, 0x7f, 0x1f, 0x00 };
    memcpy(small.m_data, pixels, 4);
    std::ostringstream out16;
    ASSERT_TRUE(WriteTga(out16, small));
    // The type 2 is at byte 2, the width at 12, the height at 14, the depth 16 at byte 16 and the
    // top-first descriptor 0x20 at byte 17. The four pixel bytes follow.
    const uint8_t want16[]
        = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x20, 0xff, 0x7f, 0x1f, 0 };
    EXPECT_EQ(out16.str(), std::string(reinterpret_cast<const char*>(want16), sizeof want16));

    // 32-bit "a8r8g8b8", 1 x 2: the rows top first.
    CMemPixelBuffer tall(1, 2, PixelFormatFromId(PFID_A8R8G8B8));
    const uint8_t argb[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    memcpy(tall.m_data, argb, 8);
    std::ostringstream out32;
    ASSERT_TRUE(WriteTga(out32, tall));
    const uint8_t want32[]
        = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 32, 0x20, 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ(out32.str(), std::string(reinterpret_cast<const char*>(want32), sizeof want32));
}

// The one-call readers: header, surface and pixels (and the palette of a
// colour-mapped image) in one call.
TEST(TgaOneCall, ReadsHeaderAndPixelsIntoAFreshSurface)
{
    // withColorMap chooses the call, read is the result it must return, and pixels stays empty
    // where the call fails.
    struct Case {
        const char* name;
        TgaHeader header;
        std::vector<uint8_t> id, map, body;
        bool withColorMap;
        bool read;
        std::vector<uint8_t> pixels; // top row first
    };
    TgaHeader mappedTrue = Header(TGA_TRUECOLOR, 2, 1, 24, TGA_TOP_FIRST);
    // Two entries of three bytes put 7 7 7 8 8 8 before the pixels; a reader that ignored the map
    // would return those as the image.
    mappedTrue.colorMapType = 1; // a true-colour image may carry a map: skipped
    mappedTrue.colorMapLength = 2;
    mappedTrue.colorMapEntrySize = 24;
    // The 60000 x 60000 case would need 14,400,000,000 bytes, more than 32 bits can count, while
    // its five bytes of body hold one packet of 128 pixels. It must fail without a surface.
    const Case cases[] = {
        { "raw, bottom row first", Header(TGA_TRUECOLOR, 2, 2, 24), { 9, 9, 9 }, {},
            { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4 }, false, true, { 3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2 } },
        { "run-length coded", Header(TGA_TRUECOLOR_RLE, 2, 2, 16, TGA_TOP_FIRST), {}, {}, { 0x83, 0x34, 0x12 },
            false, true, { 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12 } },
        { "a true-colour image's map", mappedTrue, {}, { 7, 7, 7, 8, 8, 8 }, { 1, 2, 3, 4, 5, 6 }, false, true,
            { 1, 2, 3, 4, 5, 6 } },
        { "the same, colour map form", mappedTrue, {}, { 7, 7, 7, 8, 8, 8 }, { 1, 2, 3, 4, 5, 6 }, true, true,
            { 1, 2, 3, 4, 5, 6 } },
        { "colour-mapped without the map form", MappedHeader(0, 1), {}, { 1, 2, 3 }, { 0x83, 0 }, false, false,
            {} },
        { "grey", Header(3, 2, 1, 8), {}, {}, { 1, 2 }, true, false, {} },
        { "no engine format", Header(TGA_TRUECOLOR, 2, 1, 12), {}, {}, { 1, 2, 3 }, true, false, {} },
        { "a size no file this short holds", Header(TGA_TRUECOLOR_RLE, 60000, 60000, 32), {}, {},
            { 0xff, 1, 2, 3, 4 }, false, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(KitTga(c.header, c.id, c.map, c.body));
        TgaHeader header;
        CMemorySurface image;
        CLogCatcher log;
        bool read = c.withColorMap ? ReadTgaWithColorMap(in, header, image) : ReadTga(in, header, image);
        ASSERT_EQ(read, c.read);
        // The header is filled in even when the image is refused.
        EXPECT_EQ(header.width, c.header.width);
        if (!c.read) {
            EXPECT_EQ(image.m_data, nullptr);
            EXPECT_NE(log.Text().find("ReadTga"), std::string::npos);
            continue;
        }
        ASSERT_EQ(image.m_width, c.header.width);
        ASSERT_EQ(image.m_height, c.header.height);
        EXPECT_EQ(image.m_format.GetId(), TgaHeader::GetPixelFormat(c.header).GetId());
        std::vector<uint8_t> got;
        // Goes row by row through PixelAt, so the comparison does not depend on how far apart the
        // rows lie.
        for (uint32_t y = 0; y < image.m_height; ++y)
            got.insert(got.end(), image.PixelAt(0, y), image.PixelAt(0, y) + image.m_width * image.BytesPerPixel());
        EXPECT_EQ(got, c.pixels);
    }
}

// A file that ends within its identification field (its header claims 36
// bytes) holds no pixels: refused before a surface of its size is made.
TEST(TgaOneCall, AFileCutInItsIdentificationIsRefused)
{
    // An image of this size would take 32768 * 19715 * 4 = 2,584,084,480 bytes.
    std::string file = KitTga(Header(TGA_TRUECOLOR, 32768, 19715, 32), std::vector<uint8_t>(36, 'i'), {}, {});
    // Keeps the 18 header bytes and the first five of the 36 id bytes.
    file.resize(23);
    std::istringstream in(file);
    TgaHeader header;
    CMemorySurface image;
    CLogCatcher log;
    EXPECT_FALSE(ReadTga(in, header, image));
    EXPECT_EQ(image.m_data, nullptr);
    EXPECT_NE(log.Text().find("ReadTga"), std::string::npos);
}

TEST(TgaOneCall, AColourMappedImageGetsAFullPalette)
{
    // Entries 1 and 2 from the map; the pixels use 0, 1 and 2.
    TgaHeader header = Header(TGA_COLORMAPPED, 3, 1, 8, TGA_TOP_FIRST);
    header.colorMapType = 1;
    header.colorMapFirst = 1;
    header.colorMapLength = 2;
    header.colorMapEntrySize = 24;
    std::istringstream in(KitTga(header, {}, { 10, 11, 12, 20, 21, 22 }, { 0, 1, 2 }));
    TgaHeader read;
    CMemorySurface image;
    ASSERT_TRUE(ReadTgaWithColorMap(in, read, image));
    CMemPixelBuffer& palette = image.Palette();
    // The map has two entries, yet the palette gets 256, one for each value a one-byte index can
    // take. Entry 0, which the map leaves out, reads as zeros below.
    ASSERT_EQ(palette.m_width * palette.m_height, 256u);
    EXPECT_EQ(palette.m_format.GetId(), uint32_t(PFID_R8G8B8));
    EXPECT_EQ(std::vector<uint8_t>(palette.m_data, palette.m_data + 9),
        (std::vector<uint8_t> { 0, 0, 0, 10, 11, 12, 20, 21, 22 }));
    EXPECT_EQ(std::vector<uint8_t>(image.m_data, image.m_data + 3), (std::vector<uint8_t> { 0, 1, 2 }));
}

} // namespace
