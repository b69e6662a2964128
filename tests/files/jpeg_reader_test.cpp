#include "files/JpegFile.h"
#include "kit/jpeg_writer.h"
#include "kit/reader_checks.h"
#include "os/ijl.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// A packed 24-bit destination filled with a sentinel.
struct Dest {
    CMemPixelBuffer buffer;
    Dest(uint32_t w, uint32_t h, uint8_t fill = 0xcd)
        : buffer(w, h, PixelFormatFromId(PFID_R8G8B8))
    {
        memset(buffer.m_data, fill, size_t(w) * h * 3);
    }
    const uint8_t* Bytes() const { return buffer.m_data; }
};

std::vector<uint8_t> Rows3x2()
{
    // Top row red, green, blue; bottom row white, black, grey.
    return { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128 };
}

TEST(JpegReader, DecodesThreeByTwoAsBlueGreenRedTopRowFirst)
{
    std::vector<uint8_t> jpeg = KitEncodeJpeg(Rows3x2().data(), 3, 2, 3, 100);
    CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
    ASSERT_EQ(file.ReadHeader(), 0);
    EXPECT_EQ(file.GetWidth(), 3u);
    EXPECT_EQ(file.GetHeight(), 2u);
    Dest dest(3, 2);
    EXPECT_EQ(file.Decode(dest.buffer), 0);
    const uint8_t want[18] = { 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 128, 128, 128 };
    EXPECT_LE(MaxDifference(dest.Bytes(), want, 18), 6);

    std::vector<uint8_t> reference;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(KitDecodeJpegBgr(jpeg, &reference, &w, &h));
    EXPECT_EQ(0, memcmp(dest.Bytes(), reference.data(), 18));
}

TEST(JpegReader, GreyImageComesOutAsThreeEqualBytes)
{
    std::vector<uint8_t> grey = { 10, 200, 90, 30 };
    std::vector<uint8_t> jpeg = KitEncodeJpeg(grey.data(), 2, 2, 1, 100);
    CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
    ASSERT_EQ(file.ReadHeader(), 0);
    Dest dest(2, 2);
    ASSERT_EQ(file.Decode(dest.buffer), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(dest.Bytes()[3 * i], grey[i], 2);
        EXPECT_EQ(dest.Bytes()[3 * i], dest.Bytes()[3 * i + 1]);
        EXPECT_EQ(dest.Bytes()[3 * i], dest.Bytes()[3 * i + 2]);
    }
}

TEST(JpegReader, NotAJpegFailsTheHeaderAndTheDecodeIsLogged)
{
    const char text[] = "GIF89a, not a JPEG at all";
    CJpegFile file(text, sizeof text);
    int code = file.ReadHeader();
    EXPECT_NE(code, 0);
    CLogCatcher log;
    Dest dest(4, 4);
    EXPECT_NE(file.Decode(dest.buffer), 0);
    EXPECT_NE(log.Text().find("Jpg -"), std::string::npos) << log.Text();
    EXPECT_EQ(dest.Bytes()[0], 0xcd);
}

TEST(JpegReader, DamagedBodyIsReportedAsAFailure)
{
    std::vector<uint8_t> rgb = KitPicture(64, 64, 1);
    std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), 64, 64, 3);
    jpeg.resize(jpeg.size() / 2); // cut in the middle of the scan
    CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
    ASSERT_EQ(file.ReadHeader(), 0);
    CLogCatcher log;
    Dest dest(64, 64);
    int code = file.Decode(dest.buffer);
    EXPECT_NE(code, 0);
    EXPECT_NE(log.Text().find("Jpg " + std::to_string(code)), std::string::npos) << log.Text();
}

TEST(JpegReader, DestinationSmallerThanTheImageIsNotWritten)
{
    std::vector<uint8_t> rgb = KitPicture(16, 16, 2);
    std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), 16, 16, 3);
    struct Case {
        uint32_t w, h, formatId;
    };
    for (Case c :
        { Case { 16, 15, PFID_R8G8B8 }, Case { 15, 16, PFID_R8G8B8 }, Case { 16, 16, PFID_R5G6B5 } }) {
        CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
        ASSERT_EQ(file.ReadHeader(), 0);
        CMemPixelBuffer dest(c.w, c.h, PixelFormatFromId(c.formatId));
        size_t size = size_t(c.w) * c.h * dest.BytesPerPixel();
        memset(dest.m_data, 0xcd, size);
        CLogCatcher log;
        EXPECT_NE(file.Decode(dest), 0);
        EXPECT_NE(log.Text().find("CJpegFile \\ Decode"), std::string::npos);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(dest.m_data[i], 0xcd);
    }
}

