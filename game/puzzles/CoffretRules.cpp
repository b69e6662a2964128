/*
 * Models a key and a row of wheels with four notch positions each. Load sets each wheel from one
 * byte and puts the key at depth 0; MoveKey changes the depth, and TurnKey turns the key with the
 * wheels engaged there. MoveKey does not test the notches itself: Fits tells whether the key
 * passes at a depth.
 */
#include "game/puzzles/CoffretRules.h"

SCoffretWheel CCoffretRules::Decode(int32_t c)
{
    SCoffretWheel wheel;
    const int32_t v = c - 32;
    // For c = 53, v is 21, binary 10101: notches 0 and 2 are set and the position is 1.
    for (int32_t k = 0; k < 4; ++k)
        wheel.notches[k] = ((v >> k) & 1) != 0;
    // An arithmetic shift: -33 (a missing byte) gives -3.
    wheel.position = v >> 4;
    return wheel;
}

void CCoffretRules::Load(const uint8_t* data, size_t size)
{
    for (int32_t w = 0; w < kWheels; ++w)
        m_wheels[w] = Decode(data && size_t(w) < size ? int32_t(data[w]) : kMissingByte);
    m_turn = kHome;
    m_depth = 0;
}

bool CCoffretRules::Passes(int32_t w, int32_t t) const
{
    if (w < 1 || w > kWheels)
        return false;
    const SCoffretWheel& wheel = m_wheels[w - 1];
    return wheel.notches[Quarter(t - wheel.position)];
}

int32_t CCoffretRules::Engaged(int32_t depth, int32_t wheels[2])
{
    // Depths 1 and 2 engage one wheel; from 3 on, the wheel two back joins, so depth 3 gives
    // wheels 3 and 1.
    int32_t count = 0;
    if (depth >= 1 && depth <= kDeepest) {
        wheels[count++] = depth;
        if (depth >= 3)
            wheels[count++] = depth - 2;
    }
    return count;
}

bool CCoffretRules::Fits(int32_t depth) const
{
    if (depth < 0 || depth > kDeepest)
        return false;
    int32_t wheels[2];
    const int32_t count = Engaged(depth, wheels);
    for (int32_t i = 0; i < count; ++i)
        if (!Passes(wheels[i], m_turn))
            return false;
    return true;
}

int32_t CCoffretRules::MoveKey(int32_t step)
{
    const int64_t depth = int64_t(m_depth) + step;
    // A step past an end stops at that end and returns 0, even if the depth did change on the way.
    if (depth > kDeepest || depth < 0) {
        m_depth = depth > kDeepest ? kDeepest : 0;
        return 0;
    }
    m_depth = int32_t(depth);
    return step;
}

int32_t CCoffretRules::TurnKey(int32_t direction, int32_t turned[2])
{
    direction = Quarter(direction);
    m_turn = Quarter(m_turn + direction);
    const int32_t count = Engaged(m_depth, turned);
    for (int32_t i = 0; i < count; ++i) {
        SCoffretWheel& wheel = m_wheels[turned[i] - 1];
        wheel.position = Quarter(wheel.position + direction);
    }
    return count;
}

bool CCoffretRules::AllHome() const
{
    for (int32_t w = 1; w <= kWheels; ++w)
        if (!IsHome(w))
            return false;
    return true;
}
