/*
 * Holds the order and its changed flag in file-scope variables, so they belong to the program and
 * not to any book object.
 */
#include "game/puzzles/PapyrusOrder.h"

namespace {

int32_t g_papyrusOrder = 0;
bool g_papyrusOrderChanged = false;

} // namespace

void CPuzzleTouyLivreDesRemedes::SetPapyrusOrder(int32_t order)
{
    if (order < 0 || order > 2)
        return;
    // Setting the order already held raises the flag too.
    g_papyrusOrder = order;
    g_papyrusOrderChanged = true;
}

int32_t CPuzzleTouyLivreDesRemedes::GetPapyrusOrder()
{
    return g_papyrusOrder;
}

bool CPuzzleTouyLivreDesRemedes::IsPapyrusOrderChanged()
{
    return g_papyrusOrderChanged;
}

bool CPuzzleTouyLivreDesRemedes::TakePapyrusOrderChange()
{
    // Copied before clearing, so a second call returns false until another order is accepted.
    const bool changed = g_papyrusOrderChanged;
    g_papyrusOrderChanged = false;
    return changed;
}

void CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder()
{
    g_papyrusOrder = 0;
    g_papyrusOrderChanged = false;
}
