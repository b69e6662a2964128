// DirectSound (DirectX 8 level) over OpenAL Soft: the sound object, primary and
// secondary buffers with play and write cursors, duplicates, 3D buffers and the
// listener, property sets, notification positions and lost buffers. Capture
// answers that there is no capture device. Tests steer it through
// os/dsstandin.h (devices, failures, lost buffers, the loopback mix).
//
// A playing secondary buffer is an OpenAL source fed in short chunks from the
// buffer's bytes, so that bytes written during play are heard; its play cursor
// is what OpenAL has played. Volumes are hundredths of a decibel (amplitude
// 10^(v/2000), -10000 is silence); pan attenuates the other channel only.
// DirectSound's axes are left-handed and OpenAL's right-handed: z is negated on
// the way in and out, so that a sound at +x is heard on the right.
#pragma once

#include "os/dxresult.h"
#include "os/guid.h"
#include "os/wintypes.h"

// ---- results -------------------------------------------------------------------

constexpr HRESULT MAKE_DSHRESULT(DWORD code) { return HRESULT(0x88780000u | code); }

constexpr HRESULT DS_OK = 0;
// MAKE_DSHRESULT(10) gives 0x88780000 | 10 = 0x8878000A. The top bit is the COM failure bit, so
// each code built this way counts as a failure.
constexpr HRESULT DSERR_ALLOCATED = MAKE_DSHRESULT(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MAKE_DSHRESULT(30);
// This is the general COM code under a second name, as are the other E_ values below. A switch
// cannot have a case for both names.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MAKE_DSHRESULT(50);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MAKE_DSHRESULT(70);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MAKE_DSHRESULT(100);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = MAKE_DSHRESULT(120);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MAKE_DSHRESULT(130);
// In DirectSound this means that the buffer's memory is gone: the caller calls Restore, writes the
// sound again and repeats the call.
constexpr HRESULT DSERR_BUFFERLOST = MAKE_DSHRESULT(150);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MAKE_DSHRESULT(160);
constexpr HRESULT DSERR_UNINITIALIZED = MAKE_DSHRESULT(170);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
// Written out in full because its upper half is 0x8004, which MAKE_DSHRESULT, fixed at 0x8878,
// cannot produce.
constexpr HRESULT DSERR_NOAGGREGATION = HRESULT(0x80040110u);

// ---- constants -----------------------------------------------------------------

constexpr DWORD DSSCL_NORMAL = 1;
// The levels are plain numbers and not bits: 3 is EXCLUSIVE, not NORMAL and PRIORITY together.
// Compare them, do not mask them.
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSSPEAKER_STEREO = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
// In DirectSound the CTRL flags are chosen at creation, and a call that needs a control the buffer
// was not created with answers DSERR_CONTROLUNAVAIL.
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;

// Status bits combine: a buffer playing in a loop reads 0x1 | 0x4 = 0x5, so test with a mask and
// not for equality.
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

// In DirectSound this flag makes Lock ignore the offset passed in, and DSBLOCK_ENTIREBUFFER makes
// it ignore the byte count.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

// By the amplitude formula -2000 gives 10^-1 = 0.1 and -600 about 0.5. The maximum is 0, which is
// amplitude 1, so a volume can only attenuate.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
// The sign picks the side that stays at full level. A pan of 2000 leaves the right channel alone
// and multiplies the left by 10^-1 = 0.1; 0 changes neither.
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
// Not a rate but a request for the rate in the buffer's format. It lies below DSBFREQUENCY_MIN, so
// a range check has to let it through first.
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;

constexpr DWORD DS3D_IMMEDIATE = 0;
// In DirectSound a deferred change waits for the listener's CommitDeferredSettings, so that
// several moves are heard at the same moment.
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
// In this mode DirectSound takes a buffer's position as relative to the listener, so the sound
// moves along with the head.
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

// Stands in dwOffset for "when the buffer stops". With all bits set it cannot be mistaken for a
// byte offset inside a real buffer.
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

constexpr WORD WAVE_FORMAT_PCM = 1;

// A mask together with the SET bit: a property that can be both read and written reports 3.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

// ---- records -------------------------------------------------------------------

// 18 bytes, as in the files and records that embed it.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec * nBlockAlign, and nBlockAlign is nChannels * wBitsPerSample
    // / 8. Stereo of 16 bits at 44100 gives 2 * 16 / 8 = 4 and 44100 * 4 = 176400.
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the extra format bytes that follow the record, not the record itself. Plain PCM has
    // none.
    WORD cbSize;
};
#pragma pack(pop)
// The fields add up to 18 bytes, but the DWORDs would pad the record to 20 without the packing,
// and formats read straight from a file would then be followed at the wrong place.
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;