TEST(JpegReader, ThirtyTwoBitDestinationTakesPackedRows)
{
    std::vector<uint8_t> rgb = KitPicture(8, 4, 3);
    std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), 8, 4, 3);
    CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
    ASSERT_EQ(file.ReadHeader(), 0);
    CMemPixelBuffer dest(8, 4, PixelFormatFromId(PFID_A8R8G8B8));
    ASSERT_EQ(file.Decode(dest), 0);
    std::vector<uint8_t> reference;
    uint32_t w, h;
    ASSERT_TRUE(KitDecodeJpegBgr(jpeg, &reference, &w, &h));
    EXPECT_EQ(0, memcmp(dest.m_data, reference.data(), reference.size()));
}

TEST(JpegReader, ScannerFindsTheFrameHeader)
{
    std::vector<uint8_t> rgb = KitPicture(5, 7, 0);
    struct Case {
        int components;
        uint32_t formatId;
    };
    for (Case c : { Case { 3, PFID_R8G8B8 }, Case { 1, PFID_L8 } }) {
        std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), 5, 7, c.components);
        CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
        ASSERT_TRUE(file.ScanHeader());
        EXPECT_EQ(file.GetWidth(), 5u);
        EXPECT_EQ(file.GetHeight(), 7u);
        EXPECT_EQ(file.GetPixelFormat().GetId(), c.formatId);
    }
    const uint8_t junk[] = { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x40, 1, 2 };
    CJpegFile cut(junk, sizeof junk);
    EXPECT_FALSE(cut.ScanHeader());
}

TEST(JpegReader, MemoryAccessFollowsTheFileContract)
{
    const uint8_t bytes[6] = { 1, 2, 3, 4, 5, 6 };
    CJpegFile file(bytes, sizeof bytes);
    uint8_t got[8] = {};
    EXPECT_TRUE(file.ReadBytes(got, 0));
    EXPECT_FALSE(file.ReadBytes(nullptr, 2));
    EXPECT_TRUE(file.Seek(2, false));
    EXPECT_TRUE(file.Seek(1, true));
    EXPECT_EQ(file.Tell(), 3);
    EXPECT_FALSE(file.ReadBytes(got, 4)); // only three bytes left
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(file.GetSize(), 6u);
    EXPECT_FALSE(file.Seek(-1, false));
    EXPECT_FALSE(file.WriteBytes(bytes, 1));

    CJpegFile none(0);
    EXPECT_EQ(none.Tell(), 0);
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_FALSE(none.ReadBytes(got, 1));
    EXPECT_FALSE(none.WriteBytes(got, 1));
}

// An initialised library block on a compressed image.
void Start(JPEG_CORE_PROPERTIES& p, const std::vector<uint8_t>& jpeg)
{
    memset(&p, 0, sizeof p);
    ASSERT_EQ(ijlInit(&p), IJL_OK);
    p.JPGBytes = jpeg.data();
    p.JPGSizeBytes = uint32_t(jpeg.size());
}

// The four-channel frames: colour and alpha, no subsampling, into red, green, blue, alpha bytes.
TEST(JpegLibrary, FourChannelStreamDecodesToColourAndAlpha)
{
    const uint32_t w = 12, h = 9;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    std::vector<uint8_t> rgb = KitPicture(w, h, 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        memcpy(&rgba[4 * i], &rgb[3 * i], 3);
        rgba[4 * i + 3] = uint8_t(i * 11);
    }
    std::vector<uint8_t> jpeg = KitEncodeJpegYccA(rgba.data(), w, h, 100);

    JPEG_CORE_PROPERTIES p;
    Start(p, jpeg);
    ASSERT_EQ(ijlRead(&p, IJL_JBUFF_READPARAMS), IJL_OK);
    EXPECT_EQ(p.JPGChannels, 4);
    std::vector<uint8_t> out(size_t(w) * h * 4, 0);
    p.DIBWidth = int32_t(w);
    p.DIBHeight = int32_t(h);
    p.DIBChannels = 4;
    p.DIBColor = IJL_RGBA_FPX;
    p.DIBBytes = out.data();
    p.JPGChannels = 4;
    p.JPGColor = IJL_YCBCRA_FPX;
    p.JPGSubsampling = IJL_NONE;
    EXPECT_EQ(ijlRead(&p, IJL_JBUFF_READWHOLEIMAGE), IJL_OK);
    EXPECT_LE(MaxDifference(out.data(), rgba.data(), out.size()), 4);

    // Into three channels the alpha has nowhere to go: refused, nothing written.
    std::vector<uint8_t> three(size_t(w) * h * 3, 0xcd);
    p.DIBChannels = 3;
    p.DIBColor = IJL_BGR;
    p.DIBBytes = three.data();
    EXPECT_NE(ijlRead(&p, IJL_JBUFF_READWHOLEIMAGE), IJL_OK);
    EXPECT_EQ(three[0], 0xcd);
    ijlFree(&p);
}

