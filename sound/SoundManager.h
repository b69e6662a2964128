// The sound library: one object drives one DirectSound device, loads sounds
// through caller-supplied callbacks and plays them from a pool of secondary
// buffers shared by all its sounds, in 2D and 3D, with reverb, position
// notifications and streams. Operations never throw: they clear the last
// error, and on failure set a code (-1010 to -1520) and a detail and answer 0.
#pragma once

#include "os/dsound.h"
#include "os/sync.h"
#include "os/threads.h"
#include "os/wintypes.h"

#include <cstddef>
#include <vector>

// Nothing before their definitions needs more than a pointer to these types, so forward
// declarations are enough for the callback types below. CBigFileManager stays incomplete
// throughout this header, because the manager just takes a pointer to it.
class CSoundManager;
class CBigFileManager;
struct TSMBUFFER;
struct TSMSTREAM;

// Sources of sound data. open answers the PCM bytes and format; read fills the
// whole count (non-zero on success); seek answers the new position (origins 1
// from the start, 2 from the current position, 4 from the end).
using TSMOpenProc = BOOL (*)(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user);
using TSMReadProc = BOOL (*)(void* buffer, DWORD bytes, void* user);
using TSMSeekProc = LONG (*)(LONG offset, int origin, void* user);
using TSMCloseProc = BOOL (*)(void* user);
using TSMFillProc = BOOL (*)(void* region, void* data, DWORD bytes, void* user);
using TSMNotifyProc = void (*)(CSoundManager* manager, TSMBUFFER* buffer, DWORD value);
using TSMCoordinateProc = void (*)(D3DVECTOR* vector);
using TSMStreamProc = void (*)(CSoundManager* manager, TSMSTREAM* stream, void* user);

// The size tags of the records: every operation checks them.
constexpr DWORD kTsmDeviceSize = 24;
// With 4-byte pointers this is the record's real size: 12 bytes before desc, 36 for DSBUFFERDESC
// and 48 for the twelve fields after it. The tags are fixed constants rather than sizeof, so they
// keep their values in a build with wider pointers: use them as marks, not as lengths to copy or
// clear.
constexpr DWORD kTsmSoundSize = 96;
// With 4-byte pointers, the eleven fields before params3D take 44 bytes, params3D takes 68 and the
// five fields after it take 20, which makes 132.
constexpr DWORD kTsmBufferSize = 132;
// Twenty-one fields of 4 bytes, when pointers are 4 bytes wide, make 84.
constexpr DWORD kTsmStreamSize = 84;
// The tag itself takes 4 bytes and DS3DBUFFER takes 64.
constexpr DWORD kTsm3DParamsSize = 68;
// With 4-byte pointers, the manager's members from m_listenerSize to m_reverbDamping add up to
// this: 4 for the tag, 4 for the interface pointer, 64 for DS3DLISTENER and 16 for the four reverb
// values.
constexpr DWORD kTsmListenerSize = 88;

// The header version this library is built for.
constexpr DWORD kTsmHeaderVersion = 110008;

// A null guid does not mean an unfilled record, since DirectSound itself names the primary device
// by a null GUID. The size tag is what tells a valid record.
struct TSMDEVICE {
    DWORD size;
    GUID* guid; // a copy; null for the primary device
    char* description;
    char* module;
    DSCAPS* caps;
    DWORD speakerConfig;
};

// Sound flags.
constexpr DWORD TSM_SOUND_DEFERRED = 0x200;   // data read again at each upload
// The bit equals TSM_STREAM_OWNS_USER but belongs to TSMSOUND::flags. A caller who sets it gives
// the user value away: it must not free the value itself or hand the same one to two sounds.
constexpr DWORD TSM_SOUND_OWNS_USER = 0x400;  // the user value is freed with the sound
constexpr DWORD TSM_SOUND_FILLED = 0x40000;   // buffers are filled by the fill callback

// One sound can have several buffers. The record lists them by index, and a buffer points back
// through TSMBUFFER::sound, so both sides have to change together when a buffer is attached or
// detached.
struct TSMSOUND {
    DWORD size;
    char* name;
    BYTE* data; // bytes + 16 allocated
    // DSBUFFERDESC refers to its wave format through a pointer. A plain copy of this record
    // therefore shares the format block with the original, and just one of the two may free it.
    DSBUFFERDESC desc;
    DWORD indexCapacity;
    DWORD buffersInUse;
    // Since 0 is a valid buffer index, a free slot needs a mark that lies outside the table.
    // GetBufferRecord answers null for 0xFFFFFFFF, because that value is not below the buffer
    // count.
    DWORD* indices; // buffer indices, 0xFFFFFFFF for a free slot
    // These stay in the record after loading because a TSM_SOUND_DEFERRED sound reads its data
    // again at each upload. The functions and the user value must remain usable for as long as
    // such a sound exists.
    TSMOpenProc open;
    TSMReadProc read;
    TSMCloseProc close;
    TSMOpenProc fillOpen;
    TSMReadProc fillRead;
    TSMCloseProc fillClose;
    TSMFillProc fill;
    void* user;
    DWORD flags;
};

