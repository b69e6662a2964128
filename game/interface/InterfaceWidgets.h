// The in-game interface's own widget classes: a spell's slot on the spell bar,
// the zoom zone under the magnifying glass, the information zone in the corner
// and the dialogue area along the bottom edge. The spell, zoom and information
// widgets show items that belong to others (the interface's spell sprites, the
// inventory's objects): they never delete their attached item.
#pragma once

#include "core/Item.h"
#include "ui/Widget.h"

#include <array>
#include <cstdint>
#include <memory>

class CSprItem;

// The sprite item behind an item, when it is one whose sprite is loaded: the
// steps that read a frame count or a level skip everything else.
CSprItem* LoadedSprite(CItem* item);

// A widget whose attached item is someone else's: let go of before the widget goes.
class CBorrowingWidget : public CWidget {
public:
    using CWidget::CWidget;
    ~CBorrowingWidget() override { TakeItem(); }

    // Shows an item without ever taking it (placed by the default rule); null: none.
    void Lend(CItem* item);

protected:
    // Draws the widget with `shown` standing in for its item (placed by the default rule).
    void DrawShowing(CItem* shown);
};

class CSpellWidget : public CBorrowingWidget {
public:
    // The spell's name is not kept.
    CSpellWidget(const char* name, const char* spell, float x, float y, float w, float h, uint32_t anchor,
        int32_t hintKey, bool resizable, bool frame)
        : CBorrowingWidget(name, x, y, w, h, anchor, hintKey, resizable, frame)
    {
        (void)spell;
    }

    // An available spell shows its animated icon (the second sprite), an
    // unavailable or picked-up one its still icon (the first sprite at frame 0),
    // both opaque.
    void Draw() override;
    // Nothing drawn: no first display sprite or an inactive one (the slot's notify
    // switch off), or the icon it would show has no picture or is hidden.
    bool DrawsNothing() const override;
    // The animated icon runs while the spell is available.
    void Update(uint32_t time) override;
    // The interface destroys the spell sprites' data itself.
    void ReleaseItem() override { }
    // The spell picked up is back in its slot.
    void OnUndoDrag() override { m_inUse = 0; }

    // The two sprites the slot shows: the spell's main sprite, and L1 (L2 while hovered).
    void SetDisplaySprites(CSprItem* first, CSprItem* second);
    CSprItem* GetFirstSprite() const;
    CSprItem* GetSecondSprite() const;
    void SetAvailable(bool available) { m_available = available ? 1 : 0; }
    uint8_t IsAvailable() const { return m_available; }
    void SetInUse(bool inUse) { m_inUse = inUse ? 1 : 0; }
    uint8_t IsInUse() const { return m_inUse; }

private:
    // The first display sprite when present and active; null: the slot draws nothing.
    CSprItem* ActiveFirst() const;
    // The still icon is shown (the spell not available, or picked up).
    bool IsStill() const { return !m_available || m_inUse; }

    CItemRef m_first;
    CItemRef m_second;
    uint8_t m_available = 0;
    uint8_t m_inUse = 0;
};

class CZoomZoneWidget : public CBorrowingWidget {
public:
    using CBorrowingWidget::CBorrowingWidget;
    // A still object shows its frame 3 when it has more than three.
    void Draw() override;
    // The object runs only while animating (a spell's enlarged view), where it stands.
    void Update(uint32_t time) override;
    void SetAnimating(bool on) { m_animating = on; }
    bool IsAnimating() const { return m_animating; }

private:
    bool m_animating = false;
};

// The corner box: an object just gained for four seconds (fading in and out over
// the particles), an object held in the hand for as long as it is held (over its
// background), the documentation base's icon blinking, and the transfer
// animation of the handkerchief spell.
class CInfoZoneWidget : public CBorrowingWidget {
public:
    // The zone's own sprites, in the order they are made.
    enum EOwnSprite { PARTICLES, BASE_DOC, BACKGROUND, TRANSFER_LOAD, TRANSFER_AWAY, OWN_SPRITES };
    static constexpr int32_t kShowTime = 4000;

    CInfoZoneWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey,
        bool resizable, bool frame);
    ~CInfoZoneWidget() override;

    // Nothing while inactive, or with no object shown outside the documentation
    // base's blink.
    void Draw() override;
    bool DrawsNothing() const override { return !m_active || (!m_item && !m_baseDocMode); }
    void Update(uint32_t time) override;
    // The own sprites' data destroyed, and made again.
    void ReleaseItem() override;
    void RefreshItem() override;

    // Nothing shown, the timing and the level back to none.
    void Clear();
    // `item` shown for four seconds, or, held, until the hand is emptied (the
    // documentation-base blink ends first).
    void ShowItem(CItem* item, bool hold);
    // The documentation base's icon blinks for four seconds.
    void ShowBaseDocIcon();
    // The transfer animation asked for at `stage` (1: "TSLD" once the shown item
    // reaches its last frame; 2: "TSAW", then the item before again; 0: none).
    void RequestTransfer(int32_t stage);

    int32_t GetTransferStage() const { return m_transferStage; }
    int32_t GetTransferRequest() const { return m_transferRequest; }
    int32_t GetLevel() const { return m_level; }
    int32_t GetTimeLeft() const { return m_timeLeft; }
    bool IsCleared() const { return m_cleared; }
    bool IsHold() const { return m_hold; }
    bool IsBaseDocMode() const { return m_baseDocMode; }
    bool AreParticlesOn() const { return m_particles; }
    CSprItem* GetOwnSprite(EOwnSprite which) const;

private:
    void MakeOwnSprites();
    // Shows a sprite of its own from its first frame, animating.
    void ShowRestarted(CSprItem* sprite);

    int32_t m_lastUpdate = 0;
    int32_t m_timeLeft = 0;
    int32_t m_level = 0;
    bool m_particles = false;
    bool m_cleared = true;
    bool m_baseDocMode = false;
    bool m_hold = false;
    bool m_transfer = false;
    int32_t m_transferStage = 0;
    int32_t m_transferRequest = 0;
    CItemRef m_saved;
    std::array<std::unique_ptr<CSprItem>, OWN_SPRITES> m_own;
};

// The dialogue area: its link-text item shows a line's subtitle or the replies
// of a multiple choice in the speaker's colours, and answers the mouse itself.
class CDialogueWidget : public CWidget {
public:
    using CWidget::CWidget;

    // The item runs where it stands (its own hit tests), not placed by the widget.
    void Update(uint32_t time) override;
    // The speaker's colours (text, link, hovered link) given to the link-text item:
    // grey for the player ("Maia", "Player", any letter case; null reads as ""),
    // blue for anyone else.
    void SetSpeaker(const char* speaker);
    const std::array<uint32_t, 3>& GetColours() const { return m_colours; }

private:
    std::array<uint32_t, 3> m_colours {};
};
