/*
 * Takes the panorama item from the bytes of its record and a ZU6 file, through loading, face
 * conversion and near plane clipping, to software frames and recorded Direct3D calls. The tests
 * share global state: Create sets up the camera, the software and hardware cubes, the face images
 * and the renderer, and ResetStatics clears the way for another display. Display must come before
 * Create, since the faces take the display's format. After Look turns the camera, TransformCorners
 * must run before corner flags or ClipFace results match the new view.
 */
#include "warp_item_fixture.h"
#include "kit/current_scene.h"

#include "files/Zu6.h"
#include "gfx2d/QuadBatch.h"
#include "kit/item_body_writer.h"
#include "kit/level_writer.h"
#include "math3d/CubeView.h"
#include "math3d/Matrix.h"
#include "os/png_capture.h"
#include "os/present.h"

#include <cmath>
#include <cstring>

using namespace warptest;

namespace {

// Takes degrees and turns them into radians. Quaternion products do not commute, so the order of
// the factors is part of which views FindView finds.
CQuaternion YawPitch(float yawDegrees, float pitchDegrees)
{
    const float k = 3.14159265f / 180.0f;
    CQuaternion yaw(C3DVector(0, 1, 0), yawDegrees * k);
    CQuaternion pitch(C3DVector(1, 0, 0), pitchDegrees * k);
    return yaw * pitch;
}

// Turns the global camera and nothing else: the software cube's corners keep the former view until
// TransformCorners runs.
void Look(const CQuaternion& q)
{
    g_WarpCamera.GetFrame().SetOrientation(nullptr, q);
}

// The index table holds four corner numbers for each face, so face 2 uses entries 8 to 11. The
// flags are those left by the last TransformCorners.
int BehindCorners(int face)
{
    int n = 0;
    for (int k = 0; k < 4; ++k)
        n += (g_WarpSoftCube.m_cornerFlags[g_WarpSoftCube.m_indices[size_t(face * 4 + k)]] & WARP_CORNER_BEHIND) != 0;
    return n;
}

// A view in which face 0 has `behind` corners behind the near plane.
bool FindView(int behind, CQuaternion& found)
{
    // Tries 18 yaws by 18 pitches, from 0 to 85 degrees, and takes the first match. On success the
    // camera and the corners are left at the view found. On failure the result is untouched and
    // the camera stays at the last view tried.
    for (float yaw = 0; yaw < 90; yaw += 5)
        for (float pitch = 0; pitch < 90; pitch += 5) {
            Look(YawPitch(yaw, pitch));
            g_WarpSoftCube.TransformCorners(g_WarpCamera);
            if (BehindCorners(0) == behind) {
                found = YawPitch(yaw, pitch);
                return true;
            }
        }
    return false;
}

} // namespace

TEST_F(WarpItemTest, LoaderReadsTheNameAndTheFile)
{
    // A zero or negative length reads as an empty string and takes no further bytes: after the
    // length 0x80000000, the most negative one, the file name is still read whole. A body that
    // ends before the second string, or that promises 100 bytes and holds 5, makes the load fail.
    struct {
        std::vector<uint8_t> body;
        bool read;
        const char* name;
        const char* file;
    } cases[] = {
        { KitWarpItemBody("Pano", "Pano\\Hall.zu6"), true, "Pano", "Pano\\Hall.zu6" },
        { KitItemBody().Length(0).Length(-7, "xx"), true, "", "" },
        { KitItemBody().Length(int32_t(0x80000000)).String("f.zu6"), true, "", "f.zu6" },
        { KitItemBody().String("Pano"), false, "", "" },
        { KitItemBody().Length(100, "short"), false, "", "" },
    };
    for (const auto& c : cases) {
        int handle = OpenBytes(c.body);
        void* description = nullptr;
        EXPECT_EQ(CWarpItem::Loader(handle, &description), c.read) << c.name << c.file;
        m_core->GetFileManager().Close(handle);
        // A failed load must leave the pointer null, so there is nothing to free on this path.
        if (!c.read) {
            EXPECT_EQ(description, nullptr);
            continue;
        }
        auto* desc = static_cast<CWarpItemDesc*>(description);
        EXPECT_EQ(desc->name, c.name);
        EXPECT_EQ(desc->file, c.file);
        // The description made by Loader belongs to the caller, who gives it back through Free.
        CWarpItem::Free(description, nullptr);
    }
    // The level text writes the same body from its words.
    KitLevel level = KitParseLevel("level L\ndecor D\nscene 0 Warp_1\nitem Pano CWarpItem strings Pano Zu6\\Hall.zu6\n");
    EXPECT_EQ(level.decors[0].scenes[0].items[0].body, KitWarpItemBody("Pano", "Zu6\\Hall.zu6"));
}

