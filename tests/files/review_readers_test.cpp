// The resource readers against files written byte by byte from the formats'
// layouts (not by the test kit's writers), and the four-channel JPEG path
// against the decoder's own three-channel colour conversion.
#include "files/JpegFile.h"
#include "files/StringTable.h"
#include "files/Tga.h"
#include "files/Zu6.h"
#include "kit/jpeg_writer.h"
#include "kit/reader_checks.h"
#include "os/bytes.h"
#include "os/ijl.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Decodes a whole image with the library into `channels` bytes per pixel.
std::vector<uint8_t> DecodeWith(const std::vector<uint8_t>& jpeg, uint32_t w, uint32_t h, int channels,
    IJL_COLOR colour, IJL_COLOR stored, int* code)
{
    JPEG_CORE_PROPERTIES p;
    memset(&p, 0, sizeof p);
    EXPECT_EQ(ijlInit(&p), IJL_OK);
    std::vector<uint8_t> out(size_t(w) * h * channels, 0xcd);
    p.JPGBytes = jpeg.data();
    p.JPGSizeBytes = uint32_t(jpeg.size());
    p.JPGChannels = channels == 4 ? 4 : 3;
    p.JPGColor = stored;
    p.JPGSubsampling = IJL_NONE;
    p.DIBWidth = int32_t(w);
    p.DIBHeight = int32_t(h);
    p.DIBChannels = channels;
    p.DIBColor = colour;
    p.DIBBytes = out.data();
    *code = ijlRead(&p, IJL_JBUFF_READWHOLEIMAGE);
    ijlFree(&p);
    return out;
}

// A four-channel frame whose colour components are those of a three-channel
// image decodes to the very colours the decoder gives the three-channel image,
// saturated colours included.
TEST(ReviewJpegLibrary, FourChannelColourMatchesTheThreeChannelConversion)
{
    const uint32_t w = 23, h = 13; // partial blocks at the right and bottom
    std::vector<uint8_t> ycc(size_t(w) * h * 3);
    std::vector<uint8_t> ycca(size_t(w) * h * 4);
    for (uint32_t i = 0; i < w * h; ++i) {
        // Every corner of the YCbCr cube, so that red, green and blue clamp both ways.
        uint8_t y = uint8_t(i * 29), cb = uint8_t(i * 71 + (i / w) * 13), cr = uint8_t(255 - i * 53);
        const uint8_t px[4] = { y, cb, cr, uint8_t(i * 7) };
        memcpy(&ycc[3 * i], px, 3);
        memcpy(&ycca[4 * i], px, 4);
    }
    for (int quality : { 60, 100 }) {
        std::vector<uint8_t> three = KitEncodeJpegPlanes(ycc.data(), w, h, 3, quality);
        std::vector<uint8_t> four = KitEncodeJpegPlanes(ycca.data(), w, h, 4, quality);
        int code3 = -1, code4 = -1;
        std::vector<uint8_t> rgb = DecodeWith(three, w, h, 3, IJL_RGB, IJL_YCBCR, &code3);
        std::vector<uint8_t> rgba = DecodeWith(four, w, h, 4, IJL_RGBA_FPX, IJL_YCBCRA_FPX, &code4);
        ASSERT_EQ(code3, IJL_OK);
        ASSERT_EQ(code4, IJL_OK);
        // The three-channel path is the decoder's own: check it against a plain decode.
        std::vector<uint8_t> bgr;
        uint32_t dw = 0, dh = 0;
        ASSERT_TRUE(KitDecodeJpegBgr(three, &bgr, &dw, &dh));
        for (uint32_t i = 0; i < w * h; ++i) {
            ASSERT_EQ(rgb[3 * i], bgr[3 * i + 2]) << i;
            ASSERT_EQ(rgb[3 * i + 1], bgr[3 * i + 1]) << i;
            ASSERT_EQ(rgb[3 * i + 2], bgr[3 * i]) << i;
        }
        int clamped = 0;
        for (uint32_t i = 0; i < w * h; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgba[4 * i + c], rgb[3 * i + c])
                    << "quality " << quality << " pixel " << i << " " << c;
            clamped += rgb[3 * i] == 0 || rgb[3 * i] == 255;
        }
        EXPECT_GT(clamped, 0);
        if (quality == 100) {
            for (uint32_t i = 0; i < w * h; ++i) // the alpha plane comes through
                ASSERT_LE(std::abs(int(rgba[4 * i + 3]) - int(ycca[4 * i + 3])), 1) << i;
        }
    }
}

