// The sprite object: one SPR file loaded in the screen mode's form, drawn,
// measured and hit-tested in software (straight into a surface's pixels) or in
// hardware (through a scratch texture as one textured quad, or as tiles of at
// most 128 x 128 pixels). What it needs of the engine core comes through the
// sprite library's host record.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"
#include "math3d/Material.h"
#include "math3d/Transform.h"

#include <cstdint>
#include <vector>

class CDirectDrawSurface;
class CTexture;
class C3DCamera;

// The Direct3D renderer of the 3D world as the hardware sprite path uses it:
// a list of projected polygons, drawn sorted by depth through the quad batch.
class ISpritePolygonRenderer {
public:
    virtual ~ISpritePolygonRenderer() = default;
    // Empties the vertex, polygon and sorted lists.
    virtual void ClearPolygons() = 0;
    // The current transform (into the camera's space) and camera.
    virtual void SetView(const C3DTransform& transform, C3DCamera* camera) = 0;
    virtual void SetMaterial(C3DMaterial* material) = 0;
    // One polygon of the current material: each corner with its first texture
    // pair, transformed, clipped and projected by the current camera. A corner
    // nearer than the near plane rejects the whole polygon.
    virtual void AddPolygon(const C3DVector* corners, const float (*uv)[2], int count) = 0;
    // Every polygon, farthest first, through the quad batch.
    virtual void DrawSortedSpritePolygons() = 0;
};

constexpr size_t SPRITE_NAME_SIZE = 260;
constexpr int32_t SPRITE_OPAQUE = 31;
constexpr int32_t SPRITE_TILE = 128;
constexpr int32_t SPRITE_TILE_STEP = 126;

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Loads an SPR file (a file loaded before is freed first). False for a null
    // or too long name, a missing or empty file, a refused file or one without frames.
    bool Load(const char* name);
    // Frees the data; the level and the clip values stay.
    virtual void Release();
    int32_t GetNbFrames() const { return m_frameCount; }
    // 0 to 31 (31 opaque); anything else is ignored.
    void SetTransparency(int32_t level);
    int32_t GetTransparency() const { return m_level; }
    void SetFiltering(bool on) { m_filtering = on ? 1 : 0; }
    bool GetFiltering() const { return m_filtering != 0; }
    // The destination box; negative values mean the surface's bounds.
    void SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t GetClipRight() const { return m_clipRight; }
    int32_t GetClipTop() const { return m_clipTop; }

    // Draws the frame with its position at pixel (x, y); locks the surface
    // unless the caller holds it locked. False when nothing was drawn.
    bool Draw(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, bool locked);
    bool DrawCentered(CDirectDrawSurface* surface, int32_t frame, bool locked);
    // Draws straight onto the display's primary surface (software path); the
    // fourth argument is kept for the callers' signature and not used.
    bool DrawOnPrimary(int32_t x, int32_t y, int32_t frame, int32_t unused = 0);
    bool GetZone(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, SprZone* zone);
    // The display pixels the frame covers when drawn at (x, y): the zone in software
    // mode; in hardware mode the texture zone less its one-pixel border, taken from the
    // interface's pixels to the display's as the quad is drawn.
    bool GetDrawnZone(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, SprZone* zone);
    bool HitTest(CDirectDrawSurface* surface, int32_t pointX, int32_t pointY, int32_t x, int32_t y, int32_t frame);
    // The display pixels, as GetDrawnZone gives them, where the frame drawn at (x, y)
    // differs from the rest frame drawn there, in colour or in cover, within the clip
    // box and the surface: the part of a strip that the frame lights. False when the
    // two are drawn alike there or either is missing. Read once per pair of frames,
    // place and load.
    bool GetChangedZone(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, int32_t rest, SprZone* zone);

    const char* GetFileName() const { return m_fileName; }
    uint8_t* GetData() const { return m_data; }

    // The hardware material shared by every sprite draw (tests read it).
    static C3DMaterial& HardwareMaterial();
    // The interface pixels a hardware quad covers of one tile of a texture zone
    // (the tile is the zone when one texture holds it all), given the zone as no
    // clip cuts it: the tile less its outer texels, but where the clip cut the zone.
    static SprZone QuadCover(const SprZone& tile, const SprZone& zone, const SprZone& whole);

private:
    bool HasFrame(int32_t frame) const { return m_data && frame >= 0 && frame < m_frameCount; }
    SprDest ClipBox(uint32_t width, uint32_t height) const;
    bool DrawSoftware(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame, bool locked);
    bool DrawHardwarePath(CDirectDrawSurface* surface, int32_t x, int32_t y, int32_t frame);
    void DrawHardware(SprDest record, int32_t frame, CTexture* texture, const SprZone& zone, const SprZone& cover,
        int32_t x, int32_t y);
    // Display pixels to the interface's logical pixels.
    void ScaleToInterface(int32_t* x, int32_t* y) const;
    // A box of the interface's pixels to the display pixels a quad over it covers.
    static SprZone QuadToDisplay(const SprZone& box);
    // The box where the two frames, drawn at (x, y) and cut by `box`, differ.
    bool ChangedPart(const SprDest& box, int32_t x, int32_t y, int32_t frame, int32_t rest, SprZone* part);

    struct SChangedPart {
        int32_t frame, rest, x, y;
        int32_t left, top, right, bottom;
        bool differs;
        SprZone part;
    };
    static constexpr size_t kChangedPartsKept = 16;
    std::vector<SChangedPart> m_changedParts;

    uint8_t* m_data = nullptr;
    char m_fileName[SPRITE_NAME_SIZE] = {};
    int32_t m_frameCount = 0;
    int32_t m_level = SPRITE_OPAQUE;
    uint8_t m_filtering = 1;
    int32_t m_clipRight = -1;
    int32_t m_clipBottom = -1;
    int32_t m_clipLeft = -1;
    int32_t m_clipTop = -1;
};
