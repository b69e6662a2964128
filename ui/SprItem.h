// The sprite item: one SPR sprite on a screen, a still image or a frame
// animation, placed in screen fractions. It tells its script while the mouse is
// over it and when it is clicked there. Buttons and sliders build their faces
// from it; the core's cursors are sprite items too.
#pragma once

#include "core/Item.h"
#include "core/Neighbours.h"
#include "gfx2d/sprlib/SprFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CSprite;

class CSprItem : public CItem {
public:
    CSprItem();
    ~CSprItem() override;

    // Loads the sprite; sizes are the first frame's over the reference size.
    // The last argument has no effect.
    bool Create(const char* name, const char* file, int32_t period, float x, float y, uint32_t referenceWidth,
        uint32_t referenceHeight, bool unused = false);
    void Destroy() override;
    void Draw() override;
    // Animation, the hit rectangle from the drawn frame, the script's notifications.
    void Update(uint32_t time) override;
    // Visible, active and over the pixels the current frame is drawn on (a
    // pixel-exact item over one of its opaque pixels).
    bool HitTest(float x, float y) override;
    // Whether the point (fractions of the display) lies on the current frame's drawn
    // zone, from its left and top pixels to the one before its right and bottom edges:
    // every sprite item, alone, in a widget or as a button's face, acts by this rule.
    bool Covers(float x, float y);
    // Whether the point lies where the sprite shows: on its drawn zone (Covers) and,
    // when it is pixel-exact, on one of the frame's opaque pixels. What a widget
    // showing the sprite, or a button whose face it is, is found on.
    bool Shows(float x, float y);
    // Whether one of the current frame's opaque pixels is drawn at the point, the
    // item visible, whatever its other flags.
    bool Paints(float x, float y);
    // Moves the item; its hit rectangle follows the frame drawn there at once
    // (a button's face moves with its button, not by its own Update).
    void SetPosition(float x, float y) override;
    float GetWidth() override;
    float GetHeight() override;
    float GetDrawWidth() override;
    float GetDrawHeight() override;
    void Release() override;
    void Refresh() override;

    void EnableAnim(bool on);
    void SetTransparency(int32_t level);
    // false: every frame is drawn at the item's position, without the file's offsets.
    void UseExportCoordinate(bool use);
    // The current frame's drawn zone in pixels; false without a sprite.
    bool UpdateZone(SprZone& zone);
    // The display pixels where the frame, drawn where the item is, differs from the
    // rest frame (CSprite::GetChangedZone); false when nowhere or without a sprite.
    bool ChangedZone(int32_t frame, int32_t rest, SprZone& zone);
    // A copy at (x, y) that shares the sprite; the last of them to go frees it.
    CSprItem* Clone(const char* name, float x, float y);

    CSprite* GetSprite() const { return m_sprite.get(); }
    bool HasSprite() const { return m_sprite != nullptr; }
    int32_t GetFrameCount() const { return m_frameCount; }
    int32_t GetFrame() const { return m_frame; }
    void SetFrame(int32_t frame) { m_frame = frame; }
    int32_t GetPeriod() const { return m_period; }
    int32_t GetTimeToNextFrame() const { return m_timeToNext; }
    bool IsAnimated() const { return m_animate; }
    // Starts or stops the animation whatever the period (the cursors restart theirs).
    void SetAnimated(bool on) { m_animate = on; }
    // Plays again from frame 0: the animation on and its countdown restarted.
    void RestartAnim() { m_frame = 0, m_timeToNext = -1, m_animate = true; }
    void SetPixelExact(bool on) { m_pixelExact = on; }
    bool IsPixelExact() const { return m_pixelExact; }
    void SetLoop(bool on) { m_loop = on; }
    bool GetLoop() const { return m_loop; }
    const std::string& GetFileName() const { return m_fileName; }

    // The pixel position of the item on the display.
    int32_t PixelX() const;
    int32_t PixelY() const;

private:
    // The hit rectangle becomes the current frame's drawn zone (when there is a sprite).
    void FitHitToZone();

    std::shared_ptr<CSprite> m_sprite;
    int32_t m_period = 0;
    int32_t m_frameCount = 0;
    int32_t m_frame = 0;
    int32_t m_timeToNext = -1;
    bool m_animate = true;
    bool m_pixelExact = false;
    bool m_loop = true;
    uint32_t m_referenceWidth = 640;
    uint32_t m_referenceHeight = 480;
    std::string m_fileName;
    bool m_hovered = false;
};

// The core's sprite items (its cursors), made and driven through the core's seam.
class CCoreSprItems : public CCoreSprites {
public:
    CItem* CreateSprite(const char* name, const char* file, const int32_t values[6]) override;
    void SetLooping(CItem* sprite, bool loop) override;
    uint32_t GetFrameCount(CItem* sprite) override;
    uint32_t GetFrame(CItem* sprite) override;
    void SetFrame(CItem* sprite, uint32_t frame) override;
    void SetAnimated(CItem* sprite, bool on) override;
    void MoveTo(CItem* sprite, float fx, float fy) override;
    SCoreSpriteRect GetDrawnRect(CItem* sprite) override;
    void Update(CItem* sprite, int32_t milliseconds) override;
    void Draw(CItem* sprite) override;
};