// The header scanner on hand-made markers: segments passed over by their
// big-endian length (which counts itself), then the frame's big-endian height
// and width.
TEST(ReviewJpegReader, ScannerReadsHandMadeMarkers)
{
    const uint8_t bytes[] = {
        0xff, 0xd8, // start of image
        0xff, 0xfe, 0x00, 0x05, 'a', 'b', 'c', // comment
        0xff, 0xc4, 0x00, 0x06, 0xff, 0xc0, 0x00, 0x11, // a table whose body looks like a frame
        0xff, 0xe1, 0x00, 0x02, // an empty application segment
        0xff, 0xc2, 0x00, 0x0b, 8, 0x01, 0x02, 0x03, 0x04, 1, 1, 0x11, 0, // progressive frame, one component
    };
    CJpegFile file(bytes, sizeof bytes);
    ASSERT_TRUE(file.ScanHeader());
    EXPECT_EQ(file.GetHeight(), 0x0102u);
    EXPECT_EQ(file.GetWidth(), 0x0304u);
    EXPECT_EQ(file.GetPixelFormat().GetId(), uint32_t(PFID_L8));
}

// Little-endian fields appended to a file image.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& Text(const char* t, size_t n)
    {
        b.insert(b.end(), t, t + n);
        return *this;
    }
    Bytes& U8(std::initializer_list<uint8_t> v)
    {
        b.insert(b.end(), v);
        return *this;
    }
    Bytes& U16(uint16_t v) { return U8({ uint8_t(v), uint8_t(v >> 8) }); }
    Bytes& U32(uint32_t v) { return U8({ uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) }); }
    Bytes& Append(const std::vector<uint8_t>& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    void Set32(size_t at, uint32_t v)
    {
        StoreLe32(&b[at], v);
    }
};

TEST(ReviewStringTable, ReadsAHandMadeFile)
{
    Bytes f;
    f.Text("STRv02.00.00", 12).U32(0x0a0b0c0d).U32(3);
    // id, sound-name length, text length, fourth value
    f.U32(7).U32(0).U32(3).U32(0x11);
    f.U32(2).U32(5).U32(4).U32(0x22);
    f.U32(7).U32(2).U32(2).U32(0x33); // id 7 again: these lengths count
    // Strings by ascending id: id 2, then id 7 once.
    f.Text("a.wav", 5).Text("Oui\0", 4);
    f.Text("s\0", 2).Text("ok", 2);
    CStringManager table;
    ASSERT_TRUE(table.LoadFromMemory(f.b.data(), f.b.size()));
    EXPECT_EQ(table.GetHeaderValue(), 0x0a0b0c0du);
    ASSERT_EQ(table.Entries().size(), 2u);
    EXPECT_STREQ(table.GetString(2), "Oui");
    EXPECT_STREQ(table.GetString(7), "ok");
    std::string text, sound;
    ASSERT_TRUE(table.GetStringAndSound(2, text, sound));
    EXPECT_EQ(sound, "a.wav");
    ASSERT_TRUE(table.GetStringAndSound(7, text, sound));
    EXPECT_EQ(sound, "s");
    EXPECT_EQ(table.Entries().at(7).value, 0x33u);
    EXPECT_EQ(table.Entries().at(7).soundLength, 2u);
    EXPECT_EQ(table.Entries().at(2).value, 0x22u);
    EXPECT_TRUE(table.HasSound(2));
}

// A 2 x 2 JPEG of one colour per face, and the blue, green, red bytes it decodes to.
struct SolidFace {
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> bgr;
    explicit SolidFace(uint8_t shade)
    {
        std::vector<uint8_t> rgb(2 * 2 * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = shade;
            rgb[i + 1] = uint8_t(255 - shade);
            rgb[i + 2] = uint8_t(shade / 2);
        }
        jpeg = KitEncodeJpeg(rgb.data(), 2, 2, 3, 100);
        uint32_t w, h;
        EXPECT_TRUE(KitDecodeJpegBgr(jpeg, &bgr, &w, &h));
    }
};

std::vector<SolidFace> SixFaces()
{
    std::vector<SolidFace> faces;
    for (uint8_t i = 0; i < 6; ++i)
        faces.emplace_back(uint8_t(20 + 40 * i));
    return faces;
}