TEST_F(WarpItemTest, CreaterMakesTheScenesPanorama)
{
    Display(false, 640, 480, PFID_R5G6B5);
    ASSERT_TRUE(CWarpItem::Register());
    CDecor decor;
    decor.Activate();
    HandleScene scene;
    ASSERT_TRUE(scene.Create(&decor, "Warp_1", nullptr, 0));
    // The handle must be set before the scene is activated, because the item is expected to carry
    // it once the scene is active.
    scene.SetHandle(42);
    scene.AddItem(SceneRecord("Pano", "CWarpItem", CWarpItem::Creater,
        new CWarpItemDesc { "Pano", WritePicturePanorama("Hall.zu6", 64) }));
    ASSERT_TRUE(scene.Activate());

    auto* item = dynamic_cast<CWarpItem*>(scene.GetPanorama());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetKind(), uint32_t(ITEM_KIND_WARP));
    EXPECT_EQ(item->GetName(), "Pano");
    EXPECT_EQ(item->GetScriptHandle(), 42u);
    EXPECT_TRUE(item->GetNotify());
    EXPECT_EQ(item->GetNotifyTarget(), &scene);
    // Region k (0 top-left, clockwise to 7 left, 8 centre) shows cursor k.
    for (int k = 0; k < WARP_CURSOR_REGIONS; ++k)
        EXPECT_EQ(item->GetCursor(k), k) << k;
    // Even the middle of the screen is no hit, although the item fills the whole display.
    EXPECT_FALSE(item->HitTest(0.5f, 0.5f));
    EXPECT_EQ(item->GetFieldOfView(), 76.0f);
    EXPECT_EQ(item->GetWidth(), 640.0f);
    EXPECT_EQ(g_nWarpScreenWidth, 640);
    EXPECT_EQ(g_nWarpScreenHeight, 480);
    EXPECT_EQ(g_nWarpFaceSize, 64);
    EXPECT_NE(g_pWarpRenderer, nullptr);
    // The camera's centre is half the display, while the viewport's right and bottom are
    // inclusive, hence 639 and 479 for 640 by 480.
    EXPECT_EQ(g_WarpCamera.m_CenterX, 320.0f);
    EXPECT_EQ(g_WarpCamera.m_CenterY, 240.0f);
    EXPECT_EQ(g_WarpCamera.m_Near, 1.5f);
    EXPECT_NEAR(g_WarpCamera.m_FieldOfView, 76.0f * 3.1415927f / 180.0f, 1e-6);
    EXPECT_EQ(g_WarpCamera.m_Viewport.right, 639);
    EXPECT_EQ(g_WarpCamera.m_Viewport.bottom, 479);
    // The face is 64 pixels wide, yet each map has 1024 row masks: their number does not follow
    // the face size.
    for (int f = 0; f < WARP_FACE_COUNT; ++f)
        EXPECT_EQ(item->GetDirtyMaps()[f].m_rowMasks.size(), 1024u);

    // Ending the scene ends its item and with it the renderer, before the decor is closed.
    scene.UnActivate();
    EXPECT_EQ(g_pWarpRenderer, nullptr);
    decor.UnActivate();
}

TEST_F(WarpItemTest, AMissingFileMakesNoItem)
{
    Display(false, 640, 480, PFID_R5G6B5);
    // This name has 309 characters and must appear whole in the log line, so a fixed buffer that
    // cuts the path would be noticed.
    const std::string longName = "Pano\\" + std::string(300, 'n') + ".zu6";
    for (const std::string& file : { std::string("Pano\\Missing.zu6"), longName }) {
        m_log.Clear();
        CWarpItemDesc desc { "Pano", file };
        EXPECT_EQ(CWarpItem::Creater(&desc, nullptr), nullptr);
        // The lines run from the innermost call outwards: Loadpanorama, Create, Creater. The
        // literal is split after \xE9 because the next letter, a, is a hexadecimal digit and would
        // be read as part of the escape.
        const std::string lines = "Erreur( CWarpItem \\ Loadpanorama ) : Erreur ouverture fichier " + file + " !\n"
            + "Erreur( CWarpItem \\ Create ) : Lecture panarama impossible !\n"
            + "Erreur( CWarpItem \\ Creater ) : Erreur cr\xE9" "ation objet  !\n";
        // Other lines may come first in the log, so the end of the text is compared. The length is
        // asserted beforehand, since the subtraction would wrap around on a shorter text.
        const std::string text = m_log.Text();
        ASSERT_GE(text.size(), lines.size());
        EXPECT_EQ(text.substr(text.size() - lines.size()), lines);
        EXPECT_EQ(g_pWarpRenderer, nullptr);
    }
}

