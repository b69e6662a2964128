// Object rendering: the draw-mode table, the flag word an object reaches its
// draw variant with, rejection, the face-material list with its frame copies,
// the timing, and the Direct3D path's least draw form.
#include "gfx2d/QuadBatch.h"
#include "kit/db_meshes.h"
#include "kit/drawn_vertices.h"
#include "kit/estimates.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "kit/recording_device.h"
#include "kit/recording_rasterizer.h"
#include "math3d/Frame.h"
#include "platform/Clock.h"
#include "render/Object.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"
#include "soft_texture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The table is checked twice: by position against a fixed list of names, then by lookup with
// sample flag words. Between them the sample words reach all twelve rows, so the check for a
// software and a Direct3D function covers the whole table.
TEST(C3DDrawModes, TheTwelveModesReachTheirRowsAndAnyOtherTheGeneric)
{
    const std::vector<std::string> order { "Tex1", "Tex2", "Diffuse", "DiffuseTex1", "DiffuseTex2",
        "Specular", "SpecularTex1", "SpecularTex2", "DiffuseSpecular", "DiffuseSpecularTex1",
        "DiffuseSpecularTex2", "Generic" };
    // This has to be an assertion that stops the test, because the loop below indexes the table
    // with the list's size and would run past the end of a shorter table.
    ASSERT_EQ(C3DRenderer::DrawModeRows().size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(C3DRenderer::DrawModeRows()[i].name, order[i]);

    struct Case {
        uint32_t flags;
        const char* row;
    };
    // The first eleven words use just 0x1, 0x2, 0x20000 and 0x40000: texture stages in the low
    // bits, diffuse and specular above. A second stage needs the first, so 0x3 is Tex2 while 2 and
    // 0x20002 fall to Generic. Bits such as 0x4, 0x200, 0x400 and 0x800 belong to the lookup as
    // well: 0x201 is not Tex1.
    const Case cases[] = {
        { 0x1, "Tex1" },
        { 0x3, "Tex2" },
        { 0x20000, "Diffuse" },
        { 0x20001, "DiffuseTex1" },
        { 0x20003, "DiffuseTex2" },
        { 0x40000, "Specular" },
        { 0x40001, "SpecularTex1" },
        { 0x40003, "SpecularTex2" },
        { 0x60000, "DiffuseSpecular" },
        { 0x60001, "DiffuseSpecularTex1" },
        { 0x60003, "DiffuseSpecularTex2" },
        // Bits outside the draw mode do not count.
        { 0x1710001, "Tex1" },
        { 0x10060003 | 0x1000, "DiffuseSpecularTex2" },
        // Anything else is generic.
        { 0, "Generic" },
        { 2, "Generic" },
        { 0x20002, "Generic" },
        { 0x201, "Generic" },
        { 0x401, "Generic" },
        { 0x60004, "Generic" },
        { 0x800 | 0x1, "Generic" },
    };
    for (const Case& c : cases) {
        const C3DDrawModeRow& row = C3DRenderer::DrawModeRow(c.flags);
        EXPECT_EQ(std::string(row.name), c.row) << std::hex << c.flags;
        EXPECT_TRUE(row.soft != nullptr && row.d3d != nullptr);
    }
}

// A textured cube 10 units in front of the pipeline camera, drawn by a software
// renderer into a recording rasteriser.
struct CubeScene {
    CubeScene()
    {
        KitPipelineCamera(camera, CAMERA_PERSPECTIVE);
        // The renderer keeps pointers to members of this same scene, so a scene must stay where it
        // was built; copying it would leave the copy drawing into the original's rasteriser.
        renderer.m_output = C3DSoftOutput { &raster, &state };
        softtexture::MakeImage(texture, false);
        material.texture = &texture;
        material.color1 = C3DVector4(0.5f, 0.25f, 1.0f, 1.0f);
        // One entry is enough for the cube's faces; a group beyond the end of this list would get
        // a null material.
        mesh.groupMaterials = { &material };
        light.flags = LIGHT_DIRECTIONAL | LIGHT_SPECULAR;
        light.colour2 = C3DVector4(1, 1, 1, 1);
        light.colour3 = C3DVector4(1, 1, 1, 1);
    }
    void Render(uint32_t flags, uint32_t tag = 0)
    {
        renderer.RenderSoftware(camera, frame, mesh, flags, tag);
    }

    // Members are initialised in declaration order, so this dummy comes first to reset the world
    // before the frame below is constructed. The comma expression runs the reset and yields 0.
    // Moving it below the frame would reset the world after the frame had been set up.
    int reset = (C3DFrame::ResetWorld(), 0);
    kit::RecordingRasterizer raster;
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
    C3DCamera camera;
    C3DFrame frame { nullptr, C3DVector(0, 0, 10) };
    C3DMesh mesh = KitRenderMesh(KitDbTexturedCube());
    CTexture texture;
    C3DMaterial material;
    C3DLight light;
};

TEST(C3DObjectRendering, TheFlagWordOfTheDrawVariant)
{
    // Each value is one bit, so a case names its changes to the default scene in a single word and
    // the loop tests them one by one.
    enum Extra : uint32_t {
        NONE = 0,
        LIGHT = 1,
        PRESET = 2,
        FOG = 4,
        MESH_BIT = 8,
        NORMALISED = 16,
        BARE = 32
    };
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t extra;
        uint32_t word;
    };
    // Worked example: 0xF00000 with a light keeps its lighting bits 0x400000 and 0x800000, gains
    // diffuse 0x20000 and specular 0x40000, and takes 0x3 for the two texture stages, giving
    // 0xF60003. Without a light both lighting bits go and no colour bit is added, leaving
    // 0x300003. Fog also sets 0x40000, so a fogged object is drawn through a specular row.
    const Case cases[] = {
        { "no light drops lighting", 0x700000, NONE, 0x300003 },
        { "no light drops specular lighting", 0xF00000, NONE, 0x300003 },
        { "lit: diffuse colours", 0x700000, LIGHT, 0x720003 },
        { "lit with specular", 0xF00000, LIGHT, 0xF60003 },
        { "preset colours bit", 0x10300000, NONE, 0x10320003 },
        { "preset diffuse source", 0x300000, PRESET, 0x320003 },
        { "fog", 0x300000, FOG, 0x340003 },
        { "mesh render flag 0x10", 0x300000, MESH_BIT, 0x1380003 },
        { "projection mode 2", 0x300000, NORMALISED, 0x300203 },
        { "the caller's low bits are rebuilt", 0x3000FF, NONE, 0x300003 },
        { "no render vertices: no colour pass", 0x10300000, BARE, 0x10300003 },
    };
    // The mesh's corner pairs serve both texture stages (0x3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, since the changes below stay on the renderer, mesh and
        // camera and would leak into the next word.
        CubeScene s;
        if (c.extra & LIGHT)
            s.renderer.AddLight(&s.light);
        if (c.extra & PRESET)
            s.renderer.SetDiffuseSource(1);
        if (c.extra & FOG)
            s.renderer.SetFog(1);
        if (c.extra & MESH_BIT)
            s.mesh.renderFlags |= MESH_OBJECT_BIT;
        if (c.extra & NORMALISED)
            KitPipelineCamera(s.camera, CAMERA_NORMALISED);
        if (c.extra & BARE)
            s.mesh.renderFlags &= ~MESH_RENDER_VERTICES;
        s.Render(c.flags);
        // The flag word stays in the renderer after the draw, which is what lets the test read it
        // here.
        EXPECT_EQ(s.renderer.m_objectFlags, c.word) << std::hex << s.renderer.m_objectFlags;
        // The per-object settings are back to unset.
        EXPECT_EQ(s.renderer.m_diffuseSource, kPipeUnset);
        EXPECT_EQ(s.renderer.m_fogSetting, kPipeUnset);
        EXPECT_EQ(s.renderer.m_currentDiffuse, nullptr);
    }
}

