// Control of the DirectSound stand-in: the devices it shows, where the mix
// goes, lost buffers, the loopback mix tests render, the version table of
// system files. Failures and call counts go through os/dxstandin.h with the
// names "DirectSoundCreate", "DirectSoundEnumerate", "IDirectSound::<Method>",
// "IDirectSoundBuffer::<Method>", "IDirectSound3DBuffer::<Method>",
// "IDirectSound3DListener::<Method>", "IKsPropertySet::<Method>" and
// "IDirectSoundBuffer::QueryInterface(IDirectSound3DBuffer)" and the like.
#pragma once

#include "os/dsound.h"

#include <map>
#include <string>
#include <vector>

namespace dsstandin {

struct SoundDevice {
    bool hasGuid;
    GUID guid;
    std::string description;
    std::string module;
};

enum class Output {
    // The system's default device in a window; headless, OpenAL's null back
    // end, or its wave back end writing the mix to the file named by
    // MORVANE_SOUND_OUT. Buffers are fed by a thread of the device.
    Device,
    // OpenAL's loopback device: nothing plays until a test renders the mix
    // (Render); every playing cursor moves with the frames rendered.
    Loopback,
};

struct Machine {
    std::vector<SoundDevice> devices; // "Primary Sound Driver" without a GUID, then "OpenAL Soft"
    DSCAPS caps;                      // what every device reports (hardware mixing and streaming buffers)
    DWORD speakerConfig;              // DSSPEAKER_STEREO
    bool reverb;                      // the EAX property sets answer (off)
    DWORD mixRate;                    // frames per second of the loopback mix (22050)
    Output output;                    // Device
    // Version texts of system files by lower-case name: "dsound.dll" -> "4.09.00.0904".
    // A name mapped to an empty text exists without version information.
    std::map<std::string, std::string> fileVersions;
};

Machine& GetMachine();

// Default machine; the stand-in's own counts. Failures and call counts are
// reset by dxstandin::Reset.
void Reset();

// Loses every secondary buffer: it stops, Lock and Play answer
// DSERR_BUFFERLOST until Restore.
void LoseBuffers();
// Secondary buffers alive now (tests check that nothing leaks).
size_t LiveBuffers();

// Renders `frames` frames of the most recently made sound object's loopback
// mix (Output::Loopback): interleaved stereo floats, left first. Empty when
// there is no loopback device.
std::vector<float> Render(DWORD frames);

// Frames of the mix written into MORVANE_SOUND_OUT on the replay clock so far:
// the frame of the recording from which what the program does now is heard (the
// mix is made up to the clock's time at each of its moves). -1 while nothing is
// recorded.
long long RecordedFrames();

// The last value set through a property set of a buffer (reverb), empty when
// none was set.
std::vector<BYTE> PropertyValue(IDirectSoundBuffer* buffer, REFGUID set, ULONG id);

// Amplitude of a DirectSound attenuation in hundredths of a decibel.
float AttenuationGain(LONG hundredthsOfDecibel);

// Opens the output device (Output::Device) on a thread of its own, for the next
// sound object, while the caller goes on: the program calls it at its start, so
// that OpenAL opens while the rest of the start runs. A sound object made
// before it is open waits for it (as long as OpenAL takes to open a device);
// a device that no sound object took is closed when the process ends.
void OpenDeviceAside();

} // namespace dsstandin
