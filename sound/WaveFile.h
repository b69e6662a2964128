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

// The "fmt " and "data" handling every WAV source shares, on a file just opened:
// the RIFF form "WAVE", at most 24 bytes of "fmt " into `format` (a chunk under
// 16 bytes fails, a longer one's rest is skipped), then the "data" chunk, which
// must lie within the file. False on any failure; the file stays open.
bool TsmWaveDescend(HMMIO file, MMCKINFO* riff, MMCKINFO* data, BYTE (&format)[24], DWORD* fmtSize);
// Rate, bits and channels from the format area.
void TsmWaveFormat(const BYTE* format, DWORD* rate, DWORD* bits, DWORD* channels);
BOOL TsmWaveReadFrom(HMMIO file, void* buffer, DWORD bytes);
LONG TsmWaveSeekIn(HMMIO file, LONG offset, int origin);

// The "TBFM" procedure.
LRESULT TsmBigFileProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);
constexpr FOURCC kTsmBigFileCode = mmioFOURCC('T', 'B', 'F', 'M');
