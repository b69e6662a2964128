#include "gfx2d/Sprite.h"

#include "files/FileManager.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/QuadPlacement.h"
#include "gfx2d/SprFile.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Texture.h"
#include "log/Log.h"
#include "math3d/Camera.h"
#include "os/bytes.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kSpriteDepth = 0.0001f;
constexpr uint32_t kTextureSides[] = { 16, 32, 64, 128 };

const SSprLibHost& Host()
{
    return GetSprLibHost();
}

// The size of a file as the file manager sees it; 0 when it cannot be opened.
uint32_t FileSize(const char* name)
{
    CFileManager* files = Host().fileManager;
    int handle = 0;
    if (!files || !files->Open(&handle, name, "rb"))
        return 0;
    uint32_t size = files->GetFileSize(handle);
    files->Close(handle);
    return size;
}

// The interface's pixels per display pixel along each axis (1 without both cameras).
void InterfacePerDisplay(double* sx, double* sy)
{
    *sx = *sy = 1.0;
    C3DCamera* display = Host().displayCamera ? Host().displayCamera() : nullptr;
    C3DCamera* interface = Host().interfaceCamera ? Host().interfaceCamera() : nullptr;
    if (display && interface && display->m_Width && display->m_Height) {
        *sx = double(interface->m_Width) / display->m_Width;
        *sy = double(interface->m_Height) / display->m_Height;
    }
}

// The first display pixel whose centre lies at or past an edge at <edge> interface
// pixels: Direct3D's pixel centres are on whole numbers, a quad's edge half a pixel
// before them, and a centre on a left or top edge is drawn, on a right or bottom
// one not.
int32_t FirstPixelPast(double edge, double interfacePerDisplay)
{
    return int32_t(std::ceil(edge / interfacePerDisplay - 0.5));
}

} // namespace