// Two sizes are nested here: this tag is kTsm3DParamsSize (68), while params begins with
// DirectSound's own dwSize, which covers DS3DBUFFER alone (64). Set the outer tag before passing
// the record to Init3DParams, as the callers in CSoundManagerEx do.
struct TSM3DPARAMS {
    DWORD size;
    DS3DBUFFER params;
};

// Notification modes.
constexpr DWORD TSM_NOTIFY_PERCENT = 1;
constexpr DWORD TSM_NOTIFY_BYTES = 2;

// The unit of position depends on mode, so the two must be set together. The callback receives the
// manager, the buffer and value; value is thus the way to tell several entries of one buffer apart
// when they share a callback.
struct TSMNOTIFY {
    DWORD mode;
    DWORD position;
    TSMNotifyProc callback;
    void* context;
    DWORD value;
};

// Buffer flags.
constexpr DWORD TSM_BUFFER_LOOP = 0x1;
constexpr DWORD TSM_BUFFER_PLAYPARAMS = 0x2;
// Equal to TSM_STREAM_LOOP, whereas TSM_BUFFER_LOOP equals DirectSound's DSBPLAY_LOOPING. They are
// separate bits, so testing one says nothing about the other.
constexpr DWORD TSM_BUFFER_STREAMLOOP = 0x8;
constexpr DWORD TSM_BUFFER_RING = 0x10;
constexpr DWORD TSM_BUFFER_PAUSED = 0x40;
// This mask holds two bits, 0x80000 and 0x80. A test that needs both must compare the masked value
// with the whole constant, since a non-zero result can come from one bit alone.
constexpr DWORD TSM_BUFFER_RESERVED = 0x80080;
constexpr DWORD TSM_BUFFER_NOTIFY = 0x100;
constexpr DWORD TSM_BUFFER_VIRTUAL3D = 0x100000;

// Buffer types.
constexpr DWORD TSM_TYPE_3D = 1;
// Types are single bits and can be joined: 1 | 8 = 9 stands for 3D with notifications. The values
// 1, 2 and 32 agree with TSM_OPEN_3D, TSM_OPEN_2D and TSM_OPEN_VIRTUAL3D, but TSM_BUFFER_VIRTUAL3D
// is a different bit in a different field.
constexpr DWORD TSM_TYPE_2D = 2;
constexpr DWORD TSM_TYPE_NOTIFY = 8;
constexpr DWORD TSM_TYPE_VIRTUAL3D = 32;

// Records are reached both by pointer and by their index in the manager's table; IndexOfBuffer
// leads from the first to the second. A worker thread is given the address of its record, so the
// record must not move or be freed while that thread runs.
struct TSMBUFFER {
    DWORD size;
    IDirectSoundBuffer* buffer;
    DWORD flags;
    TSMSOUND* sound;
    IDirectSound3DBuffer* buffer3D;
    IKsPropertySet* propertySet;
    DWORD notificationsOn;
    DWORD next;
    DWORD count;
    TSMNOTIFY* entries;
    HANDLE thread;
    TSM3DPARAMS params3D;
    DWORD startTime;
    HANDLE doneEvent;
    HANDLE stopEvent;
    // WorkerThread is static and receives just the buffer, so this link is its way back to the
    // manager.
    CSoundManager* manager;
    UINT timer;
};

// Stream flags (besides the play flags given to the stream).
constexpr DWORD TSM_STREAM_LOOP = 0x8;
constexpr DWORD TSM_STREAM_BUFFERING = 0x20; // parts as set by SetStreamBuffering
constexpr DWORD TSM_STREAM_OWNS_USER = 0x400;

// A stream plays through a ring of partCount parts of partSize bytes, refilled while it plays.
// Code that uses a stream has to test ring before touching it, since a short file has none and
// plays through a sound instead.
struct TSMSTREAM {
    DWORD size;
    TSMBUFFER* ring; // null for a short file played as a sound
    DWORD dataStart;
    DWORD totalBytes;
    DWORD bytesSent;
    LONG laps;
    DWORD partCount;
    DWORD partSize;
    BYTE* part;
    DWORD flags;
    TSMSOUND* sound;
    TSMOpenProc open;
    TSMReadProc read;
    TSMSeekProc seek;
    TSMCloseProc close;
    void* user;
    TSMStreamProc end;
    TSMStreamProc loop;
    TSMStreamProc partDone;
    DWORD ringLength; // ms
    DWORD lastRefill; // ms
};

