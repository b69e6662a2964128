// The game's save manager: the engine's records, and after them the game's own
// (spell states, puzzle text, journal), which come with the save-game extension.
// Until then it saves what the engine saves.
#pragma once

#include "core/SaveManager.h"

class CGameSave : public CSaveManager {
public:
    CGameSave() = default;
};
