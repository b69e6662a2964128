// The software path's material set-up: what a face group's material asks of the
// rasteriser (colour, texture and palette with their locks, colour key, light
// and state word), when it defers, and what unbinding releases.
#include "gfx2d/Texture.h"
#include "kit/recording_rasterizer.h"
#include "math3d/Material.h"
#include "render/soft/SoftRenderState.h"
#include "soft_texture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

using softtexture::MakeImage;

// Checks material set-up by recording rather than drawing. Each test fills a fresh MaterialSetup,
// runs ApplyMaterial against its recording rasteriser, then compares the returned verdict, the
// order of the recorded calls and the values or pointers they carried. Textured cases also read
// the lock bits and width of the texture's memory image, because ApplyMaterial leaves it locked
// until UnbindMaterialTexture is called with the same material. Tests that look at unbinding alone
// clear the recorded calls first, so that set-up calls don't mix in.
struct MaterialSetup {
    kit::RecordingRasterizer raster;
    CSoftRenderState state;
    C3DMaterial material;
    CTexture texture;

    MaterialSetup(uint8_t gouraud, uint8_t depth)
    {
        state.gouraud = gouraud;
        state.depth = depth;
        // 1.5 lies above the range to exercise the clamp, and 0.5 falls between two byte values to
        // tell truncation from rounding.
        material.color1 = C3DVector4(1.0f, 1.5f, 0.5f, 1.0f);
        // Four different values, so a swapped channel shows; all are exact binary fractions, so
        // the light can be compared with EXPECT_EQ.
        material.color2 = C3DVector4(0.25f, 0.5f, 0.75f, 0.125f);
    }
    uint32_t LastState() const
    {
        // Searched from the end, so the word returned is the one in force when the set-up
        // finished.
        for (auto call = raster.calls.rbegin(); call != raster.calls.rend(); ++call)
            if (call->name == "SetState")
                return call->value;
        // No state was set: a conspicuous value to show up in the failed comparison.
        return 0xDEADBEEF;
    }
};

