/*
 * Shows one sprite, steps its frames by elapsed time and reports to a script when the cursor is on
 * it. Positions are fractions of the display, turned into pixels through SItemScreen for drawing
 * and testing. Hit testing starts from the drawn zone of the current frame, fetched by UpdateZone,
 * so the area that reacts follows the animation. Clones share one CSprite, so a change made to it
 * shows in each of them. CCoreSprItems drives such items for the core through plain CItem
 * pointers.
 */
#include "ui/SprItem.h"

#include "core/Core.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Sprite.h"
#include "log/Log.h"
#include "ui/ItemScreen.h"

#include <algorithm>
#include <new>

CSprItem::CSprItem()
    : CItem(ITEM_KIND_SPRITE)
{
}

CSprItem::~CSprItem()
{
    CSprItem::Destroy();
}

bool CSprItem::Create(const char* name, const char* file, int32_t period, float x, float y, uint32_t referenceWidth,
    uint32_t referenceHeight, bool)
{
    Destroy();
    m_sprite = std::make_shared<CSprite>();
    if (!m_sprite->Load(file)) {
        Log("Erreur( CSprItem \\ Create ) : Erreur creation sprite !\n");
        m_sprite.reset(); // drawing and hit tests then do nothing
        return false;
    }
    m_fileName = file;
    m_referenceWidth = referenceWidth;
    m_referenceHeight = referenceHeight;
    int32_t size[2] = {};
    if (m_sprite->GetNbFrames() > 0)
        Spr_Gett(m_sprite->GetData(), 0, size);
    // The size is a fraction of the reference screen, not of the display: a first frame 64 pixels
    // wide over a reference of 640 gives 0.1.
    const float width = referenceWidth ? float(size[0]) / float(referenceWidth) : 0.0f;
    const float height = referenceHeight ? float(size[1]) / float(referenceHeight) : 0.0f;
    m_frame = 0;
    m_frameCount = m_sprite->GetNbFrames();
    // An animation needs a period and a second frame; otherwise the period becomes 0, which
    // EnableAnim later takes as a still image.
    if (period > 0 && m_frameCount > 1) {
        m_period = period;
        // -1 marks a countdown that has not begun; the first Update then sets a whole period
        // without counting the time that went by before it.
        m_timeToNext = -1;
        m_animate = true;
    } else {
        m_period = 0;
        m_timeToNext = 0;
        m_animate = false;
    }
    if (!CItem::Init(name, x, y, width, height)) {
        Log("Erreur( CSprItem \\ Create ) : Erreur appel createur de base !\n");
        return false;
    }
    return true;
}

void CSprItem::Destroy()
{
    // Gives up this item's share only; the CSprite lives on while a clone holds it.
    m_sprite.reset();
    CItem::Destroy();
}

int32_t CSprItem::PixelX() const
{
    return SItemScreen::Current().PixelX(m_x);
}

int32_t CSprItem::PixelY() const
{
    return SItemScreen::Current().PixelY(m_y);
}

void CSprItem::Draw()
{
    if (m_visible && m_sprite)
        m_sprite->Draw(m_target, PixelX(), PixelY(), m_frame, false);
}

void CSprItem::Update(uint32_t time)
{
    CItem::Update(time);
    // Without a period nothing advances (the frame would never be left).
    if (m_animate && m_period > 0) {
        if (m_timeToNext == -1) {
            m_timeToNext = m_period;
        } else {
            // With a period of 100, 30 left and 250 elapsed, left is -220, steps is 220 / 100 + 1
            // = 3 and the new wait is 80. The remainder carries over, so uneven updates do not
            // slow the animation.
            int64_t left = int64_t(m_timeToNext) - m_elapsed;
            int64_t steps = 0;
            if (left <= 0) {
                // As many frames as whole periods went by: a long pause skips frames.
                steps = -left / m_period + 1;
                left += steps * m_period;
            }
            // A clock that went back only adds to the wait, up to what the field holds.
            m_timeToNext = int32_t(std::min<int64_t>(left, INT32_MAX));
            if (steps > 0) {
                // From frame 6 of 8, three steps lead to frame 1 when looping and stop at frame 7
                // when not.
                if (m_frameCount > 0) {
                    if (m_loop)
                        m_frame = int32_t((m_frame + steps) % m_frameCount);
                    else
                        m_frame = int32_t(std::min<int64_t>(m_frame + steps, m_frameCount - 1));
                }
            }
        }
    }

    // Comes after the frame step, because another frame may be drawn on another zone.
    FitHitToZone();

    CCore* core = CCore::Existing();
    if (m_scriptHandle == 0xFFFFFFFFu || !m_notify || !core)
        return;
    const SItemScreen screen = SItemScreen::Current();
    if (HitTest(screen.CursorX(), screen.CursorY())) {
        // The script hears of the cursor at each update while it is over the sprite, but once when
        // it leaves; m_hovered remembers that the leaving call is still owed. Hiding or
        // deactivating the item under the cursor counts as leaving, since HitTest then fails.
        m_hovered = true;
        // Read before the left button is cleared below, so that the press still reaches the
        // script.
        const bool click = core->IsFreshLeftPress();
        core->GetScriptManager()->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), true, click);
        if (core->GetButtons().left)
            core->ClearLeftButton();
    } else if (m_hovered) {
        core->GetScriptManager()->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), false, false);
        m_hovered = false;
    }
}

