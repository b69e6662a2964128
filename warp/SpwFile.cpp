#include "warp/SpwFile.h"

#include "files/FileManager.h"
#include "gfx2d/SprFile.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/pixel/PixelBuffer.h"
#include "warp/DirtyBlocks.h"
#include "warp/WarpItem.h"

#include <algorithm>
#include <cstring>

namespace {

SSpwHardware s_hardware;

// The sprite library's destination record for the visible part of a face.
SprDest FaceClip(const SWarpFaceArea& area, CPixelBuffer* buffer)
{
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
    delete[] m_data;
    m_data = nullptr;
    m_name[0] = 0;
    m_frameCount = 0;
}

bool CSpwFile::Open(const char* name)
{
    if (!name)
        return false;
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
        if (zone.width && zone.height)
            maps[face].AddRect(CScreenRect(zone.x, zone.y, zone.x + zone.width - 1, zone.y + zone.height - 1));
    }
}

void CSpwFile::DrawHardware(uint32_t frame)
{
    uint32_t saved[2] = {};
    if (s_hardware.beginZones)
        s_hardware.beginZones(saved);
    SWarpFaceArea* areas = m_owner->GetFaceAreas();
    uint32_t* counters = m_owner->GetTextureCounters(); // sizes 16, 32, 64, 128
    auto texture = [](uint32_t size) {
        const SSprLibHost& host = GetSprLibHost();
        return host.spriteTexture ? host.spriteTexture(size) : nullptr;
    };
    auto draw = [&](const SprDest& clip, int face, CTexture* tex, const SprZone& zone) {
        if (s_hardware.drawZone)
            s_hardware.drawZone(m_data, clip, int32_t(frame), face, tex, zone);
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
            int slot = side < 16 ? 0 : side < 32 ? 1 : side < 64 ? 2 : 3;
            ++counters[slot];
            draw(clip, face, texture(16u << slot), zone);
            continue;
        }
        CTexture* tex = texture(128);
        ++counters[3];
        // Tiles of 128 pixels every 126: neighbours overlap by two pixels.
        const int32_t nx = zone.width / 126 - (zone.width % 126 == 0 ? 1 : 0);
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
    if (s_hardware.endZones)
        s_hardware.endZones(saved);
}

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