// Reads the six faces in delivery order; the file face each one is.
std::vector<int> Delivered(CZu6Loader& loader, const std::vector<SolidFace>& faces)
{
    std::vector<int> order;
    for (int k = 0; k < 6; ++k) {
        CMemPixelBuffer dest(2, 2, PixelFormatFromId(PFID_R8G8B8));
        EXPECT_TRUE(loader.ReadFace(dest)) << k;
        int found = -1;
        for (int i = 0; i < 6; ++i)
            if (memcmp(dest.m_data, faces[i].bgr.data(), 12) == 0)
                found = i;
        order.push_back(found);
    }
    CMemPixelBuffer dest(2, 2, PixelFormatFromId(PFID_R8G8B8));
    EXPECT_FALSE(loader.ReadFace(dest));
    return order;
}

TEST(ReviewZu6, ReadsAHandMadeChunkedFile)
{
    const std::vector<SolidFace> faces = SixFaces();
    Bytes f;
    f.Text("ZU6\0", 4).U32(0x20001).U16(2).U16(2).U8({ 24, 6 });
    for (int i = 0; i < 6; ++i)
        f.U32(16).U32(0).U32(0).U32(0x40u | (1u << i) | (i == 2 ? 0x180u : 0u));
    ASSERT_EQ(f.b.size(), 110u);
    for (int i = 0; i < 6; ++i) {
        const size_t start = f.b.size();
        f.Text("JPG\0", 4).U32(uint32_t(4 + faces[i].jpeg.size())).Append(faces[i].jpeg);
        if (i == 2) {
            f.Text("ZBF\0", 4).U32(4 + 3).U8({ 1, 2, 3 });
            f.Text("AL\0\0", 4).U32(4 + 4).U8({ 1, 10, 1, 20 }); // row 0 alpha 10, row 1 alpha 20
        }
        f.Set32(14 + 16 * i + 4, uint32_t(start));
        f.Set32(14 + 16 * i + 8, uint32_t(f.b.size() - start));
    }
    CZu6Loader loader;
    ASSERT_TRUE(loader.CheckVersion("v2.00.00"));
    ASSERT_TRUE(loader.OpenMemory(f.b.data(), uint32_t(f.b.size())));
    EXPECT_EQ(loader.GetWidth(), 2);
    EXPECT_EQ(loader.GetHeight(), 2);

    CMemPixelBuffer dest(2, 2, PixelFormatFromId(PFID_R8G8B8));
    ASSERT_TRUE(loader.ReadFace(dest));
    EXPECT_EQ(0, memcmp(dest.m_data, faces[2].bgr.data(), 12));
    CMemPixelBuffer alpha(2, 2, PixelFormatFromId(PFID_A8R8G8B8));
    memset(alpha.m_data, 0, 16);
    ASSERT_TRUE(loader.ReadBlock(alpha, ZU6_ALPHA));
    EXPECT_EQ(alpha.m_data[3], 10);
    EXPECT_EQ(alpha.m_data[7], 10);
    EXPECT_EQ(alpha.m_data[11], 20);
    EXPECT_EQ(alpha.m_data[15], 20);
    EXPECT_TRUE(loader.ReadBlock(alpha, ZU6_ZBF));
    // The next face has no alpha block: opaque.
    ASSERT_TRUE(loader.ReadFace(dest));
    EXPECT_EQ(0, memcmp(dest.m_data, faces[0].bgr.data(), 12));
    EXPECT_FALSE(loader.ReadBlock(alpha, ZU6_ALPHA));
    EXPECT_EQ(alpha.m_data[11], 0xff);
    loader.Close();

    ASSERT_TRUE(loader.OpenMemory(f.b.data(), uint32_t(f.b.size())));
    EXPECT_EQ(Delivered(loader, faces), (std::vector<int> { 2, 0, 5, 1, 3, 4 }));
}