SprZone CSprite::QuadCover(const SprZone& tile, const SprZone& zone, const SprZone& whole)
{
    // The texture holds the tile from texel (0, 0). Its outer texels are left out:
    // the transparent border, or on the inner side of a tile the texels its
    // neighbour draws. A side cut by the clip has no border: the tile's texels
    // reach the clip's edge, and so does the quad.
    const bool cutLeft = tile.x == zone.x && zone.x > whole.x;
    const bool cutTop = tile.y == zone.y && zone.y > whole.y;
    const bool cutRight = tile.x + tile.width == zone.x + zone.width && zone.x + zone.width < whole.x + whole.width;
    const bool cutBottom
        = tile.y + tile.height == zone.y + zone.height && zone.y + zone.height < whole.y + whole.height;
    const int32_t left = tile.x + (cutLeft ? 0 : 1), top = tile.y + (cutTop ? 0 : 1);
    const int32_t right = tile.x + tile.width - (cutRight ? 0 : 1);
    const int32_t bottom = tile.y + tile.height - (cutBottom ? 0 : 1);
    return SprZone { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

C3DMaterial& CSprite::HardwareMaterial()
{
    static C3DMaterial material;
    return material;
}

CSprite::CSprite() = default;

CSprite::~CSprite()
{
    CSprite::Release();
}

void CSprite::Release()
{
    delete[] m_data;
    m_data = nullptr;
    m_changedParts.clear();
    m_fileName[0] = 0;
    m_frameCount = 0;
}

bool CSprite::Load(const char* name)
{
    if (!name || strlen(name) >= SPRITE_NAME_SIZE)
        return false;
    const uint32_t size = FileSize(name);
    if (!size)
        return false;
    memcpy(m_fileName, name, strlen(name) + 1);
    delete[] m_data;
    m_data = new uint8_t[size]();
    m_frameCount = 0;
    m_changedParts.clear();
    if (Spr_Load(name, m_data) != SPR_OK) {
        Release();
        return false;
    }
    if (SprHostHardware()) {
        const CPixelFormat display = Host().displayFormat ? Host().displayFormat() : SprHostScreenFormat();
        if (display.bpp == 32)
            Spr_TexturePal32(m_data);
        else
            Spr_TexturePal16(m_data);
    }
    m_frameCount = Spr_GetNb(m_data);
    m_level = SPRITE_OPAQUE;
    if (m_frameCount <= 0) {
        Release();
        return false;
    }
    return true;
}

void CSprite::SetTransparency(int32_t level)
{
    if (level >= 0 && level <= SPRITE_OPAQUE)
        m_level = level;
}

void CSprite::SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_clipLeft = left;
    m_clipTop = top;
    m_clipRight = right;
    m_clipBottom = bottom;
}

SprDest CSprite::ClipBox(uint32_t width, uint32_t height) const
{
    SprDest d {};
    d.top = m_clipTop >= 0 ? m_clipTop : 0;
    d.bottom = m_clipBottom >= 0 ? m_clipBottom : int32_t(height);
    d.left = m_clipLeft >= 0 ? m_clipLeft : 0;
    d.right = m_clipRight >= 0 ? m_clipRight : int32_t(width);
    return d;
}

bool CSprite::Draw(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, bool locked)
{
    if (!HasFrame(frame) || !surface)
        return false;
    if (SprHostHardware())
        return DrawHardwarePath(surface, x, y, frame);
    return DrawSoftware(surface, x, y, frame, locked);
}

bool CSprite::DrawCentered(CDirectDrawSurface* surface, int32_t frame, bool locked)
{
    if (!surface)
        return false;
    return Draw(surface, int32_t(surface->m_width / 2), int32_t(surface->m_height / 2), frame, locked);
}

bool CSprite::DrawSoftware(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, bool locked)
{
    SprDest record = ClipBox(surface->m_width, surface->m_height);
    if (!locked) {
        surface->m_flags |= PB_LOCK_WRITE;
        surface->Lock(0);
    }
    // The pixel address is valid only while the surface is locked.
    record.pixels = surface->m_data;
    record.pitch = surface->m_pitch;
    uint32_t status = m_level == SPRITE_OPAQUE ? Spr_Aff(m_data, &record, x, y, frame)
                                               : Spr_AffTrs(m_data, &record, x, y, frame, uint8_t(m_level));
    if (!locked) {
        surface->m_flags &= PB_KEEP_ON_UNLOCK;
        surface->Unlock();
    }
    return status == SPR_OK;
}

bool CSprite::DrawOnPrimary(int32_t x, int32_t y, int32_t frame, int32_t)
{
    if (!HasFrame(frame) || !g_PrimarySurface)
        return false;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    if (g_PrimarySurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK)
        return false;
    // The pitch in pixels follows the display's depth: two bytes at 15 or 16 bits, four at 32.
    uint32_t bytes = desc.ddpfPixelFormat.dwRGBBitCount > 16 ? 4 : 2;
    SprDest record = ClipBox(desc.dwWidth, desc.dwHeight);
    record.pixels = desc.lpSurface;
    record.pitch = int32_t(desc.lPitch / LONG(bytes));
    uint32_t status = m_level == SPRITE_OPAQUE ? Spr_Aff(m_data, &record, x, y, frame)
                                               : Spr_AffTrs(m_data, &record, x, y, frame, uint8_t(m_level));
    if (HRESULT hr = g_PrimarySurface->Unlock(nullptr); hr != DD_OK)
        Log("Erreur ( CSprite \\ DrawOnPrimary ) : l'ecran reste verrouille (0x%08x) !\n", static_cast<unsigned>(hr));
    return status == SPR_OK;
}

void CSprite::ScaleToInterface(int32_t* x, int32_t* y) const
{
    C3DCamera* display = Host().displayCamera ? Host().displayCamera() : nullptr;
    C3DCamera* interface = Host().interfaceCamera ? Host().interfaceCamera() : nullptr;
    if (!display || !interface || !display->m_Width || !display->m_Height)
        return;
    *x = int32_t(int64_t(interface->m_Width) * *x / display->m_Width);
    *y = int32_t(int64_t(interface->m_Height) * *y / display->m_Height);
}

bool CSprite::DrawHardwarePath(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame)
{
    if (!Host().spriteTexture)
        return false;
    SprDest record = ClipBox(surface->m_width, surface->m_height);
    ScaleToInterface(&x, &y);
    SprZone zone {};
    Spr_zonetexture(m_data, &record, x, y, frame, &zone);
    if (zone.width <= 0 || zone.height <= 0)
        return false;
    // The zone as no clip cuts it, which tells the sides the clip cut.
    SprZone whole {};
    SprDest open {};
    open.left = open.top = INT32_MIN / 2;
    open.right = open.bottom = INT32_MAX / 2;
    Spr_zonetexture(m_data, &open, x, y, frame, &whole);
    const int32_t m = std::max(zone.width, zone.height);
    if (m < SPRITE_TILE) {
        uint32_t side = SPRITE_TILE;
        for (uint32_t s : kTextureSides) {
            if (uint32_t(m) < s) {
                side = s;
                break;
            }
        }
        CTexture* texture = Host().spriteTexture(side);
        if (!texture)
            return false;
        DrawHardware(record, frame, texture, zone, QuadCover(zone, zone, whole), x, y);
        return true;
    }
    CTexture* texture = Host().spriteTexture(SPRITE_TILE);
    if (!texture)
        return false;
    const int32_t columns = (zone.width + SPRITE_TILE_STEP - 1) / SPRITE_TILE_STEP;
    const int32_t rows = (zone.height + SPRITE_TILE_STEP - 1) / SPRITE_TILE_STEP;
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t j = 0; j < rows; ++j) {
            const int32_t xo = SPRITE_TILE_STEP * i, yo = SPRITE_TILE_STEP * j;
            SprZone tile { zone.x + xo, zone.y + yo, std::min(zone.width - xo, SPRITE_TILE),
                std::min(zone.height - yo, SPRITE_TILE) };
            if (tile.width <= 0 || tile.height <= 0)
                continue;
            SprDest box = record;
            box.left = std::max(record.left, tile.x);
            box.top = std::max(record.top, tile.y);
            box.bottom = std::min(record.bottom, box.top + SPRITE_TILE);
            box.right = std::min(record.right, box.left + SPRITE_TILE);
            DrawHardware(box, frame, texture, tile, QuadCover(tile, zone, whole), x, y);
        }
    }
    return true;
}

