/*
 * Loads a panorama sprite's picture file and puts one frame at a time onto the visible cube faces.
 * Open fills the buffer the sprite library reads from, and SetOwner names the panorama whose face
 * areas clip the drawing; until both are done, drawing and marking do nothing. In software,
 * MarkDirty reports the zones a frame covers and Draw writes them into the locked face buffers.
 * With Direct3D, Draw copies each face's zone into a texture and draws it as a quad cut by
 * SpwClipQuad, with the depth states off meanwhile.
 */
#include "warp/SpwFile.h"

#include "files/FileManager.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/QuadPlacement.h"
#include "gfx2d/SprFile.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Sprite.h"
#include "gfx2d/Texture.h"
#include "math3d/CubeView.h"
#include "math3d/Material.h"
#include "math3d/Transform.h"
#include "pixel/PixelBuffer.h"
#include "platform/DirectX.h"
#include "warp/DirtyBlocks.h"
#include "warp/WarpCube.h"
#include "warp/WarpItem.h"

#include <algorithm>
#include <cstring>

namespace {

SSpwHardware s_hardware;

// The sprite library's destination record for the visible part of a face.
SprDest FaceClip(const SWarpFaceArea& area, CPixelBuffer* buffer)
{
    // The face area's rect includes its last row and column, while the library's record ends one
    // past them: columns 0 to 255 become left 0 and right 256. Without a buffer the pixels stay
    // null, which will do for calls that only measure a zone.
    SprDest d {};
    d.pixels = buffer ? buffer->m_data : nullptr;
    d.pitch = buffer ? buffer->m_pitch : 0;
    d.top = area.rect.top;
    d.bottom = area.rect.bottom + 1;
    d.left = area.rect.left;
    d.right = area.rect.right + 1;
    return d;
}

// The file's size as the file manager sees it; 0 when it cannot be opened.
uint32_t FileSize(const char* name)
{
    CFileManager* files = GetSprLibHost().fileManager;
    int handle = 0;
    if (!files || !files->Open(&handle, name, "rb"))
        return 0;
    const uint32_t size = files->GetFileSize(handle);
    files->Close(handle);
    return size;
}

// Shared by every sprite: one polygon is built and drawn at a time.
C3DMaterial& Material()
{
    static C3DMaterial material;
    return material;
}

// The zone's image into the texture, then a quad over the panorama, laid on the
// face as the software cube lays the face's picture and read as the cube reads it
// (gfx2d/QuadPlacement.h). The quad covers the image's texels, the transparent
// border of one texel left out, and a tile of a larger zone only up to where the
// next one starts (126 texels on); cut at the panorama camera's near plane, it goes
// to the 3D world's sprite renderer.
void DrawHardwareZone(
    uint8_t* data, const SprDest& zoneClip, int32_t frame, int32_t face, CTexture* texture, const SprZone& zone)
{
    SprDest clip = zoneClip;
    const SSprLibHost& host = GetSprLibHost();
    CQuadBatch* batch = host.quadBatch ? host.quadBatch() : nullptr;
    ISpritePolygonRenderer* renderer = host.spriteRenderer ? host.spriteRenderer() : nullptr;
    // The only early way out comes before the lock and BeginScene, so that both are matched by
    // their ends below.
    if (!texture || !batch || !renderer || !g_D3DDevice || g_WarpHardCube.FaceSize() < 3)
        return;
    texture->m_flags |= PB_LOCK_WRITE;
    texture->Lock(0);
    clip.pixels = texture->m_data;
    clip.pitch = texture->m_pitch;
    Spw_Texture(data, &clip, 0, 0, frame, face);
    texture->m_flags &= PB_KEEP_ON_UNLOCK;
    texture->Unlock();

    batch->m_stateFlags = 0;
    D3DSaid(g_D3DDevice->BeginScene(), "IDirect3DDevice3::BeginScene");
    batch->Rewind();
    renderer->ClearPolygons();

    // The texels covered, from the texture's texel 1 to `right` and `bottom`.
    constexpr int32_t kTileEnd = 127;
    // The covered texels are counted from the tile's own corner. An image 40 wide is covered from
    // 1 to 39; a full tile of 128 from 1 to 127, and since the next tile begins 126 on, its texel
    // 1 is this one's 127 and the quads meet edge to edge.
    const float right = float(std::min(zone.width - 1, kTileEnd));
    const float bottom = float(std::min(zone.height - 1, kTileEnd));
    const float W = float(texture->m_width), H = float(texture->m_height);
    const float uv[4][2] = {
        { 1.0f / W, 1.0f / H },
        { right / W, 1.0f / H },
        { right / W, bottom / H },
        { 1.0f / W, bottom / H },
    };
    const float x = float(zone.x), y = float(zone.y);
    const float texels[4][2] = { { x + 1.0f, y + 1.0f }, { x + right, y + 1.0f }, { x + right, y + bottom },
        { x + 1.0f, y + bottom } };
    g_WarpHardCube.TransformCorners(g_WarpCamera);
    C3DVector corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = g_WarpHardCube.ViewPoint(face, texels[k][0], texels[k][1]);
    C3DVector clipped[5];
    float clippedUv[5][2];
    // An image 2 texels wide or less gives no right edge beyond the left one at 1, so there is no
    // area to draw.
    const int count = right > 1.0f && bottom > 1.0f ? SpwClipQuad(corners, uv, g_WarpCamera.m_Near, clipped, clippedUv) : 0;
    if (count > 0) {
        // Projected in the device's pixels; the camera lives as long as the draw.
        static C3DCamera deviceCamera;
        deviceCamera = DeviceCamera(g_WarpCamera);
        C3DFrame& view = g_WarpCamera.GetFrame();
        renderer->SetView(C3DTransform(view, view, TRANSFORM_ALL), &deviceCamera);
        C3DMaterial& material = Material();
        material.texture = texture;
        material.color1 = C3DVector4(0.0f, 1.0f, 0.0f, 1.0f);
        material.color2 = C3DVector4(0.0f, 0.0f, 0.0f, 1.0f);
        material.flags = 0;
        renderer->SetMaterial(&material);
        SetQuadSampling(g_D3DDevice, false);
        renderer->AddPolygon(clipped, clippedUv, count);
        renderer->DrawSortedSpritePolygons();
    }
    if (batch->HasVertices())
        batch->FlushQuads();
    batch->Rewind();
    D3DSaid(g_D3DDevice->EndScene(), "IDirect3DDevice3::EndScene");
}

// The Z states around the zones: both off while the sprites draw over the panorama.
void BeginZones(uint32_t saved[2])
{
    if (!g_D3DDevice)
        return;
    DWORD write = 0, test = 0;
    D3DSaid(g_D3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &write), "IDirect3DDevice3::GetRenderState");
    D3DSaid(g_D3DDevice->GetRenderState(D3DRENDERSTATE_ZENABLE, &test), "IDirect3DDevice3::GetRenderState");
    // EndZones relies on this order: depth write in saved[0], depth test in saved[1].
    saved[0] = write, saved[1] = test;
    D3DSaid(g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0), "IDirect3DDevice3::SetRenderState");
    D3DSaid(g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0), "IDirect3DDevice3::SetRenderState");
}