TEST(ReviewZu6, ReadsHandMadePlainAndOffsetFiles)
{
    const std::vector<SolidFace> faces = SixFaces();
    Bytes plain;
    plain.Text("ZU6\0", 4).U32(0x20000).U16(2).U16(2).U8({ 24, 6 });
    for (int i = 0; i < 6; ++i)
        plain.U32(16).U32(0).U32(0).U32(0x40u | (1u << i));
    for (int i = 0; i < 6; ++i) {
        plain.Set32(14 + 16 * i + 4, uint32_t(plain.b.size()));
        plain.Set32(14 + 16 * i + 8, uint32_t(faces[i].jpeg.size()));
        plain.Append(faces[i].jpeg);
    }
    CZu6Loader loader;
    ASSERT_TRUE(loader.CheckVersion("v2.00.00"));
    ASSERT_TRUE(loader.OpenMemory(plain.b.data(), uint32_t(plain.b.size())));
    EXPECT_EQ(loader.GetWidth(), 2);
    EXPECT_EQ(Delivered(loader, faces), (std::vector<int> { 2, 0, 5, 1, 3, 4 }));

    // "ZU6" and one more byte, the version, 8 bytes nobody reads, six offsets.
    Bytes old;
    old.Text("ZU6x", 4).U32(0x10000).U8({ 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x11, 0x22 });
    for (int i = 0; i < 6; ++i)
        old.U32(0);
    ASSERT_EQ(old.b.size(), 40u);
    for (int i = 0; i < 6; ++i) {
        old.Set32(16 + 4 * i, uint32_t(old.b.size()));
        old.Append(faces[i].jpeg);
    }
    CZu6Loader oldest;
    ASSERT_TRUE(oldest.CheckVersion("v2.00.00"));
    ASSERT_TRUE(oldest.OpenMemory(old.b.data(), uint32_t(old.b.size())));
    EXPECT_EQ(oldest.GetWidth(), 0);
    EXPECT_EQ(oldest.GetHeight(), 0);
    EXPECT_EQ(Delivered(oldest, faces), (std::vector<int> { 4, 5, 0, 1, 2, 3 }));
}

// Reads a TGA file image as the callers do.
std::vector<uint8_t> ReadTga(const Bytes& file, uint32_t fill = 0xee)
{
    std::istringstream in(std::string(file.b.begin(), file.b.end()));
    TgaHeader header;
    ReadTgaHeader(in, header);
    CMemPixelBuffer dest(header.width, header.height, TgaHeader::GetPixelFormat(header));
    const size_t size = size_t(header.width) * header.height * dest.BytesPerPixel();
    memset(dest.m_data, int(fill), size);
    ReadTgaPixels(in, header, dest);
    return std::vector<uint8_t>(dest.m_data, dest.m_data + size);
}

TEST(ReviewTga, ReadsAHandMadeRunLengthFile)
{
    // Type 10, 24 bits, 3 x 2, bottom row first, an image id of two bytes.
    Bytes f;
    f.U8({ 2, 0, 10 }).U16(0).U16(0).U8({ 0 }).U16(5).U16(7).U16(3).U16(2).U8({ 24, 0x08 });
    ASSERT_EQ(f.b.size(), 18u);
    f.U8({ 0x99, 0x98 }); // the image id
    f.U8({ 0x81, 1, 2, 3 }); // two pixels 1 2 3
    f.U8({ 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12 }); // three raw pixels across the row end
    f.U8({ 0x80, 13, 14, 15 });
    EXPECT_EQ(
        ReadTga(f), (std::vector<uint8_t> { 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 1, 2, 3, 4, 5, 6 }));

    // The same pixels top row first, as 15-bit pixels of two bytes.
    Bytes g;
    g.U8({ 0, 0, 10 }).U16(0).U16(0).U8({ 0 }).U16(0).U16(0).U16(2).U16(2).U8({ 15, 0x20 });
    g.U8({ 0x01, 1, 2, 3, 4, 0x81, 5, 6 });
    EXPECT_EQ(ReadTga(g), (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 5, 6 }));
}

TEST(ReviewTga, ReadsAHandMadeColourMappedFile)
{
    // Type 1, 8-bit indices, 2 x 1, a colour map of two 24-bit entries from entry 1 on.
    Bytes f;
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
    ASSERT_TRUE(surface.CreateWithPalette(
        2, 1, TgaHeader::GetPixelFormat(header), 4, 1, TgaHeader::GetColorMapFormat(header)));
    memset(surface.Palette().m_data, 0, 12);
    ReadTgaColorMap(in, header, surface.Palette());
    ReadTgaPixels(in, header, surface);
    EXPECT_EQ(std::vector<uint8_t>(surface.Palette().m_data, surface.Palette().m_data + 12),
        (std::vector<uint8_t> { 0, 0, 0, 10, 11, 12, 20, 21, 22, 0, 0, 0 }));
    EXPECT_EQ(surface.m_data[0], 2);
    EXPECT_EQ(surface.m_data[1], 1);
}

TEST(ReviewTga, WriterWritesTheExactBytes)
{
    // 16-bit "r5g5b5" goes out as it is, 2 x 1.
    CMemPixelBuffer small(2, 1, PixelFormatFromId(PFID_R5G5B5));
    const uint8_t pixels[4] = { 0xff, 0x7f, 0x1f, 0x00 };
    memcpy(small.m_data, pixels, 4);
    std::ostringstream out16;
    ASSERT_TRUE(WriteTga(out16, small));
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

} // namespace
