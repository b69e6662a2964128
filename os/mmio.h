// Multimedia file I/O: files read through installable I/O procedures. A name
// of the form "folder\name.XXXX+ext" goes to the procedure installed for the
// four-character code XXXX; other names are plain files of the data roots
// (os/fs.h). RIFF chunks are found with mmioDescend and left with mmioAscend.
#pragma once

#include "os/wintypes.h"

using FOURCC = DWORD;
using HMMIO = struct HMMIO__*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

constexpr UINT MMIOM_READ = 0;
constexpr UINT MMIOM_WRITE = 1;
constexpr UINT MMIOM_SEEK = 2;
constexpr UINT MMIOM_OPEN = 3;
constexpr UINT MMIOM_CLOSE = 4;

constexpr DWORD MMIO_READ = 0;
constexpr DWORD MMIO_INSTALLPROC = 0x00010000;
constexpr DWORD MMIO_REMOVEPROC = 0x00020000;
constexpr DWORD MMIO_FINDPROC = 0x00040000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

constexpr UINT MMIOERR_CHUNKNOTFOUND = 265;
constexpr UINT MMIOERR_CANNOTOPEN = 259;
constexpr UINT MMIOERR_CANNOTREAD = 261;
constexpr UINT MMIOERR_CANNOTSEEK = 263;
constexpr UINT MMIOERR_INVALIDFILE = 272;

using LPMMIOPROC = LRESULT (*)(LPSTR info, UINT message, LPARAM param1, LPARAM param2);

struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPMMIOPROC pIOProc;
    UINT wErrorRet;
    LONG lDiskOffset;
    DWORD_PTR adwInfo[3]; // the procedure's own words (pointer-sized)
    HMMIO hmmio;
};

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// Installs or removes the procedure of a code; answers the procedure (null on failure).
LPMMIOPROC mmioInstallIOProcA(FOURCC code, LPMMIOPROC proc, DWORD flags);
// Null when the file cannot be opened (info->wErrorRet: MMIOERR_CANNOTOPEN).
HMMIO mmioOpenA(LPSTR name, MMIOINFO* info, DWORD flags);
// Bytes read (0 at the end), -1 on failure.
LONG mmioRead(HMMIO file, void* buffer, LONG count);
// The new position from the start, -1 on failure. Origins: SEEK_SET, SEEK_CUR, SEEK_END.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
UINT mmioClose(HMMIO file, UINT flags);
// Reads a chunk header at the current position (searching with the FIND flags,
// within the parent); leaves the file at the chunk's data.
UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Leaves the file after the chunk (and its pad byte).
UINT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
