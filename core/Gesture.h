// A burst of presses of one button or key is one gesture: a press that begins
// within the double-click time of the last one's release (and, for the mouse,
// within a few pixels of where it was made) goes on the gesture; any other begins
// a new one. A screen that closes takes the rest of the gesture pressed last
// before it closed: the presses that go on that gesture are forgotten, so that a
// double or triple click, a long press and a quick click, or a key pressed again
// at once on a screen's way out act on that screen alone.
#pragma once

#include <cstdint>
#include <cstdlib>

// What the gestures share: how many screens have closed, and which gesture (by
// its id) was pressed last, then and now.
struct SGestureBook {
    uint32_t screensClosed = 0;
    uint32_t closedIn = 0;
    uint32_t lastPressed = 0;
    uint32_t ids = 0;
    void ScreenClosed()
    {
        ++screensClosed;
        closedIn = lastPressed;
    }
};

class CPressGesture {
public:
    static constexpr double kDoubleClickMilliseconds = 500.0;
    static constexpr int32_t kDoubleClickPixels = 4;

    // A press at `ms` on the clock, at (x, y) (a key: 0, 0): true when it goes on
    // this gesture and a screen closed since it began, this gesture pressed last
    // then: the press is to be forgotten.
    bool Press(double ms, int32_t x, int32_t y, SGestureBook& book)
    {
        if (!m_id)
            m_id = ++book.ids;
        const bool goesOn = m_made && !m_down && ms - m_released <= kDoubleClickMilliseconds
            && std::abs(x - m_x) <= kDoubleClickPixels && std::abs(y - m_y) <= kDoubleClickPixels;
        if (goesOn) {
            ++m_presses;
        } else {
            m_presses = 1;
            m_screensClosedAtStart = book.screensClosed;
        }
        m_made = m_down = true;
        m_x = x;
        m_y = y;
        book.lastPressed = m_id;
        return goesOn && book.screensClosed != m_screensClosedAtStart && book.closedIn == m_id;
    }
    void Release(double ms)
    {
        if (!m_down)
            return;
        m_down = false;
        m_released = ms;
    }
    // The presses of the gesture so far, the last one counted.
    uint32_t GetPresses() const { return m_presses; }

private:
    uint32_t m_id = 0;
    bool m_made = false;
    bool m_down = false;
    double m_released = 0.0;
    int32_t m_x = 0, m_y = 0;
    uint32_t m_presses = 0;
    uint32_t m_screensClosedAtStart = 0;
};
