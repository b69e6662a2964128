#include "kit/mpeg4_writer.h"
#include "os/xvidconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture such as a movie holds: every hue across, dark to light down, the
// colour bars through the middle, grain over all of it.
std::vector<uint8_t> Picture(int width, int height)
{
    std::vector<uint8_t> picture = kit::ColourBars(width, height);
    std::mt19937 rng(uint32_t(width * 31 + height));
    for (int y = 0; y < height; ++y) {
        if (y > height * 2 / 5 && y < height * 3 / 5)
            continue;
        for (int x = 0; x < width; ++x) {
            const double hue = 6.0 * x / width, light = double(y) / height;
            uint8_t* p = &picture[(size_t(y) * width + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                const double d = std::fabs(std::fmod(hue + 2.0 * c, 6.0) - 3.0) - 1.0; // 1 at the channel's hues
                const double v = std::clamp(d, 0.0, 1.0) * 255.0 * light + double(rng() % 17) - 8.0;
                p[2 - c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return picture;
}

// The decoder's planes of that picture, laid as the movie player lays them
// (luma, then the blue and red differences at half size, end to end).
struct Planes {
    int width, height;
    std::vector<uint8_t> bytes;
    OsXvidImage image;

    Planes(int w, int h) : width(w), height(h)
    {
        const std::vector<uint8_t> frame = kit::EncodeMpeg4({ Picture(w, h) }, w, h, 4)[0];
        const size_t luma = size_t(w) * h, chroma = size_t((w + 1) / 2) * ((h + 1) / 2);
        bytes.resize(luma + 2 * chroma);
        image.csp = OS_XVID_CSP_PLANAR;
        image.plane[0] = bytes.data();
        image.plane[1] = bytes.data() + luma;
        image.plane[2] = bytes.data() + luma + chroma;
        image.stride[0] = w;
        image.stride[1] = image.stride[2] = (w + 1) / 2;
        void* decoder = nullptr;
        EXPECT_GE(OsXvidDecoderCreate(kOsXvidVersion, 0, 0, &decoder), 0);
        EXPECT_GT(OsXvidDecode(decoder, kOsXvidVersion, frame.data(), int(frame.size()), &image, nullptr), 0);
        OsXvidDecoderDestroy(decoder);
    }
};

struct Layout {
    int csp;
    int bytes;
    int shifts[3], bits[3]; // red, green, blue fields
};

int Field(uint32_t pixel, const Layout& l, int c)
{
    return int((pixel >> l.shifts[c]) & ((1u << l.bits[c]) - 1));
}

// SDL's converter gives the picture that xvidcore's gives, within 2 of each
// channel's steps (4 of an 8-bit channel's), for the 16- and 32-bit layouts, planes end to end or apart,
// and an odd size, the fourth byte of 32-bit pixels 0 from both; the engine's
// converter gives one of the two.
TEST(XvidConvert, SdlsConverterMatchesXvidcoresWithinTwoPerChannel)
{
    ASSERT_EQ(OsXvidGlobalInit(kOsXvidVersion, 0), 0); // xvidcore's converters are set up here
    const Layout layouts[] = {
        { OS_XVID_CSP_RGB565, 2, { 11, 5, 0 }, { 5, 6, 5 } },
        { OS_XVID_CSP_RGB555, 2, { 10, 5, 0 }, { 5, 5, 5 } },
        { OS_XVID_CSP_BGRA, 4, { 16, 8, 0 }, { 8, 8, 8 } },
    };
    Planes large(640, 480), small(66, 34);
    struct Case {
        const Planes* planes;
        int width, height; // at most the planes' own
        bool apart; // copied into rows wider than the picture, with gaps between the planes
    } cases[] = { { &large, 640, 480, false }, { &large, 640, 480, true }, { &small, 66, 34, false },
        { &small, 17, 9, false } };
    for (const Layout& layout : layouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "layout " << layout.csp << " size " << c.width << "x" << c.height
                                            << (c.apart ? " apart" : ""));
            OsXvidImage in = c.planes->image;
            std::vector<uint8_t> copy;
            if (c.apart) {
                const int pad = 24, cw = (c.planes->width + 1) / 2, ch = (c.planes->height + 1) / 2;
                const size_t luma = size_t(c.planes->width + pad) * c.planes->height;
                const size_t chroma = size_t(cw + pad) * ch;
                copy.assign(luma + 2 * chroma + 64, 0);
                uint8_t* planes[3] = { copy.data(), copy.data() + luma + 32, copy.data() + luma + chroma + 64 };
                for (int p = 0; p < 3; ++p) {
                    const int rows = p ? ch : c.planes->height, row = p ? cw : c.planes->width;
                    for (int y = 0; y < rows; ++y)
                        memcpy(planes[p] + size_t(y) * (row + pad),
                            static_cast<const uint8_t*>(in.plane[p]) + size_t(y) * in.stride[p], size_t(row));
                    in.plane[p] = planes[p];
                    in.stride[p] = row + pad;
                }
            }
            const int pitch = c.width * layout.bytes + 8;
            std::vector<uint8_t> xvid(size_t(pitch) * c.height, 0xEE), sdl(xvid), engine(xvid), scratch;
            OsXvidImage out;
            out.csp = layout.csp;
            out.stride[0] = pitch;
            out.plane[0] = xvid.data();
            ASSERT_EQ(OsXvidConvertXvid(in, out, c.width, c.height, scratch), 0);
            out.plane[0] = sdl.data();
            ASSERT_EQ(OsXvidConvertSdl(in, out, c.width, c.height, scratch), 0);
            out.plane[0] = engine.data();
            ASSERT_EQ(OsXvidConvert(in, out, c.width, c.height, scratch), 0);
            EXPECT_TRUE(engine == xvid || engine == sdl);
            int worst = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const size_t at = size_t(y) * pitch + size_t(x) * layout.bytes;
                    uint32_t a = 0, b = 0;
                    memcpy(&a, &xvid[at], size_t(layout.bytes));
                    memcpy(&b, &sdl[at], size_t(layout.bytes));
                    // xvidcore leaves the last column and row of an odd size to chance
                    if (x < c.width / 2 * 2 && y < c.height / 2 * 2) {
                        for (int ch = 0; ch < 3; ++ch)
                            worst = std::max(worst, std::abs(Field(a, layout, ch) - Field(b, layout, ch)));
                        if (layout.bytes == 4) {
                            ASSERT_EQ((a >> 24) | (b >> 24), 0u) << "at " << x << "," << y;
                        }
                    }
                }
                // nothing is written past the picture's width
                ASSERT_EQ(sdl[size_t(y) * pitch + size_t(c.width) * layout.bytes], 0xEE);
            }
            // 2 steps of a 5- or 6-bit channel; of an 8-bit one, 4 (still a quarter of a 5-bit step's 8)
            EXPECT_LE(worst, layout.bytes == 4 ? 4 : 2);
        }
    }
}

// Planes of any make-up, each with its own stride, as the decoder might hand them over.
struct RawPlanes {
    int width, height;
    std::vector<uint8_t> y, u, v;
    int yStride, uStride, vStride;

    RawPlanes(int w, int h, int pad = 0, int vPad = 0)
        : width(w), height(h), yStride(w + pad), uStride((w + 1) / 2 + pad), vStride((w + 1) / 2 + vPad)
    {
        y.assign(size_t(yStride) * h, 0);
        u.assign(size_t(uStride) * ((h + 1) / 2), 0);
        v.assign(size_t(vStride) * ((h + 1) / 2), 0);
    }
    OsXvidImage Image() const
    {
        OsXvidImage image;
        image.csp = OS_XVID_CSP_PLANAR;
        image.plane[0] = const_cast<uint8_t*>(y.data());
        image.plane[1] = const_cast<uint8_t*>(u.data());
        image.plane[2] = const_cast<uint8_t*>(v.data());
        image.stride[0] = yStride;
        image.stride[1] = uStride;
        image.stride[2] = vStride;
        return image;
    }
};

// The engine's x8r8g8b8 picture of the planes against SDL's (the fourth bytes
// cleared), byte for byte, the bytes past each row's width included; the first
// difference, or an empty message.
std::string XrgbDifference(const RawPlanes& planes)
{
    const int pitch = planes.width * 4 + 8;
    std::vector<uint8_t> engine(size_t(pitch) * planes.height, 0xEE), sdl(engine), scratch;
    OsXvidImage out;
    out.csp = OS_XVID_CSP_BGRA;
    out.stride[0] = pitch;
    out.plane[0] = sdl.data();
    if (OsXvidConvertSdl(planes.Image(), out, planes.width, planes.height, scratch) != 0)
        return "SDL's converter failed";
    out.plane[0] = engine.data();
    if (OsXvidConvert(planes.Image(), out, planes.width, planes.height, scratch) != 0)
        return "the engine's converter failed";
    const auto [e, s] = std::mismatch(engine.begin(), engine.end(), sdl.begin());
    if (e == engine.end())
        return {};
    const size_t at = size_t(e - engine.begin());
    return testing::PrintToString(planes.width) + "x" + testing::PrintToString(planes.height) + ": byte "
        + testing::PrintToString(at % pitch) + " of row " + testing::PrintToString(at / pitch) + " is "
        + testing::PrintToString(int(*e)) + ", SDL's " + testing::PrintToString(int(*s));
}

// Fills the planes with the next blocks of a count that, over 2^22 blocks of
// 2 x 2 pixels, gives every luma, blue and red difference triple once: a block
// takes a chroma pair and four lumas in a row.
void FillEveryTriple(RawPlanes& planes, uint32_t& next)
{
    for (int by = 0; by < planes.height / 2; ++by)
        for (int bx = 0; bx < planes.width / 2; ++bx, ++next) {
            const uint32_t block = next & 0x3FFFFF;
            planes.u[size_t(by) * planes.uStride + bx] = uint8_t(block >> 6);
            planes.v[size_t(by) * planes.vStride + bx] = uint8_t(block >> 14);
            // the chroma pair turns the lumas round, so that each triple falls on
            // every place in a vector of pixels over the pictures
            const uint32_t lumas = (block + (block >> 6)) & 63;
            for (int i = 0; i < 4; ++i)
                planes.y[size_t(by * 2 + i / 2) * planes.yStride + bx * 2 + i % 2] = uint8_t(lumas * 4 + i);
        }
}

// The engine converts into x8r8g8b8 in one pass; its picture is SDL's to the
// bit but for the fourth byte, 0: for every triple through each of SDL's two
// ways (its vector code, blocks of 32 columns in pairs of rows; its plain code,
// a picture under 32 wide), then for pictures of random planes that mix the
// two (odd sizes, a last odd row, columns past the last block, planes apart).
TEST(XvidConvert, EnginesXrgbIsSdlsToTheBit)
{
    struct Sweep {
        int width, height, pictures;
    } sweeps[] = { { 512, 256, 128 }, { 30, 8192, 69 } };
    for (const Sweep& sweep : sweeps) {
        RawPlanes planes(sweep.width, sweep.height);
        uint32_t next = 0;
        for (int p = 0; p < sweep.pictures; ++p) {
            FillEveryTriple(planes, next);
            const std::string difference = XrgbDifference(planes);
            ASSERT_EQ(difference, "") << "picture " << p;
        }
        EXPECT_GE(next, 1u << 22);
    }
    struct Size {
        int width, height, pad, vPad;
    } sizes[] = { { 2, 2, 0, 0 }, { 3, 3, 0, 0 }, { 17, 9, 5, 0 }, { 31, 5, 0, 0 }, { 32, 2, 0, 0 },
        { 33, 3, 0, 0 }, { 63, 7, 3, 9 }, { 64, 64, 0, 0 }, { 66, 34, 0, 0 }, { 95, 33, 24, 0 },
        { 97, 31, 1, 2 }, { 640, 480, 0, 0 }, { 640, 481, 32, 0 } };
    std::mt19937 rng(7);
    for (const Size& size : sizes) {
        RawPlanes planes(size.width, size.height, size.pad, size.vPad);
        for (auto* plane : { &planes.y, &planes.u, &planes.v })
            for (uint8_t& b : *plane)
                b = uint8_t(rng());
        EXPECT_EQ(XrgbDifference(planes), "");
    }
}

// A stride of 0 or less is not SDL's: its converter refuses it, for every layout.
TEST(XvidConvert, SdlRefusesAStrideOfZeroOrLess)
{
    Planes small(16, 8);
    std::vector<uint8_t> pixels(16 * 8 * 4), work;
    for (int csp : { OS_XVID_CSP_RGB565, OS_XVID_CSP_RGB555, OS_XVID_CSP_BGRA })
        for (int stride : { 0, -64 }) {
            OsXvidImage out;
            out.csp = csp;
            out.plane[0] = &pixels[pixels.size() / 2];
            out.stride[0] = stride;
            EXPECT_NE(OsXvidConvertSdl(small.image, out, 16, 8, work), 0) << csp << " " << stride;
        }
}

} // namespace
