/*
 * Answers the mixer calls from memory: one State holds the devices, their lines with a volume
 * each, and the open handles. A caller opens a device, finds a line by its component type, asks
 * for that line's volume control and then reads or writes its value. A line's index in its device
 * serves as both line id and control id, which ties these steps together. OsOutputLevel turns the
 * stored wave-output volume into a gain. Apart from the mixer, OsStandSoundDevice pauses and
 * resumes an OpenAL device.
 */
#include "os/mixer.h"
#include "os/mixerstandin.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Handles map to a device's index and not to its address, so they survive a reallocation of
// `devices`. Numbering starts at 1 because a handle of 0 would look like a null pointer to the
// caller.
struct State {
    std::mutex lock;
    std::vector<mixerstandin::Device> devices;
    std::map<uintptr_t, size_t> handles; // open handle -> device
    uintptr_t nextHandle = 1;
};

// Never destroyed: the program's last mixer calls come from destructors at exit.
// The program starts with the one device of a player's machine.
State& Get()
{
    // The static's initializer runs once, even when several threads make the first call together.
    static auto* state = [] {
        auto* s = new State;
        s->devices.push_back(mixerstandin::ThreeLines());
        return s;
    }();
    return *state;
}

// The device behind an open handle (flags must name a mixer handle).
mixerstandin::Device* DeviceOf(State& s, HMIXEROBJ object, DWORD flags)
{
    if ((flags & MIXER_OBJECTF_HMIXER) == 0)
        return nullptr;
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(object));
    // The index is checked again at each use, since the device list can have become shorter after
    // the handle was opened.
    if (it == s.handles.end() || it->second >= s.devices.size())
        return nullptr;
    return &s.devices[it->second];
}

// The name into a fixed field: cut to size - 1 characters (at its first zero if
// it holds one), the rest of the field zeros.
void CopyName(char* to, size_t size, const std::string& name)
{
    const size_t length = strnlen(name.c_str(), size - 1);
    std::memcpy(to, name.c_str(), length);
    std::memset(to + length, 0, size - length);
}

// The line and its control of an id (the line's index in its device).
mixerstandin::Line* LineOf(mixerstandin::Device* device, DWORD id)
{
    // Accepts a null device, so a failed DeviceOf can be passed straight in. Ids are unsigned,
    // which makes one upper bound enough.
    return device && id < device->lines.size() ? &device->lines[id] : nullptr;
}

} // namespace

UINT mixerGetNumDevs()
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    return UINT(s.devices.size());
}

MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR, DWORD_PTR, DWORD flags)
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!mixer)
        return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    // No open flag is supported, callbacks included: a non-zero value is refused and `*mixer` is
    // left null.
    if (flags != 0)
        return MMSYSERR_INVALFLAG;
    if (device >= s.devices.size())
        return MMSYSERR_BADDEVICEID;
    // Numbers only count up, and Reset does not set them back, so a closed handle does not come to
    // name a later opening. Opening one device twice gives two handles, each to be closed.
    uintptr_t handle = s.nextHandle++;
    s.handles[handle] = device;
    *mixer = reinterpret_cast<HMIXER>(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer)
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    // erase returns how many entries it removed, so closing the same handle a second time yields
    // MMSYSERR_INVALHANDLE.
    return s.handles.erase(reinterpret_cast<uintptr_t>(mixer)) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* caps, UINT size)
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!caps || size < sizeof(MIXERCAPSA))
        return MMSYSERR_INVALPARAM;
    // A handle (as Windows allows) or a device number.
    auto open = s.handles.find(device);
    size_t index = open != s.handles.end() ? open->second : size_t(device);
    if (index >= s.devices.size())
        return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof *caps);
    CopyName(caps->szPname, sizeof caps->szPname, s.devices[index].name);
    caps->cDestinations = 1;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags)
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    // A larger cbStruct is accepted; one too small for the fields written below is not.
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    mixerstandin::Device* device = DeviceOf(s, mixer, flags);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // The low four bits choose the kind of query. The mask drops MIXER_OBJECTF_HMIXER, the top
    // bit, which DeviceOf has already required.
    if ((flags & 0xF) != MIXER_GETLINEINFOF_COMPONENTTYPE)
        return MMSYSERR_INVALFLAG;
    // The first line of the wanted type answers; a second one of the same type cannot be reached
    // this way.
    for (size_t i = 0; i < device->lines.size(); ++i) {
        const mixerstandin::Line& l = device->lines[i];
        if (l.componentType != line->dwComponentType)
            continue;
        // This index is what mixerGetLineControlsA later takes as dwLineID. Fields not assigned
        // here keep the caller's values.
        line->dwLineID = DWORD(i);
        line->dwSource = DWORD(i);
        line->cChannels = 2;
        line->cControls = l.hasVolume ? 1 : 0;
        CopyName(line->szShortName, sizeof line->szShortName, "Line " + std::to_string(i));
        CopyName(line->szName, sizeof line->szName, "Line " + std::to_string(i));
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALLINE;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags)
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    // Exactly one control is asked for and returned, so the caller's array needs room for a single
    // MIXERCONTROLA.
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl
        || controls->cbmxctrl < sizeof(MIXERCONTROLA) || controls->cControls != 1)
        return MMSYSERR_INVALPARAM;
    mixerstandin::Device* device = DeviceOf(s, mixer, flags);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    mixerstandin::Line* line = LineOf(device, controls->dwLineID);
    if ((flags & 0xF) != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_INVALFLAG;
    if (!line)
        return MIXERR_INVALLINE;
    if (!line->hasVolume || controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME)
        return MIXERR_INVALCONTROL;
    MIXERCONTROLA& c = *controls->pamxctrl;
    std::memset(&c, 0, sizeof c);
    c.cbStruct = sizeof c;
    // The control takes its line's id, since a line has at most one control; VolumeDetails finds
    // the line again from it.
    c.dwControlID = controls->dwLineID;
    c.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    c.lMinimum = 0;
    c.lMaximum = 0xFFFF;
    // 0x10000 steps are the 65536 values from 0 to 0xFFFF.
    c.cSteps = 0x10000;
    CopyName(c.szShortName, sizeof c.szShortName, "Volume");
    CopyName(c.szName, sizeof c.szName, "Volume");
    return MMSYSERR_NOERROR;
}