// All three share one signature, so the compiler cannot notice a swap: fill them by name. They
// correspond to end, loop and partDone of TSMSTREAM.
struct TSMSTREAMCALLBACKS {
    TSMStreamProc end;
    TSMStreamProc loop;
    TSMStreamProc part;
};

// Open flags.
constexpr DWORD TSM_OPEN_3D = 1;
// Also the value m_openFlags holds before Open, so GetOpenFlags reports 2D on a new manager.
constexpr DWORD TSM_OPEN_2D = 2;
constexpr DWORD TSM_OPEN_MANUAL_INSTANCES = 16;
constexpr DWORD TSM_OPEN_VIRTUAL3D = 32;
constexpr DWORD TSM_OPEN_NO_THREAD = 64;
constexpr DWORD TSM_OPEN_TIMER = 128;
constexpr DWORD TSM_OPEN_SOFTWARE = 0x200000;
constexpr DWORD TSM_OPEN_NO_MUTE_AT_MAX = 0x400000;

// Error codes.
enum : int {
    // The codes are negative and go down in steps of 10, with -1200 left out, so 0 remains free to
    // mean that no error is recorded.
    TSMERR_ALREADYOPENED = -1010,
    TSMERR_NOTOPENED_CLOSE = -1020,
    TSMERR_CREATEDS = -1030,
    TSMERR_COOPLEVEL = -1040,
    TSMERR_PRIMARYFORMAT = -1050,
    TSMERR_NOTOPENED = -1060,
    TSMERR_NOPRIMARY = -1070,
    TSMERR_ENUMERATE = -1080,
    TSMERR_CREATEPRIMARY = -1090,
    TSMERR_OPENFILE = -1100,
    TSMERR_READFILE = -1110,
    TSMERR_ALLOC = -1120,
    TSMERR_FATAL = -1130,
    TSMERR_LOCK = -1140,
    TSMERR_UNLOCK = -1150,
    TSMERR_STATUS = -1160,
    TSMERR_LOST = -1170,
    TSMERR_CREATEBUFFER = -1180,
    TSMERR_PLAY = -1190,
    TSMERR_STOP = -1210,
    TSMERR_VOLUME = -1220,
    TSMERR_PAN = -1230,
    TSMERR_FREQUENCY = -1240,
    TSMERR_SETPOSITION = -1250,
    TSMERR_GETPOSITION = -1260,
    TSMERR_GETCAPS = -1270,
    TSMERR_SPEAKER = -1280,
    TSMERR_3DINTERFACE = -1290,
    TSMERR_PROPERTYSET = -1300,
    TSMERR_PROPERTYSET2 = -1310,
    TSMERR_NOT3D = -1320,
    TSMERR_NOTIFYINTERFACE = -1330,
    TSMERR_NOTIFY = -1340,
    TSMERR_NODS = -1350,
    TSMERR_BADARG = -1360,
    TSMERR_USERINFO = -1370,
    TSMERR_USERREAD = -1380,
    TSMERR_NOLISTENER = -1390,
    TSMERR_COORDINATES = -1400,
    TSMERR_DSVERSION = -1410,
    TSMERR_VERSIONINFO = -1420,
    TSMERR_NODSOUND = -1430,
    TSMERR_VERSIONDETAIL = -1440,
    TSMERR_PERCENT = -1450,
    TSMERR_CRITICALSECTION = -1460,
    TSMERR_RESUME = -1470,
    TSMERR_PAUSE = -1480,
    TSMERR_FORMAT = -1490,
    TSMERR_BUFFERCAPS = -1500,
    TSMERR_INSTANCE = -1510,
    TSMERR_IOPROC = -1520,
};