TEST(C3DObjectRendering, AnObjectOutsideAPlaneDrawsNothingAndClearsTheOverrides)
{
    CubeScene s;
    // The camera sees the cube at z = 10; at z = -50 the whole object lies behind it, so it is
    // rejected before any drawing.
    s.frame.SetPosition(nullptr, C3DVector(0, 0, -50));
    C3DMaterial other;
    C3DMaterial* list[1] = { &other };
    // Every override is set to a local object. If a rejected object left them in place, the next
    // one drawn would pick them up, so the early way out has to clear them just as a finished draw
    // does.
    s.renderer.m_overrideMaterial = &other;
    s.renderer.m_overrideGroupMaterials = list;
    s.renderer.m_drawMaterial = &other;
    s.renderer.m_drawFaceMaterials = list;
    s.Render(0x700000, 7);
    EXPECT_TRUE(s.raster.calls.empty());
    EXPECT_TRUE(s.raster.polygons.empty());
    EXPECT_TRUE(s.renderer.m_polygons.empty());
    // The exact comparison works because a rejected object adds no draw span to the total.
    EXPECT_EQ(s.renderer.m_timings[TIMING_DRAW].total, 0.0);
    EXPECT_EQ(s.renderer.m_overrideMaterial, nullptr);
    EXPECT_EQ(s.renderer.m_overrideGroupMaterials, nullptr);
    EXPECT_EQ(s.renderer.m_drawMaterial, nullptr);
    EXPECT_EQ(s.renderer.m_drawFaceMaterials, nullptr);
    EXPECT_EQ(s.renderer.m_objectParam, 0u);
}