// Turns the drawn zone's pixels into display fractions: x 80 and width 160 on a display 800 wide
// give 0.1 to 0.3. Without a zone the former rectangle stays.
void CSprItem::FitHitToZone()
{
    SprZone zone {};
    if (!UpdateZone(zone))
        return;
    const SItemScreen screen = SItemScreen::Current();
    m_left = float(zone.x) / screen.width;
    m_right = m_left + float(zone.width) / screen.width;
    m_top = float(zone.y) / screen.height;
    m_bottom = m_top + float(zone.height) / screen.height;
}

void CSprItem::SetPosition(float x, float y)
{
    CItem::SetPosition(x, y);
    // The zone is worked out from m_x and m_y, so the move has to be done first.
    FitHitToZone();
}

bool CSprItem::Covers(float x, float y)
{
    SprZone zone {};
    if (!UpdateZone(zone))
        return false;
    return SItemScreen::Current().Covers(zone.x, zone.y, zone.x + zone.width, zone.y + zone.height, x, y);
}

bool CSprItem::HitTest(float x, float y)
{
    if (!m_active)
        return false;
    return m_pixelExact ? Paints(x, y) : m_visible && Covers(x, y);
}

bool CSprItem::Paints(float x, float y)
{
    // Covers fails without a sprite, so m_sprite is not null below.
    if (!m_visible || !Covers(x, y))
        return false;
    // The pixel the point lies on, as Covers takes it.
    const SItemScreen screen = SItemScreen::Current();
    return m_sprite->HitTest(m_target, screen.PointX(x), screen.PointY(y), PixelX(), PixelY(), m_frame);
}

// Without pixel-exact testing this ignores the visible and active flags; with it, HitTest brings
// both in.
bool CSprItem::Shows(float x, float y)
{
    return Covers(x, y) && (!m_pixelExact || HitTest(x, y));
}

namespace {

// The size of a frame, {0, 0} when the sprite has no such frame.
void FrameSize(const CSprite* sprite, int32_t frame, int32_t size[2])
{
    size[0] = size[1] = 0;
    // SetFrame stores a number unchecked, so m_frame can lie outside the sprite; such a frame
    // measures 0 by 0.
    if (sprite && sprite->GetData() && frame >= 0 && frame < sprite->GetNbFrames())
        Spr_Gett(sprite->GetData(), frame, size);
}

float Fraction(int32_t pixels, uint32_t reference)
{
    return reference ? float(pixels) / float(reference) : 0.0f;
}

} // namespace

// Follows the current frame, so the result can change while the animation runs; GetDrawWidth takes
// the widest frame instead and does not vary with the one shown.
float CSprItem::GetWidth()
{
    int32_t size[2];
    FrameSize(m_sprite.get(), m_frame, size);
    return Fraction(size[0], m_referenceWidth);
}

float CSprItem::GetHeight()
{
    int32_t size[2];
    FrameSize(m_sprite.get(), m_frame, size);
    return Fraction(size[1], m_referenceHeight);
}

namespace {

// The largest size of any frame along one axis (0 width, 1 height).
int32_t LargestFrame(const CSprite* sprite, int32_t frames, int axis)
{
    int32_t largest = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        int32_t size[2];
        FrameSize(sprite, frame, size);
        largest = std::max(largest, size[axis]);
    }
    return largest;
}

} // namespace

float CSprItem::GetDrawWidth()
{
    return Fraction(LargestFrame(m_sprite.get(), m_frameCount, 0), m_referenceWidth);
}

float CSprItem::GetDrawHeight()
{
    return Fraction(LargestFrame(m_sprite.get(), m_frameCount, 1), m_referenceHeight);
}

void CSprItem::Release()
{
    // The pictures go; the sprite keeps what was set on it (its clip, transparency
    // and filtering), so that Refresh gives the same picture back.
    if (m_sprite)
        m_sprite->Release();
    CItem::Release();
}

void CSprItem::Refresh()
{
    if (!m_sprite) {
        m_sprite = std::shared_ptr<CSprite>(new (std::nothrow) CSprite);
        if (!m_sprite) {
            Log("Erreur( CSprItem \\ Refresh ) : Erreur allocation sprite !\n");
            return;
        }
    }
    // A sprite shared with a clone may be loaded again already. A load starts opaque:
    // the transparency set before the rebuild comes back.
    if (!m_sprite->GetData()) {
        const int32_t level = m_sprite->GetTransparency();
        if (!m_sprite->Load(m_fileName.c_str())) {
            Log("Erreur( CSprItem \\ Refresh ) : Erreur creation sprite !\n");
            return;
        }
        m_sprite->SetTransparency(level);
    }
    CItem::Refresh();
}

void CSprItem::EnableAnim(bool on)
{
    // A period of 0 marks a still image, which this leaves alone; SetAnimated has no such check.
    if (m_period != 0)
        m_animate = on;
}

