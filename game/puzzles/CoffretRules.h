// The rules of the puzzle box, apart from its 3D model: six wheels threaded on
// one axis, each letting the key pass at some of its four quarter-turn
// positions, and a key pushed in and pulled out one wheel at a time and turned
// by quarter turns. At depth d (1 to 6) the key engages wheel d and, from depth 3
// on, wheel d - 2 as well; a turn takes the engaged wheels with it. A wheel is
// home at position 3; with all six home the box opens.
//
// Positions and turns are quarter turns reduced to 0..3 by every turn; a wheel's
// starting position comes from the puzzle file and may lie outside (4 and 5 from
// printable bytes, -3 for a byte the file lacks), which is not home until a turn
// brings it back into 0..3.
#pragma once

#include <cstddef>
#include <cstdint>

struct SCoffretWheel {
    // Notch k lets the key pass when the key's turn relative to the wheel is k.
    bool notches[4] = {};
    int32_t position = 0;
};

class CCoffretRules {
public:
    static constexpr int32_t kWheels = 6;
    static constexpr int32_t kDeepest = 6;
    static constexpr int32_t kHome = 3;
    // A byte the puzzle file lacks.
    static constexpr int32_t kMissingByte = -1;

    // v modulo 4, in 0..3 for any v.
    static int32_t Quarter(int32_t v) { return ((v % 4) + 4) % 4; }
    // A wheel from its file byte c (0 to 255, or kMissingByte): v = c - 32, notches
    // from bits 0 to 3 of v, position v shifted right by 4 with its sign kept.
    static SCoffretWheel Decode(int32_t c);

    // The wheels from the puzzle file's first six bytes (missing ones count as
    // kMissingByte), the key out at turn 3.
    void Load(const uint8_t* data, size_t size);

    // Whether wheel w (1 to 6) lets the key pass at key turn t.
    bool Passes(int32_t w, int32_t t) const;
    // The wheels the key engages at a depth, into `wheels` (1-based); their count (0 to 2).
    static int32_t Engaged(int32_t depth, int32_t wheels[2]);
    // Whether the key may stand at a depth: every wheel it engages there passes it
    // at its current turn (false outside 0..6).
    bool Fits(int32_t depth) const;
    bool CanGoIn() const { return m_depth < kDeepest && Fits(m_depth + 1); }
    bool CanGoOut() const { return m_depth > 0 && Fits(m_depth - 1); }

    // The key one step in (+1) or out (-1), kept within 0..6 without checking the
    // wheels; the step that counted (0 at either end).
    int32_t MoveKey(int32_t step);
    // The key turned by +1 or -1 with the wheels it engages (never checked); the
    // wheels turned, into `turned` (1-based), and their count.
    int32_t TurnKey(int32_t direction, int32_t turned[2]);

    bool IsHome(int32_t w) const { return w >= 1 && w <= kWheels && m_wheels[w - 1].position == kHome; }
    bool AllHome() const;

    const SCoffretWheel& Wheel(int32_t w) const { return m_wheels[w - 1]; }
    int32_t KeyTurn() const { return m_turn; }
    int32_t KeyDepth() const { return m_depth; }

private:
    SCoffretWheel m_wheels[kWheels];
    int32_t m_turn = kHome;
    int32_t m_depth = 0;
};
