// The button item: an optional sprite face and an optional caption, with an
// optional tooltip. It shows its state through the face's frame (0 normal, 1
// hovered, 2 inactive) and the caption's colour, and tells its script of
// clicks ("Clic") and of the mouse entering and leaving ("Focus").
#pragma once

#include "core/Item.h"

#include <cstdint>
#include <memory>

class CSprItem;
class CTxtItem;

// Where a boxed button puts its face, and how it aligns its caption in the box.
enum : int32_t {
    BUTTON_BOX_TOP = 0,
    BUTTON_BOX_BOTTOM = 1,
    BUTTON_BOX_LEFT = 2,
    BUTTON_BOX_RIGHT = 3,
    BUTTON_BOX_CENTRE = 4,
    BUTTON_BOX_TOP_RIGHT = 5,
    BUTTON_BOX_TOP_LEFT = 6,
    BUTTON_BOX_BOTTOM_LEFT = 9,
    BUTTON_BOX_BOTTOM_RIGHT = 10,
};

// Caption layouts of the side-by-side button.
enum : int32_t {
    BUTTON_CAPTION_RIGHT = 3,
    BUTTON_CAPTION_CENTRED = 4,
};

class CButtonItem : public CItem {
public:
    CButtonItem();
    ~CButtonItem() override;

    // Face and caption side by side; an empty file or text means none of it,
    // but one of the two is needed.
    bool Create(const char* name, const char* spriteFile, const char* text, uint8_t font, float gap, float x, float y,
        uint32_t referenceWidth, uint32_t referenceHeight, float captionOffset, int32_t layout);
    // A box: the face placed and the caption aligned in it by their modes (0 to
    // 6, 9 and 10); a null file or text means none of it.
    bool CreateBoxed(const char* name, const char* spriteFile, int32_t placement, const char* text, uint8_t font,
        int32_t captionMode, float x, float y, float width, float height, bool pixelExact);

    void Destroy() override;
    void Draw() override;
    void Update(uint32_t time) override;
    bool HitTest(float x, float y) override;
    // Whether the point lies where the face or the caption is drawn, whatever the
    // button's flags: left and top edges in, right and bottom out.
    bool Covers(float x, float y);
    void SetPosition(float x, float y) override;
    void Release() override;
    void Refresh() override;

    void SetColors(uint32_t normal, uint32_t hover, uint32_t inactive);
    // Creates, changes or (null) removes the tooltip.
    bool AddTips(const char* text);

    CSprItem* GetFace() const { return m_face.get(); }
    CTxtItem* GetCaption() const { return m_caption.get(); }
    CTxtItem* GetTooltip() const { return m_tooltip.get(); }
    bool IsFocused() const { return m_focused; }
    // Whether its last Update took a click (the one it reported as "Clic").
    bool WasClicked() const { return m_clicked; }
    bool IsTooltipShown() const { return m_tooltipShown; }
    // The tooltip's frame: left, right, top, bottom in screen fractions.
    const float* GetTooltipFrame() const { return m_tooltipFrame; }

private:
    bool CreateFace(const char* name, const char* file, float x, float y, uint32_t referenceWidth,
        uint32_t referenceHeight);
    bool CreateCaption(const char* name, const char* text, uint8_t font, float x, float y);
    void PlaceTooltip();
    void SetFaceFrame(int32_t frame, int32_t needed);
    void SetCaptionColour(uint32_t colour);

    std::unique_ptr<CSprItem> m_face;
    std::unique_ptr<CTxtItem> m_caption;
    uint32_t m_normalColour = 0xFFFFFFFF;
    uint32_t m_hoverColour = 0xFFC4544B;
    uint32_t m_inactiveColour = 0xFFC0C0C0;
    bool m_focused = false;
    bool m_clicked = false;
    std::unique_ptr<CTxtItem> m_tooltip;
    bool m_tooltipShown = false;
    float m_tooltipFrame[4] = {};
};