TEST(JpegLibrary, WholeImageReadNeedsTheImageSize)
{
    std::vector<uint8_t> rgb = KitPicture(8, 8, 5);
    std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), 8, 8, 3);
    std::vector<uint8_t> out(7 * 8 * 3, 0xcd);
    JPEG_CORE_PROPERTIES p;
    Start(p, jpeg);
    p.DIBWidth = 7;
    p.DIBHeight = 8;
    p.DIBChannels = 3;
    p.DIBColor = IJL_BGR;
    p.DIBBytes = out.data();
    EXPECT_EQ(ijlRead(&p, IJL_JBUFF_READWHOLEIMAGE), IJL_INVALID_JPEG_PROPERTIES);
    EXPECT_EQ(out[0], 0xcd);
    // The padded form: each row followed by pad bytes.
    std::vector<uint8_t> padded(8 * (8 * 3 + 2), 0xcd);
    p.DIBWidth = 8;
    p.DIBPadBytes = 2;
    p.DIBColor = IJL_RGB;
    p.DIBBytes = padded.data();
    EXPECT_EQ(ijlRead(&p, IJL_JBUFF_READWHOLEIMAGE), IJL_OK);
    EXPECT_EQ(padded[24], 0xcd);
    EXPECT_EQ(padded[25], 0xcd);
    EXPECT_LE(MaxDifference(padded.data(), rgb.data(), 24), 12);
    ijlFree(&p);
    ijlFree(&p); // a second release does nothing
}

} // namespace

#include "files/ReaderFiles.h"
#include "kit/reader_files.h"

namespace {

std::vector<uint8_t> DecodeHandle(CFileManager& files, const char* name, int* code)
{
    int handle = 0;
    EXPECT_TRUE(files.Open(&handle, name, "rb")) << name;
    CJpegFile file(&files, handle);
    std::vector<uint8_t> out;
    *code = file.ReadHeader();
    if (*code == 0) {
        CMemPixelBuffer dest(file.GetWidth(), file.GetHeight(), PixelFormatFromId(PFID_R8G8B8));
        *code = file.Decode(dest);
        out.assign(dest.m_data, dest.m_data + size_t(dest.m_width) * dest.m_height * 3);
    }
    files.Close(handle);
    return out;
}

TEST(JpegReaderFiles, ArchiveEntryAndLooseFileDecodeTheSame)
{
    std::vector<uint8_t> rgb = KitPicture(40, 24, 6);
    std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), 40, 24, 3);
    CReaderFiles tree;
    tree.AddLoose("Jpg\\Loose.jpg", jpeg);
    tree.AddEntry("Jpg\\Stored.jpg", jpeg);
    tree.AddEntry("Jpg\\Packed.jpg", jpeg, true);
    tree.Mount();
    int code = -1;
    std::vector<uint8_t> loose = DecodeHandle(tree.Files(), "Jpg\\Loose.jpg", &code);
    EXPECT_EQ(code, 0);
    std::vector<uint8_t> reference;
    uint32_t w, h;
    ASSERT_TRUE(KitDecodeJpegBgr(jpeg, &reference, &w, &h));
    EXPECT_EQ(loose, reference);
    EXPECT_EQ(DecodeHandle(tree.Files(), "jpg\\stored.jpg", &code), reference);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(DecodeHandle(tree.Files(), "Jpg\\Packed.jpg", &code), reference);
    EXPECT_EQ(code, 0);
}

TEST(JpegReaderFiles, HandleAccessGoesThroughTheRecord)
{
    CReaderFiles tree;
    tree.AddLoose("Data.bin", { 1, 2, 3, 4, 5, 6, 7, 8 });
    CFileManager& files = tree.Files();
    int handle = 0;
    ASSERT_TRUE(files.Open(&handle, "Data.bin", "rb"));
    SetReaderFileManager(&files);
    CJpegFile file(handle); // the engine's file manager
    SetReaderFileManager(nullptr);
    EXPECT_EQ(file.GetFileSize(), 8u);
    ASSERT_TRUE(file.Seek(3, false));
    EXPECT_EQ(file.GetSize(), 8u); // the position stays
    EXPECT_EQ(file.Tell(), 3);
    uint8_t got[3];
    ASSERT_TRUE(file.ReadBytes(got, 2));
    EXPECT_EQ(got[0], 4);
    EXPECT_TRUE(file.Seek(1, true));
    EXPECT_TRUE(file.ReadBytes(got, 1));
    EXPECT_EQ(got[0], 7);
    EXPECT_FALSE(file.ReadBytes(got, 3)); // one byte left
    EXPECT_FALSE(file.WriteBytes(got, 1)); // opened for reading
    files.Close(handle);
    EXPECT_EQ(file.Tell(), -1); // the handle has no record any more
    EXPECT_FALSE(file.Seek(0, false));
    EXPECT_EQ(file.GetSize(), 0u);
}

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
TEST(JpegLibrary, FourChannelColourMatchesTheThreeChannelConversion)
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
TEST(JpegReader, ScannerReadsHandMadeMarkers)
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

} // namespace