// Stop, pause, resume, volume, pan and frequency exist at four levels: one buffer, the buffers of
// a sound, an instance number and a stream. Choose the level by what the caller holds. A call on a
// sound reaches its overlapping plays together, whereas an instance number singles out one of
// them.
class CSoundManager {
public:
    CSoundManager();
    ~CSoundManager();
    // The manager holds raw pointers to the device, the buffers and the locks. A copy would share
    // them with the original, and both would then release the same objects.
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // ---- manager and devices
    BOOL Initialize(DWORD headerVersion, int checkFileVersion);
    BOOL Open(HWND window, TSMDEVICE* device, DWORD flags);
    BOOL Close();
    void Reset();
    DWORD GetDeviceCount() const { return m_deviceCount; }
    TSMDEVICE* GetDevice(int index);
    BOOL GetDeviceCaps(TSMDEVICE* device);
    BOOL GetSpeakerConfig(DWORD* config);
    BOOL SetSpeakerConfig(DWORD config);
    BOOL SetCooperativeLevel(HWND window, DWORD level);
    BOOL CreatePrimaryBuffer(DWORD openFlags);
    BOOL SetPrimaryFormat(WORD rate, WORD bits, WORD channels);
    // Being static, this has no manager in which to record an error, so its result is all the
    // caller gets.
    static BOOL CopyCaps(const DSCAPS* caps, DWORD* words);
    BOOL LoadSoundUser(const char* name, TSMSOUND* sound, TSMOpenProc open, TSMReadProc read, TSMCloseProc close,
                       void* user, DWORD flags);
    BOOL LoadSoundUserFill(const char* name, TSMSOUND* sound, TSMOpenProc open, TSMReadProc read,
                           TSMCloseProc close, TSMFillProc fill, void* user, DWORD flags);
    BOOL FreeSound(TSMSOUND* sound);
    BOOL SetPlayParams(LONG pan, DWORD volume, DWORD frequency, DWORD position);
    BOOL ResetPlayParams();
    BOOL SetMasterVolume(DWORD volume);
    // This stores the number and does nothing else: it does not itself restart a thread or timer
    // that is already running.
    void SetNotifyPeriod(DWORD ms) { m_notifyPeriod = ms; }
    void SetTrace(DWORD flag) { m_trace = flag; }
    const char* GetVersionText();
    // Read it straight after the call that failed, because the next operation clears it. Inside
    // this class the plain name GetLastError means this method; the Windows function has to be
    // written ::GetLastError.
    int GetLastError() const { return m_lastError; }
    static const char* FormatErrorText(int code, DWORD detail);
    const char* GetErrorText() const { return FormatErrorText(m_lastError, m_lastDetail); }
    void Trace(const char* format, ...) const;

    // DirectSound expects volume as an attenuation in hundredths of a decibel, from 0 for full
    // level to -10000 for silence. A linear volume must therefore be converted before it is passed
    // on.
    static LONG VolumeToAttenuation(LONG min, LONG max, LONG value);
    static LONG PanToAttenuation(LONG min, LONG max, LONG value) { return VolumeToAttenuation(min, max, value); }

    // ---- play
    BOOL PlaySound2D(TSMSOUND* sound, DWORD flags);
    BOOL PlaySound3D(TSMSOUND* sound, TSM3DPARAMS* params, DWORD flags);
    // The number written to instance is what the Instance methods below accept. GetLastInstance
    // starts at -1, so 0 can be a real instance.
    BOOL PlaySoundInstance2D(TSMSOUND* sound, DWORD flags, int* instance);
    BOOL PlaySoundInstance3D(TSMSOUND* sound, TSM3DPARAMS* params, DWORD flags, int* instance);
    BOOL StartBuffer(TSMBUFFER* buffer, DWORD flags, DWORD keep);

    // ---- buffers
    TSMBUFFER* GetBuffer(TSMSOUND* sound, DWORD type);
    BOOL CreateBuffer(DSBUFFERDESC* desc, TSMBUFFER* buffer, DWORD type);
    BOOL UploadSound(TSMBUFFER* buffer, TSMSOUND* sound);
    void DestroyBuffer(TSMBUFFER* buffer);
    BOOL StopBuffer(TSMBUFFER* buffer);
    BOOL PauseBuffer(TSMBUFFER* buffer);
    BOOL ResumeBuffer(TSMBUFFER* buffer);
    BOOL IsBufferPlaying(TSMBUFFER* buffer);
    BOOL IsBufferIdle(TSMBUFFER* buffer);
    BOOL IsBuffer3D(TSMBUFFER* buffer);
    BOOL SetBufferFrequency(TSMBUFFER* buffer, DWORD frequency);
    BOOL SetBufferPosition(TSMBUFFER* buffer, DWORD position);
    BOOL GetBufferPosition(TSMBUFFER* buffer, DWORD* position);
    BOOL SetBufferVolume(TSMBUFFER* buffer, DWORD volume);
    BOOL SetBufferPan(TSMBUFFER* buffer, LONG pan);
    BOOL GetBufferInfo(TSMBUFFER* buffer, BYTE* info);
    BOOL SetBufferReverbMix(TSMBUFFER* buffer, float mix);
    BOOL Apply3D(TSMBUFFER* buffer, TSM3DPARAMS* params);
    BOOL FillBuffer(TSMBUFFER* buffer, DWORD offset, DWORD bytes, const void* source);
    BOOL FillBufferUser(TSMBUFFER* buffer, TSMFillProc fill, DWORD bytes, void* data, void* user);

