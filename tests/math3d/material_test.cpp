#include "math3d/DbRecords.h"
#include "math3d/Material.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Material, Defaults)
{
    C3DMaterial m;
    EXPECT_TRUE(m.name.empty());
    EXPECT_EQ(m.opacity, 127);
    EXPECT_EQ(m.texture, nullptr);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.reserved, 0u);
    EXPECT_EQ(m.color2.w, 0.0f);
}

TEST(Material, OpacityFromTransparency)
{
    struct Case {
        float transparency;
        int opacity;
        float alpha;
    };
    const Case cases[] = {
        { 0.0f, 127, 1.0f },
        { 1.0f, 0, 0.0f },
        { 0.5f, 63, 0.5f },
        // Out of range in a file: the level stays within 0..127.
        { -1.0f, 127, 2.0f },
        { 3.0f, 0, -2.0f },
    };
    for (const auto& c : cases) {
        CDbMaterial record;
        record.transparency = c.transparency;
        C3DMaterial m;
        FillMaterialFromDb(m, record);
        EXPECT_EQ(m.opacity, c.opacity) << c.transparency;
        EXPECT_EQ(m.color1.w, c.alpha) << c.transparency;
    }
    CDbMaterial bad;
    bad.transparency = std::nanf("");
    C3DMaterial m;
    FillMaterialFromDb(m, bad);
    EXPECT_EQ(m.opacity, 0);
}

TEST(Material, ColoursFlagsAndValuesFromTheRecord)
{
    CDbMaterial record;
    record.texts[0] = "Bois";
    record.texts[2] = "bois.tga";
    record.colours[0] = 0xFF000000; // -> colour 3
    record.colours[1] = 0x80FF0000; // -> colour 1
    record.colours[2] = 0x0000FF00; // -> colour 4
    record.colours[3] = 0xFF8000FF; // -> colour 2
    record.firstValue = 2.5f;
    record.lastValue = 7.0f;
    record.flags = 0xF0000003;
    record.transparency = 0.25f;
    C3DMaterial m;
    FillMaterialFromDb(m, record);
    EXPECT_EQ(m.name, "Bois");
    EXPECT_NEAR(m.color2.x, 0.502f, 1e-3f);
    EXPECT_EQ(m.color2.y, 0.0f);
    EXPECT_FLOAT_EQ(m.color2.z, 1.0f);
    EXPECT_FLOAT_EQ(m.color2.w, 1.0f);
    EXPECT_FLOAT_EQ(m.color1.x, 1.0f);
    EXPECT_EQ(m.color1.w, 0.75f);
    EXPECT_FLOAT_EQ(m.color3.w, 1.0f);
    EXPECT_EQ(m.color3.x, 0.0f);
    EXPECT_FLOAT_EQ(m.color4.y, 1.0f);
    EXPECT_EQ(m.color4.w, 0.0f);
    EXPECT_EQ(m.flags, 0x80000003u);
    EXPECT_EQ(m.value1, 2.5f);
    EXPECT_EQ(m.value2, 7.0f);
    EXPECT_EQ(m.opacity, 95);
    EXPECT_EQ(m.texture, nullptr);
}

} // namespace

namespace {

TEST(Material, UnpackArgbGivesRedGreenBlueAlphaInOneTo255ths)
{
    const C3DVector4 red = UnpackARGB(0xFFFF0000);
    EXPECT_EQ(red.x, 1.0f);
    EXPECT_EQ(red.y, 0.0f);
    EXPECT_EQ(red.z, 0.0f);
    EXPECT_EQ(red.w, 1.0f);
    const C3DVector4 half = UnpackARGB(0x80000102);
    EXPECT_NEAR(half.w, 0.50196f, 1e-5f);
    EXPECT_EQ(half.y, 1.0f * 0.003921569f);
    EXPECT_EQ(half.z, 2.0f * 0.003921569f);
}

TEST(Material, PackArgbTruncatesEachChannelAndTakesItAsUnsigned)
{
    struct Case {
        float r, g, b, a;
        uint32_t word;
    };
    const Case cases[] = {
        { 1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF7F00 },
        { -0.5f, 0.0f, 0.0f, 0.0f, 0x00FF0000 }, // -127 taken as unsigned: above 255
        { 1.5f, 0.999f, 0.0039f, 0.0f, 0x00FFFE00 },
        { -0.001f, 0.0f, 0.0f, 2.0f, 0xFF000000 }, // -0.255 truncates to 0
        { -0.001f, 2.0f, 0.0f, 0.0f, 0x0000FF00 },
        { -1.0f / 255.0f, 0.0f, 0.0f, 0.0f, 0x00FF0000 }, // -1 taken as unsigned
        { 0.0f, 0.0f, 0.0f, std::nanf(""), 0xFF000000 },
        { 0.0f, -1e30f, 0.0f, 0.0f, 0x0000FF00 },
        { 0.0f, 0.0f, 1e30f, 0.0f, 0x000000FF }, // out of range: 0x80000000
        { std::nanf(""), 0.0f, 0.0f, 0.0f, 0x00FF0000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackARGB(c.r, c.g, c.b, c.a), c.word) << c.r << " " << c.g << " " << c.b << " " << c.a;
    // Packing the float form of any word gives the word back.
    for (uint32_t byte = 0; byte < 256; ++byte) {
        const uint32_t word = byte << 24 | (255 - byte) << 16 | byte << 8 | (byte ^ 0x5A);
        EXPECT_EQ(PackARGB(UnpackARGB(word)), word) << byte;
    }
}

TEST(Material, SmallVectorsAddSubtractAndScaleByComponent)
{
    const C3DVector4 a(1, 2, 3, 4), b(0.5f, -1, 2, 8);
    const C3DVector4 sum = a + b, difference = a - b;
    EXPECT_EQ(sum.x, 1.5f);
    EXPECT_EQ(sum.w, 12.0f);
    EXPECT_EQ(difference.y, 3.0f);
    EXPECT_EQ(difference.w, -4.0f);
    const C3DVector2 u(1, 2), v(0.25f, -3);
    EXPECT_EQ((u + v).u, 1.25f);
    EXPECT_EQ((u - v).v, 5.0f);
    EXPECT_EQ((u * 0.5f).v, 1.0f);
    EXPECT_EQ((u * 0.5f).u, 0.5f);
}

} // namespace
