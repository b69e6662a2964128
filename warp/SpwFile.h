// The pictures of a panorama sprite: an SPW file whose every frame holds up to
// six images, one per cube face. In software the frame's images are drawn by
// the sprite library straight into the face pictures, clipped to what the view
// shows of each face, and their zones are marked in the faces' dirty blocks;
// through Direct3D each image goes into a scratch texture of 16, 32, 64 or 128
// pixels (larger zones in 128-pixel tiles) and is drawn as a quad by the 3D
// world's sprite renderer, which the sprite library's host gives.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"
#include "math3d/Vector.h"

#include <cstdint>

class CTexture;
class CWarpItem;

// Tests: what stands in for the Direct3D device and the 3D world's sprite
// renderer (reached through the sprite library's host) in hardware drawing.
// Null entries take the device and the renderer.
struct SSpwHardware {
    // Saves the depth write and depth test states into saved[0], saved[1] and turns both off.
    void (*beginZones)(uint32_t saved[2]) = nullptr;
    void (*endZones)(const uint32_t saved[2]) = nullptr;
    // Copies the face image into the texture and draws it as a quad over the panorama.
    void (*drawZone)(uint8_t* data, const SprDest& clip, int32_t frame, int32_t face, CTexture* texture,
        const SprZone& zone) = nullptr;
};

class CSpwFile {
public:
    static constexpr uint32_t kNameSize = 260;

    CSpwFile() = default;
    virtual ~CSpwFile();
    CSpwFile(const CSpwFile&) = delete;
    CSpwFile& operator=(const CSpwFile&) = delete;

    // Loads the file through the sprite library; false for a missing, empty or
    // frameless file (nothing stays loaded then).
    bool Open(const char* name);
    virtual void Release();
    bool SetOwner(CWarpItem* panorama);
    uint32_t GetNbFrames() const { return m_frameCount; }
    uint8_t* GetData() const { return m_data; }
    CWarpItem* GetOwner() const { return m_owner; }
    const char* GetName() const { return m_name; }
    uint32_t GetCurrentFrame() const { return m_currentFrame; }

    // Draws the frame's images on the visible faces.
    void Draw(void* target, uint32_t frame, uint32_t flag);
    // Software: marks the frame's zones in the faces' dirty blocks.
    void MarkDirty(uint32_t frame);

    static void SetHardware(const SSpwHardware& hardware);

private:
    void DrawHardware(uint32_t frame);

    CWarpItem* m_owner = nullptr;
    uint8_t* m_data = nullptr;
    char m_name[kNameSize] = {};
    uint32_t m_frameCount = 0;
    uint32_t m_currentFrame = 0;
};

// Clips a quad (camera space) against the plane z = nearZ + 1: corners nearer
// than nearZ are behind. Returns the vertices written (3 to 5), 0 when the
// whole quad is behind.
int SpwClipQuad(const C3DVector corners[4], const float uv[4][2], float nearZ, C3DVector out[5], float outUv[5][2]);
