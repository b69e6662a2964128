// Wave output: a device that plays 16- or 8-bit PCM from a queue of headers the
// caller writes, and hands each header back (WOM_DONE to the device's callback)
// once it has been played. Volume (left in the low word, right in the high
// word, 0 to 0xFFFF), playback rate (16.16 fixed point, 0x10000 normal), pause,
// restart and reset (every queued header handed back at once).
//
// The callback runs on a thread of the device, or for reset on the caller's
// thread; it must not call the wave output functions. Failures and call counts
// go through os/dxstandin.h under the function names ("waveOutWrite"...).
#pragma once

#include "os/dsound.h"
#include "os/mixer.h"
#include "os/wintypes.h"

using HWAVEOUT = struct HWAVEOUT__*;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

// The callback of CALLBACK_FUNCTION: (device, message, the caller's value,
// the header for WOM_DONE, 0).
using LPWAVECALLBACK = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while headers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
// WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
// Queues a prepared header (WAVERR_UNPREPARED otherwise); playing starts unless paused.
MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Stops, hands every queued header back (WOM_DONE), position 0; a pause stays.
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetPlaybackRate(HWAVEOUT device, DWORD rate);
MMRESULT waveOutGetPlaybackRate(HWAVEOUT device, DWORD* rate);
