// The Direct3D material set-up: what each kind of material makes of the device
// (the recorded calls, in order) and of the quad batch's colour overrides, for
// a group at once (ApplyMaterial) and for a deferred polygon (SetD3DMaterial).
#include "d3d_calls.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "kit/recording_device.h"
#include "math3d/Material.h"
#include "render/RenderState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The overrides of the batch: the two switches and the two words.
struct Overrides {
    // Each switch decides whether its word replaces that part of a vertex colour: useColor the
    // colour, useAlpha the top byte.
    uint8_t useColor, useAlpha;
    uint32_t color, alpha;
    // Lets a test compare the four values in one expectation.
    bool operator==(const Overrides&) const = default;
};

// The test library finds this by the argument's namespace and prints with it when a comparison
// fails. The switches are cast to int because a uint8_t would print as a character, and they come
// before std::hex, which stays on for the words.
std::ostream& operator<<(std::ostream& out, const Overrides& o)
{
    return out << "switches " << int(o.useColor) << int(o.useAlpha) << std::hex << " colour 0x" << o.color
               << " alpha 0x" << o.alpha;
}

// What the overrides hold before each case: every value seen afterwards was set by the case.
constexpr Overrides kBefore { 1, 1, 0x11111111, 0x22000000 };
// The material colour of every case, (1, 1, 1, 0.5) packed.
constexpr uint32_t kColour = 0x7FFFFFFF;

// The alpha depth steers the set-up: a texture with eight alpha bits can be translucent by itself,
// while one with a single bit is opaque or cut out unless the material's flags say otherwise.
enum class Tex { None, Alpha8, Alpha1 };

class D3DMaterialState : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_alpha8.Initialize(16, 16, PixelFormatFromId(PFID_A8R8G8B8), DDS_TEXTURE | DDS_MANAGED);
        m_alpha1.Initialize(16, 16, PixelFormatFromId(PFID_A1R5G5B5), DDS_TEXTURE | DDS_MANAGED);
        // Both bits, so that translucent groups may be deferred. The ApplyMaterial table replaces
        // this for each of its cases.
        m_state.caps = D3D_CAPS_ALPHA_TEST | D3D_CAPS_DEVICE;
        m_state.depthEnable = D3DZB_TRUE;
    }
    void TearDown() override
    {
        // Done here, while the recording device still exists; the members are destroyed after
        // TearDown.
        m_alpha8.Release();
        m_alpha1.Release();
    }
    C3DMaterial Material(Tex texture, uint32_t flags)
    {
        C3DMaterial m;
        m.texture = texture == Tex::Alpha8 ? &m_alpha8 : texture == Tex::Alpha1 ? &m_alpha1 : nullptr;
        m.flags = flags;
        // Half alpha, so a word taken from this colour is told apart from plain white: 127.5 is
        // cut to 127, hence 0x7F on top.
        m.color2 = C3DVector4(1.0f, 1.0f, 1.0f, 0.5f);
        return m;
    }
    // Gives the overrides values that no set-up here produces, so a word left alone still reads
    // 0x11111111 or 0x22000000 afterwards. The calls are cleared last, so the list then holds just
    // those of the set-up under test.
    void Prepare()
    {
        m_batch.m_useColor = kBefore.useColor;
        m_batch.m_useAlpha = kBefore.useAlpha;
        m_batch.m_overrideColor = kBefore.color;
        m_batch.m_overrideAlpha = kBefore.alpha;
        m_device.ClearCalls();
    }
    Overrides Now() const
    {
        return { m_batch.m_useColor, m_batch.m_useAlpha, m_batch.m_overrideColor, m_batch.m_overrideAlpha };
    }

    kit::RecordingDevice m_device;
    CQuadBatch m_batch;
    CD3DRenderState m_state;
    CTexture m_alpha8, m_alpha1;
};

