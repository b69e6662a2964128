/*
 * Starts and closes the one sound library object and keeps the volumes of three system mixer lines
 * around that. StaticInitialize saves the volumes, mutes the wave output, initializes ADPCM and
 * the library, opens the first device, places the listener, then restores the volumes; its
 * failures go through StartFailed, which logs the step and restores them too. The public setters
 * and getters pass through SetLine and GetLine, which convert factors to mixer values, then
 * MixerLineVolume, which tries the mixer devices in turn. The start and the end of the program
 * share g_MixerVolumes.
 */
#include "sound/SoundStart.h"

#include "core/Core.h"
#include "log/Log.h"
#include "os/kernel.h"
#include "os/mixer.h"
#include "sound/Adpcm.h"
#include "sound/SoundManagerEx.h"

#include <new>
#include <string>

CSoundManager g_SoundLibrary;
// Built after g_SoundLibrary and so destroyed before it: at exit the volumes are put back while
// the library object still exists.
CMixerVolumes g_MixerVolumes;

void SoundLibraryReset()
{
    // Destroyed and rebuilt in place, so the address that other code holds stays valid while all
    // state in the object starts afresh.
    g_SoundLibrary.~CSoundManager();
    new (&g_SoundLibrary) CSoundManager;
}

namespace {

// Open flags: 3D, notifications by a periodic timer, 3D buffers heard beyond their
// maximum distance; software mixing when the configuration asks for it.
constexpr DWORD kOpenFlags = TSM_OPEN_3D | TSM_OPEN_NO_THREAD | TSM_OPEN_TIMER | TSM_OPEN_NO_MUTE_AT_MAX;

// Sets or reads the volume control of a line of one open mixer.
bool LineVolume(HMIXER mixer, UINT device, DWORD componentType, bool set, DWORD* value)
{
    auto object = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERCAPSA caps {};
    if (mixerGetDevCapsA(UINT_PTR(device), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    MIXERLINEA line {};
    line.cbStruct = sizeof line;
    line.dwComponentType = componentType;
    if (mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE)
        != MMSYSERR_NOERROR)
        return false;
    MIXERCONTROLA control {};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSA controls {};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    if (mixerGetLineControlsA(object, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE)
        != MMSYSERR_NOERROR)
        return false;
    MIXERCONTROLDETAILS_UNSIGNED unsignedValue { set ? *value : 0 };
    MIXERCONTROLDETAILS details {};
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    // One channel entry makes the mixer treat all channels of the line alike, so a single value
    // serves stereo lines too.
    details.cChannels = 1;
    details.cMultipleItems = 0;
    details.cbDetails = sizeof unsignedValue;
    details.paDetails = &unsignedValue;
    if (set)
        return mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE)
            == MMSYSERR_NOERROR;
    if (mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE)
        != MMSYSERR_NOERROR)
        return false;
    *value = unsignedValue.dwValue;
    return true;
}

// The first mixer device on which every step succeeds does it.
bool MixerLineVolume(DWORD componentType, bool set, DWORD* value)
{
    UINT devices = mixerGetNumDevs();
    for (UINT i = 0; i < devices; ++i) {
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, i, 0, 0, 0) != MMSYSERR_NOERROR)
            continue;
        // When reading, value is written only if every step succeeded, so a device that fails
        // leaves it untouched for the next one.
        bool done = LineVolume(mixer, i, componentType, set, value);
        mixerClose(mixer);
        if (done)
            return true;
    }
    return false;
}

bool SetLine(DWORD componentType, float factor)
{
    // The 8-bit level is repeated in both bytes to span the mixer's 16 bits: 1.0 gives 255 and
    // 0xFFFF, 0.5 gives 127 and 0x7F7F. The factor must lie within 0 to 1, or the level outgrows
    // its byte.
    DWORD v = DWORD(int32_t(float(factor * 255.0f)));
    DWORD value = (v << 8) | v;
    return MixerLineVolume(componentType, true, &value);
}