TEST(SoftRenderState, NoMaterialDrawsOpaqueWhiteFlat)
{
    MaterialSetup s(1, 1);
    EXPECT_EQ(s.state.ApplyMaterial(&s.raster, nullptr), SOFT_DRAW_NOW);
    // Fatal on a mismatch, since the next lines index the recorded calls.
    ASSERT_EQ(s.raster.Names(), (Names { "SetColor", "SetState" }));
    EXPECT_EQ(s.raster.calls[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(s.raster.calls[1].value, RASTER_FLAT);
    s.raster.calls.clear();
    // A null material is accepted here as in ApplyMaterial, and makes no call.
    UnbindMaterialTexture(&s.raster, nullptr);
    EXPECT_TRUE(s.raster.calls.empty());
}

TEST(SoftRenderState, VariableTransparencyAloneDefersWithoutACall)
{
    for (bool textured : { false, true }) {
        MaterialSetup s(1, 1);
        if (textured) {
            MakeImage(s.texture, true);
            s.material.texture = &s.texture;
        }
        // Neither additive nor subtractive is set; with one of them, variable transparency draws
        // at once, as the blend table below expects.
        s.material.flags = MATERIAL_VARIABLE_TRANSPARENCY | MATERIAL_OPACITY;
        EXPECT_EQ(s.state.ApplyMaterial(&s.raster, &s.material), SOFT_DEFER);
        EXPECT_TRUE(s.raster.calls.empty());
        EXPECT_FALSE(s.texture.memoryImage.IsLocked());
    }
}

TEST(SoftRenderState, TheColourChannelsPackTruncatedAndAtMost255)
{
    MaterialSetup s(0, 0);
    EXPECT_EQ(s.state.ApplyMaterial(&s.raster, &s.material), SOFT_DRAW_NOW);
    ASSERT_FALSE(s.raster.calls.empty());
    EXPECT_EQ(s.raster.calls[0].name, "SetColor");
    // 0.5 * 255 is 127.5, which truncates to 0x7F where rounding would give 0x80; 1.5 * 255 is
    // 382.5, held at 0xFF.
    EXPECT_EQ(s.raster.calls[0].value, 0xFFFFFF7Fu); // 1.0, 1.5, 0.5 -> 255, 255, 127
}

TEST(SoftRenderState, UntexturedMaterialsDrawFlatWithOrWithoutGouraudOrDepth)
{
    for (uint8_t gouraud : { 0, 1 })
        for (uint8_t depth : { 0, 1 }) {
            MaterialSetup s(gouraud, depth);
            // Opacity and additive leave no trace without a texture: the word stays RASTER_FLAT,
            // with no colour key call.
            s.material.flags = MATERIAL_OPACITY | MATERIAL_ADDITIVE;
            EXPECT_EQ(s.state.ApplyMaterial(&s.raster, &s.material), SOFT_DRAW_NOW);
            EXPECT_EQ(s.raster.Names(), (Names { "SetColor", "SetState" }));
            // The casts print the switches as numbers; a uint8_t would be streamed as a character.
            EXPECT_EQ(s.LastState(), RASTER_FLAT) << int(gouraud) << int(depth);
        }
}

TEST(SoftRenderState, TexturedStartWordsAndColourKeys)
{
    struct Case {
        bool paletted, keyed;
        uint32_t word;
        Names calls;
        uint32_t key;
    };
    // With depth and gouraud off, a palette adds 0x8000 to the word and a colour key adds
    // 0x400000, so both together turn 0x20000a into 0x60800a. The 16-bit image is keyed by a
    // colour value, the paletted one by palette index 0.
    const Case cases[] = {
        { false, false, 0x20000a, { "SetColor", "SetTexture", "SetState" }, 0 },
        { false, true, 0x60000a, { "SetColor", "SetTexture", "SetColorKey", "SetState" }, 0xFF000000 },
        { true, false, 0x20800a, { "SetColor", "SetTexture", "SetPalette", "SetState" }, 0 },
        { true, true, 0x60800a, { "SetColor", "SetTexture", "SetPalette", "SetColorKeyIndex", "SetState" },
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paletted << c.keyed);
        MaterialSetup s(0, 0);
        MakeImage(s.texture, c.paletted);
        s.material.texture = &s.texture;
        s.material.flags = c.keyed ? uint32_t(MATERIAL_OPACITY) : 0u;
        EXPECT_EQ(s.state.ApplyMaterial(&s.raster, &s.material), SOFT_DRAW_NOW);
        ASSERT_EQ(s.raster.Names(), c.calls);
        EXPECT_EQ(s.raster.calls[1].pointer, &s.texture.memoryImage);
        EXPECT_EQ(s.LastState(), c.word);
        if (c.keyed) {
            // The key is set just before the closing SetState, so it is second from the end: call
            // 2 without a palette, call 3 with one.
            EXPECT_EQ(s.raster.calls[c.calls.size() - 2].value, c.key);
        }
        if (c.paletted) {
            EXPECT_EQ(s.raster.calls[2].pointer, &s.texture.memoryImage.Palette());
        }
        EXPECT_EQ(s.texture.memoryImage.m_flags & PB_LOCK_BITS, PB_LOCK_READ);
    }
}

TEST(SoftRenderState, DepthLightAndBlendBitsAddToTheStartWord)
{
    struct Case {
        uint32_t flags;
        uint8_t gouraud, depth;
        uint32_t word;
    };
    // Depth adds 4 to the paletted start word, 0x20800a to 0x20800e. In the first row opacity
    // makes that 0x60800e, and the blend with variable transparency adds 0x12000000. Additive wins
    // when subtractive is set too. RASTER_GOURAUDMONO is expected with gouraud on and no blend
    // flag; the second and third rows have gouraud on but don't expect it.
    const Case cases[] = {
        { MATERIAL_OPACITY | MATERIAL_ADDITIVE | MATERIAL_VARIABLE_TRANSPARENCY, 1, 1, 0x1260800e },
        { MATERIAL_ADDITIVE | MATERIAL_SUBTRACTIVE, 1, 0, 0x20800a | RASTER_ADD },
        { MATERIAL_SUBTRACTIVE, 1, 1, 0x20800e | RASTER_DESTSUBSRC },
        { MATERIAL_SUBTRACTIVE | MATERIAL_VARIABLE_TRANSPARENCY, 0, 0,
            0x20800a | RASTER_DESTSUBSRC | RASTER_VAR },
        { 0, 1, 1, 0x20800e | RASTER_GOURAUDMONO },
        { 0, 0, 1, 0x20800e },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << int(c.gouraud) << int(c.depth));
        MaterialSetup s(c.gouraud, c.depth);
        MakeImage(s.texture, true);
        s.material.texture = &s.texture;
        s.material.flags = c.flags;
        EXPECT_EQ(s.state.ApplyMaterial(&s.raster, &s.material), SOFT_DRAW_NOW);
        EXPECT_EQ(s.LastState(), c.word);
        // The light follows variable transparency alone; gouraud on its own sets none.
        const bool light = (c.flags & MATERIAL_VARIABLE_TRANSPARENCY) != 0;
        int lights = 0;
        for (const kit::RecordingRasterizer::Call& call : s.raster.calls) {
            if (call.name != "SetLight")
                continue;
            ++lights;
            // The light receives color2 unscaled and in order, x to w.
            EXPECT_EQ(call.f[0], 0.25f);
            EXPECT_EQ(call.f[1], 0.5f);
            EXPECT_EQ(call.f[2], 0.75f);
            EXPECT_EQ(call.f[3], 0.125f);
        }
        // The loop above passes when there is no SetLight at all, so the count is what proves one
        // was made, or none.
        EXPECT_EQ(lights, light ? 1 : 0);
    }
}

TEST(SoftRenderState, TexturesLockAtTheTextureLevelOrTheLastLevel)
{
    struct Case {
        uint8_t level;
        uint32_t width;
    };
    // Three levels of an 8-texel image are 8, 4 and 2 wide; level 5 is past the end and falls back
    // to the last, 2.
    for (const Case& c : { Case { 0, 8 }, Case { 1, 4 }, Case { 2, 2 }, Case { 5, 2 } }) {
        MaterialSetup s(0, 0);
        s.state.textureLevel = c.level;
        MakeImage(s.texture, false, 3);
        s.material.texture = &s.texture;
        s.state.ApplyMaterial(&s.raster, &s.material);
        // While locked, the image reports the width of the locked level, not its full size.
        EXPECT_EQ(s.texture.memoryImage.m_width, c.width) << int(c.level);
        UnbindMaterialTexture(&s.raster, &s.material);
        // Unlocking brings back the full width, whichever level was locked.
        EXPECT_EQ(s.texture.memoryImage.m_width, 8u);
    }
}

TEST(SoftRenderState, UnbindingClearsTheLockBitsUnlocksAndUnbindsThePaletteToo)
{
    MaterialSetup s(1, 1);
    MakeImage(s.texture, true);
    s.material.texture = &s.texture;
    s.material.flags = MATERIAL_OPACITY;
    s.state.ApplyMaterial(&s.raster, &s.material);
    CMemorySurface& image = s.texture.memoryImage;
    EXPECT_EQ(image.m_flags & PB_LOCK_BITS, PB_LOCK_READ);
    EXPECT_EQ(image.Palette().m_flags & PB_LOCK_BITS, PB_LOCK_WRITE);
    // Taken while still locked, so the comparison after unbinding shows that the lock bits go and
    // the image's other flags stay.
    const uint32_t kept = image.m_flags & ~PB_LOCK_BITS;
    s.raster.calls.clear();
    UnbindMaterialTexture(&s.raster, &s.material);
    EXPECT_EQ(image.m_flags, kept);
    EXPECT_EQ(image.Palette().m_flags & PB_LOCK_BITS, 0u);
    ASSERT_EQ(s.raster.Names(), (Names { "SetTexture", "SetPalette" }));
    EXPECT_EQ(s.raster.calls[0].pointer, nullptr);
    EXPECT_EQ(s.raster.calls[1].pointer, nullptr);
    // The rasteriser's current bindings must be empty as well, not only the arguments of the last
    // calls.
    EXPECT_EQ(s.raster.GetTexture(), nullptr);
    EXPECT_EQ(s.raster.GetPalette(), nullptr);

    MaterialSetup plain(0, 0);
    plain.state.ApplyMaterial(&plain.raster, &plain.material); // untextured: nothing to release
    plain.raster.calls.clear();
    UnbindMaterialTexture(&plain.raster, &plain.material);
    EXPECT_TRUE(plain.raster.calls.empty());
}

} // namespace