namespace {

// The one unsigned value of a volume control: checks the request.
MMRESULT VolumeDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags, DWORD** value)
{
    // The caller must already hold the lock, and keep it while it uses `*value`, which points into
    // the device's line. Locking here as well would deadlock, as std::mutex is not recursive.
    State& s = Get();
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails
        || details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || details->cChannels != 1
        || details->cMultipleItems != 0)
        return MMSYSERR_INVALPARAM;
    mixerstandin::Device* device = DeviceOf(s, mixer, flags);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // The get and set flags for a value are both 0, so this one test serves both callers.
    if ((flags & 0xF) != MIXER_GETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    mixerstandin::Line* line = LineOf(device, details->dwControlID);
    if (!line || !line->hasVolume)
        return MIXERR_INVALCONTROL;
    *value = &line->volume;
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    std::lock_guard<std::mutex> hold(Get().lock);
    DWORD* value = nullptr;
    MMRESULT result = VolumeDetails(mixer, details, flags, &value);
    if (result == MMSYSERR_NOERROR)
        static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = *value;
    return result;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    std::lock_guard<std::mutex> hold(Get().lock);
    DWORD* value = nullptr;
    MMRESULT result = VolumeDetails(mixer, details, flags, &value);
    // Only the low 16 bits are stored, which keeps the volume inside the control's range: 0x12345
    // becomes 0x2345.
    if (result == MMSYSERR_NOERROR)
        *value = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue & 0xFFFF;
    return result;
}

// Devices are searched in order, and a wave-output line without a volume control is passed over.
// The clamp keeps the result at 1 or below even if a larger volume was written directly through
// Devices or Volume. A volume of 0x8000 gives 32768 / 65535, about 0.5.
float OsOutputLevel()
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    for (const mixerstandin::Device& device : s.devices)
        for (const mixerstandin::Line& line : device.lines)
            if (line.componentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT && line.hasVolume)
                return float(std::min<DWORD>(line.volume, 0xFFFF)) / 65535.0f;
    return 1.0f;
}

namespace mixerstandin {

std::vector<Device>& Devices() { return Get().devices; }

void Reset()
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    s.devices.clear();
    s.handles.clear();
}

void PlayerMachine()
{
    // Reset takes and releases the lock itself, so it has to run before the guard below.
    Reset();
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    s.devices.push_back(ThreeLines());
}

Device ThreeLines(DWORD volume)
{
    // hasVolume is left out of each line and takes its default, true.
    return Device { "Mixer",
        { { MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, volume }, { MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, volume },
            { MIXERLINE_COMPONENTTYPE_SRC_LINE, volume } } };
}

// The pointer leads into the device's own vector, so it holds only until the lines or devices are
// changed.
DWORD* Volume(size_t device, DWORD componentType)
{
    State& s = Get();
    if (device >= s.devices.size())
        return nullptr;
    for (Line& line : s.devices[device].lines)
        if (line.componentType == componentType && line.hasVolume)
            return &line.volume;
    return nullptr;
}

size_t OpenHandles()
{
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.handles.size();
}

} // namespace mixerstandin

void OsStandSoundDevice(ALCdevice* device, bool away)
{
    // Both entry points are looked up on the first call and reused afterwards, whichever device is
    // passed.
    static const auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(nullptr, "alcDevicePauseSOFT"));
    static const auto resume
        = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(nullptr, "alcDeviceResumeSOFT"));
    if (!device)
        return;
    // The extension is asked for per device: having the functions does not mean this device
    // supports them. Without it the device is left playing, and call_once limits the message to
    // one for the whole run.
    if (!pause || !resume || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        static std::once_flag said;
        std::call_once(said, [] { std::fprintf(stderr, "morvane: the sound device cannot pause; it plays on while the program is away\n"); });
        return;
    }
    if (away)
        pause(device);
    else
        resume(device);
}
