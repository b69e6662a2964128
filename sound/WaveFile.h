// The sound library's WAV reader: callbacks for LoadSoundUser and StreamFile
// over multimedia file I/O, so that a "name.TBFM+wav" name reads an archive
// entry through the library's "TBFM" procedure.
#pragma once

#include "os/mmio.h"
#include "sound/SoundManager.h"

struct TsmWaveState {
    HMMIO file;
    MMCKINFO riff;
    MMCKINFO data;
    BYTE format[24]; // the start of the "fmt " chunk; a longer chunk's rest is skipped
    CSoundManager* manager;
    CBigFileManager* archive; // saved at the first open
    bool firstOpen;
};

BOOL TsmWaveOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state);
BOOL TsmWaveRead(void* buffer, DWORD bytes, void* state);
LONG TsmWaveSeek(LONG offset, int origin, void* state);
BOOL TsmWaveClose(void* state);

// The "TBFM" procedure.
LRESULT TsmBigFileProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);
constexpr FOURCC kTsmBigFileCode = mmioFOURCC('T', 'B', 'F', 'M');
