#include "sound/CoreSound.h"

bool CCoreSoundSystem::StaticInitialize(HWND)
{
    return true;
}
