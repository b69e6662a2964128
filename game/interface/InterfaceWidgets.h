// The in-game interface's own widget classes: a spell's slot on the spell bar,
// the zoom zone under the magnifying glass, the information zone in the corner
// and the dialogue area along the bottom edge. The spell, zoom and information
// widgets show items that belong to others (the interface's spell sprites, the
// inventory's objects): they never delete their attached item.
#pragma once

#include "ui/Widget.h"

#include <cstdint>

class CSprItem;

// A widget whose attached item is someone else's: let go of before the widget goes.
class CBorrowingWidget : public CWidget {
public:
    using CWidget::CWidget;
    ~CBorrowingWidget() override { TakeItem(); }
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

    // The two sprites the slot shows: the spell's main sprite, and L1 (L2 while hovered).
    void SetDisplaySprites(CSprItem* first, CSprItem* second) { m_first = first, m_second = second; }
    CSprItem* GetFirstSprite() const { return m_first; }
    CSprItem* GetSecondSprite() const { return m_second; }
    void SetAvailable(bool available) { m_available = available ? 1 : 0; }
    uint8_t IsAvailable() const { return m_available; }
    void SetInUse(bool inUse) { m_inUse = inUse ? 1 : 0; }
    uint8_t IsInUse() const { return m_inUse; }
    // The interface destroys the spell sprites' data itself.
    void ReleaseItem() override { }

private:
    CSprItem* m_first = nullptr;
    CSprItem* m_second = nullptr;
    uint8_t m_available = 0;
    uint8_t m_inUse = 0;
};

class CZoomZoneWidget : public CBorrowingWidget {
public:
    using CBorrowingWidget::CBorrowingWidget;
    void SetAnimating(bool on) { m_animating = on; }
    bool IsAnimating() const { return m_animating; }

private:
    bool m_animating = false;
};

class CInfoZoneWidget : public CBorrowingWidget {
public:
    using CBorrowingWidget::CBorrowingWidget;
    // The transfer animation asked for at `stage` (the interface's re-creation asks for stage 0).
    void SetTransferRequest(int32_t stage) { m_transferStage = stage, m_transferRequest = 1; }
    int32_t GetTransferStage() const { return m_transferStage; }
    int32_t GetTransferRequest() const { return m_transferRequest; }

private:
    int32_t m_transferStage = 0;
    int32_t m_transferRequest = 0;
};

class CDialogueWidget : public CWidget {
public:
    using CWidget::CWidget;
};
