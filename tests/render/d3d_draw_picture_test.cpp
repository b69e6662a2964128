// Pictures of the Direct3D draw variants through the device's pixel back end:
// a textured cube lit in grey drawn by the object rendering on the Direct3D
// path beside the same cube on the software path, and a translucent group
// drawn at the frame's end over the opaque group behind it.
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "kit/hand_mesh.h"
#include "kit/lit_cube.h"
#include "kit/recording_device.h"
#include "math3d/Frame.h"
#include "math3d/Material.h"
#include "math3d/Quaternion.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/Object.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kTexels = 64;

// r5g6b5 texel of a smooth texture: red rising and falling along u, green
// along v, so that point and bilinear sampling stay close, also where the
// bilinear filter wraps round the texture's border.
uint16_t Texel(int x, int y)
{
    const int u = x < kTexels / 2 ? x : kTexels - 1 - x;
    const int v = y < kTexels / 2 ? y : kTexels - 1 - y;
    return uint16_t((u << 11) | ((2 * v) << 5) | 20);
}

// An 8-bit channel of an r5g6b5 pixel.
int Channel565(uint16_t pixel, int channel)
{
    static const int shifts[3] = { 11, 5, 0 }, bits[3] = { 5, 6, 5 };
    const int value = (pixel >> shifts[channel]) & ((1 << bits[channel]) - 1);
    return value * 255 / ((1 << bits[channel]) - 1);
}

// Writes every pixel of a locked 32-bit surface.
void Fill(IDirectDrawSurface4* surface, DWORD colour)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    ASSERT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < d.dwHeight; ++y)
        for (DWORD x = 0; x < d.dwWidth; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch)[x] = colour;
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
}

// The kit's lit cube in a grey light, seen from its front left.
struct Cube : kit::LitCube {
    Cube()
        : LitCube(kWidth, kHeight, 200, 0.7f)
    {
        camera.GetFrame().SetPosition(nullptr, C3DVector(0.4f, -0.3f, -5.0f));
        camera.GetFrame().SetOrientation(nullptr, CQuaternion(C3DVector(0, 1, 0), 0.08f));
    }

    // Lit, one texture stage: the DiffuseTex1 variant of either path.
    void Draw(C3DRenderer& renderer, bool hardware)
    {
        renderer.AddLight(&light);
        renderer.SetTexGenMode(1, 99);
        renderer.BeginFrame();
        if (hardware)
            renderer.RenderDirect3D(camera, cube, mesh, 0x700000);
        else
            renderer.RenderSoftware(camera, cube, mesh, 0x700000, 0);
        drawMode = renderer.m_objectFlags & kPipeDrawModeMask;
    }

    uint32_t drawMode = 0;
};

// The software picture: 16-bit target, 32-bit depth, Gouraud shading.
std::vector<uint16_t> SoftwarePicture()
{
    Cube c;
    CMemorySurface& image = c.texture.memoryImage;
    EXPECT_TRUE(image.Create(kTexels, kTexels, PixelFormatFromId(PFID_R5G6B5), kTexels, 1));
    for (int y = 0; y < kTexels; ++y)
        for (int x = 0; x < kTexels; ++x)
            reinterpret_cast<uint16_t*>(image.m_data + size_t(y) * image.m_pitch * 2)[x] = Texel(x, y);
    CMemorySurface target { kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1 };
    CMemorySurface depth { kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1 };
    std::memset(target.m_data, 0, size_t(target.m_pitch) * kHeight * 2);
    std::memset(depth.m_data, 0, size_t(depth.m_pitch) * kHeight * 4);
    CSoftRasterizer raster;
    CSoftRenderState state;
    state.gouraud = 1;
    state.depth = 1;
    C3DRenderer renderer { nullptr };
    renderer.m_output = C3DSoftOutput { &raster, &state };
    raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
    raster.SetRenderTarget(&target);
    raster.SetZBuffer(&depth);
    raster.BeginScene();
    c.Draw(renderer, false);
    renderer.DrawDeferredSoftware();
    raster.EndScene();
    EXPECT_EQ(c.drawMode, 0x20001u);
    std::vector<uint16_t> out(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&out[size_t(y) * kWidth], target.m_data + size_t(y) * target.m_pitch * 2, kWidth * 2);
    RasterResetGlobals();
    return out;
}

