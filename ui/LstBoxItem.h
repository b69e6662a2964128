// The list box: a scrolling list of text lines in one of the game's fonts, over
// a background sprite item, with an optional scroll bar (a slider item). A click
// on a line selects it and tells the item's script "Clic"; scripts and menus
// read and set the selected line.
#pragma once

#include "ui/ItemFrame.h"
#include "ui/KeyboardReceiverItem.h"

#include <cstdint>
#include <string>
#include <vector>

class CSliderItem;

class CLstBoxItem : public CKeyboardReceiverItem {
public:
    // What the script API's list boxes take.
    static constexpr float kScriptLineHeight = 0.0333f;
    static constexpr uint32_t kShadowColour = 0xFF808080;

    CLstBoxItem();
    ~CLstBoxItem() override;

    // A new list box takes the keyboard focus. `maximumLines` -1: unlimited.
    bool Create(const char* name, float x, float y, float width, float height, uint8_t font, float lineHeight,
        uint32_t selectedColour, uint32_t normalColour, uint32_t inactiveColour, int32_t maximumLines);
    // How a list box over a background sprite with a scroll bar looks: its lines
    // (height, colours), where its background sprite item "lstspr" stands (frame
    // period 1), its inner margins and its scroll bar "ScrollBar" (place, size and
    // the three sprite files).
    struct SLook {
        float lineHeight;
        uint32_t selectedColour, normalColour, inactiveColour;
        float backgroundX, backgroundY;
        float marginLeft, marginTop, marginRight, marginBottom;
        float scrollX, scrollY, scrollWidth, scrollHeight;
        const char* upFile;
        const char* downFile;
        const char* thumbFile;
        // The names of the background sprite item and of the scroll bar.
        const char* backgroundName = "lstspr";
        const char* scrollName = "ScrollBar";
    };
    // The script API's look: white, black and grey 50 lines of the script's line
    // height, the background at (0.1, 0.1), the scroll bar from the sprites
    // "Spr\Test_ButtonUp.spr", "Spr\Test_ButtonDown.spr" and "Spr\Test_Slider.spr".
    static const SLook kScriptLook;
    // A list box of that look without a line limit: the background sprite item
    // "lstspr" from `spriteFile` over a reference of 800 x 600 (the list box takes
    // its size), the margins and the scroll bar (the background and the scroll bar
    // are not required to load). Null when the list box fails.
    static CLstBoxItem* CreateWithLook(const char* name, const char* spriteFile, uint8_t font, float x, float y,
        float width, float height, const SLook& look);
    // The list box of the script API (kScriptLook).
    static CLstBoxItem* CreateForScript(
        const char* name, const char* spriteFile, uint8_t font, float x, float y, float width, float height);

    void Destroy() override;
    void Draw() override;
    void Update(uint32_t time) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    // The list box reads no keys.
    void OnKeys(uint32_t) override { }

    void SetUserValue(uint32_t value) { m_userValue = value; }
    // Each returns the line count; nothing is added at the maximum.
    int32_t AddLine(const char* text);
    int32_t InsertLineFront(const char* text);
    // The index is clamped to the end.
    int32_t InsertLine(int32_t index, const char* text);
    // Each text is put in front of the list in turn (they end up in reverse order).
    int32_t AddLines(int32_t count, const char* const* texts);
    void ClearLines();
    // The first line shown: at most the count less the visible lines, at least 0.
    void SetTopIndex(int32_t index);
    // Selects a line (clamped to the lines) and scrolls it into view.
    void SetLstPos(int32_t index);
    // The empty text outside the lines.
    const char* GetLine(int32_t index) const;
    const char* GetSelectedLine() const { return GetLine(m_selection); }
    int32_t GetSelection() const { return m_selection; }
    int32_t GetLineCount() const { return m_lineCount; }
    int32_t GetTopIndex() const { return m_topLine; }
    int32_t GetVisibleLines() const { return m_visibleLines; }
    float GetLineHeight() const { return m_lineHeight; }
    // The first line with this text, or -1.
    int32_t FindLine(const char* text) const;

    // The list box owns its background and scroll bar.
    void SetBackground(CItem* background);
    CItem* GetBackground() { return m_frame.background; }
    void FitToBackground();
    void SetMargins(float left, float top, float right, float bottom);
    void SetScrollBar(CSliderItem* scrollBar) { m_scrollBar = scrollBar; }
    CSliderItem* GetScrollBar() { return m_scrollBar; }
    void SetShadow(bool on) { m_shadow = on; }
    // Hears the text of each line a click selects.
    using LineCallback = void (*)(CLstBoxItem* list, const char* text);
    void SetLineCallback(LineCallback callback) { m_lineCallback = callback; }
    // A fresh click inside the lines: "Clic", the focus, the line under the cursor
    // (told to the line callback).
    void OnClick();

    float GetInnerLeft() const { return m_frame.innerLeft; }
    float GetInnerTop() const { return m_frame.innerTop; }
    float GetInnerRight() const { return m_frame.innerRight; }
    float GetInnerBottom() const { return m_frame.innerBottom; }

private:
    bool Full() const { return m_maximumLines != -1 && m_lineCount >= m_maximumLines; }
    int32_t Insert(size_t index, const char* text);
    void UpdateVisibleLines();
    void UpdateScrollRange();

    uint32_t m_userValue = 0;
    std::vector<std::string> m_lines;
    int32_t m_lineCount = 0;
    int32_t m_selection = 0;
    int32_t m_topLine = 0;
    int32_t m_maximumLines = -1;
    int32_t m_visibleLines = 1;
    float m_lineHeight = 0.0f;
    uint8_t m_font = 0;
    uint32_t m_selectedColour = 0;
    uint32_t m_normalColour = 0;
    uint32_t m_inactiveColour = 0;
    CItemFrame m_frame;
    CSliderItem* m_scrollBar = nullptr;
    bool m_shadow = false;
    LineCallback m_lineCallback = nullptr;
};