// The texture factor table of a material with texture factor, before its alpha test.
Lines TextureFactorCalls()
{
    // The prefix is the texture stage. Stage 0 multiplies (operation 4) the texture (argument 2)
    // by the texture factor (argument 3), for colour and alpha alike, and operation 1 turns stages
    // 1 and 2 off. The material's half alpha thus reaches the device by the factor and not by the
    // vertices, which is why the overrides stay untouched in these cases.
    return { "TEXTURE", "0:COLORARG1=2", "0:COLOROP=4", "0:COLORARG2=3", "0:ALPHAARG1=2", "0:ALPHAOP=4",
        "0:ALPHAARG2=3", "1:COLOROP=1", "1:ALPHAOP=1", "2:COLOROP=1", "2:ALPHAOP=1", "TEXTUREFACTOR=0x7FFFFFFF",
        "ALPHABLENDENABLE=1", "SRCBLEND=12", "DESTBLEND=6" };
}

// A texture with its own alpha channel, blended by it.
Lines OwnAlphaCalls()
{
    // Operation 2 takes the first argument alone, so colour and alpha come from the texture and
    // the vertex colour has no part in it.
    return { "TEXTURE", "0:COLORARG1=2", "0:COLOROP=2", "0:COLORARG2=1", "0:ALPHAARG1=2", "0:ALPHAOP=2",
        "0:ALPHAARG2=1", "1:COLOROP=1", "1:ALPHAOP=1", "2:COLOROP=1", "2:ALPHAOP=1", "ALPHABLENDENABLE=1",
        "SRCBLEND=12", "DESTBLEND=6" };
}