void EndZones(const uint32_t saved[2])
{
    if (!g_D3DDevice)
        return;
    D3DSaid(g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, saved[0]), "IDirect3DDevice3::SetRenderState");
    D3DSaid(g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, saved[1]), "IDirect3DDevice3::SetRenderState");
}

} // namespace

CSpwFile::~CSpwFile()
{
    CSpwFile::Release();
}

void CSpwFile::SetHardware(const SSpwHardware& hardware)
{
    s_hardware = hardware;
}

void CSpwFile::Release()
{
    // The owner is left in place, so a file opened again later draws into the same panorama
    // without another SetOwner.
    delete[] m_data;
    m_data = nullptr;
    m_name[0] = 0;
    m_frameCount = 0;
}

bool CSpwFile::Open(const char* name)
{
    if (!name)
        return false;
    // The old picture goes first, so a failure below leaves nothing loaded; a null name returns
    // before that and keeps it. Since Release empties m_name, the argument must not point into
    // this object's own name.
    Release();
    const uint32_t size = FileSize(name);
    if (!size || std::strlen(name) >= kNameSize)
        return false;
    std::memcpy(m_name, name, std::strlen(name) + 1);
    m_data = new uint8_t[size]();
    if (Spw_Load(name, m_data) != SPR_OK) {
        Release();
        return false;
    }
    if (SprHostHardware()) {
        const SSprLibHost& host = GetSprLibHost();
        const CPixelFormat display = host.displayFormat ? host.displayFormat() : SprHostScreenFormat();
        if (display.bpp == 32)
            Spr_TexturePal32(m_data);
        else
            Spr_TexturePal16(m_data);
    }
    const int32_t count = Spr_GetNb(m_data);
    if (count <= 0) {
        Release();
        return false;
    }
    m_frameCount = uint32_t(count);
    return true;
}