TEST_F(WarpItemTest, FacesTakeTheDisplaysFormat)
{
    struct {
        bool hardware;
        uint32_t format;
        // On hardware the texture may be larger than the face: 768 pixels go into a texture of
        // 1024, while 512 fits its own size. In software both are equal.
        uint16_t size;
        uint32_t textureSize;
        void (*convert)(const void*, void*, uint32_t, uint32_t, int32_t);
    } cases[] = {
        { false, PFID_R5G5B5, 64, 64, ConvertImage24To555Dither },
        { false, PFID_R5G6B5, 64, 64, ConvertImage24To565Dither },
        { false, PFID_A8R8G8B8, 64, 64, ConvertImage24To32 },
        { true, PFID_R5G6B5, 768, 1024, ConvertImage24To565Dither },
        { true, PFID_A8R8G8B8, 512, 512, ConvertImage24To32 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + (c.hardware ? " hardware " : " software ") + std::to_string(c.size));
        CWarpItem::ResetStatics();
        Display(c.hardware, 640, 480, c.format);
        const std::string file = WritePicturePanorama("Faces.zu6", c.size);
        CWarpItem item;
        ASSERT_TRUE(item.Create("Pano", file.c_str(), 0, 0, 640, 480));

        // A second loader decodes the same file on its own, so the item's faces are compared with
        // a conversion done here.
        CZu6Loader reference;
        ASSERT_TRUE(reference.CheckVersion("v2.00.00"));
        ASSERT_TRUE(reference.Open(file.c_str()));
        CMemorySurface staging(c.size, c.size, PixelFormatFromId(PFID_R8G8B8), c.size, 1);
        const CPixelFormat format = PixelFormatFromId(c.format);
        for (int f = 0; f < WARP_FACE_COUNT; ++f) {
            CPixelBuffer* face = g_DirtyBlockSaver.m_faces[f];
            // In software the faces are the memory buffers inside the images; in hardware they are
            // the surface images themselves.
            ASSERT_EQ(face, c.hardware ? static_cast<CPixelBuffer*>(&g_WarpFaceImages[f]) : &g_WarpFaceImages[f].m_memory);
            staging.LockWithFlags(PB_LOCK_WRITE, 0);
            // ReadFace takes no face number; successive calls hand out the faces one after the
            // other, so this loop has to run in face order and read every face.
            ASSERT_TRUE(reference.ReadFace(staging));
            face->LockWithFlags(PB_LOCK_READ, 0);
            EXPECT_EQ(face->m_width, c.textureSize);
            EXPECT_EQ(face->m_height, c.textureSize);
            EXPECT_EQ(face->m_format, format);
            if (!c.hardware) {
                // Software rows are 32 texels longer than the picture, as in the faces of the span
                // tests.
                EXPECT_EQ(face->m_pitch, int32_t(c.size) + 32);
            }
            // The reference is laid out with the face's own pitch so that row offsets agree. The
            // comparison stops at the picture's width: a 768-pixel face of two bytes a pixel
            // compares 1536 bytes a row and leaves the rest of the texture alone.
            std::vector<uint8_t> expected(size_t(face->m_pitch) * c.size * format.BytesPerPixel());
            c.convert(staging.m_data, expected.data(), c.size, c.size, face->m_pitch);
            const size_t rowBytes = size_t(c.size) * format.BytesPerPixel();
            for (uint32_t y = 0; y < c.size; ++y)
                ASSERT_EQ(memcmp(face->Row(y), &expected[y * size_t(face->RowBytes())], rowBytes), 0) << "face " << f << " row " << y;
            // Before Unlock the flag word is cut down to the bits that outlast a lock, so the read
            // or write request of this lock does not stay behind.
            face->m_flags &= PB_KEEP_ON_UNLOCK;
            face->Unlock();
            staging.m_flags &= PB_KEEP_ON_UNLOCK;
            staging.Unlock();
        }
        reference.Close();
    }
}

TEST_F(WarpItemTest, EveryNewItemMakesTheFacesAnew)
{
    Display(false, 640, 480, PFID_R5G6B5);
    const std::string file = WritePicturePanorama("Hall.zu6", 32);
    // The mark works as a tracer: a buffer that is kept still carries it, and one that is made
    // anew has lost it.
    const uint32_t mark = 0x100; // an owner bit of the flag word
    auto marked = [&] {
        int n = 0;
        for (CSurfaceImage& image : g_WarpFaceImages)
            n += (image.m_memory.m_flags & mark) != 0;
        return n;
    };
    {
        // The block ends the first item before the second is created.
        CWarpItem first;
        ASSERT_TRUE(first.Create("A", file.c_str(), 0, 0, 640, 480));
        for (CSurfaceImage& image : g_WarpFaceImages)
            image.m_memory.m_flags |= mark;
        // A load without a new item keeps the faces of the same size.
        ASSERT_TRUE(CWarpItem::Loadpanorama(file.c_str()));
        EXPECT_EQ(marked(), 6);
    }
    CWarpItem second;
    ASSERT_TRUE(second.Create("B", file.c_str(), 0, 0, 640, 480));
    // File and size are the same as before, so it is the new item, not a change of size, that
    // replaces the faces.
    EXPECT_EQ(marked(), 0);
}

TEST_F(WarpItemTest, TheDecorsSoundGoesOnBetweenFaces)
{
    Display(false, 640, 480, PFID_R5G6B5);
    const std::string file = WritePicturePanorama("Hall.zu6", 32);
    // Without a current scene the load makes no sound steps.
    ASSERT_TRUE(CWarpItem::Loadpanorama(file.c_str()));
    EXPECT_EQ(CountingSounds::s_updates, 0);
    kit::EnterScene(m_core, new CScene, "Warp_1");
    // Entering the scene may step the sounds itself, so the count starts again here. The load then
    // adds one step for each of the six faces.
    CountingSounds::s_updates = 0;
    ASSERT_TRUE(CWarpItem::Loadpanorama(file.c_str()));
    EXPECT_EQ(CountingSounds::s_updates, 6);
    kit::LeaveScene(m_core);
}

