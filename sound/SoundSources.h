// The sources of the game's sounds: callbacks of the sound library reading
// WAV files through multimedia file I/O and the "FAST" procedure, Ogg Vorbis
// files through vorbisfile, and APC files (whole or streamed), all through the
// file manager, loose or in archives. Open answers the PCM bytes and format;
// read fills the whole count; close answers non-zero.
#pragma once

#include "os/mmio.h"
#include "sound/Adpcm.h"
#include "sound/SoundManager.h"

class CFileManager;
struct OsVorbisFile;

// The file manager the sources read through: the one given (tests), else the core's.
void SoundSetFileManager(CFileManager* files);
CFileManager* SoundFileManager();

// ---- WAV
constexpr FOURCC kSoundFastCode = mmioFOURCC('F', 'A', 'S', 'T');
// The state of a WAV source; while one exists the "FAST" procedure is installed.
struct WaveSourceState {
    WaveSourceState();
    ~WaveSourceState();
    WaveSourceState(const WaveSourceState&) = delete;
    WaveSourceState& operator=(const WaveSourceState&) = delete;

    HMMIO file = nullptr;
    MMCKINFO riff {};
    MMCKINFO chunk {};
    DWORD fmtSize = 0;
    DWORD dataSize = 0;
    BYTE format[24] {};
};
// How many WAV source states hold the "FAST" procedure installed.
DWORD SoundFastInstallCount();
// drive + folder + base name + ".FAST+" + the extension without its dot.
void SoundMakeFastName(const char* name, char* out, size_t size);
LRESULT SoundFastProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);

BOOL SoundWaveOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state);
BOOL SoundWaveRead(void* buffer, DWORD bytes, void* state);
LONG SoundWaveSeek(LONG offset, int origin, void* state);
BOOL SoundWaveClose(void* state);

// ---- Ogg Vorbis
struct OggSourceState {
    int handle = 0; // 0: none
    OsVorbisFile* vorbis = nullptr;
};
BOOL SoundOggOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state);
BOOL SoundOggRead(void* buffer, DWORD bytes, void* state);
LONG SoundOggSeek(LONG offset, int origin, void* state);
BOOL SoundOggClose(void* state);

// ---- APC
struct ApcFileState {
    int handle = 0;
    DWORD size = 0;
    BYTE* data = nullptr; // the whole file
    WORD bits = 0;
    WORD channels = 0;
};
struct ApcStreamState {
    int handle = 0;
    BYTE* work = nullptr; // codes read for one block
    WORD bits = 0;
    WORD channels = 0;
    AdpcmDecodeState decoder {};
    BYTE header[kApcHeaderSize] {};
    BYTE firstBlock = 0;
};
BOOL SoundApcFileOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state);
BOOL SoundApcFileRead(void* buffer, DWORD bytes, void* state);
BOOL SoundApcFileClose(void* state);
BOOL SoundApcStreamOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state);
BOOL SoundApcStreamRead(void* buffer, DWORD bytes, void* state);
LONG SoundApcStreamSeek(LONG offset, int origin, void* state);
BOOL SoundApcStreamClose(void* state);