// The caller sets dwSize before passing it. The record holds a pointer, so its size follows the
// pointer width (36 bytes with 4-byte pointers, 40 with 8-byte ones), unlike the records below
// whose sizes are asserted.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
// 24 DWORDs of 4 bytes. A field added or dropped stops the build here instead of shifting what
// callers read.
static_assert(sizeof(DSCAPS) == 96);

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
static_assert(sizeof(DSBCAPS) == 20);

// Values are in DirectSound's left-handed axes. The point (1, 0, 2), right and ahead, is (1, 0,
// -2) for OpenAL.
struct D3DVECTOR {
    float x, y, z;
};

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    // DirectSound measures both cone angles in degrees from 0 to 360, with the inside angle no
    // larger than the outside one.
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    // Within this distance a sound is at full level. At DirectSound's normal rolloff the level
    // then halves with each doubling: for a minimum of 1 it is 0.5 at 2 and 0.25 at 4.
    float flMinDistance;
    // In DirectSound the level stops falling here rather than reaching silence, unless the buffer
    // has DSBCAPS_MUTE3DATMAXDISTANCE.
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    // Metres per unit of the caller's coordinates: 1 for metres, 0.3048 for feet.
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
// The same 64 bytes as DS3DBUFFER, so a check of dwSize cannot tell the two records apart.
static_assert(sizeof(DS3DLISTENER) == 64);

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};

struct DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};
struct DSCCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFormats;
    DWORD dwChannels;
};
struct DSCBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
};

// Interface ids (values of this stand-in).
inline constexpr GUID IID_IDirectSound3DBuffer = { 0x4D565301, 0, 0, { 'D', 'S', '3', 'D', 'B', 0, 0, 1 } };
// The interface ids share their first 0x4D565301 and differ only in the last eight bytes, so a
// comparison has to cover the whole GUID.
inline constexpr GUID IID_IDirectSound3DListener = { 0x4D565301, 0, 0, { 'D', 'S', '3', 'D', 'L', 0, 0, 1 } };
inline constexpr GUID IID_IKsPropertySet = { 0x4D565301, 0, 0, { 'K', 'S', 'P', 'S', 0, 0, 0, 1 } };
inline constexpr GUID IID_IDirectSoundNotify = { 0x4D565301, 0, 0, { 'D', 'S', 'N', 'T', 0, 0, 0, 1 } };
inline constexpr GUID IID_IDirectSoundBuffer = { 0x4D565301, 0, 0, { 'D', 'S', 'B', 0, 0, 0, 0, 1 } };
// EAX 1.0 property sets: the listener's reverb and a buffer's reverb mix.
inline constexpr GUID DSPROPSETID_EAX_ReverbProperties = { 0x4D565302, 0, 0, { 'E', 'A', 'X', 'L', 0, 0, 0, 1 } };
// The two sets are passed to the IKsPropertySet calls, not to QueryInterface.
inline constexpr GUID DSPROPSETID_EAXBUFFER_ReverbProperties = { 0x4D565302, 0, 0, { 'E', 'A', 'X', 'B', 0, 0, 0, 1 } };
constexpr DWORD DSPROPERTY_EAX_ALL = 0;
// A property id has meaning only within its own set: this one belongs to the buffer set and
// DSPROPERTY_EAX_ALL to the listener set.
constexpr DWORD DSPROPERTY_EAXBUFFER_REVERBMIX = 1;

// ---- objects -------------------------------------------------------------------

// Reference counting shared by the sound objects.
class CDSUnknown {
public:
    // A copy would duplicate the count and the raw pointers of the derived classes, and two
    // objects would then answer for the same state.
    CDSUnknown(const CDSUnknown&) = delete;
    CDSUnknown& operator=(const CDSUnknown&) = delete;
    ULONG AddRef();
    ULONG Release();

protected:
    CDSUnknown() = default;
    // Protected, so that outside code cannot delete an object past its count and has to use
    // Release. Virtual, so that a delete through this base runs the derived destructor.
    virtual ~CDSUnknown() = default;

private:
    // Starts at 1: the creator already holds a reference and owes one Release without calling
    // AddRef first.
    ULONG m_references = 1;
};

