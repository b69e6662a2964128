/*
 * Draws and animates widgets that show sprites lent to them, along with the information zone,
 * which also has sprites of its own. Update moves time on and Draw shows the result; what a
 * drawing changes on a lent sprite or on the attached item is put back afterwards, so other users
 * of the sprite do not notice. In the information zone the Show and Request methods only set up
 * state, which Update then turns into a fade level, an expiry or the next transfer step.
 */
#include "game/interface/InterfaceWidgets.h"

#include "gfx2d/Sprite.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"

#include <cmath>
#include <strings.h>

namespace {

constexpr int32_t kOpaque = 31;
constexpr uint32_t kReferenceWidth = 800, kReferenceHeight = 600;

// The information zone's own sprites: name, file, animation (-1: still).
struct SOwnSprite {
    const char* name;
    const char* file;
    int32_t period;
};
// The row number is also the index into m_own, so the rows must keep the order of the EOwnSprite
// values.
constexpr SOwnSprite kOwnSprites[CInfoZoneWidget::OWN_SPRITES] = {
    { "Particules", "spr\\I_Part.spr", 66 },
    { "BaseDoc", "spr\\I_Base_Doc.spr", -1 },
    { "Fond", "spr\\I_fond_objet.SPR", -1 },
    { "TSLD", "spr\\I_mouchoir02_M.SPR", 66 },
    { "TSAW", "spr\\I_mouchoir03_M.SPR", 66 },
};

// A sprite's level, 31 when it has no sprite data.
int32_t LevelOf(CSprItem* item)
{
    CSprite* sprite = item ? item->GetSprite() : nullptr;
    return sprite ? sprite->GetTransparency() : kOpaque;
}

// The frame a sprite shows for one drawing, and the one it had put back after.
class CFrameShown {
public:
    // A negative frame leaves the sprite as it is; a null sprite makes the whole object do
    // nothing.
    CFrameShown(CSprItem* sprite, int32_t frame)
        : m_sprite(sprite)
        , m_frame(sprite ? sprite->GetFrame() : 0)
    {
        if (m_sprite && frame >= 0)
            m_sprite->SetFrame(frame);
    }
    ~CFrameShown()
    {
        // The old frame is put back only if the sprite still has it; with no frames at all nothing
        // is set.
        if (m_sprite && m_frame < m_sprite->GetFrameCount())
            m_sprite->SetFrame(m_frame);
    }
    // A copy would put the frame back a second time.
    CFrameShown(const CFrameShown&) = delete;
    CFrameShown& operator=(const CFrameShown&) = delete;

private:
    CSprItem* m_sprite;
    int32_t m_frame;
};

} // namespace

CSprItem* LoadedSprite(CItem* item)
{
    auto* sprite = dynamic_cast<CSprItem*>(item);
    return sprite && sprite->HasSprite() ? sprite : nullptr;
}

// ---- CBorrowingWidget ---------------------------------------------------------------------------

void CBorrowingWidget::Lend(CItem* item)
{
    m_item = item;
    m_itemAlignment = WIDGET_ITEM_DEFAULT;
}

// Lets the base class draw another item by attaching it for one call. Going through Lend instead
// would lose the attached item's alignment.
void CBorrowingWidget::DrawShowing(CItem* shown)
{
    const CItemRef attached = m_item;
    const uint32_t alignment = m_itemAlignment;
    m_item = shown;
    m_itemAlignment = WIDGET_ITEM_DEFAULT;
    CWidget::Draw();
    m_item = attached;
    m_itemAlignment = alignment;
}

// ---- CSpellWidget -------------------------------------------------------------------------------

void CSpellWidget::SetDisplaySprites(CSprItem* first, CSprItem* second)
{
    m_first = first;
    m_second = second;
}

CSprItem* CSpellWidget::GetFirstSprite() const
{
    // The cast holds as long as m_first is filled only with sprite items, as SetDisplaySprites
    // does.
    return static_cast<CSprItem*>(m_first.Get());
}

CSprItem* CSpellWidget::GetSecondSprite() const
{
    return static_cast<CSprItem*>(m_second.Get());
}

CSprItem* CSpellWidget::ActiveFirst() const
{
    CSprItem* first = GetFirstSprite();
    return first && first->IsActive() ? first : nullptr;
}

bool CSpellWidget::DrawsNothing() const
{
    CSprItem* first = ActiveFirst();
    // A still spell shows its first sprite, otherwise the second; without an active first sprite
    // nothing is shown, even if a second one is set.
    CSprItem* shown = !first || IsStill() ? first : GetSecondSprite();
    return !shown || !shown->HasSprite() || !shown->IsVisible();
}

