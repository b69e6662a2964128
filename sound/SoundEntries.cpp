/*
 * Holds the flat entries that have a body of their own: creating the manager, which yields null
 * when its memory cannot be had, deleting it, initializing it with or without the version check,
 * and stopping a sound.
 */
#include "sound/SoundEntries.h"

#include <new>

CSoundManager* Tsm_Create() { return new (std::nothrow) CSoundManager; }

void Tsm_Delete(CSoundManager* manager) { delete manager; }

BOOL Tsm_Initialize(CSoundManager* manager, DWORD headerVersion) { return manager->Initialize(headerVersion, 0); }

BOOL Tsm_InitializeEx(CSoundManager* manager, DWORD headerVersion, int checkFileVersion)
{
    return manager->Initialize(headerVersion, checkFileVersion);
}

BOOL Tsm_StopSound2(CSoundManager* manager, TSMSOUND* sound) { return manager->StopSound(sound); }
BOOL Tsm_StopSound3(CSoundManager* manager, TSMSOUND* sound) { return manager->StopSound(sound); }
