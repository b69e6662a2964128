// What the serpent puzzle module asks of its screen: the board's module and
// size, the animation of a move (ignored while one runs), whether one runs, and
// the three buttons shown or hidden. The puzzle interface derives from it; this
// base shows no animation.
#pragma once

#include "core/Interface.h"

#include <cstdint>

class CPuzzleSerpent;

// Animation kinds.
enum : int32_t {
    SERPENT_ANIM_SERPENT_GO = 1,
    SERPENT_ANIM_SERPENT_SPELL = 2,
    SERPENT_ANIM_SERPENT_HIT = 3,
    SERPENT_ANIM_MAIA_GO = 4,
    SERPENT_ANIM_MAIA_SPELL = 5,
    SERPENT_ANIM_MAIA_LOST = 6,
};

class CSerpentInterfaceBase : public CInterface {
public:
    CSerpentInterfaceBase()
        : CInterface(640, 480)
    {
    }

    // The module shown and the board's size, given by the module's Start.
    virtual void SetModule(CPuzzleSerpent* module, int32_t width, int32_t height)
    {
        m_module = module;
        m_width = width;
        m_height = height;
    }
    // Animates a move at a cell; ignored while an animation runs.
    virtual void RequestAnimation(int32_t kind, int32_t x, int32_t y) { (void)kind, (void)x, (void)y; }
    virtual bool IsAnimating() const { return false; }
    // Shows or hides the buttons "Exit", "Aide" and "Restart".
    virtual void ShowButtons(bool shown) { (void)shown; }


protected:
    CPuzzleSerpent* m_module = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