void CSpellWidget::Draw()
{
    CSprItem* first = ActiveFirst();
    if (!first)
        return;
    const bool still = IsStill();
    const int32_t level = LevelOf(first);
    {
        // Only the still picture is held at frame 0; the second sprite keeps the frame that Update
        // gave it. The inner block ends before the level is restored, so the frame goes back
        // first.
        const CFrameShown frame(still ? first : nullptr, first->GetFrameCount() > 0 ? 0 : -1);
        first->SetTransparency(kOpaque);
        DrawShowing(still ? first : GetSecondSprite());
    }
    first->SetTransparency(level);
}

void CSpellWidget::Update(uint32_t time)
{
    m_lastTime = time;
    // Only the second sprite is animated, and it stands still while the spell is not available.
    if (m_available)
        if (CSprItem* second = GetSecondSprite())
            second->Update(time);
}

// ---- CZoomZoneWidget ----------------------------------------------------------------------------

void CZoomZoneWidget::Draw()
{
    CSprItem* sprite = m_animating ? nullptr : LoadedSprite(m_item);
    // At rest a sprite of four or more frames shows frame 3; one with three keeps its current
    // frame.
    const CFrameShown frame(sprite, sprite && sprite->GetFrameCount() > 3 ? 3 : -1);
    CWidget::Draw();
}

void CZoomZoneWidget::Update(uint32_t time)
{
    m_lastTime = time;
    if (m_animating && m_item)
        m_item->Update(time);
}

// ---- CInfoZoneWidget ----------------------------------------------------------------------------

CInfoZoneWidget::CInfoZoneWidget(const char* name, float x, float y, float w, float h, uint32_t anchor,
    int32_t hintKey, bool resizable, bool frame)
    : CBorrowingWidget(name, x, y, w, h, anchor, hintKey, resizable, frame)
{
    // The objects are made once and live as long as the zone. Later releases and refreshes only
    // destroy and create their contents, so pointers to them stay good.
    for (auto& sprite : m_own) {
        sprite = std::make_unique<CSprItem>();
        // The zone's own, shown by it but never taken by a widget.
        sprite->SetOwner(&m_own);
    }
    MakeOwnSprites();
}

CInfoZoneWidget::~CInfoZoneWidget()
{
    // The shown item first: it may be one of the zone's own.
    TakeItem();
}

CSprItem* CInfoZoneWidget::GetOwnSprite(EOwnSprite which) const
{
    return which >= 0 && which < OWN_SPRITES ? m_own[size_t(which)].get() : nullptr;
}

void CInfoZoneWidget::MakeOwnSprites()
{
    for (int32_t i = 0; i < OWN_SPRITES; ++i) {
        const SOwnSprite& own = kOwnSprites[i];
        m_own[size_t(i)]->Create(own.name, own.file, own.period, 0.0f, 0.0f, kReferenceWidth, kReferenceHeight);
    }
    // The particles stand over the zone's middle.
    m_own[PARTICLES]->SetPosition(m_w / 2.0f, m_h / 2.0f);
}

void CInfoZoneWidget::ReleaseItem()
{
    for (auto& sprite : m_own)
        sprite->Destroy();
}

void CInfoZoneWidget::RefreshItem()
{
    MakeOwnSprites();
}

void CInfoZoneWidget::Clear()
{
    // Stops Update from clearing again on every call once the time has run out.
    m_cleared = true;
    Lend(nullptr);
    m_particles = false;
    m_timeLeft = 0;
    // Zero makes the next Update start its clock afresh, so idle time is not counted as elapsed.
    // When Update itself calls Clear, its last line overwrites this with the current time.
    m_lastUpdate = 0;
    m_level = 0;
}

void CInfoZoneWidget::ShowItem(CItem* item, bool hold)
{
    if (m_baseDocMode) {
        m_baseDocMode = false;
        Clear();
    }
    Lend(item);
    m_particles = true;
    m_timeLeft = kShowTime;
    m_cleared = false;
    m_hold = hold;
    // A new item cancels a transfer still waiting for its animation to end.
    m_transfer = false;
    m_transferRequest = 0;
}

void CInfoZoneWidget::ShowBaseDocIcon()
{
    // The lent item stays attached but Draw shows the icon instead; when the blink ends, Clear
    // drops that item too.
    m_baseDocMode = true;
    m_timeLeft = kShowTime;
    m_cleared = false;
    m_hold = false;
}

void CInfoZoneWidget::RequestTransfer(int32_t stage)
{
    // Nothing changes on screen yet: Update acts once the shown sprite stands on its last frame,
    // which a sprite of one frame does at once.
    m_transfer = true;
    m_transferStage = stage;
    m_transferRequest = 1;
}

void CInfoZoneWidget::ShowRestarted(CSprItem* sprite)
{
    // Left on its last frame from an earlier showing, the sprite would pass Update's end test at
    // once.
    sprite->RestartAnim();
    Lend(sprite);
}

