// Scene-file lights made into render lights.
#include "math3d/Near.h"
#include "scene3d/DbLight.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class DbLight : public ::testing::Test {
protected:
    // Placements in these tests are read against the world (a null frame), so each test starts
    // from a reset one.
    void SetUp() override { C3DFrame::ResetWorld(); }
};

} // namespace

TEST_F(DbLight, FlagsKeepTheLowBitsAndTranslateFive)
{
    struct Case {
        uint32_t source, render;
    };
    // The targets of 0x200 and 0x400 share bit 0x1000, so they combine by OR: 0x3000 | 0x5000 is
    // 0x7000, where a sum would give 0x8000. The last source is the exact complement of the bits
    // that are kept or translated.
    const Case cases[] = {
        { 0x603, 0x7003 }, // bits 0 and 1 kept, 0x3000 | 0x5000
        { 0x1F, 0x1F }, { 0x40, 0x100 }, { 0x100, 0x1000 }, { 0x200, 0x3000 }, { 0x10000000, 0x20000000 },
        { 0xEFFFF8A0, 0 }, // every other bit dropped
    };
    for (const Case& c : cases) {
        CDbLight record;
        record.flags = c.source;
        C3DLight light;
        // All ones beforehand, so a conversion that merged into the old flags instead of replacing
        // them would fail.
        light.flags = 0xFFFFFFFF;
        ConvertDbLight(record, light);
        EXPECT_EQ(light.flags, c.render) << std::hex << c.source;
    }
}

TEST_F(DbLight, ColoursValuesConeAndName)
{
    CDbLight record;
    record.name = "Spot01";
    // Alpha is the top byte and red the next: x comes out as 0xFF / 255 and w as 0x80 / 255.
    record.colourA = 0x80FF0000;
    record.colourD = 0xFF808080;
    // Scales only the second colour, its alpha included and without a clamp at 1: 128 / 255 * 2 =
    // 1.00392, and 1 * 2 = 2.
    record.intensity = 2.0f;
    record.colourS = 0x00FFFFFF;
    record.value1 = 0.0f; // not above 0: kept
    record.value2 = 0.0f; // 0 or more: taken
    record.value3 = -1.0f; // kept
    record.coneAngle = 0.0f;
    C3DLight light;
    // Distinct marks tell a value left alone from one written.
    light.value1 = 7.0f;
    light.value2 = 8.0f;
    light.value3 = 9.0f;
    light.spare = 5.0f;
    ConvertDbLight(record, light);
    EXPECT_EQ(light.name, "Spot01");
    EXPECT_FLOAT_EQ(light.colour1.x, 1.0f);
    EXPECT_FLOAT_EQ(light.colour1.w, 128.0f / 255.0f);
    EXPECT_NEAR(light.colour2.x, 1.00392f, 1e-5f);
    EXPECT_NEAR(light.colour2.z, 1.00392f, 1e-5f);
    EXPECT_NEAR(light.colour2.w, 2.0f, 1e-6f);
    EXPECT_EQ(light.colour3.w, 0.0f);
    EXPECT_FLOAT_EQ(light.colour3.y, 1.0f);
    EXPECT_EQ(light.value1, 7.0f);
    EXPECT_EQ(light.value2, 0.0f);
    EXPECT_EQ(light.value3, 9.0f);
    EXPECT_EQ(light.spare, 5.0f);
    EXPECT_EQ(light.coneAngle, 0.0f);
    EXPECT_EQ(light.coneCosine, 1.0f);
    EXPECT_EQ(light.exponent, 4.0f);

    // Usable values are taken; a value 1 that is not a number is not.
    record.value1 = 0.5f;
    record.value3 = 3.0f;
    record.coneAngle = 1.0f;
    ConvertDbLight(record, light);
    EXPECT_EQ(light.value1, 0.5f);
    EXPECT_EQ(light.value3, 3.0f);
    EXPECT_FLOAT_EQ(light.coneCosine, std::cos(1.0f));
    // The 0.5 expected below is left from the previous conversion.
    record.value1 = NAN;
    ConvertDbLight(record, light);
    EXPECT_EQ(light.value1, 0.5f);
}

TEST_F(DbLight, ThePlacementIsTheRecordsInTheWorld)
{
    // Moved, turned and scaled, so a placement written as parent-relative would miss the expected
    // world values.
    C3DFrame parent(nullptr, C3DVector(5, 0, 0), CQuaternion(C3DVector(0, 1, 0), 0.7f), 2.0f);
    C3DLight light;
    light.frame.SetParent(&parent, false);
    CDbLight record;
    record.position = C3DVector(1, 2, 3);
    record.orientation = CQuaternion(C3DVector(0, 0, 1), 0.5f);
    ConvertDbLight(record, light);
    EXPECT_TRUE(VectorNear(light.frame.GetPosition(nullptr), C3DVector(1, 2, 3), 1e-5f));
    EXPECT_TRUE(QuaternionNear(light.frame.GetOrientation(nullptr), record.orientation, 1e-5f));
    // The world placement is reached without detaching the light from its parent.
    EXPECT_EQ(light.frame.GetParent(), &parent);
}