    // ---- sounds
    BOOL StopSound(TSMSOUND* sound);
    BOOL PauseSound(TSMSOUND* sound);
    BOOL ResumeSound(TSMSOUND* sound);
    BOOL IsSoundPlaying(TSMSOUND* sound);
    BOOL SetSoundFrequency(TSMSOUND* sound, DWORD frequency);
    BOOL SetSoundPosition(TSMSOUND* sound, DWORD position);
    BOOL SetSoundVolume(TSMSOUND* sound, DWORD volume);
    BOOL SetSoundPan(TSMSOUND* sound, LONG pan);
    BOOL SetSoundReverbMix(TSMSOUND* sound, float mix);
    BOOL Apply3DSound(TSMSOUND* sound, TSM3DPARAMS* params);

    // ---- instances
    BOOL StopInstance(int instance);
    BOOL PauseInstance(int instance);
    BOOL ResumeInstance(int instance);
    BOOL IsInstancePlaying(int instance);
    BOOL SetInstanceVolume(int instance, DWORD volume);
    BOOL SetInstancePan(int instance, LONG pan);
    BOOL SetInstanceFrequency(int instance, DWORD frequency);
    BOOL SetInstancePosition(int instance, DWORD position);
    BOOL GetInstancePosition(int instance, DWORD* position);
    BOOL GetInstanceInfo(int instance, BYTE* info);
    BOOL SetInstanceReverbMix(int instance, float mix);
    BOOL Apply3DInstance(int instance, TSM3DPARAMS* params);
    BOOL ReleaseInstance(int instance);
    int GetLastInstance() const { return m_lastInstance; }
    BOOL FreeAllInstances(int* instances, DWORD* count, DWORD capacity);

    // ---- 3D records
    BOOL Init3DParams(TSM3DPARAMS* params);
    BOOL Init3DParamsDirectional(TSM3DPARAMS* params);
    BOOL Set3DConeAngles(TSM3DPARAMS* params, DWORD inside, DWORD outside);
    BOOL Set3DConeOrientation(TSM3DPARAMS* params, float x, float y, float z);
    BOOL Set3DConeOrientationV(TSM3DPARAMS* params, const D3DVECTOR* v);
    BOOL Set3DConeOutsideAttenuation(TSM3DPARAMS* params, LONG attenuation);
    BOOL Set3DConeOutsideVolume(TSM3DPARAMS* params, DWORD volume);
    BOOL Set3DMaxDistance(TSM3DPARAMS* params, float distance);
    BOOL Set3DMinDistance(TSM3DPARAMS* params, float distance);
    BOOL Set3DMode(TSM3DPARAMS* params, DWORD mode);
    BOOL Set3DPosition(TSM3DPARAMS* params, float x, float y, float z);
    BOOL Set3DPositionV(TSM3DPARAMS* params, const D3DVECTOR* v);
    BOOL Set3DVelocity(TSM3DPARAMS* params, float x, float y, float z);
    BOOL Set3DVelocityV(TSM3DPARAMS* params, const D3DVECTOR* v);
    // The converter returns nothing and changes the vector it is given in place. Setters that take
    // a const vector therefore need to convert a copy.
    BOOL SetCoordinateSystem(DWORD mode, TSMCoordinateProc converter);

    // ---- listener
    BOOL ResetListener();
    BOOL SetListenerPosition(float x, float y, float z);
    BOOL SetListenerPositionV(const D3DVECTOR* v);
    BOOL SetListenerVelocity(float x, float y, float z);
    BOOL SetListenerVelocityV(const D3DVECTOR* v);
    BOOL SetListenerOrientation(const D3DVECTOR* front, const D3DVECTOR* top);
    BOOL SetListenerOrientation6(float fx, float fy, float fz, float tx, float ty, float tz);
    BOOL SetDistanceFactor(float factor);
    BOOL SetRolloffFactor(float factor);
    BOOL SetDopplerFactor(float factor);
    // CSoundManagerEx::MoveListener sets position and orientation first and calls this last, so
    // that DirectSound applies the pending listener changes in one step.
    BOOL CommitDeferred();
    void ApplyVirtual3D(TSMBUFFER* buffer);

