// The remedy book's papyrus order: which of its three papyri lies on top, kept
// for the whole run whether a book is open or not, with the flag that tells the
// next book drawn to take it up. The in-game interface's command
// "SetPapyrusOrder" sets it; the book itself comes with the zoom puzzles.
#pragma once

#include <cstdint>

class CPuzzleTouyLivreDesRemedes {
public:
    // 0, 1 or 2 is kept and flagged as changed; any other value changes nothing.
    static void SetPapyrusOrder(int32_t order);
    static int32_t GetPapyrusOrder();
    static bool IsPapyrusOrderChanged();
    // The flag read and cleared: the first book drawn after a change takes it.
    static bool TakePapyrusOrderChange();
    // Order 0, no change (the program's start, and tests).
    static void ResetPapyrusOrder();
};