TEST(C3DObjectRendering, FaceMaterialsTakeOverridesAndFrameCopies)
{
    C3DRenderer renderer { nullptr };
    C3DMaterial m0, m1, m2, single;
    m0.name = "m0";
    m1.name = "m1";
    m1.flags = MATERIAL_FRAME_COPY;
    m2.name = "m2";
    C3DMesh mesh;
    mesh.groupFaceCounts = { 1, 1, 1 };
    mesh.groupMaterials = { &m0, &m1, &m2 };

    renderer.BuildFaceMaterials(mesh);
    // This is a reference to the renderer's own array, so each later build changes what it shows.
    // The list holds one entry for each of the three groups and a closing null, hence four.
    const std::vector<C3DMaterial*>& list = renderer.m_groupMaterials;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], &m0);
    ASSERT_EQ(renderer.m_materialCopies.size(), 1u);
    EXPECT_EQ(list[1], &renderer.m_materialCopies.front());
    EXPECT_EQ(list[1]->name, "m1");
    EXPECT_EQ(list[2], &m2);
    EXPECT_EQ(list[3], nullptr);
    // A second object's copy leaves the first where it is.
    C3DMaterial* first = list[1];
    // The rebuild refills the list, which is why the first copy's address was saved beforehand.
    // Faces already queued may still point at that copy, so the container must grow without moving
    // its elements.
    renderer.BuildFaceMaterials(mesh);
    EXPECT_EQ(renderer.m_materialCopies.size(), 2u);
    EXPECT_EQ(&renderer.m_materialCopies.front(), first);
    // Copies last until the next frame begins; from here on the saved addresses must not be
    // followed.
    renderer.BeginFrame();
    EXPECT_TRUE(renderer.m_materialCopies.empty());

    // A group with no entry has no material.
    mesh.groupMaterials = { &m0 };
    // The number of groups comes from the face counts, not from the material list: three counts
    // and one material give one pointer and two nulls before the closing null.
    renderer.BuildFaceMaterials(mesh);
    EXPECT_EQ(renderer.m_groupMaterials, (std::vector<C3DMaterial*> { &m0, nullptr, nullptr, nullptr }));
    // The group array override, then the single one, win over the mesh's.
    C3DMaterial* groups[3] = { &m2, &m0, nullptr };
    renderer.m_overrideGroupMaterials = groups;
    renderer.BuildFaceMaterials(mesh);
    EXPECT_EQ(renderer.m_groupMaterials, (std::vector<C3DMaterial*> { &m2, &m0, nullptr, nullptr }));
    renderer.m_overrideMaterial = &single;
    renderer.BuildFaceMaterials(mesh);
    EXPECT_EQ(renderer.m_groupMaterials, (std::vector<C3DMaterial*> { &single, &single, &single, nullptr }));
}