bool GetLine(DWORD componentType, float* factor)
{
    // Only the high byte counts on the way back: 0x7F7F gives 127, times 1/255, about 0.498.
    DWORD value = 0;
    if (!MixerLineVolume(componentType, false, &value))
        return false;
    *factor = float(value >> 8) * 0.003921569f;
    return true;
}

// Puts the mixer back and says why the start stopped.
bool StartFailed(const char* step, const char* text)
{
    Log("Erreur donn\xe9 par %s%s\n", step, text);
    g_MixerVolumes.Restore();
    return false;
}

} // namespace

bool SetWaveOutVolume(float factor) { return SetLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, factor); }
bool SetCDVolume(float factor) { return SetLine(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, factor); }
bool SetLineVolume(float factor) { return SetLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, factor); }
bool GetWaveOutVolume(float* factor) { return GetLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, factor); }
bool GetCDVolume(float* factor) { return GetLine(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, factor); }
bool GetLineVolume(float* factor) { return GetLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, factor); }

CMixerVolumes::CMixerVolumes() { Save(); }

CMixerVolumes::~CMixerVolumes() { Restore(); }

bool CMixerVolumes::Save()
{
    return GetWaveOutVolume(&m_waveOut) && GetCDVolume(&m_cd) && GetLineVolume(&m_line);
}

bool CMixerVolumes::Restore()
{
    return SetWaveOutVolume(m_waveOut) && SetCDVolume(m_cd) && SetLineVolume(m_line);
}

bool CSoundManagerEx::StaticInitialize(HWND window)
{
    // The wave output is silent while the device opens.
    g_MixerVolumes.Save();
    // Must follow Save, otherwise the silence itself would be saved and later restored as the
    // user's volume.
    SetWaveOutVolume(0.0f);
    if (int result = AdpcmInit(kAdpcmMagic); result != 0) {
        char text[256];
        AdpcmGetErrorText(result, text, sizeof text);
        return StartFailed("AdpcmInit : ", text);
    }
    if (!g_SoundLibrary.Initialize(kTsmHeaderVersion, 0))
        return StartFailed("CSoundManager::Initialize : ", g_SoundLibrary.GetErrorText());
    TSMDEVICE* device = g_SoundLibrary.GetDevice(0);
    if (!device)
        return StartFailed("CSoundManager::GetDevice(0) : ", g_SoundLibrary.GetErrorText());
    std::string mixing;
    // Without a core the string stays empty and the flags leave software mixing out. Only the
    // exact values "s" and "S" ask for it.
    if (CCore* core = CCore::Existing())
        core->GetMemoVar("Mixing", mixing);
    DWORD flags = kOpenFlags | (mixing == "s" || mixing == "S" ? TSM_OPEN_SOFTWARE : 0);
    if (!g_SoundLibrary.Open(window, device, flags))
        return StartFailed("CSoundManager::Open :", g_SoundLibrary.GetErrorText());
    g_SoundLibrary.ResetListener();
    D3DVECTOR front { 0.0f, 0.0f, 1.0f };
    D3DVECTOR top { 0.0f, 1.0f, 0.0f };
    g_SoundLibrary.SetListenerOrientation(&front, &top);
    g_SoundLibrary.SetListenerPosition(0.0f, 0.0f, 0.0f);
    // The output stays muted for another 50 ms after the device has opened, before the saved
    // volumes return.
    Sleep(50);
    g_MixerVolumes.Restore();
    return true;
}

bool CSoundManagerEx::StaticClose()
{
    // The mixer is not touched here; the destructor of g_MixerVolumes puts the volumes back at
    // exit.
    if (g_SoundLibrary.Close())
        return true;
    Log("Erreur donn\xe9 par CSoundManager::Close() : %s\n", g_SoundLibrary.GetErrorText());
    return false;
}
