// The two sliders. The scroll bar (CSliderItem): an up arrow, a down arrow and a
// thumb between them over an integer range; the list box reads its value. The
// vertical slider (CVerticalSliderItem): one sprite thumb dragged up and down
// over a float range, one unit per display pixel, telling its script "Scroll"
// while it is dragged and hiding the cursor meanwhile.
#pragma once

#include "core/Item.h"
#include "ui/SprItem.h"

#include <cstdint>
#include <memory>

class CSliderItem : public CItem {
public:
    // The arrows step once more when more than this many milliseconds of holding went by.
    static constexpr uint32_t kArrowRepeat = 200;

    CSliderItem();
    ~CSliderItem() override;

    // The three parts from their sprite files (over a reference of 800 x 600):
    // the up arrow at the top, the down arrow at the bottom, the thumb under the up arrow.
    bool Create(const char* name, float x, float y, float width, float height, const char* upFile,
        const char* downFile, const char* thumbFile);
    void Destroy() override;
    void Draw() override;
    // While active: the arrows' repeat clock, then the mouse.
    void Update(uint32_t time) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;

    // Where the value stands in the range, 0 to 1 (0 for an empty range).
    virtual float GetRatio();
    virtual int32_t GetValue() { return m_value; }
    // The maximum is raised to the minimum when below it; an empty range ends a drag.
    virtual void SetRange(int32_t minimum, int32_t maximum);
    // Clamped to the range; moves the thumb.
    virtual void SetValue(int32_t value);
    virtual bool IsDragging() { return m_dragging; }
    virtual void HandleMouse();
    virtual void PlaceThumb();

    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    CSprItem* GetUpArrow() { return m_up.get(); }
    CSprItem* GetDownArrow() { return m_down.get(); }
    CSprItem* GetThumb() { return m_thumb.get(); }

    // Tests: the time stamp the sliders share starts again at 0.
    static void ResetClass() { s_lastUpdate = 0; }

private:
    bool EmptyRange() const { return m_minimum == m_maximum; }

    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_value = 0;
    uint32_t m_repeatTimer = kArrowRepeat + 1; // a first press steps at once
    bool m_dragging = false;
    float m_grabOffset = 0.0f;
    std::unique_ptr<CSprItem> m_up;
    std::unique_ptr<CSprItem> m_down;
    std::unique_ptr<CSprItem> m_thumb;

    // The time of the last update of any slider.
    static uint32_t s_lastUpdate;
};

class CVerticalSliderItem : public CItem {
public:
    CVerticalSliderItem();
    ~CVerticalSliderItem() override;

    // The thumb from its sprite file (over a reference of 640 x 480), centred at the top.
    bool Create(const char* name, const char* thumbFile, float x, float y, float width, float height);
    void Draw() override;
    // Every frame: the drag, "Scroll" while dragging, the thumb's place.
    void Update(uint32_t time) override;
    // The thumb's hit test.
    bool HitTest(float x, float y) override;
    void SetPosition(float x, float y) override;

    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = value; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    void SetRange(float minimum, float maximum) { m_minimum = minimum, m_maximum = maximum; }
    bool IsDragging() const { return m_dragging; }
    CSprItem& GetThumb() { return m_thumb; }

private:
    void PlaceThumb();

    float m_value = 100.0f;
    float m_minimum = 0.0f;
    float m_maximum = 100.0f;
    bool m_dragging = false;
    float m_grabY = -1.0f;
    float m_grabValue = 0.0f;
    CSprItem m_thumb;
};