// Only named here. The classes hold pointers to these two, so users of the header do not depend on
// their layout.
struct DSDevice;
struct DSBufferState;

class IDirectSound3DListener;
class IDirectSoundBuffer;

// None of the calls is virtual here or in the other interfaces, so callers must be compiled
// against this header and cannot use the objects through a COM function table.
class IDirectSound3DBuffer : public CDSUnknown {
public:
    HRESULT GetAllParameters(DS3DBUFFER* params);
    HRESULT GetConeAngles(DWORD* inside, DWORD* outside);
    HRESULT GetConeOrientation(D3DVECTOR* orientation);
    HRESULT GetConeOutsideVolume(LONG* volume);
    HRESULT GetMaxDistance(float* distance);
    HRESULT GetMinDistance(float* distance);
    HRESULT GetMode(DWORD* mode);
    HRESULT GetPosition(D3DVECTOR* position);
    HRESULT GetVelocity(D3DVECTOR* velocity);
    HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply);
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply);
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply);
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply);
    HRESULT SetMaxDistance(float distance, DWORD apply);
    HRESULT SetMinDistance(float distance, DWORD apply);
    HRESULT SetMode(DWORD mode, DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DBuffer(IDirectSoundBuffer* owner);
    ~IDirectSound3DBuffer() override;
    // Takes a complete record by value, so a setter for one field has to pass the others at their
    // present values or they are overwritten.
    HRESULT Change(const char* call, DS3DBUFFER next);
    // A plain pointer, so the buffer has to be alive whenever a call goes through it.
    IDirectSoundBuffer* m_owner;
};

class IDirectSound3DListener : public CDSUnknown {
public:
    HRESULT CommitDeferredSettings();
    HRESULT GetAllParameters(DS3DLISTENER* params);
    HRESULT GetDistanceFactor(float* factor);
    HRESULT GetDopplerFactor(float* factor);
    // In DirectSound's axes the usual front (0, 0, 1) and top (0, 1, 0) become (0, 0, -1) and (0,
    // 1, 0) for OpenAL, which is its own default orientation.
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top);
    HRESULT GetPosition(D3DVECTOR* position);
    HRESULT GetRolloffFactor(float* factor);
    HRESULT GetVelocity(D3DVECTOR* velocity);
    HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply);
    HRESULT SetDistanceFactor(float factor, DWORD apply);
    HRESULT SetDopplerFactor(float factor, DWORD apply);
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetRolloffFactor(float factor, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);

private:
    friend class IDirectSoundBuffer;
    // Private, with the buffer class as friend: a listener is made from a primary buffer and not
    // by callers.
    explicit IDirectSound3DListener(IDirectSoundBuffer* primary);
    ~IDirectSound3DListener() override;
    HRESULT Change(const char* call, DS3DLISTENER next, DWORD apply);
    IDirectSoundBuffer* m_primary;
};

class IKsPropertySet : public CDSUnknown {
public:
    HRESULT Get(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength,
                ULONG* returned);
    HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support);
    HRESULT Set(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength);

private:
    friend class IDirectSoundBuffer;
    explicit IKsPropertySet(IDirectSoundBuffer* owner);
    ~IKsPropertySet() override;
    IDirectSoundBuffer* m_owner;
};

// Notification positions: kept and reported to the test steering; the library
// polls the play cursor instead.
class IDirectSoundNotify : public CDSUnknown {
public:
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSoundNotify(IDirectSoundBuffer* owner);
    ~IDirectSoundNotify() override;
    IDirectSoundBuffer* m_owner;
};