// The first list is taken by value and extended, so the shared constants stay as they are when
// calls are nested.
Lines Join(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Comparison 7 is greater-or-equal: with reference 1, alpha 0 is dropped and anything from 1 up is
// drawn.
const Lines kTestOn { "ALPHATESTENABLE=1", "ALPHAREF=1", "ALPHAFUNC=7" };
// Reference and comparison are not sent here, as the device does not look at them while the test
// is off.
const Lines kTestOff { "ALPHATESTENABLE=0" };

// The colour word keeps the full value, the alpha word just its top byte: 0x80FF0000 gives
// 0x80000000. The switches start out unequal, so swapping them or setting both would show.
TEST(D3DVertexColor, SetsBothWordsAndKeepsTheSwitches)
{
    CQuadBatch batch;
    batch.m_useColor = 1;
    batch.m_useAlpha = 0;
    batch.SetVertexColor(0x80FF0000);
    EXPECT_EQ(batch.m_overrideColor, 0x80FF0000u);
    EXPECT_EQ(batch.m_overrideAlpha, 0x80000000u);
    EXPECT_EQ(batch.m_useColor, 1);
    EXPECT_EQ(batch.m_useAlpha, 0);
}

TEST_F(D3DMaterialState, GroupsWithoutMaterialShowInColoursThatStartAgainEachFrame)
{
    m_state.Reset();
    // Each group without material adds 0x00102030 to the running colour, so neighbouring groups
    // can be told apart on screen.
    const uint32_t expected[] = { 0x00102030, 0x00204060, 0x00306090 };
    for (uint32_t colour : expected) {
        Prepare();
        EXPECT_EQ(m_state.ApplyMaterial(&m_batch, nullptr, 0, 0), D3D_DRAW_NOW);
        EXPECT_EQ(d3dcalls::Lines(m_device), (Lines { "0:COLOROP=3", "ALPHATESTENABLE=0" }));
        EXPECT_EQ(Now(), (Overrides { 1, 1, colour, 0 }));
    }
    // Back to 0, so the next colour is the first again. SetD3DMaterial steps the same counter as
    // ApplyMaterial, hence the same value and the same calls.
    m_state.Reset();
    Prepare();
    m_state.SetD3DMaterial(&m_batch, nullptr, 0, 0);
    EXPECT_EQ(d3dcalls::Lines(m_device), (Lines { "0:COLOROP=3", "ALPHATESTENABLE=0" }));
    EXPECT_EQ(Now(), (Overrides { 1, 1, 0x00102030, 0 }));
}

TEST_F(D3DMaterialState, ResetSetsTheFrameDefaultsInOrder)
{
    // Any value but 0 would do; it shows that Reset clears the colour and does not merely find it
    // clear.
    m_state.missingColor = 0x00306090;
    m_state.Reset();
    EXPECT_EQ(m_state.missingColor, 0u);
    // Operation 3 takes the second argument, here the vertex colour (0), so a draw before any
    // material shows its vertices' colour. Blending is off, though both factors are already set to
    // one for whoever turns it on.
    EXPECT_EQ(d3dcalls::Lines(m_device),
        (Lines { "0:TSS13=1", "0:TSS14=1", "ALPHABLENDENABLE=0", "0:COLORARG1=2", "0:COLORARG2=0", "0:COLOROP=3",
            "0:ALPHAARG1=2", "0:ALPHAARG2=0", "0:ALPHAOP=3", "SRCBLEND=2", "DESTBLEND=2", "0:TSS16=2",
            "0:TSS17=2" }));
}

TEST_F(D3DMaterialState, ApplyMaterialAnswersAndSetsEachKindOfMaterial)
{
    const uint32_t VT = MATERIAL_VARIABLE_TRANSPARENCY, ADD = MATERIAL_ADDITIVE, SUB = MATERIAL_SUBTRACTIVE,
                   OPA = MATERIAL_OPACITY;
    // The two sets differ in D3D_CAPS_DEVICE alone. Without it ApplyMaterial cannot put a
    // translucent group off and sets it up at once.
    const uint32_t defer = D3D_CAPS_ALPHA_TEST | D3D_CAPS_DEVICE, now = D3D_CAPS_ALPHA_TEST;
    const Overrides kept = kBefore;
    struct Case {
        const char* what;
        Tex texture;
        uint32_t flags, caps;
        uint8_t gouraud, depth;
        int answer;
        Lines calls;
        Overrides after;
    };
    // The end of the list for opaque groups with depth on. With Gouraud shading the last operation
    // is 4, texture times vertex colour, so that case writes its list out.
    const Lines opaqueTail { "ALPHABLENDENABLE=0", "ZWRITEENABLE=1", "ZENABLE=1", "0:COLOROP=2" };
    // A deferred group must leave no trace: no calls and the overrides as they were, since its
    // set-up comes when the queue is drawn. Variable transparency or eight alpha bits defer,
    // except that an additive group with a one-bit texture is drawn now, with depth writes off.
    // With the defer bit clear, the translucent set-up runs first and the opaque one over it:
    // blending ends up off, and the words still hold 0x7FFFFFFF and 0x7F000000 while the opaque
    // part has reset the switches.
    const Case cases[] = {
        { "variable transparency, textured", Tex::Alpha1, VT, defer, 0, 1, D3D_DEFER, {}, kept },
        { "variable transparency, untextured", Tex::None, VT, defer, 0, 1, D3D_DEFER, {}, kept },
        { "8-bit alpha, opaque by its flags", Tex::Alpha8, 0, defer, 0, 1, D3D_DEFER, {}, kept },
        { "8-bit alpha, additive with variable transparency", Tex::Alpha8, ADD | VT, defer, 0, 1, D3D_DEFER, {},
            kept },
        { "untextured: blending off, depth and alpha test as an opaque group", Tex::None, OPA, defer, 1, 1,
            D3D_DRAW_NOW,
            { "0:COLOROP=3", "ALPHABLENDENABLE=0", "ZWRITEENABLE=1", "ZENABLE=1", "ALPHATESTENABLE=0" },
            { 0, 1, kept.color, kept.alpha } },
        { "untextured, depth off", Tex::None, 0, defer, 0, 0, D3D_DRAW_NOW,
            { "0:COLOROP=3", "ALPHABLENDENABLE=0", "ZWRITEENABLE=0", "ZENABLE=0", "ALPHATESTENABLE=0" },
            { 0, 1, kept.color, kept.alpha } },
        { "1-5-5-5 alpha, opaque", Tex::Alpha1, 0, defer, 0, 1, D3D_DRAW_NOW,
            Join(Join({ "TEXTURE" }, opaqueTail), kTestOff), { 0, 0, kept.color, kept.alpha } },
        { "1-5-5-5 alpha, opaque, Gouraud", Tex::Alpha1, 0, defer, 1, 1, D3D_DRAW_NOW,
            { "TEXTURE", "ALPHABLENDENABLE=0", "ZWRITEENABLE=1", "ZENABLE=1", "0:COLOROP=4", "ALPHATESTENABLE=0" },
            { 0, 0, kept.color, kept.alpha } },
        { "1-5-5-5 alpha, opacity: every vertex opaque, alpha test", Tex::Alpha1, OPA, defer, 0, 1, D3D_DRAW_NOW,
            Join(Join({ "TEXTURE" }, opaqueTail), Join({ "0:ALPHAOP=4" }, kTestOn)),
            { 0, 1, 0xFFFFFFFF, 0xFF000000 } },
        { "opaque, depth off", Tex::Alpha1, 0, defer, 0, 0, D3D_DRAW_NOW,
            { "TEXTURE", "ALPHABLENDENABLE=0", "ZWRITEENABLE=0", "ZENABLE=0", "0:COLOROP=2", "ALPHATESTENABLE=0" },
            { 0, 0, kept.color, kept.alpha } },
        { "additive", Tex::Alpha1, ADD, defer, 0, 1, D3D_DRAW_NOW,
            { "TEXTURE", "0:COLOROP=2", "ALPHABLENDENABLE=1", "SRCBLEND=2", "DESTBLEND=2", "ZWRITEENABLE=0",
                "ZENABLE=1" },
            { 0, 1, kept.color, kept.alpha } },
        { "additive, variable transparency: texture x colour x 2", Tex::Alpha1, ADD | VT, defer, 0, 1,
            D3D_DRAW_NOW,
            { "TEXTURE", "0:COLOROP=5", "ALPHABLENDENABLE=1", "SRCBLEND=2", "DESTBLEND=2", "ZWRITEENABLE=0",
                "ZENABLE=1" },
            { 1, 1, kColour, 0x7F000000 } },
        { "subtractive, depth off", Tex::Alpha1, SUB, defer, 0, 0, D3D_DRAW_NOW,
            { "TEXTURE", "0:COLOROP=2", "ALPHABLENDENABLE=1", "SRCBLEND=1", "DESTBLEND=4", "ZWRITEENABLE=0",
                "ZENABLE=0" },
            { 0, 1, kept.color, kept.alpha } },
        { "defer bit clear, variable transparency: set now, then as opaque", Tex::Alpha1, VT, now, 0, 1,
            D3D_DRAW_NOW,
            Join(Join({ "TEXTURE", "0:COLOROP=4", "0:ALPHAOP=3", "ALPHABLENDENABLE=1", "SRCBLEND=5", "DESTBLEND=6",
                          "ALPHATESTENABLE=0", "TEXTURE" },
                     opaqueTail),
                kTestOff),
            { 0, 0, kColour, 0x7F000000 } },
        { "defer bit clear, 8-bit alpha: set now, then as opaque", Tex::Alpha8, 0, now, 0, 1, D3D_DRAW_NOW,
            Join(Join(Join(OwnAlphaCalls(), { "TEXTURE" }), opaqueTail), kTestOff),
            { 0, 0, kept.color, kept.alpha } },
        { "defer bit clear, untextured variable transparency", Tex::None, VT, now, 0, 1, D3D_DRAW_NOW,
            { "0:COLOROP=3", "ALPHATESTENABLE=0", "ALPHABLENDENABLE=1", "SRCBLEND=5", "DESTBLEND=6", "0:COLOROP=3",
                "ALPHABLENDENABLE=0", "ZWRITEENABLE=1", "ZENABLE=1", "ALPHATESTENABLE=0" },
            { 0, 1, kColour, 0x7F000000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One state object serves the whole table, so the three inputs are set anew each time and
        // no case depends on the one before.
        m_state.caps = c.caps;
        m_state.gouraud = c.gouraud;
        m_state.depth = c.depth;
        const C3DMaterial material = Material(c.texture, c.flags);
        Prepare();
        EXPECT_EQ(m_state.ApplyMaterial(&m_batch, &material, 5, 6), c.answer);
        // Lists are compared element by element, so a call out of order fails just as a missing
        // one does.
        EXPECT_EQ(d3dcalls::Lines(m_device), c.calls);
        EXPECT_EQ(Now(), c.after);
        // An untextured material is still a material: it must not use up a step of the running
        // colour kept for groups without one.
        EXPECT_EQ(m_state.missingColor, 0u);
    }
}

TEST_F(D3DMaterialState, SetD3DMaterialSetsEachStepInFull)
{
    const uint32_t VT = MATERIAL_VARIABLE_TRANSPARENCY, ADD = MATERIAL_ADDITIVE, SUB = MATERIAL_SUBTRACTIVE,
                   OPA = MATERIAL_OPACITY, TF = MATERIAL_TEXTURE_FACTOR;
    const Overrides kept = kBefore;
    struct Case {
        const char* what;
        Tex texture;
        uint32_t flags;
        Lines calls;
        Overrides after;
    };
    // Colour is texture times vertex colour, while alpha is taken from the vertex alone. The alpha
    // override supplies it as 0x7F, and factors 5 and 6 blend by it.
    const Lines ownColourAlpha { "TEXTURE", "0:COLOROP=4", "0:ALPHAOP=3", "ALPHABLENDENABLE=1", "SRCBLEND=5",
        "DESTBLEND=6" };
    // The pairs show the order of the choices. A missing texture comes first; additive wins over
    // eight alpha bits; a texture factor gives the same table for either alpha depth, so it is
    // settled before the depth is looked at. Then eight bits lead to the texture's own alpha, and
    // what remains blends by the material's colour. Unlike ApplyMaterial, no step here sends
    // ZENABLE.
    const Case cases[] = {
        { "1: untextured", Tex::None, OPA, { "0:COLOROP=3", "ALPHATESTENABLE=0" }, kept },
        { "1: untextured, variable transparency: its colour's alpha, blended", Tex::None, VT,
            { "0:COLOROP=3", "ALPHATESTENABLE=0", "ALPHABLENDENABLE=1", "SRCBLEND=5", "DESTBLEND=6" },
            { 0, 1, kColour, 0x7F000000 } },
        { "3: additive", Tex::Alpha8, ADD,
            { "TEXTURE", "0:COLOROP=2", "ALPHABLENDENABLE=1", "SRCBLEND=2", "DESTBLEND=2", "ZWRITEENABLE=0" },
            { 0, 1, kept.color, kept.alpha } },
        { "3: additive, variable transparency", Tex::Alpha1, ADD | VT,
            { "TEXTURE", "0:COLOROP=5", "ALPHABLENDENABLE=1", "SRCBLEND=2", "DESTBLEND=2", "ZWRITEENABLE=0" },
            { 1, 1, kColour, 0x7F000000 } },
        { "4: texture factor, opacity", Tex::Alpha8, TF | OPA, Join(TextureFactorCalls(), kTestOn), kept },
        { "4: texture factor", Tex::Alpha1, TF, Join(TextureFactorCalls(), kTestOff), kept },
        { "5: the texture's own alpha", Tex::Alpha8, OPA, OwnAlphaCalls(), { 0, 0, kept.color, kept.alpha } },
        { "5: subtractive has no step of its own", Tex::Alpha8, SUB, OwnAlphaCalls(),
            { 0, 0, kept.color, kept.alpha } },
        { "6: one alpha bit, opacity", Tex::Alpha1, OPA, Join(ownColourAlpha, kTestOn),
            { 0, 1, kColour, 0x7F000000 } },
        { "6: one alpha bit", Tex::Alpha1, VT, Join(ownColourAlpha, kTestOff), { 0, 1, kColour, 0x7F000000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const C3DMaterial material = Material(c.texture, c.flags);
        Prepare();
        m_state.SetD3DMaterial(&m_batch, &material, 5, 6);
        EXPECT_EQ(d3dcalls::Lines(m_device), c.calls);
        EXPECT_EQ(Now(), c.after);
        // The list says only that a texture was set, so the object is checked apart. The condition
        // also keeps the untextured cases, whose texture pointer is null, from being dereferenced.
        if (!c.calls.empty() && c.calls[0] == "TEXTURE") {
            EXPECT_EQ(m_device.Named("SetTexture").at(0)->object, material.texture->m_texture);
        }
    }
}

} // namespace