TEST_F(WarpItemTest, NearPlaneCutsTheFaces)
{
    Display(false, 640, 480, PFID_R5G6B5);
    CWarpItem item;
    ASSERT_TRUE(item.Create("Pano", WritePicturePanorama("Hall.zu6", 32).c_str(), 0, 0, 640, 480));
    SWarpCubeVertex polygon[WARP_CUBE_MAX_POLYGON];
    uint32_t orFlags = 0;

    // Along an axis: the front face whole, the four sides cut, the back face skipped.
    Look(CQuaternion());
    g_WarpSoftCube.TransformCorners(g_WarpCamera);
    // With the camera on an axis, each side face has two corners ahead and two behind. The two
    // kept and the two cut on the near plane make four.
    const int axisCounts[WARP_CUBE_FACES] = { 4, 0, 4, 4, 4, 4 };
    for (int f = 0; f < WARP_CUBE_FACES; ++f)
        EXPECT_EQ(g_WarpSoftCube.ClipFace(g_WarpCamera, f, polygon, orFlags), axisCounts[f]) << f;

    // One, two, three corners of face 0 behind: five, four, three vertices.
    for (int behind = 1; behind <= 3; ++behind) {
        CQuaternion view;
        ASSERT_TRUE(FindView(behind, view)) << behind;
        Look(view);
        g_WarpSoftCube.TransformCorners(g_WarpCamera);
        // Clipping keeps the corners in front and adds two points where the edges cross the near
        // plane: one corner behind gives 3 + 2 = 5, and three behind give 1 + 2 = 3.
        const int count = g_WarpSoftCube.ClipFace(g_WarpCamera, 0, polygon, orFlags);
        EXPECT_EQ(count, 6 - behind) << behind;
        EXPECT_EQ(orFlags, WARP_CORNER_BEHIND);
        int crossings = 0;
        for (int i = 0; i < count; ++i) {
            // A point made on the near plane has w exactly 0.5, which is why equality can be
            // tested. It is also the largest w, as w shrinks with distance.
            crossings += polygon[i].w == 0.5f;
            EXPECT_GT(polygon[i].w, 0.0f);
            EXPECT_LE(polygon[i].w, 0.5f);
        }
        EXPECT_EQ(crossings, 2) << behind;
    }
}

TEST_F(WarpItemTest, SoftwareClearsTheBackBufferAndHardwareDoesNot)
{
    for (bool hardware : { false, true }) {
        SCOPED_TRACE(hardware ? "hardware" : "software");
        CWarpItem::ResetStatics();
        // The core is told 320 by 240 while the back buffer is 400 by 300, so Display, which keeps
        // them equal, cannot be used. The difference leaves a strip that the panorama does not
        // cover.
        m_core->SetDisplay(hardware, 320, 240, PFID_R5G6B5);
        MakeBackBuffer(400, 300, PFID_R5G6B5);
        CWarpItem item;
        ASSERT_TRUE(item.Create("Pano", WritePicturePanorama("Hall.zu6", 32).c_str(), 0, 0, 320, 240));
        g_BackBuffer.LockWithFlags(PB_LOCK_WRITE, 0);
        for (uint32_t y = 0; y < 300; ++y)
            memset(g_BackBuffer.Row(y), 0xFF, 400 * 2);
        g_BackBuffer.m_flags &= PB_KEEP_ON_UNLOCK;
        g_BackBuffer.Unlock();
        item.Draw();
        g_BackBuffer.LockWithFlags(PB_LOCK_READ, 0);
        // This pixel lies outside the 320 by 240 picture, so its value shows whether the buffer
        // was cleared. Software turns the 0xFFFF to 0; hardware leaves it.
        const uint16_t outside = *reinterpret_cast<const uint16_t*>(g_BackBuffer.PixelAt(380, 280));
        EXPECT_EQ(outside, hardware ? 0xFFFF : 0);
        g_BackBuffer.m_flags &= PB_KEEP_ON_UNLOCK;
        g_BackBuffer.Unlock();
    }
}