class IDirectSoundBuffer : public CDSUnknown {
public:
    HRESULT QueryInterface(REFIID iid, LPVOID* out);
    HRESULT GetCaps(DSBCAPS* caps);
    // In DirectSound the bytes from the play cursor up to the write cursor are already committed
    // to be heard, so new data belongs at the write cursor or after it.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT GetPan(LONG* pan);
    HRESULT GetStatus(DWORD* status);
    HRESULT GetVolume(LONG* volume);
    HRESULT Initialize(class IDirectSound* sound, const DSBUFFERDESC* desc);
    // The buffer is circular, so a range past the end comes back in two parts. With 1000 bytes in
    // the buffer, offset 800 and 500 bytes, part1 has 200 bytes and part2 the 300 at the start.
    // Without a wrap part2 is null.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2, DWORD flags);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    // Brings back the memory but not the sound in it, as DirectSound defines it, so the caller has
    // to write the data again.
    HRESULT Restore();
    HRESULT SetCurrentPosition(DWORD position);
    HRESULT SetFormat(const WAVEFORMATEX* format);
    HRESULT SetFrequency(DWORD frequency);
    HRESULT SetPan(LONG pan);
    HRESULT SetVolume(LONG volume);
    HRESULT Stop();
    // Takes the pointers that Lock gave, with the byte counts actually written to each part.
    HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2);

    DSBufferState* State() const { return m_state; }

private:
    friend class IDirectSound;
    friend class IDirectSound3DBuffer;
    friend class IDirectSound3DListener;
    friend class IKsPropertySet;
    friend class IDirectSoundNotify;
    explicit IDirectSoundBuffer(DSBufferState* state);
    ~IDirectSoundBuffer() override;
    DSBufferState* m_state;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

class IDirectSound : public CDSUnknown {
public:
    HRESULT Compact();
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer);
    // In DirectSound a duplicate shares the sample bytes of the original, so writing to one
    // changes both, while position, volume, pan and frequency are its own.
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out);
    HRESULT GetCaps(DSCAPS* caps);
    HRESULT GetSpeakerConfig(DWORD* config);
    HRESULT Initialize(const GUID* device);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT SetSpeakerConfig(DWORD config);

    DSDevice* Device() const { return m_device; }

private:
    // The constructor is private and this is the one friend, so callers get a sound object only
    // from this function.
    friend HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer);
    explicit IDirectSound(DSDevice* device);
    ~IDirectSound() override;
    DSDevice* m_device;
    DWORD m_speakerConfig;
    // 0 is none of the DSSCL levels, which run from 1 to 4, so it marks a sound object whose level
    // has not been set.
    DWORD m_level = 0;
};
using IDirectSound8 = IDirectSound;
using LPDIRECTSOUND = IDirectSound*;

class IDirectSoundCaptureBuffer : public CDSUnknown {
public:
    HRESULT GetCaps(DSCBCAPS* caps);
    HRESULT GetCurrentPosition(DWORD* capture, DWORD* read);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
    HRESULT GetStatus(DWORD* status);
    HRESULT Initialize(class IDirectSoundCapture* capture, const DSCBUFFERDESC* desc);
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2, DWORD flags);
    HRESULT Start(DWORD flags);
    HRESULT Stop();
    HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2);

private:
    // Private and without friends, so no outside code can make one; the declarations still let
    // callers compile.
    IDirectSoundCaptureBuffer() = default;
};

// There is no capture device: nothing makes one, and every call answers so.
class IDirectSoundCapture : public CDSUnknown {
public:
    HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** out, void* outer);
    HRESULT GetCaps(DSCCAPS* caps);
    HRESULT Initialize(const GUID* device);

private:
    IDirectSoundCapture() = default;
};

using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);

// In DirectSound the callback returns FALSE to end the enumeration early, and the default device
// is reported with a null guid.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
// A null device asks for the default one. The caller owns the reference in out and ends it with
// Release.
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer);
// Always DSERR_NODRIVER: there is no capture device.
HRESULT DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** out, void* outer);

// ---- file version information ---------------------------------------------------

// The version resource of a system file, from a table the tests set
// (os/dsstandin.h): "dsound.dll" has one by default. The block is this
// stand-in's own layout; read it only through VerQueryValueA.
DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle);
// Ask GetFileVersionInfoSizeA for the size first, allocate that much and pass it here. As in
// Windows, VerQueryValueA then answers with pointers into this block, so keep it until the values
// are no longer used.
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// "\VarFileInfo\Translation" answers the language and code page words;
// "\StringFileInfo\llllcccc\FileVersion" the version text.
BOOL VerQueryValueA(LPCVOID block, LPCSTR path, LPVOID* value, UINT* length);