void CSprite::DrawHardware(SprDest record, int32_t frame, CTexture* texture, const SprZone& zone,
    const SprZone& cover, int32_t x, int32_t y)
{
    const SSprLibHost& host = Host();
    CQuadBatch* batch = host.quadBatch ? host.quadBatch() : nullptr;
    ISpritePolygonRenderer* renderer = host.spriteRenderer ? host.spriteRenderer() : nullptr;
    C3DCamera* display = host.displayCamera ? host.displayCamera() : nullptr;
    C3DCamera* interface = host.interfaceCamera ? host.interfaceCamera() : nullptr;
    if (!batch || !renderer || !display || !interface || !g_D3DDevice)
        return;
    if (cover.width <= 0 || cover.height <= 0)
        return;

    // The frame (or tile) into the texture, from texel (0, 0).
    texture->m_flags |= PB_LOCK_WRITE;
    texture->Lock(0);
    record.pixels = texture->m_data;
    record.pitch = texture->m_pitch;
    Spr_Texture(m_data, &record, x, y, frame);
    texture->m_flags &= PB_KEEP_ON_UNLOCK;
    texture->Unlock();

    D3DSaid(g_D3DDevice->BeginScene(), "IDirect3DDevice3::BeginScene");
    batch->m_stateFlags = 0;
    batch->Rewind();
    renderer->ClearPolygons();

    SetQuadSampling(g_D3DDevice, m_filtering);

    // The quad's edges lie on the covered pixels' outer edges, half a display pixel
    // before Direct3D's pixel centres, and its texture coordinates on the texels'
    // edges (gfx2d/QuadPlacement.h): each pixel's centre then reads one texel's
    // centre, the same pixel the software path writes, whatever the filter, and no
    // edge passes through a centre.
    const float T = float(texture->m_width), U = float(texture->m_height);
    const float u0 = float(cover.x - zone.x) / T, v0 = float(cover.y - zone.y) / U;
    const float u1 = float(cover.x + cover.width - zone.x) / T, v1 = float(cover.y + cover.height - zone.y) / U;
    const float uv[4][2] = { { u0, v0 }, { u1, v0 }, { u1, v1 }, { u0, v1 } };
    double sx = 1.0, sy = 1.0;
    InterfacePerDisplay(&sx, &sy);
    const double shiftX = kDevicePixelShift * sx, shiftY = kDevicePixelShift * sy;
    const float left = float(cover.x - shiftX), top = float(cover.y - shiftY);
    const float right = float(cover.x + cover.width - shiftX);
    const float bottom = float(cover.y + cover.height - shiftY);
    const C3DVector screen[4] = {
        { left, top, kSpriteDepth },
        { right, top, kSpriteDepth },
        { right, bottom, kSpriteDepth },
        { left, bottom, kSpriteDepth },
    };
    C3DVector corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = interface->Unproject(screen[k]);

    renderer->SetView(C3DTransform(display->GetFrame(), display->GetFrame(), 7), display);

    C3DMaterial& material = HardwareMaterial();
    material.texture = texture;
    material.color1 = C3DVector4(0.0f, 0.0f, 0.0f, 1.0f);
    material.flags = 0;
    if (m_level != SPRITE_OPAQUE) {
        const float alpha = float(m_level * 8 + 7);
        material.color2 = C3DVector4(1.0f, 1.0f, 1.0f, alpha / 255.0f);
        material.flags = MATERIAL_TEXTURE_FACTOR;
    }
    renderer->SetMaterial(&material);
    renderer->AddPolygon(corners, uv, 4);
    renderer->DrawSortedSpritePolygons();

    if (batch->HasVertices())
        batch->FlushQuads();
    batch->Rewind();
    batch->m_stateFlags = 0;
    D3DSaid(g_D3DDevice->EndScene(), "IDirect3DDevice3::EndScene");
}