TEST_F(WarpItemTest, NothingIsDrawnWithoutFacesOrRenderer)
{
    Display(false, 640, 480, PFID_R5G6B5);
    CWarpItem item;
    ASSERT_TRUE(item.Create("Pano", WritePicturePanorama("Hall.zu6", 32).c_str(), 0, 0, 640, 480));
    // The item still exists, but its faces and the renderer are gone; a face size of -1 stands for
    // no faces.
    CWarpItem::ReleasePanorama();
    EXPECT_EQ(g_pWarpRenderer, nullptr);
    EXPECT_EQ(g_nWarpFaceSize, -1);
    g_BackBuffer.LockWithFlags(PB_LOCK_WRITE, 0);
    // Draw would change this row by drawing and also by clearing, so the surviving 0x5A shows that
    // it did neither.
    memset(g_BackBuffer.Row(0), 0x5A, 640 * 2);
    g_BackBuffer.m_flags &= PB_KEEP_ON_UNLOCK;
    g_BackBuffer.Unlock();
    item.Draw();
    g_BackBuffer.LockWithFlags(PB_LOCK_READ, 0);
    EXPECT_EQ(g_BackBuffer.Row(0)[0], 0x5A);
    g_BackBuffer.m_flags &= PB_KEEP_ON_UNLOCK;
    g_BackBuffer.Unlock();

    // A second item's Create replaces the renderer; the first item's end leaves it.
    CWarpItem second;
    ASSERT_TRUE(second.Create("B", WritePicturePanorama("Hall.zu6", 32).c_str(), 0, 0, 640, 480));
    // The pointer is kept to show that the first item's Destroy does not take down the renderer
    // that the second is using.
    CWarpRenderer* renderer = g_pWarpRenderer;
    item.Destroy();
    EXPECT_EQ(g_pWarpRenderer, renderer);
    second.Destroy();
    EXPECT_EQ(g_pWarpRenderer, nullptr);
}

