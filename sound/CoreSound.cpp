/*
 * Prepares the ADPCM codec at start-up; a failure is logged with the codec's error text and
 * answered false.
 */
#include "sound/CoreSound.h"

#include "platform/Log.h"
#include "sound/Adpcm.h"

bool CCoreSoundSystem::StaticInitialize(HWND)
{
    if (int result = AdpcmInit(kAdpcmMagic); result != 0) {
        char text[256];
        AdpcmGetErrorText(result, text, sizeof text);
        Log("Erreur donn\xe9" " par AdpcmInit : %s\n", text);
        return false;
    }
    return true;
}