bool CSprite::GetZone(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, SprZone* zone)
{
    if (!HasFrame(frame) || !surface || !zone)
        return false;
    int32_t size[2] = {};
    Spr_Gett(m_data, frame, size);
    SprDest record {};
    record.top = -size[1];
    record.bottom = int32_t(surface->m_height) + size[1];
    record.left = -size[0];
    record.right = int32_t(surface->m_width) + size[0];
    if (SprHostHardware()) {
        ScaleToInterface(&x, &y);
        return Spr_zonetexture(m_data, &record, x, y, frame, zone) != 0;
    }
    return Spr_Getz(m_data, &record, x, y, frame, zone) != 0;
}

bool CSprite::GetDrawnZone(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, SprZone* zone)
{
    if (!GetZone(surface, x, y, frame, zone))
        return false;
    // In hardware, what the quad covers: the zone less its border.
    if (SprHostHardware())
        *zone = QuadToDisplay(QuadCover(*zone, *zone, *zone));
    return true;
}

bool CSprite::GetChangedZone(
    CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, int32_t rest, SprZone* zone)
{
    if (!zone || !surface || !HasFrame(frame) || !HasFrame(rest))
        return false;
    // Only what a draw there can show: the clip box, within the surface.
    SprDest box = ClipBox(surface->m_width, surface->m_height);
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, int32_t(surface->m_width));
    box.bottom = std::min(box.bottom, int32_t(surface->m_height));
    const bool hardware = SprHostHardware();
    if (hardware)
        ScaleToInterface(&x, &y);
    SprZone part {};
    if (!ChangedPart(box, x, y, frame, rest, &part))
        return false;
    // In hardware, the display pixels the quads over those texels cover.
    *zone = hardware ? QuadToDisplay(part) : part;
    return true;
}