TEST_F(WarpItemTest, HardwareDrawsEachFaceWithItsStates)
{
    Display(true, 640, 480, PFID_R5G6B5);
    CWarpItem item;
    ASSERT_TRUE(item.Create("Pano", WritePicturePanorama("Hall.zu6", 512).c_str(), 0, 0, 640, 480));
    CQuaternion view;
    // One corner behind the near plane gives face 0 five vertices, the case with the longest list
    // of triangles in this test's loop.
    ASSERT_TRUE(FindView(1, view));
    Look(view);
    IDirect3DDevice3* device = m_device.Device();
    // Both Z states start at 1, so that switching them off and restoring them is visible in the
    // calls. With 0 to begin with, a missing restore would leave the same state.
    device->SetRenderState(D3DRENDERSTATETYPE(D3DRENDERSTATE_ZENABLE), 1);
    device->SetRenderState(D3DRENDERSTATETYPE(D3DRENDERSTATE_ZWRITEENABLE), 1);
    // Drops the calls made while setting up, so the recording starts at the item's own BeginScene.
    m_device.ClearCalls();
    item.Draw();

    // The software polygons of the same view: the device's corners lie half a pixel
    // up and left of them (Direct3D's pixel centres on whole numbers).
    g_WarpSoftCube.TransformCorners(g_WarpCamera);
    std::vector<std::vector<SWarpCubeVertex>> polygons;
    for (int f = 0; f < WARP_CUBE_FACES; ++f) {
        SWarpCubeVertex p[WARP_CUBE_MAX_POLYGON];
        uint32_t orFlags;
        // ClipFace fills the array before the range is copied. A face out of view returns 0 and
        // leaves an empty polygon, which keeps the list's index equal to the face number.
        polygons.emplace_back(p, p + g_WarpSoftCube.ClipFace(g_WarpCamera, f, p, orFlags));
    }

    const auto& calls = m_device.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "BeginScene");
    EXPECT_EQ(calls.back().name, "EndScene");
    size_t at = 1;
    // Compares the next recorded call and moves on, even when the name or arguments differ. The
    // ASSERT returns from the lambda alone, so past the end of the list the position stays where
    // it is.
    auto expect = [&](const char* name, std::vector<DWORD> args) {
        ASSERT_LT(at, calls.size());
        EXPECT_EQ(calls[at].name, name) << at;
        EXPECT_EQ(calls[at].args, args) << name << " at " << at;
        ++at;
    };
    bool sawFive = false;
    for (int f = 0; f < WARP_CUBE_FACES; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        expect("SetRenderState", { D3DRENDERSTATE_ALPHABLENDENABLE, 0 });
        expect("GetRenderState", { D3DRENDERSTATE_ZWRITEENABLE });
        expect("GetRenderState", { D3DRENDERSTATE_ZENABLE });
        expect("SetRenderState", { D3DRENDERSTATE_ZWRITEENABLE, 0 });
        expect("SetRenderState", { D3DRENDERSTATE_ZENABLE, 0 });
        expect("SetTextureStageState", { 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1 });
        // The texture is an object and not a number, so it is compared through the call's object,
        // and the position is advanced by hand.
        ASSERT_EQ(calls[at].name, "SetTexture");
        EXPECT_EQ(calls[at].object, g_WarpFaceImages[f].m_texture);
        ++at;
        expect("SetRenderState", { D3DRENDERSTATE_ALPHATESTENABLE, 1 });
        expect("SetRenderState", { D3DRENDERSTATE_ALPHAREF, 1 });
        expect("SetRenderState", { D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL });
        expect("SetRenderState", { D3DRENDERSTATE_ALPHABLENDENABLE, 1 });
        expect("SetRenderState", { D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA });
        expect("SetRenderState", { D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA });
        expect("SetTextureStageState", { 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1 });
        expect("SetTextureStageState", { 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1 });
        // One texel a pixel, as the software cube reads, the texture clamped.
        expect("SetTextureStageState", { 0, D3DTSS_MAGFILTER, D3DTFG_POINT });
        expect("SetTextureStageState", { 0, D3DTSS_MINFILTER, D3DTFN_POINT });
        expect("SetTextureStageState", { 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP });
        expect("SetTextureStageState", { 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP });
        const std::vector<SWarpCubeVertex>& polygon = polygons[size_t(f)];
        // The states are set and restored for a face out of view as well; it is the draw call
        // alone that is left out.
        if (!polygon.empty()) {
            ASSERT_EQ(calls[at].name, "DrawPrimitive");
            auto v = kit::RecordingDevice::Vertices<CQuadVertex>(calls[at]);
            const size_t n = polygon.size();
            // The fan is sent as a list of separate triangles: five corners make three triangles
            // and so nine vertices.
            ASSERT_EQ(v.size(), 3 * (n - 2));
            sawFive |= n == 5;
            // (P0, P1, P2), (P2, P0, P3), (P3, P0, P4).
            std::vector<size_t> order = { 0, 1, 2 };
            for (size_t k = 3; k < n; ++k)
                order.insert(order.end(), { k - 1, 0, k });
            for (size_t i = 0; i < v.size(); ++i) {
                const SWarpCubeVertex& p = polygon[order[i]];
                EXPECT_NEAR(v[i].x, p.x - 0.5f, 1e-3f);
                EXPECT_NEAR(v[i].y, p.y - 0.5f, 1e-3f);
                EXPECT_EQ(v[i].rhw, p.w);
                // The depth comes from w: a point on the near plane has w 0.5 and gets z 0.5, and
                // farther points move towards 1.
                EXPECT_EQ(v[i].z, 1.0f - p.w);
                EXPECT_EQ(v[i].u0, p.u);
                EXPECT_EQ(v[i].v0, p.v);
            }
            ++at;
        }
        expect("SetRenderState", { D3DRENDERSTATE_ZWRITEENABLE, 1 });
        expect("SetRenderState", { D3DRENDERSTATE_ZENABLE, 1 });
    }
    // The one call left is EndScene, so nothing unexpected was recorded after the last face.
    EXPECT_EQ(at + 1, calls.size());
    // Makes sure that the five-cornered case was really among the polygons compared.
    EXPECT_TRUE(sawFive);
    EXPECT_EQ(m_device.RenderState(D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(m_device.RenderState(D3DRENDERSTATE_ZWRITEENABLE), 1u);
}

// Where a face's picture shows a texel, for the quads laid on it: each corner of
// every face the software cube draws whole, at its texture coordinates, projects
// to the corner's place; so do the middles of its edges.
TEST_F(WarpItemTest, AFacesTexelsLieWhereTheSoftwareCubeShowsThem)
{
    for (int32_t size : { 768, 256 }) {
        SCOPED_TRACE(size);
        // The cube and the camera are local, so this test needs no item and leaves the shared
        // camera alone.
        CWarpCube cube;
        cube.BuildGeometry(size);
        ASSERT_EQ(cube.FaceSize(), size);
        C3DCamera camera;
        camera.SetCenter(320.0f, 240.0f);
        camera.SetViewport(CScreenRect(0, 0, 639, 479));
        camera.SetFieldOfView(1.3f, 640, 480, 640, 480);
        // A tilted axis turns the faces out of line with the screen, so the comparison includes
        // perspective along the edges.
        camera.GetFrame().SetOrientation(nullptr, CQuaternion(C3DVector(0.3f, 1.0f, 0.2f), 0.4f));
        cube.TransformCorners(camera);
        int whole = 0;
        for (int f = 0; f < WARP_CUBE_FACES; ++f) {
            SWarpCubeVertex polygon[WARP_CUBE_MAX_POLYGON];
            uint32_t orFlags = 0;
            // A cut polygon has vertices that are not corners of the face, and the projection
            // below divides by z, so only faces wholly in front are used.
            if (cube.ClipFace(camera, f, polygon, orFlags) != 4 || orFlags)
                continue;
            ++whole;
            auto project = [&](const C3DVector& p) {
                return C3DVector(camera.m_FocalX * p.x / p.z + camera.m_CenterX,
                    camera.m_FocalY * p.y / p.z + camera.m_CenterY, 0.0f);
            };
            for (int k = 0; k < 4; ++k) {
                const SWarpCubeVertex& a = polygon[k];
                const SWarpCubeVertex& b = polygon[(k + 1) % 4];
                // The polygon's coordinates are fractions of the face, while ViewPoint takes
                // texels, hence the factor of size.
                const C3DVector at = project(cube.ViewPoint(f, a.u * float(size), a.v * float(size)));
                EXPECT_NEAR(at.x, a.x, 1e-2f) << f << " " << k;
                EXPECT_NEAR(at.y, a.y, 1e-2f) << f << " " << k;
                // The edge's middle, in camera space, between its two corners.
                const C3DVector middle = project((cube.ViewPoint(f, a.u * float(size), a.v * float(size))
                                                     + cube.ViewPoint(f, b.u * float(size), b.v * float(size)))
                    * 0.5f);
                // The middle is formed before projecting, because under perspective the middle of
                // two projected points is not the projected middle. Both routes agree only if
                // ViewPoint runs evenly along the edge.
                const C3DVector seen = project(
                    cube.ViewPoint(f, (a.u + b.u) * 0.5f * float(size), (a.v + b.v) * 0.5f * float(size)));
                EXPECT_NEAR(seen.x, middle.x, 1e-2f) << f << " " << k;
                EXPECT_NEAR(seen.y, middle.y, 1e-2f) << f << " " << k;
            }
        }
        // If the view left no face whole, every comparison above would be skipped and the test
        // would pass without checking anything.
        EXPECT_GE(whole, 1);
    }
}

TEST_F(WarpItemTest, TheTextureCoordinatesFitTheLoadedFaces)
{
    // 768-pixel faces fill the corner of 1024-pixel textures; other faces fill theirs.
    // The corners read the software cube's texels 1 and size - 1, over the texture's size.
    struct {
        uint16_t size;
        // Divisions by 1024 and 256 are exact in a float, so the comparisons below can ask for
        // equality.
        float lo, hi;
    } cases[] = { { 768, 1.0f / 1024, 767.0f / 1024 }, { 256, 1.0f / 256, 1.0f - 1.0f / 256 } };
    for (const auto& c : cases) {
        CWarpItem::ResetStatics();
        Display(true, 640, 480, PFID_R5G6B5);
        CWarpItem item;
        ASSERT_TRUE(item.Create("Pano", WritePicturePanorama("Hall.zu6", c.size).c_str(), 0, 0, 640, 480));
        EXPECT_EQ(g_WarpHardCube.m_texCoords[0].u, c.lo) << c.size;
        EXPECT_EQ(g_WarpHardCube.m_texCoords[0].v, c.hi) << c.size;
        // The software cube divides by the face's size and not by the texture's: for 768 pixels it
        // expects 1/768 where the hardware cube has 1/1024.
        EXPECT_EQ(g_WarpSoftCube.m_texCoords[0].u, 1.0f / c.size) << c.size;
    }
}

// The picture: six faces in quadrants of their own, looked at along each axis; the
// captured frame shows at five points the face and quadrant the cube table gives.
TEST_F(WarpItemTest, CapturedFramesShowTheFacesOfTheCubeTable)
{
    struct {
        uint16_t width, height;
        uint32_t format;
    } displays[] = {
        { 640, 480, PFID_R5G6B5 }, { 1024, 768, PFID_R5G6B5 }, { 640, 480, PFID_A8R8G8B8 },
        { 1024, 768, PFID_A8R8G8B8 },
    };
    // Corner positions and texture coordinates of the table (lo 0, hi 1).
    const float corners[8][3] = { { -10, 10, 10 }, { 10, 10, 10 }, { 10, -10, 10 }, { -10, -10, 10 },
        { -10, 10, -10 }, { 10, 10, -10 }, { 10, -10, -10 }, { -10, -10, -10 } };
    // Each row names the corners P0 to P3 of one face; face 0 uses corners 0 to 3, which all have
    // z 10. The two tables below give the texture coordinates of P0 to P3 in the same order.
    const int faceCorners[6][4] = { { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 3, 2, 6, 7 }, { 4, 5, 1, 0 }, { 3, 7, 4, 0 },
        { 6, 2, 1, 5 } };
    const float lowHigh[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
    const float highLow[4][2] = { { 1, 0 }, { 0, 0 }, { 0, 1 }, { 1, 1 } };
    // The right-hand face (5) as its face camera sees it, like the others.
    const bool isHighLow[6] = { false, true, false, false, true, true };
    const std::string folder = m_root + "/capture";
    // The folder lies under the test's own root, so TearDown removes the captures too.
    std::filesystem::create_directories(folder);

    for (const auto& d : displays) {
        CWarpItem::ResetStatics();
        Display(false, d.width, d.height, d.format);
        CWarpItem item;
        ASSERT_TRUE(item.Create("Pano", WriteQuadrantPanorama("Quad.zu6", 128).c_str(), 0, 0, d.width, d.height));
        for (int axis = 0; axis < 6; ++axis) {
            SCOPED_TRACE(std::to_string(d.width) + "x" + std::to_string(d.height) + " bpp "
                + std::to_string(PixelFormatFromId(d.format).bpp) + " axis " + std::to_string(axis));
            // The axis number is not taken for the face number; the face expected at each point is
            // worked out from the ray.
            const CQuaternion view = g_CubeView.GetFaceOrientation(axis);
            Look(view);
            item.Draw();

            // Capture as the presentation does, then read the file back.
            g_BackBuffer.LockWithFlags(PB_LOCK_READ, 0);
            const CPixelFormat& f = g_BackBuffer.m_format;
            // The image borrows the back buffer's memory, so the conversion has to be finished
            // before Unlock.
            OsImage image { g_BackBuffer.m_data, int(d.width), int(d.height), int(g_BackBuffer.RowBytes()), int(f.bpp),
                f.rMask, f.gMask, f.bMask, nullptr };
            std::vector<uint32_t> xrgb(size_t(d.width) * d.height);
            RECT all { 0, 0, LONG(d.width), LONG(d.height) };
            OsConvertToXrgb(image, all, xrgb.data());
            g_BackBuffer.m_flags &= PB_KEEP_ON_UNLOCK;
            g_BackBuffer.Unlock();
            const std::string png = folder + "/frame.png";
            ASSERT_TRUE(OsWritePng(png, xrgb.data(), d.width, d.height, d.width));
            std::vector<uint32_t> read;
            int w = 0, h = 0;
            ASSERT_TRUE(OsReadPng(png, read, &w, &h));
            ASSERT_EQ(w, d.width);

            // The centre and the edge midpoints, each moved a sixteenth of the screen
            // off the quadrant borders that pass through them.
            const int dx = d.width / 16, dy = d.height / 16;
            const int points[5][2] = { { d.width / 2 + dx, d.height / 2 + dy }, { 4, d.height / 2 - dy },
                { d.width - 5, d.height / 2 + dy }, { d.width / 2 - dx, 4 }, { d.width / 2 + dx, d.height - 5 } };
            C3DMatrix m;
            m.SetQuaternion(view);
            for (const auto& p : points) {
                // The ray through the pixel in world axes, and the face it meets.
                C3DVector ray = m * C3DVector((float(p[0]) + 0.5f - g_WarpCamera.m_CenterX) / g_WarpCamera.m_FocalX,
                                        (float(p[1]) + 0.5f - g_WarpCamera.m_CenterY) / g_WarpCamera.m_FocalY, 1.0f);
                const float ax = std::fabs(ray.x), ay = std::fabs(ray.y), az = std::fabs(ray.z);
                // The component of largest size decides the face, and its sign picks one of the
                // two opposite faces. The ray (0.1, -0.2, 1) meets face 0.
                int face = az >= ax && az >= ay ? (ray.z > 0 ? 0 : 1) : ay >= ax ? (ray.y < 0 ? 2 : 3) : (ray.x < 0 ? 4 : 5);
                // The cube reaches 10 from its centre along each axis, so bringing the largest
                // component to 10 puts the point on the face: the ray above gives (1, -2, 10).
                const float scale = 10.0f / std::max(ax, std::max(ay, az));
                const C3DVector hit = ray * scale;
                // hit = P0 + s (P1 - P0) + t (P3 - P0) on the face's quad.
                const float* c0 = corners[faceCorners[face][0]];
                const float* c1 = corners[faceCorners[face][1]];
                const float* c3 = corners[faceCorners[face][3]];
                const float h0[3] = { hit.x - c0[0], hit.y - c0[1], hit.z - c0[2] };
                // Each edge runs along a single axis, so one component gives s and another gives
                // t. For (1, -2, 10) on face 0 the offsets from P0 are 11 and -12, so s is 11/20 =
                // 0.55 and t is -12/-20 = 0.6.
                float s = 0, t = 0;
                for (int a = 0; a < 3; ++a) {
                    if (c1[a] != c0[a])
                        s = h0[a] / (c1[a] - c0[a]);
                    if (c3[a] != c0[a])
                        t = h0[a] / (c3[a] - c0[a]);
                }
                const float (*uv)[2] = isHighLow[face] ? highLow : lowHigh;
                const float u = uv[0][0] + s * (uv[1][0] - uv[0][0]) + t * (uv[3][0] - uv[0][0]);
                const float v = uv[0][1] + s * (uv[1][1] - uv[0][1]) + t * (uv[3][1] - uv[0][1]);
                // The same point has u = 0.55 and v = 1 - 0.6 = 0.4, which is quadrant 1, top
                // right. Its colour is entry 1 of the palette: 130, 20, 20.
                const int quadrant = (u >= 0.5f) + 2 * (v >= 0.5f);

                const uint32_t pixel = read[size_t(p[1]) * d.width + size_t(p[0])];
                // The starting distance is above the largest possible one, 3 * 255 * 255 = 195075,
                // so the first colour is taken whatever the pixel is.
                int best = -1, bestDistance = 1 << 30;
                for (int n = 0; n < 24; ++n) {
                    uint8_t rgb[3];
                    QuadrantColour(n / 4, n % 4, rgb);
                    const int dr = int(pixel >> 16 & 0xFF) - rgb[0], dg = int(pixel >> 8 & 0xFF) - rgb[1],
                              db = int(pixel & 0xFF) - rgb[2];
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance)
                        best = n, bestDistance = distance;
                }
                EXPECT_EQ(best, face * 4 + quadrant) << "at " << p[0] << "," << p[1];
                // The palette's levels are 20, 130 and 240, at least 110 apart. A pixel within 40
                // of one colour is therefore at least 70 from any other, which leaves room for the
                // losses of JPEG and of 16-bit colour.
                EXPECT_LT(bestDistance, 40 * 40) << "at " << p[0] << "," << p[1];
            }
        }
    }
}