bool CSpwFile::SetOwner(CWarpItem* panorama)
{
    if (!panorama)
        return false;
    m_owner = panorama;
    return true;
}

void CSpwFile::Draw(void*, uint32_t frame, uint32_t)
{
    if (!m_data || !m_owner)
        return;
    m_currentFrame = frame;
    if (SprHostHardware()) {
        DrawHardware(frame);
        return;
    }
    SWarpFaceArea* areas = m_owner->GetFaceAreas();
    for (int face = 0; face < WARP_FACE_COUNT; ++face) {
        CPixelBuffer* buffer = g_DirtyBlockSaver.m_faces[face];
        if (!areas[face].visible || !buffer)
            continue;
        buffer->LockWithFlags(PB_LOCK_WRITE, 0);
        // Taken after the lock, because FaceClip copies the buffer's pixel pointer and pitch,
        // which the lock may set.
        const SprDest dest = FaceClip(areas[face], buffer);
        Spw_Aff(m_data, &dest, int32_t(frame), face);
        buffer->m_flags &= 0x4FFFFFFFu;
        buffer->Unlock();
    }
}

void CSpwFile::MarkDirty(uint32_t frame)
{
    if (!m_data || !m_owner)
        return;
    m_currentFrame = frame;
    if (SprHostHardware())
        return;
    SWarpFaceArea* areas = m_owner->GetFaceAreas();
    CDirtyBlockMap* maps = m_owner->GetDirtyMaps();
    for (int face = 0; face < WARP_FACE_COUNT; ++face) {
        if (!areas[face].visible)
            continue;
        const SprDest clip = FaceClip(areas[face], g_DirtyBlockSaver.m_faces[face]);
        SprZone zone {};
        Spw_Getz(m_data, &clip, int32_t(frame), face, &zone);
        // AddRect is given the last pixel, not the one after it: a zone at x 10 and 5 wide is
        // marked from 10 to 14. An empty zone would end before it begins, so it is left out.
        if (zone.width && zone.height)
            maps[face].AddRect(CScreenRect(zone.x, zone.y, zone.x + zone.width - 1, zone.y + zone.height - 1));
    }
}