void CInfoZoneWidget::Update(uint32_t now)
{
    m_lastTime = now;
    const int32_t time = int32_t(now);
    if (m_lastUpdate == 0)
        m_lastUpdate = time;
    const int32_t elapsedFrame = time - m_lastUpdate;
    if (m_baseDocMode) {
        // A blink of about 1.26 s.
        if (m_timeLeft > 0) {
            // The level swings between 0 and just under 30: with 628 ms left it is 29, with 314 ms
            // left 14, and it reaches 0 as the time runs out.
            m_level = int32_t(std::trunc(15.0 - 15.0 * std::cos(0.005 * m_timeLeft)));
            m_timeLeft -= elapsedFrame;
        }
        if (m_timeLeft <= 0 && !m_cleared) {
            m_baseDocMode = false;
            Clear();
        }
    } else if (m_timeLeft > 0) {
        if (!m_hold) {
            // A second to fade in, a second to fade out.
            m_own[PARTICLES]->Update(now);
            // Counts up from 0 as m_timeLeft falls. 500 ms after the start the level is 15 (0.031
            // * 500 = 15.5, cut), and with 200 ms left it is 6.
            const int32_t shown = kShowTime - m_timeLeft;
            if (shown < 1000)
                m_level = int32_t(std::trunc(0.031 * shown));
            else if (m_timeLeft < 1000)
                m_level = int32_t(std::trunc(0.031 * m_timeLeft));
            else
                m_level = kOpaque;
            m_timeLeft -= elapsedFrame;
        } else {
            // Shown until the hand is emptied.
            m_level = kOpaque;
        }
        if (m_timeLeft <= 0 && !m_cleared)
            Clear();
    }

    // The transfer animation moves on when the shown item has played to its end.
    CSprItem* shown = LoadedSprite(m_item);
    if (m_transfer && m_transferRequest && shown && shown->GetFrame() == shown->GetFrameCount() - 1) {
        switch (m_transferStage) {
        case 1:
            // Stage 1 remembers the item for stage 3 and drops the request, so the loading sprite
            // stays until RequestTransfer is called again.
            m_saved = m_item;
            ShowRestarted(m_own[TRANSFER_LOAD].get());
            m_transferRequest = 0;
            break;
        case 2:
            ShowRestarted(m_own[TRANSFER_AWAY].get());
            // The request stays set here, so stage 3 follows by itself when this animation reaches
            // its last frame.
            m_transferStage = 3;
            break;
        case 3:
            Lend(m_saved);
            m_transferStage = 0;
            m_transferRequest = 0;
            break;
        default: break;
        }
    }
    // Comes after the transfer step, so a sprite lent just now is updated in the same call.
    if (m_item)
        m_item->Update(now);
    m_lastUpdate = time;
}

void CInfoZoneWidget::Draw()
{
    if (DrawsNothing())
        return;
    CItem* shown = m_baseDocMode ? m_own[BASE_DOC].get() : m_item.Get();
    CSprItem* sprite = LoadedSprite(shown);
    CSprItem* particles = m_particles ? LoadedSprite(m_own[PARTICLES].get()) : nullptr;
    const int32_t level = LevelOf(sprite);
    {
        // A timed item of three or more frames is drawn with frame 2; an item in hand keeps its
        // own frame.
        const CFrameShown frame(sprite, !m_hold && sprite && sprite->GetFrameCount() > 2 ? 2 : -1);
        if (sprite)
            sprite->SetTransparency(m_hold ? kOpaque : m_level);
        // Not put back afterwards: the particles are the zone's own, and their level is set anew
        // here before they are drawn.
        if (particles)
            particles->SetTransparency(m_level);
        if (m_hold) {
            // The object in hand over its background, in the zone's middle.
            CSprItem* background = m_own[BACKGROUND].get();
            // Set at each drawing, so the background follows the zone when it moves or changes
            // size.
            background->SetPosition(m_x + m_w / 2.0f, m_y + m_h / 2.0f);
            background->Draw();
        }
        DrawShowing(shown);
    }
    if (sprite)
        sprite->SetTransparency(level);
    // Drawn last to lie over the item, and only for a timed showing.
    if (!m_hold && !m_baseDocMode && particles)
        particles->Draw();
}

// ---- the dialogue area ---------------------------------------------------------------------------

void CDialogueWidget::Update(uint32_t time)
{
    if (CItem* item = GetItem())
        item->Update(time);
}

void CDialogueWidget::SetSpeaker(const char* speaker)
{
    const char* name = speaker ? speaker : "";
    // Letter case does not matter; a null speaker counts as an empty name and gets the other
    // colour.
    const bool player = strcasecmp(name, "Maia") == 0 || strcasecmp(name, "Player") == 0;
    const uint32_t colour = player ? 0xFFD2D2D2 : 0xFF8291B4;
    m_colours = { colour, colour, 0xFFFFFFFF };
    if (auto* text = dynamic_cast<CLinkTextItem*>(GetItem()))
        text->SetColors(m_colours[0], m_colours[1], m_colours[2]);
}