    // ---- reverb
    void QueryReverbSupport(TSMBUFFER* buffer);
    int GetReverbLevel() const;
    BOOL SetReverb(DWORD environment, float volume, float decayTime, float damping);
    BOOL SetReverbEnvironment(DWORD environment);
    BOOL SetReverbVolume(float volume);
    BOOL SetReverbDecayTime(float decayTime);
    BOOL SetReverbDamping(float damping);

    // ---- notifications (position callbacks of a buffer)
    BOOL SetNotifications(TSMBUFFER* buffer, DWORD count, TSMNOTIFY* entries);
    // This may block the caller for up to kWorkerWaitMs, 2000 ms, while the worker thread ends.
    BOOL StopNotifications(TSMBUFFER* buffer);
    void ClearNotifications(TSMBUFFER* buffer);
    void CheckNotifications(TSMBUFFER* buffer);
    BOOL PollNotifications();

    // ---- streams
    void SetStreamBuffering(DWORD partCount, DWORD partSize);
    // The defaults give a ring of 32 * 8192 = 262144 bytes. At 44100 Hz, 16 bits and 2 channels,
    // which is 176400 bytes a second, that lasts about 1.49 seconds. They repeat the initial
    // values of m_streamPartCount and m_streamPartSize, so change both places together.
    void ResetStreamBuffering() { SetStreamBuffering(32, 8192); }
    BOOL StreamFile(const char* name, DWORD flags, TSMSTREAM** stream, TSMOpenProc open, TSMReadProc read,
                    TSMSeekProc seek, TSMCloseProc close, void* user);
    BOOL StreamFile3D(const char* name, TSM3DPARAMS* params, DWORD flags, TSMSTREAM** stream, TSMOpenProc open,
                      TSMReadProc read, TSMSeekProc seek, TSMCloseProc close, void* user);
    BOOL StreamFileEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, DWORD flags, TSMSTREAM** stream,
                      TSMOpenProc open, TSMReadProc read, TSMSeekProc seek, TSMCloseProc close, void* user);
    BOOL StreamFile3DEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params, DWORD flags,
                        TSMSTREAM** stream, TSMOpenProc open, TSMReadProc read, TSMSeekProc seek,
                        TSMCloseProc close, void* user);
    BOOL ReleaseStream(TSMSTREAM* stream);
    BOOL IsStreamPlaying(TSMSTREAM* stream);
    BOOL StopStream(TSMSTREAM* stream);
    BOOL PauseStream(TSMSTREAM* stream);
    BOOL ResumeStream(TSMSTREAM* stream);
    BOOL SetStreamFrequency(TSMSTREAM* stream, DWORD frequency);
    BOOL SetStreamVolume(TSMSTREAM* stream, DWORD volume);
    BOOL SetStreamPan(TSMSTREAM* stream, LONG pan);
    BOOL GetStreamTotalBytes(TSMSTREAM* stream, DWORD* bytes);
    BOOL GetStreamBytesSent(TSMSTREAM* stream, DWORD* bytes);
    BOOL GetStreamInfo(TSMSTREAM* stream, BYTE* info);
    BOOL Apply3DStream(TSMSTREAM* stream, TSM3DPARAMS* params);
    TSMBUFFER* CreateRawBuffer(DWORD bytes, DWORD rate, DWORD bits, DWORD channels, DWORD type);

    // ---- the library's WAV files, loose or through the "TBFM" procedure in archives
    BOOL InstallBigFileProc();
    BOOL RemoveBigFileProc();
    void SetBigFileManager(CBigFileManager* archive);
    // With an archive manager: drive + folder + base name + ".TBFM+" + the extension; else the name.
    void MakeBigFileName(const char* name, char* out, size_t outSize);
    BOOL LoadWaveFile(const char* name, TSMSOUND* sound, DWORD flags);
    BOOL StreamWaveFile(const char* name, DWORD flags, TSMSTREAM** stream);
    BOOL StreamWaveFile3D(const char* name, TSM3DPARAMS* params, DWORD flags, TSMSTREAM** stream);
    BOOL StreamWaveFileEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, DWORD flags, TSMSTREAM** stream);
    BOOL StreamWaveFile3DEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params, DWORD flags,
                            TSMSTREAM** stream);
    // ---- files played once: each a new sound, freed after its end
    BOOL PlayFileOnceUser(const char* name, TSMOpenProc open, TSMReadProc read, TSMCloseProc close, void* user);
    BOOL PlayFileOnce(const char* name);
    // Frees the sounds of files played once that have ended (every one with `all`).
    // The end notification only marks them; PlayFileOnce, PollNotifications and
    // Close call this on the owner's thread.
    void FreeEndedFiles(bool all = false);
    // Sounds that have ended but have not yet been freed are counted too, since their entries stay
    // until FreeEndedFiles runs.
    DWORD GetPlayedOnceCount() const { return DWORD(m_playedOnce.size()); }

    // How long StopNotifications and ReleaseStream wait for a worker thread.
    static constexpr DWORD kWorkerWaitMs = 2000;

    // ---- accessors
    const char* GetDirectSoundVersionText() const { return m_versionText; }
    const DWORD* GetDirectSoundVersion() const { return m_version; }
    DWORD GetTotalBufferBytes() const { return m_totalBytes; }
    // Callers read and change the budget through this address, with no check on what they write.
    // It starts at 0x200000, which is 2097152 bytes or 2 MiB.
    DWORD* GetBufferBudgetAddress() { return &m_budget; }
    DWORD GetBufferCount() const { return m_bufferCount; }
    // The comparison is unsigned, so a -1 turned into a DWORD becomes 0xFFFFFFFF and answers null
    // like other indices past the end.
    TSMBUFFER* GetBufferRecord(DWORD index) const { return index < m_bufferCount ? m_buffers[index] : nullptr; }
    HWND GetWindow() const { return m_window; }
    void SetReverseStereo(DWORD flag) { m_reverseStereo = flag; }
    IDirectSound* GetDirectSound() const { return m_directSound; }
    IDirectSound3DListener* GetListenerInterface() const { return m_listener; }
    DWORD GetOpenFlags() const { return m_openFlags; }
    DWORD IsOpened() const { return m_opened; }
    DWORD IsSoftwareMixing() const { return m_softwareMixing; }
    static IDirectSoundBuffer* GetBufferInterface(TSMBUFFER* buffer) { return buffer ? buffer->buffer : nullptr; }
    static IDirectSound3DBuffer* GetBuffer3DInterface(TSMBUFFER* buffer) { return buffer ? buffer->buffer3D : nullptr; }
    static IKsPropertySet* GetBufferPropertySet(TSMBUFFER* buffer) { return buffer ? buffer->propertySet : nullptr; }

