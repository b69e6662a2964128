// The sound stand-in's shared state, seen only by its own files (os/dsound_*.cpp).
// They call one way, each only into the ones below it:
//   os/dsound_buffer.cpp, os/dsound_3d.cpp, os/dsound_version.cpp  the interfaces,
//                          none calling another (the buffers make the 3D objects)
//   os/dsound_device.cpp   the devices, the sound object, enumeration, steering
//   os/dsound_record.cpp   the recording of the replay clock's mix
//   os/dsound_state.cpp    the state as OpenAL plays it: feeding, settings, the mix
// The one way up: the shared reference count (CDSUnknown::Release, in
// os/dsound_device.cpp) ends an object through its virtual destructor.
// Every call holds StandInLock(); every getter of the interfaces but capture's
// (which has no device) begins with Query (below).
#pragma once

#include "os/dsound.h"
#include "os/dsstandin.h"
#include "os/dxstandin.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

// ---- state ---------------------------------------------------------------------

// Frames per chunk handed to OpenAL; a playing buffer keeps at least two queued.
static constexpr DWORD kChunkFrames = 512;

struct DSDevice {
    ALCdevice* al = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    bool silent = false; // no output device could be opened: the feeding thread mixes into nothing
    DWORD mixRate = 22050;
    unsigned references = 1; // the sound object and each of its buffers
    std::set<DSBufferState*> buffers;
    DS3DLISTENER listener {};
    DS3DLISTENER pending {};
    bool hasPending = false;
    std::shared_ptr<struct DSPump> pump; // real devices: the thread that keeps buffers fed
    bool hadBuffers = false; // a buffer was made on it (a sound object that did more than ask its capabilities)
    float level = -1.0f; // the output level its listener's gain holds (none yet)
    float mixLevel = -1.0f; // loopback devices: the output level their mix was last scaled by (none yet)
    // Wall-clock devices: whether it stands while the program is away, and (silent
    // devices) the time of its last mix.
    bool away = false;
    DWORD lastMix = 0;
    // On the replay clock: the clock's time when it was made, and the frames mixed since.
    bool replay = false;
    ULONGLONG replayStart = 0;
    uint64_t replayMixed = 0;
};

// Shared by a device and its feeding thread, which may outlive it by one wake.
struct DSPump {
    bool stopping = false;
    std::condition_variable_any wake;
};

struct DSBufferState {
    DSDevice* device = nullptr;
    IDirectSoundBuffer* iface = nullptr;
    bool primary = false;
    DWORD flags = 0;
    WAVEFORMATEX format {};
    std::shared_ptr<std::vector<BYTE>> data; // shared with duplicates
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0; // 0: the format's rate
    bool playing = false;
    bool looping = false;
    bool lost = false;
    DWORD position = 0; // the play cursor while stopped
    // Feeding OpenAL.
    ALuint source = 0;
    std::deque<std::pair<ALuint, DWORD>> queued; // AL buffer, frames
    std::vector<ALuint> spare;
    DWORD basePos = 0; // byte offset of the first queued frame
    DWORD feedPos = 0; // byte offset of the next frame to queue
    bool fedToEnd = false;
    std::vector<float> convert;
    // 3D.
    DS3DBUFFER params {};
    IDirectSound3DBuffer* buffer3D = nullptr;
    IKsPropertySet* properties = nullptr;
    IDirectSound3DListener* listener = nullptr;
    std::map<std::pair<int, ULONG>, std::vector<BYTE>> propertyValues;
    std::vector<DSBPOSITIONNOTIFY> notifications;
    // Lock and Unlock go through a copy, so that the feeding thread never reads
    // bytes while the caller writes them.
    std::vector<BYTE> staging;
    DWORD stagingOffset = 0;
    DWORD stagingBytes = 0;
    bool locked = false;
};

namespace dsound_detail {

// ---- the state as OpenAL plays it (os/dsound_state.cpp)
std::recursive_mutex& StandInLock();
using Hold = std::lock_guard<std::recursive_mutex>;
std::set<DSBufferState*>& Live(); // the secondary buffers
void MakeCurrent(DSDevice* d);
float Gain(LONG hundredths);
bool Is3D(const DSBufferState* b);
DWORD BlockAlign(const DSBufferState* b);
DWORD Size(const DSBufferState* b);
DWORD Rate(const DSBufferState* b);
bool FormatValid(const WAVEFORMATEX* f);
int PropertySetIndex(REFGUID set);
DS3DLISTENER DefaultListener();
DS3DBUFFER DefaultParams();
void Reclaim(DSBufferState* b);
DWORD PlayCursor(DSBufferState* b);
void Service(DSBufferState* b, DWORD deviceFrames);
void Requeue(DSBufferState* b, DWORD pos);
void Restart(DSBufferState* b);
void ApplyGain(DSBufferState* b);
void ApplyPitch(DSBufferState* b);
void Apply3D(DSBufferState* b);
void ApplyListener(DSDevice* d);
void Mix(DSDevice* d, DWORD frames, float* out);
void MakeSource(DSBufferState* b);
void StopPlaying(DSBufferState* b);

// What every getter does first: under the lock, the call counted and a failure
// set for it answered, a missing one of `outs` refused; then `read` answers
// (DS_OK when it returns nothing). Outputs that may be left out are no `outs`.
template <typename Read, typename... Out>
HRESULT Query(const char* call, Read read, const Out*... outs)
{
    Hold hold(StandInLock());
    if (HRESULT hr = dxstandin::Enter(call))
        return hr;
    if ((!outs || ...))
        return DSERR_INVALIDPARAM;
    if constexpr (std::is_void_v<decltype(read())>) {
        read();
        return DS_OK;
    } else {
        return read();
    }
}

// ---- the recording (os/dsound_record.cpp)
// Appends interleaved stereo frames of the replay clock's mix to MORVANE_SOUND_OUT.
void RecordMix(const float* samples, size_t frames, DWORD rate);

// ---- devices (os/dsound_device.cpp)
dsstandin::Machine& MachineRef();
void ReleaseDevice(DSDevice* d);

} // namespace dsound_detail