// Draws the frame face by face between the two depth state calls. A return added between them
// would leave the states off for whatever is drawn next.
void CSpwFile::DrawHardware(uint32_t frame)
{
    uint32_t saved[2] = {};
    (s_hardware.beginZones ? s_hardware.beginZones : BeginZones)(saved);
    SWarpFaceArea* areas = m_owner->GetFaceAreas();
    uint32_t* counters = m_owner->GetTextureCounters(); // sizes 16, 32, 64, 128
    auto texture = [](uint32_t size) {
        const SSprLibHost& host = GetSprLibHost();
        return host.spriteTexture ? host.spriteTexture(size) : nullptr;
    };
    auto draw = [&](const SprDest& clip, int face, CTexture* tex, const SprZone& zone) {
        (s_hardware.drawZone ? s_hardware.drawZone : DrawHardwareZone)(m_data, clip, int32_t(frame), face, tex, zone);
    };
    for (int face = 0; face < WARP_FACE_COUNT; ++face) {
        if (!areas[face].visible)
            continue;
        const SprDest clip = FaceClip(areas[face], nullptr);
        SprZone zone {};
        Spw_zonetexture(m_data, &clip, int32_t(frame), face, &zone);
        if (!zone.width || !zone.height)
            continue;
        const int32_t side = std::max(zone.width, zone.height);
        if (side < 128) {
            // The texture is larger than the zone's longer side: 15 takes slot 0 and a 16 texture,
            // 16 takes slot 1 and a 32 texture, 100 takes slot 3 and a 128 texture.
            int slot = side < 16 ? 0 : side < 32 ? 1 : side < 64 ? 2 : 3;
            ++counters[slot];
            draw(clip, face, texture(16u << slot), zone);
            continue;
        }
        // One 128 texture serves all the tiles in turn, so each tile must be copied and drawn
        // before the next one overwrites it.
        CTexture* tex = texture(128);
        ++counters[3];
        // Tiles of 128 pixels every 126: neighbours overlap by two pixels.
        const int32_t nx = zone.width / 126 - (zone.width % 126 == 0 ? 1 : 0);
        // nx and ny are the last tile indices. A width of 300 gives 2, so tiles start at 0, 126
        // and 252; an exact multiple such as 252 gives 1 rather than 2, because a third tile would
        // be empty.
        const int32_t ny = zone.height / 126 - (zone.height % 126 == 0 ? 1 : 0);
        for (int32_t tx = 0; tx <= nx; ++tx) {
            for (int32_t ty = 0; ty <= ny; ++ty) {
                const int32_t ox = tx * 126, oy = ty * 126;
                const SprZone tile { zone.x + ox, zone.y + oy, std::min(zone.width - ox, 128),
                    std::min(zone.height - oy, 128) };
                SprDest tileClip = clip;
                tileClip.top = std::max(clip.top, zone.y + oy);
                tileClip.bottom = std::min(clip.bottom, tileClip.top + 128);
                tileClip.left = std::max(clip.left, zone.x + ox);
                tileClip.right = std::min(clip.right, tileClip.left + 128);
                ++counters[3];
                if (tile.width && tile.height)
                    draw(tileClip, face, tex, tile);
            }
        }
    }
    (s_hardware.endZones ? s_hardware.endZones : EndZones)(saved);
}

// Walks round the quad once from the first corner in front. Corners in front are kept; one behind
// is replaced by the points where its edges to neighbours in front meet the plane. One corner
// behind gives five vertices, two neighbours behind give four, three behind give three. The
// corners must form a flat, convex quad: there, two opposite corners cannot be behind while the
// others are in front, which would take a sixth vertex.
int SpwClipQuad(const C3DVector corners[4], const float uv[4][2], float nearZ, C3DVector out[5], float outUv[5][2])
{
    auto inFront = [&](int i) { return corners[i].z >= nearZ; };
    int first = -1;
    for (int i = 0; i < 4 && first < 0; ++i)
        if (inFront(i))
            first = i;
    if (first < 0)
        return 0;
    const float plane = nearZ + 1.0f;
    int count = 0;
    // `a` must be the corner in front and `b` the one behind, so their depths differ and the
    // division holds. With nearZ 1, a at z 5 and b at z -3, the plane is 2, t is 3/8 and the new z
    // is 5 - 8 * 3/8 = 2. The texture coordinates move by the same t.
    auto cut = [&](int a, int b) {
        const C3DVector& pa = corners[a];
        const C3DVector& pb = corners[b];
        const float t = (pa.z - plane) / (pa.z - pb.z);
        out[count] = C3DVector(pa.x - (pa.x - pb.x) * t, pa.y - (pa.y - pb.y) * t, pa.z - (pa.z - pb.z) * t);
        outUv[count][0] = uv[a][0] - (uv[a][0] - uv[b][0]) * t;
        outUv[count][1] = uv[a][1] - (uv[a][1] - uv[b][1]) * t;
        ++count;
    };
    for (int k = 0; k < 4; ++k) {
        const int i = (first + k) & 3;
        const int previous = (i + 3) & 3, next = (i + 1) & 3;
        if (inFront(i)) {
            out[count] = corners[i];
            outUv[count][0] = uv[i][0];
            outUv[count][1] = uv[i][1];
            ++count;
            continue;
        }
        if (inFront(previous))
            cut(previous, i);
        if (inFront(next))
            cut(next, i);
    }
    return count;
}