TEST(C3DObjectRendering, LightingAndDrawingAreTimedOnTheClock)
{
    kit::FakeTime time;
    kit::UseFakeTime use(time);
    // One reading under the fake time, before the step is set, keeps whatever the clock does on
    // first use out of the measured spans.
    CWin32Clock::Global().Now();
    CubeScene s;
    s.renderer.AddLight(&s.light);
    // Every reading of the clock moves it on by 3 ms: each timed span reads it twice.
    time.m_msPerRead = 3;
    s.Render(0xF00000);
    s.Render(0xF00000);
    // Two renders of one 3 ms span each give 6 ms, so the totals are in seconds and add up over
    // objects. The light is needed here: without one the lighting flags are dropped.
    EXPECT_NEAR(s.renderer.m_timings[TIMING_LIGHTING].total, 0.006, 1e-9);
    EXPECT_NEAR(s.renderer.m_timings[TIMING_DRAW].total, 0.006, 1e-9);
    time.m_msPerRead = 0;
}

TEST(C3DObjectRendering, TheDirect3DLeastFormSetsTheMaterialOnceAGroupAndFlushesIt)
{
    // Locals are destroyed in reverse order, so the renderer goes before the batch and the state
    // it points at, and the device goes last.
    kit::RecordingDevice device;
    C3DFrame::ResetWorld();
    CQuadBatch batch;
    CD3DRenderState state;
    C3DRenderer renderer(&batch, &state);
    C3DCamera camera;
    KitPipelineCamera(camera, CAMERA_PERSPECTIVE);
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    C3DMesh mesh = KitRenderMesh(KitDbTexturedCube());
    C3DMaterial material;
    mesh.groupMaterials = { &material };
    // Calls made during set-up are dropped, so that the checks on the first and last call see the
    // render alone.
    device.ClearCalls();
    renderer.RenderDirect3D(camera, frame, mesh, 0x700000);
    const std::vector<const D3DCALLRECORD*> draws = device.Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<CQuadVertex> vertices = kit::DrawnVertices(*draws[0]);
    // Seen head on, the cube shows just its near face: two triangles, six vertices. That face is
    // at z = 9 and one unit to each side, which puts its corners 100/9 = 11.1 pixels from the
    // centre (320, 240) with 1/z = 1/9.
    ASSERT_EQ(vertices.size(), 6u);
    // 1/z is the processor's estimate.
    for (const CQuadVertex& v : vertices) {
        EXPECT_NEAR(v.rhw, 1.0f / 9.0f, 1e-6f + kit::EstimateBound(1.0f / 9.0f));
        EXPECT_NEAR(std::abs(v.x - 320.0f), 100.0f / 9.0f, 1e-3f + kit::EstimateBound(100.0f / 9.0f));
        EXPECT_EQ(v.u0, v.y > 240.0f ? 1.0f : 0.0f);
        EXPECT_EQ(v.v0, v.x > 320.0f ? 1.0f : 0.0f);
        // Alpha is masked out; with no light in the renderer the colour itself must be plain
        // white.
        EXPECT_EQ(v.diffuse | 0xFF000000, 0xFFFFFFFFu);
    }
    // The material's states came before the drawing, nothing after it.
    ASSERT_GE(device.Calls().size(), 2u);
    EXPECT_NE(device.Calls().front().name, "DrawPrimitive");
    EXPECT_EQ(device.Calls().back().name, "DrawPrimitive");
    // An empty batch shows that the group was flushed by the render itself and does not wait for a
    // later call.
    EXPECT_FALSE(batch.HasVertices());
}

} // namespace