protected:
    BOOL Fail(int code, DWORD detail = 0);
    // Code and detail are cleared as a pair because GetErrorText formats them together; an old
    // detail beside a new code would give a misleading text.
    void ClearError()
    {
        m_lastError = 0;
        m_lastDetail = 0;
    }
    BOOL CheckOpened();
    BOOL Check3D();
    BOOL CheckListener();
    BOOL BufferOk(TSMBUFFER* buffer, DWORD position);
    BOOL SoundOk(TSMSOUND* sound, DWORD position);
    BOOL ParamsOk(TSM3DPARAMS* params, DWORD position);
    TSMBUFFER* InstanceBuffer(int instance, bool checkAlive, BOOL* failed);
    BOOL LoadSoundData(TSMSOUND* sound, bool reopen);
    void FreeSoundParts(TSMSOUND* sound);
    BOOL AddBufferToSound(TSMSOUND* sound, DWORD index);
    void RemoveBufferFromSound(TSMSOUND* sound, DWORD index);
    int IndexOfBuffer(TSMBUFFER* buffer) const;
    bool TypeMatches(TSMBUFFER* buffer, DWORD type) const;
    TSMBUFFER* FindReadyBuffer(TSMSOUND* sound, DWORD type);
    TSMBUFFER* FindBufferOfSound(TSMSOUND* sound, DWORD type);
    TSMBUFFER* FindOldestIdleBuffer();
    int TakeEmptySlot();
    // A DirectSound buffer is circular, so a locked region may come back in two pieces. In a
    // buffer of 1000 bytes, locking 300 from offset 900 gives 100 bytes at p1 and 200 at p2, the
    // start of the buffer. Writers must fill both pieces, and p2 is null when the region does not
    // wrap.
    BOOL LockRegion(TSMBUFFER* buffer, DWORD offset, DWORD bytes, LPVOID* p1, DWORD* n1, LPVOID* p2, DWORD* n2);
    BOOL ApplyPan(IDirectSoundBuffer* buffer, LONG pan);
    BOOL ApplyVolume(IDirectSoundBuffer* buffer, DWORD volume);
    void Convert(D3DVECTOR* v) const;
    void FreeDevices();
    void AddDevice(const GUID* guid, const char* description, const char* module);
    // DirectSound calls a plain function, so this is static and reaches its manager through
    // context. The primary device is reported with a null guid.
    static BOOL EnumerateDevice(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);
    BOOL ReadDirectSoundVersion();
    // The template is just declared here, so its definition must be visible in the source file
    // that calls it.
    template <typename Fn>
    BOOL ForSoundBuffers(TSMSOUND* sound, Fn fn);
    // Flags of a buffer change under lock 2: the notification checks read them.
    void ChangeFlags(TSMBUFFER* buffer, DWORD set, DWORD clear);
    // The parameters cover what the public StreamWaveFile forms take between them: callbacks for
    // the Ex forms and params for the 3D ones.
    BOOL StreamWaveAny(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params, DWORD flags,
                       TSMSTREAM** stream);
    BOOL StreamFileAny(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params, DWORD flags,
                       TSMSTREAM** out, TSMOpenProc open, TSMReadProc read, TSMSeekProc seek, TSMCloseProc close,
                       void* user);
    void FreeStream(TSMSTREAM* stream, bool closeSource);
    // This and StreamEndCallback have the TSMNotifyProc signature, so they can serve as
    // notification entries on a stream's ring. As such they run under lock 2 and should return
    // quickly.
    static void StreamPartCallback(CSoundManager* manager, TSMBUFFER* ring, DWORD value);
    static void StreamEndCallback(CSoundManager* manager, TSMBUFFER* ring, DWORD value);
    static void TimerCallback(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    static DWORD WorkerThread(LPVOID buffer);
    // An end notification can arrive on the worker thread of the very buffer that is to be freed.
    // It therefore just marks the sound, and the freeing is left to FreeEndedFiles on the owner's
    // thread.
    static void FreeOnEnd(CSoundManager* manager, TSMBUFFER* buffer, DWORD value);
    BOOL PlayFileOnceAny(const char* name, TSMOpenProc open, TSMReadProc read, TSMCloseProc close, void* user,
                         bool wave);
    void FreePlayedOnce(TSMSOUND* sound);

    // Manager state.
    HWND m_window = nullptr;
    DWORD m_opened = 0;
    DWORD m_trace = 0;
    int m_lastError = 0;
    DWORD m_lastDetail = 0;
    DWORD m_totalBytes = 0;
    DWORD m_coordinateSystem = 1;
    TSMCoordinateProc m_converter = nullptr;
    DWORD m_reverbSupport = 7;
    DWORD m_openFlags = 2;
    DWORD m_reverbChanged = 0;
    DWORD m_listenerChanged = 0;
    DWORD m_reverseStereo = 0;
    DWORD m_masterVolume = 100;
    DWORD m_notifyPeriod = 5;
    IDirectSound* m_directSound = nullptr;
    IDirectSoundBuffer* m_primary = nullptr;
    DWORD m_deviceCount = 0;
    TSMDEVICE* m_devices = nullptr;
    DWORD m_bufferCount = 0;
    // A table of pointers, not of records: the table can be reallocated while the records keep the
    // addresses that sounds, streams and worker threads hold.
    TSMBUFFER** m_buffers = nullptr;
    int m_lastInstance = -1;
    LONG m_playPan = 0;
    DWORD m_playVolume = 100;
    DWORD m_playFrequency = 0;
    DWORD m_playPosition = 0;
    DWORD m_streamPartSize = 8192;
    DWORD m_streamPartCount = 32;
    DWORD m_budget = 0x200000;
    DWORD m_softwareMixing = 0;
    DWORD m_listenerSize = kTsmListenerSize;
    IDirectSound3DListener* m_listener = nullptr;
    DS3DLISTENER m_listenerParams {};
    DWORD m_reverbEnvironment = 2;
    float m_reverbVolume = 0.417f;
    float m_reverbDecayTime = 0.4f;
    float m_reverbDamping = 0.666f;
    // Null until a version text has been stored, and GetDirectSoundVersionText hands it out as it
    // is, so callers must expect null.
    char* m_versionText = nullptr;
    DWORD m_version[4] = {};
    DWORD m_versionParts = 0;
    const char* m_banner = nullptr;
    CRITICAL_SECTION* m_lock1 = nullptr; // the archive manager of the "TBFM" procedure
    // A thread may enter a critical section it already holds, so a callback can call ChangeFlags
    // without blocking itself. Other threads that change flags wait until the callback returns.
    CRITICAL_SECTION* m_lock2 = nullptr; // notification checks with their callbacks
    DWORD m_lastPoll = 0;
    bool m_polled = false;
    // Sounds of files played once, marked when their end notification fires (under lock 2).
    struct PlayedOnce {
        TSMSOUND* sound;
        bool ended;
    };
    // Adding an entry may move the whole vector, so additions need lock 2 as much as the marking
    // does; otherwise a notification could write to storage that has just been released.
    std::vector<PlayedOnce> m_playedOnce;
};