void CSprItem::SetTransparency(int32_t level)
{
    if (m_sprite)
        m_sprite->SetTransparency(level);
}

void CSprItem::UseExportCoordinate(bool use)
{
    if (!m_sprite || !m_sprite->GetData()) {
        Log("Erreur( CSprItem \\ UseExportCoordinate ) : Erreur pointeur sprite invalide !\n");
        return;
    }
    // Asking for the file's offsets changes nothing, so it does not bring back offsets zeroed by
    // an earlier call.
    if (use)
        return;
    for (int32_t frame = 0; frame < m_sprite->GetNbFrames(); ++frame)
        Spr_Modoff(m_sprite->GetData(), 0, 0, frame);
}

bool CSprItem::UpdateZone(SprZone& zone)
{
    // FitHitToZone, Covers and GetDrawnRect all take the zone from here, which keeps the hit
    // rectangle, the hit test and the core's rectangle in agreement.
    return m_sprite && m_sprite->GetDrawnZone(m_target, PixelX(), PixelY(), m_frame, &zone);
}

bool CSprItem::ChangedZone(int32_t frame, int32_t rest, SprZone& zone)
{
    return m_sprite && m_sprite->GetChangedZone(m_target, PixelX(), PixelY(), frame, rest, &zone);
}

CSprItem* CSprItem::Clone(const char* name, float x, float y)
{
    CSprItem* clone = new (std::nothrow) CSprItem;
    if (!clone) {
        Log("Erreur( CSprItem \\ Create ) : Erreur allocation sprite !\n");
        return nullptr;
    }
    clone->m_width = m_width;
    clone->m_height = m_height;
    clone->m_timeToNext = m_timeToNext;
    clone->m_animate = m_animate;
    clone->m_frame = m_frame;
    clone->m_period = m_period;
    clone->m_frameCount = m_frameCount;
    clone->m_lastUpdate = m_lastUpdate;
    clone->m_elapsed = m_elapsed;
    clone->m_visible = m_visible;
    clone->m_notify = m_notify;
    clone->m_scriptHandle = m_scriptHandle;
    clone->m_notifyTarget = m_notifyTarget;
    // The reference size too, so that the clone's sizes are those of the original.
    clone->m_referenceWidth = m_referenceWidth;
    clone->m_referenceHeight = m_referenceHeight;
    clone->m_target = m_target;
    clone->SetName(name);
    clone->m_sprite = m_sprite;
    // Comes after the sprite, frame and target are set, because SetPosition fits the hit rectangle
    // from them.
    clone->SetPosition(x, y);
    return clone;
}

// ---- the core's cursors ----

namespace {

CSprItem* AsSprite(CItem* item)
{
    // A null item or one of another class gives null, and the methods that use this then do
    // nothing or answer with zeros.
    return dynamic_cast<CSprItem*>(item);
}

} // namespace

CItem* CCoreSprItems::CreateSprite(const char* name, const char* file, const int32_t values[6])
{
    // The values are, in order, the period, x, y, the reference width and height, and a flag that
    // Create ignores. The caller owns the item returned.
    auto* item = new CSprItem;
    if (!item->Create(name, file, values[0], float(values[1]), float(values[2]), uint32_t(values[3]),
            uint32_t(values[4]), values[5] != 0)) {
        delete item;
        return nullptr;
    }
    return item;
}

void CCoreSprItems::SetLooping(CItem* sprite, bool loop)
{
    if (CSprItem* s = AsSprite(sprite))
        s->SetLoop(loop);
}

uint32_t CCoreSprItems::GetFrameCount(CItem* sprite)
{
    CSprItem* s = AsSprite(sprite);
    return s ? uint32_t(s->GetFrameCount()) : 0;
}

uint32_t CCoreSprItems::GetFrame(CItem* sprite)
{
    CSprItem* s = AsSprite(sprite);
    return s ? uint32_t(s->GetFrame()) : 0;
}

void CCoreSprItems::SetFrame(CItem* sprite, uint32_t frame)
{
    if (CSprItem* s = AsSprite(sprite))
        s->SetFrame(int32_t(frame));
}

void CCoreSprItems::SetAnimated(CItem* sprite, bool on)
{
    if (CSprItem* s = AsSprite(sprite))
        s->SetAnimated(on);
}

void CCoreSprItems::MoveTo(CItem* sprite, float fx, float fy)
{
    // A virtual call, so unlike the frame methods above this works on any kind of item; Update and
    // Draw below do the same.
    if (sprite)
        sprite->SetPosition(fx, fy);
}

SCoreSpriteRect CCoreSprItems::GetDrawnRect(CItem* sprite)
{
    SprZone zone {};
    CSprItem* s = AsSprite(sprite);
    if (!s || !s->UpdateZone(zone))
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    return { float(zone.x), float(zone.y), float(zone.width), float(zone.height) };
}

void CCoreSprItems::Update(CItem* sprite, int32_t milliseconds)
{
    if (sprite)
        sprite->Update(uint32_t(milliseconds));
}

void CCoreSprItems::Draw(CItem* sprite)
{
    if (sprite)
        sprite->Draw();
}
