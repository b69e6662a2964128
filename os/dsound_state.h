// The sound stand-in's shared state, seen only by its own files (os/dsound_*.cpp):
// the device, its buffers and the helpers each subject calls in another's.
// Every call holds StandInLock().
#pragma once

#include "os/dsound.h"
#include "os/dsstandin.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// ---- device and enumeration (os/dsound_device.cpp)
std::recursive_mutex& StandInLock();
using Hold = std::lock_guard<std::recursive_mutex>;
extern DSDevice* g_current; // the most recently made device, for Render
std::set<DSBufferState*>& Live();
dsstandin::Machine& MachineRef();
void MakeCurrent(DSDevice* d);
void ReleaseDevice(DSDevice* d);
DSDevice* OpenDevice();
void AwaitDeviceAside();

// ---- buffers (os/dsound_buffer.cpp)
float Gain(LONG hundredths);
bool Is3D(const DSBufferState* b);
DWORD BlockAlign(const DSBufferState* b);
DWORD Size(const DSBufferState* b);
DWORD Rate(const DSBufferState* b);
void Reclaim(DSBufferState* b);
DWORD PlayCursor(DSBufferState* b);
void Service(DSBufferState* b, DWORD deviceFrames);
void Requeue(DSBufferState* b, DWORD pos);
void Restart(DSBufferState* b);
void ApplyGain(DSBufferState* b);
void ApplyPitch(DSBufferState* b);
void Mix(DSDevice* d, DWORD frames, float* out);
bool FormatValid(const WAVEFORMATEX* f);
void MakeSource(DSBufferState* b);
void StopPlaying(DSBufferState* b);
int PropertySetIndex(REFGUID set);

// ---- 3D buffers and the listener (os/dsound_3d.cpp)
void Apply3D(DSBufferState* b);
void ApplyListener(DSDevice* d);
DS3DLISTENER DefaultListener();
DS3DBUFFER DefaultParams();

// ---- the replay clock's mix and its recording (os/dsound_record.cpp)
std::set<DSDevice*>& ReplayDevices();
void MixReplayTime();

} // namespace dsound_detail
