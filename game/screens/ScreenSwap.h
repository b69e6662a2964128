// What the screen modules share when they end: the interface that was current at
// their start is made current again before their own goes, so that the core never
// holds a deleted interface; without one the core is left with none.
#pragma once

#include "core/Core.h"
#include "core/Interface.h"

// Gives the screen back to `previous` (cleared) and deletes `own` (cleared); a second call does nothing.
template <class T> void GiveScreenBack(CInterface*& previous, T*& own)
{
    CCore* core = CCore::Existing();
    if (previous) {
        if (core)
            core->SetCurInterface(previous);
        previous = nullptr;
    } else if (core && own && core->GetCurInterface() == own) {
        core->SetCurInterface(nullptr);
    }
    delete own;
    own = nullptr;
}