// The Direct3D picture: the frame's start and end as the 3D world makes them,
// into a 32-bit target cleared to black.
std::vector<DWORD> Direct3DPicture(bool& drawn)
{
    Cube c;
    kit::RecordingDevice device { kWidth, kHeight, 32, true };
    c.texture.Initialize(kTexels, kTexels, PixelFormatFromId(PFID_R5G6B5), DDS_TEXTURE | DDS_MANAGED);
    {
        CPixelBufferLock lock(&c.texture, PB_LOCK_WRITE);
        for (int y = 0; y < kTexels; ++y)
            for (int x = 0; x < kTexels; ++x) {
                const uint16_t v = Texel(x, y);
                std::memcpy(c.texture.PixelAt(uint32_t(x), uint32_t(y)), &v, 2);
            }
    }
    CQuadBatch batch;
    CD3DRenderState state;
    state.caps = D3D_CAPS_DEVICE;
    state.depthEnable = D3DZB_TRUE;
    state.gouraud = 1;
    device.Device()->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Fill(device.Target(), 0);
    C3DRenderer renderer { &batch, &state };
    device.Device()->BeginScene();
    state.Reset();
    c.Draw(renderer, true);
    renderer.DrawSortedSpritePolygons();
    batch.FlushQuads();
    device.Device()->EndScene();
    EXPECT_EQ(c.drawMode, 0x20001u);
    drawn = dxstandin::PixelsDrawn();
    std::vector<DWORD> out(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out[size_t(y) * kWidth + x] = device.Pixel(x, y);
    c.texture.Release();
    return out;
}

TEST(D3DDrawPicture, ALitTexturedCubeAgreesWithTheSoftwarePath)
{
    const std::vector<uint16_t> soft = SoftwarePicture();
    bool drawn = false;
    const std::vector<DWORD> hard = Direct3DPicture(drawn);
    if (!drawn)
        GTEST_SKIP() << "no OpenGL through EGL: the device draws no pixels";

    // The tolerance per 8-bit channel: the software path truncates to 5 or 6
    // bits a channel (up to 8 units) and shades with one intensity of 32
    // levels, truncated (up to 8 units of a bright texel); it divides the
    // texture coordinates exactly only every 32 pixels and steps them linearly
    // between, which shifts the texture by up to two pixels (12 units on the
    // steepest slope of this texture and light), and it samples the nearest
    // texel where the device filters bilinearly (a few units of this smooth
    // texture). On average the two agree far closer.
    constexpr int kTolerance = 32;
    constexpr double kMeanTolerance = 10.0;
    constexpr int kEdge = 32;
    const auto covered = [&](int x, int y) { return soft[size_t(y) * kWidth + x] != 0; };
    const auto softChannel
        = [&](int x, int y, int ch) { return Channel565(soft[size_t(y) * kWidth + x], ch); };
    const auto hardChannel
        = [&](int x, int y, int ch) { return int((hard[size_t(y) * kWidth + x] >> (16 - 8 * ch)) & 0xFF); };
    // A pixel whose neighbours differ from it by more than the texture's and
    // the shading's steps lies on an edge between two faces, which either
    // rasteriser may give to either face.
    const auto edge = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(softChannel(x + dx, y + dy, ch) - softChannel(x, y, ch)) > kEdge
                        || std::abs(hardChannel(x + dx, y + dy, ch) - hardChannel(x, y, ch)) > kEdge)
                        return true;
        return false;
    };
    int wrong = 0, background = 0, cube = 0;
    double total = 0.0;
    std::string first;
    for (int y = 1; y + 1 < kHeight; ++y) {
        for (int x = 1; x + 1 < kWidth; ++x) {
            // Away from the cube's outline, where the two rasterisers' edge
            // rules may give a pixel to either side.
            bool inside = true, outside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const bool c = covered(x + dx, y + dy);
                    inside = inside && c;
                    outside = outside && !c;
                }
            if ((!inside && !outside) || edge(x, y))
                continue;
            (inside ? cube : background)++;
            for (int ch = 0; ch < 3; ++ch) {
                const int a = softChannel(x, y, ch), b = hardChannel(x, y, ch);
                total += std::abs(a - b);
                if (std::abs(a - b) > kTolerance) {
                    if (wrong++ < 8)
                        first += std::to_string(x) + "," + std::to_string(y) + " channel "
                            + std::to_string(ch) + ": software " + std::to_string(a) + ", Direct3D "
                            + std::to_string(b) + "\n";
                    break;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << first;
    EXPECT_LT(total / (3.0 * cube), kMeanTolerance);
    EXPECT_GT(cube, 8000);
    EXPECT_GT(background, 20000);
}

TEST(D3DDrawPicture, ATranslucentGroupShowsOverTheOpaqueGroupBehindIt)
{
    constexpr int kSize = 32;
    kit::HandMesh s;
    kit::RecordingDevice device { kSize, kSize, 32, true };
    CQuadBatch batch;
    CD3DRenderState state;
    state.caps = D3D_CAPS_DEVICE;
    state.depthEnable = D3DZB_TRUE;
    s.renderer.m_output = C3DHardOutput { &batch, &state };
    device.Device()->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Fill(device.Target(), 0x000000FF);
    // A quad over the left half at z = 5 in front of one over the whole
    // target at z = 10.
    s.camera.SetCenter(kSize / 2, kSize / 2);
    s.camera.SetFocal(C3DVector2(kSize / 2, kSize / 2));
    s.Vertices({ C3DVector(-10, -10, 5), C3DVector(0, -10, 5), C3DVector(0, 10, 5), C3DVector(-10, 10, 5),
        C3DVector(-20, -20, 10), C3DVector(20, -20, 10), C3DVector(20, 20, 10), C3DVector(-20, 20, 10) });
    C3DMaterial glass;
    glass.flags = MATERIAL_VARIABLE_TRANSPARENCY;
    glass.color2 = C3DVector4(1, 1, 1, 0.5f); // the material colour of the Direct3D path
    // The translucent group first: drawn at the frame's end all the same.
    s.Face(0, 1, 2);
    s.Face(0, 2, 3);
    s.Face(4, 5, 6);
    s.Face(4, 6, 7);
    s.Group(2, &glass);
    s.Group(2, nullptr);
    device.Device()->BeginScene();
    state.Reset();
    s.Draw(&C3DRenderer::DrawD3DGeneric);
    s.renderer.DrawSortedSpritePolygons();
    batch.FlushQuads();
    device.Device()->EndScene();
    if (!dxstandin::PixelsDrawn())
        GTEST_SKIP() << "no OpenGL through EGL: the device draws no pixels";

    // The opaque group in the missing-material colour, the glass white at the
    // alpha its colour packs to.
    const DWORD opaque = 0x102030;
    const int alpha = 127;
    DWORD blended = 0;
    for (int shift : { 16, 8, 0 }) {
        const int behind = int((opaque >> shift) & 0xFF);
        blended |= DWORD((255 * alpha + behind * (255 - alpha)) / 255) << shift;
    }
    for (const auto& [x, y] : { std::pair { 4, 4 }, std::pair { 12, 20 }, std::pair { 2, 28 } }) {
        const DWORD p = device.Pixel(x, y);
        for (int shift : { 16, 8, 0 })
            EXPECT_NEAR(int((p >> shift) & 0xFF), int((blended >> shift) & 0xFF), 3) << x << "," << y;
    }
    for (const auto& [x, y] : { std::pair { 20, 4 }, std::pair { 28, 28 } })
        EXPECT_EQ(device.Pixel(x, y) & 0xFFFFFF, opaque) << x << "," << y;
}

} // namespace