SprZone CSprite::QuadToDisplay(const SprZone& box)
{
    // From the interface's pixels to the display's, as the quad is drawn.
    double sx = 1.0, sy = 1.0;
    InterfacePerDisplay(&sx, &sy);
    const int32_t left = FirstPixelPast(box.x, sx), top = FirstPixelPast(box.y, sy);
    const int32_t right = FirstPixelPast(box.x + box.width, sx);
    const int32_t bottom = FirstPixelPast(box.y + box.height, sy);
    return SprZone { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

bool CSprite::ChangedPart(const SprDest& box, int32_t x, int32_t y, int32_t frame, int32_t rest, SprZone* part)
{
    for (const SChangedPart& known : m_changedParts)
        if (known.frame == frame && known.rest == rest && known.x == x && known.y == y && known.left == box.left
            && known.top == box.top && known.right == box.right && known.bottom == box.bottom) {
            *part = known.part;
            return known.differs;
        }
    // Both frames in the library's texture form, drawn at (x, y) and cut by the box:
    // a texel holds the colour and the level the frame draws there, and zero where the
    // frame draws nothing, so that a pixel one frame covers and the other not differs
    // too. Neither plane is larger than the box.
    const bool wide = SprGetScreenMode().mode == 2;
    const size_t texelBytes = wide ? 4 : 2;
    struct SPlane {
        SprZone zone {};
        std::vector<uint8_t> texels;
    } planes[2];
    for (int k = 0; k < 2; ++k) {
        SPlane& plane = planes[k];
        const int32_t which = k == 0 ? frame : rest;
        if (!Spr_zonetexture(m_data, &box, x, y, which, &plane.zone) || plane.zone.width <= 0
            || plane.zone.height <= 0) {
            plane.zone = {};
            continue;
        }
        plane.texels.assign(size_t(plane.zone.width) * size_t(plane.zone.height) * texelBytes, 0);
        SprDest record = box;
        record.pixels = plane.texels.data();
        record.pitch = plane.zone.width;
        Spr_Texture(m_data, &record, x, y, which);
    }
    auto texel = [&](const SPlane& plane, int32_t px, int32_t py) -> uint32_t {
        const SprZone& z = plane.zone;
        if (plane.texels.empty() || px < z.x || py < z.y || px >= z.x + z.width || py >= z.y + z.height)
            return 0;
        const size_t index = size_t(py - z.y) * size_t(z.width) + size_t(px - z.x);
        const uint8_t* at = plane.texels.data() + index * texelBytes;
        return wide ? LoadLe32(at) : LoadLe16(at);
    };
    // Over both frames' zones, the box of the texels where they differ.
    const SprZone& a = planes[0].zone;
    const SprZone& b = planes[1].zone;
    const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int32_t py = top; py < bottom; ++py)
        for (int32_t px = left; px < right; ++px)
            if (texel(planes[0], px, py) != texel(planes[1], px, py)) {
                x0 = std::min(x0, px), y0 = std::min(y0, py);
                x1 = std::max(x1, px), y1 = std::max(y1, py);
            }
    SChangedPart found { frame, rest, x, y, box.left, box.top, box.right, box.bottom, x0 <= x1, {} };
    if (found.differs)
        found.part = SprZone { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
    // A few places are kept: a bar that slides reads each of its places once.
    if (m_changedParts.size() >= kChangedPartsKept)
        m_changedParts.erase(m_changedParts.begin());
    m_changedParts.push_back(found);
    *part = found.part;
    return found.differs;
}

bool CSprite::HitTest(CDirectDrawSurface*, int32_t pointX, int32_t pointY, int32_t x, int32_t y, int32_t frame)
{
    if (!HasFrame(frame))
        return false;
    SprPoint point { pointX, pointY };
    return Spr_Collision(m_data, &point, x, y, frame) == 1;
}
