// What the list box and the text input box share: the inner rectangle (the
// item's rectangle less four margins, in screen fractions) and the background
// item, owned, that stands at the item's top left corner and moves with it.
#pragma once

#include "core/Item.h"

class CItemFrame {
public:
    CItemFrame() = default;
    ~CItemFrame() { DestroyBackground(); }
    CItemFrame(const CItemFrame&) = delete;
    CItemFrame& operator=(const CItemFrame&) = delete;

    // The inner rectangle from the item's rectangle as it stands.
    void Fit(const CItem& item)
    {
        innerLeft = item.GetLeft() + marginLeft;
        innerTop = item.GetTop() + marginTop;
        innerRight = item.GetRight() - marginRight;
        innerBottom = item.GetBottom() - marginBottom;
    }
    void SetMargins(const CItem& item, float left, float top, float right, float bottom)
    {
        marginLeft = left, marginTop = top, marginRight = right, marginBottom = bottom;
        Fit(item);
    }
    // Takes the background (destroying one it held before) and puts it at the item's corner.
    void SetBackground(const CItem& item, CItem* newBackground)
    {
        if (background && background != newBackground)
            DestroyBackground();
        background = newBackground;
        if (background)
            background->SetPosition(item.GetLeft(), item.GetTop());
    }
    void DestroyBackground()
    {
        if (background) {
            background->Destroy();
            delete background;
            background = nullptr;
        }
    }
    // Edges included.
    bool Contains(float x, float y) const
    {
        return x >= innerLeft && x <= innerRight && y >= innerTop && y <= innerBottom;
    }
    float InnerHeight() const { return innerBottom - innerTop; }
    float InnerWidth() const { return innerRight - innerLeft; }

    float marginLeft = 0.0f;
    float marginTop = 0.0f;
    float marginRight = 0.0f;
    float marginBottom = 0.0f;
    float innerLeft = 0.0f;
    float innerRight = 0.0f;
    float innerTop = 0.0f;
    float innerBottom = 0.0f;
    CItem* background = nullptr;
};
