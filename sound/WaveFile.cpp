/*
 * Lets the sound manager load or stream WAV files either from disk or from inside an archive. A
 * load or stream call zeroes a TsmWaveState, turns the name into its archive form and hands both
 * to the library with the open, read, seek and close callbacks. Opening goes through mmio, which
 * sends ".TBFM+" names to TsmBigFileProc, and that procedure turns each message into a call on the
 * archive manager. The program-wide manager pointer is shared state under one lock, which is held
 * across the whole mmio open. The procedure has to be installed before such a name is opened.
 */
#include "sound/WaveFile.h"

#include "files/Davido.h"
#include "os/fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The archive manager of the "TBFM" procedure, program-wide.
std::mutex& BigFileLock()
{
    // Allocated once and never deleted, so the lock still works while other static objects are
    // being destroyed at exit.
    static auto* lock = new std::mutex;
    return *lock;
}
CBigFileManager* g_bigFileManager = nullptr;

// Little-endian whatever the alignment of the pointer: bytes 10 00 (hex) give 16.
WORD Word(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
// The bytes are widened before shifting, so a top byte of 0x80 or more is not shifted into the
// sign of an int. Bytes 44 AC 00 00 (hex) give 44100.
DWORD Dword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// Gives up an open halfway: closes the file and clears the handle, so a later TsmWaveClose does
// not close it twice. Inside CSoundManager's methods, Fail means the class's own method, not this
// one.
bool Fail(TsmWaveState* s)
{
    if (s->file)
        mmioClose(s->file, 0);
    s->file = nullptr;
    return false;
}

} // namespace

// Opens the file and leaves it positioned on the first sample byte. The four results are written
// on success alone, so their pointers must be valid but their contents mean nothing after FALSE.
BOOL TsmWaveOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state)
{
    auto* s = static_cast<TsmWaveState*>(state);
    if (!s || !name)
        return FALSE;
    // A writable copy, because mmioOpenA takes a non-const name.
    std::string path = name;
    if (s->firstOpen) {
        // Held until mmioOpenA returns: the open message runs TsmBigFileProc inside that call, and
        // it reads the global pointer. The procedure must not take this lock itself, since the
        // mutex is not recursive.
        std::lock_guard<std::mutex> hold(BigFileLock());
        s->archive = g_bigFileManager;
        s->firstOpen = false;
        s->file = mmioOpenA(path.data(), nullptr, MMIO_READ);
    } else {
        // Read again later: the archive manager of the first open serves.
        std::lock_guard<std::mutex> hold(BigFileLock());
        CBigFileManager* current = g_bigFileManager;
        // Swapped in just for this open and put back before the lock goes, so other opens never
        // see it. A manager saved as null is used as null.
        g_bigFileManager = s->archive;
        s->file = mmioOpenA(path.data(), nullptr, MMIO_READ);
        g_bigFileManager = current;
    }
    if (!s->file)
        return FALSE;
    if (!TsmWaveDescend(s->file, &s->riff, &s->data, s->format, nullptr))
        return Fail(s);
    TsmWaveFormat(s->format, rate, bits, channels);
    *bytes = s->data.cksize;
    return TRUE;
}

// The caller's file position does not matter, as the search starts from the beginning. On success
// the position is at the start of the sample data.
bool TsmWaveDescend(HMMIO file, MMCKINFO* riff, MMCKINFO* data, BYTE (&format)[24], DWORD* fmtSize)
{
    // The length is needed by the final bounds check, and the seek back is needed because
    // mmioDescend searches from the current position.
    LONG end = mmioSeek(file, 0, SEEK_END);
    if (end < 0 || mmioSeek(file, 0, SEEK_SET) != 0)
        return false;
    std::memset(riff, 0, sizeof *riff);
    riff->fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, riff, nullptr, MMIO_FINDRIFF) != 0)
        return false;
    MMCKINFO fmt {};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    // Sixteen bytes is the least that TsmWaveFormat needs: its last field occupies bytes 14 and
    // 15.
    if (mmioDescend(file, &fmt, riff, MMIO_FINDCHUNK) != 0 || fmt.cksize < 16)
        return false;
    // Cleared first, so after a 16-byte chunk bytes 16 to 23 are zero and not left from an earlier
    // open.
    std::memset(format, 0, sizeof format);
    // A chunk of 18 bytes is read whole; one of 40 gives 24, and the ascend below steps over the
    // other 16.
    LONG want = LONG(fmt.cksize < sizeof format ? fmt.cksize : sizeof format);
    if (mmioRead(file, format, want) != want || mmioAscend(file, &fmt, 0) != 0)
        return false;
    // The size stated in the file, not the size kept: 40 for a 40-byte chunk. It is set before
    // "data" is looked for, so it may be filled even when the result is false.
    if (fmtSize)
        *fmtSize = fmt.cksize;
    std::memset(data, 0, sizeof *data);
    data->ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The search goes on from the end of "fmt ", so "data" has to come after it. The sum below is
    // 64-bit because offset 44 plus size 0xFFFFFFFF would wrap to 43 in 32 bits and pass.
    if (mmioDescend(file, data, riff, MMIO_FINDCHUNK) != 0)
        return false;
    // What the file says is checked against what it holds.
    return uint64_t(data->dwDataOffset) + data->cksize <= uint64_t(end);
}

void TsmWaveFormat(const BYTE* format, DWORD* rate, DWORD* bits, DWORD* channels)
{
    *channels = Word(format + 2);
    *rate = Dword(format + 4);
    *bits = Word(format + 14);
}

// All or nothing: a short read gives FALSE, though part of the buffer may be filled. It reads from
// the current position and does not stop at the end of the "data" chunk, so the caller counts the
// bytes.
BOOL TsmWaveReadFrom(HMMIO file, void* buffer, DWORD bytes)
{
    // mmioRead takes a signed count; a larger value would become negative.
    if (!file || bytes > 0x7FFFFFFF)
        return FALSE;
    return mmioRead(file, buffer, LONG(bytes)) == LONG(bytes);
}

// Offsets and the result are positions in the file, not in the sample data.
LONG TsmWaveSeekIn(HMMIO file, LONG offset, int origin)
{
    if (!file)
        return -1;
    // Origins are 1, 2 and 4, unlike the 0, 1, 2 of SEEK_SET and its kin; 0 or 3 gives -1.
    int whence = origin == 1 ? SEEK_SET : origin == 2 ? SEEK_CUR : origin == 4 ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    return mmioSeek(file, offset, whence);
}

BOOL TsmWaveRead(void* buffer, DWORD bytes, void* state)
{
    auto* s = static_cast<TsmWaveState*>(state);
    return s && TsmWaveReadFrom(s->file, buffer, bytes);
}

LONG TsmWaveSeek(LONG offset, int origin, void* state)
{
    auto* s = static_cast<TsmWaveState*>(state);
    return s ? TsmWaveSeekIn(s->file, offset, origin) : -1;
}

// Leaves the state allocated with its saved archive, so TsmWaveOpen can use it again. Closing
// twice is harmless because the handle is cleared.
BOOL TsmWaveClose(void* state)
{
    auto* s = static_cast<TsmWaveState*>(state);
    if (!s)
        return FALSE;
    if (s->file)
        mmioClose(s->file, 0);
    s->file = nullptr;
    return TRUE;
}

// mmio passes its MMIOINFO as a string pointer. Two adwInfo slots carry the archive handle and the
// manager from the open to later messages, so an open file stays with its manager when the global
// one changes.
LRESULT TsmBigFileProc(LPSTR infoText, UINT message, LPARAM param1, LPARAM param2)
{
    auto* info = reinterpret_cast<MMIOINFO*>(infoText);
    auto* archive = reinterpret_cast<CBigFileManager*>(info->adwInfo[1]);
    int handle = int(info->adwInfo[0]);
    switch (message) {
    case MMIOM_OPEN: {
        const char* name = reinterpret_cast<const char*>(param1);
        char drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], ext[MAX_PATH];
        _splitpath(name, drive, folder, base, ext);
        // ".TBFM+" is six characters, so "snd\a.TBFM+wav" becomes "snd\a.wav". With nothing after
        // the plus, the entry name ends in a dot.
        std::string entry = std::string(drive) + folder + base + "." + (std::strlen(ext) > 6 ? ext + 6 : "");
        archive = g_bigFileManager; // read under the lock by the WAV reader's open
        if (!archive || archive->OpenFile(entry.c_str(), &handle, 0x8000) != 1)
            return MMIOERR_CANNOTOPEN;
        info->adwInfo[0] = DWORD_PTR(handle);
        info->adwInfo[1] = reinterpret_cast<DWORD_PTR>(archive);
        info->lDiskOffset = LONG(archive->Tell(handle));
        return 0;
    }
    case MMIOM_READ: {
        DWORD read = 0;
        if (archive->ReadFile(handle, reinterpret_cast<void*>(param1), DWORD(param2), &read) != 1)
            return -1;
        // mmio takes the file position from lDiskOffset, so it is renewed after each read and
        // seek.
        info->lDiskOffset = LONG(archive->Tell(handle));
        return LRESULT(read);
    }
    case MMIOM_SEEK: {
        if (param2 < 0 || param2 > 2)
            return -1;
        if (archive->Seek(handle, long(param1), int(param2)) != 1)
            return -1;
        info->lDiskOffset = LONG(archive->Tell(handle));
        return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
        // Asked before closing, while the handle is still valid.
        info->lDiskOffset = LONG(archive->Tell(handle));
        return archive->CloseFile(handle) == 1 ? 0 : 1;
    default:
        return -1;
    }
}

// ---- the manager's side --------------------------------------------------------

BOOL CSoundManager::InstallBigFileProc()
{
    if (!mmioInstallIOProcA(kTsmBigFileCode, TsmBigFileProc, MMIO_INSTALLPROC))
        return Fail(TSMERR_IOPROC);
    return TRUE;
}

BOOL CSoundManager::RemoveBigFileProc()
{
    if (!mmioInstallIOProcA(kTsmBigFileCode, TsmBigFileProc, MMIO_REMOVEPROC))
        return Fail(TSMERR_IOPROC);
    return TRUE;
}

// Waits for an open in progress. The manager is not owned here and must outlive the files opened
// through it.
void CSoundManager::SetBigFileManager(CBigFileManager* archive)
{
    std::lock_guard<std::mutex> hold(BigFileLock());
    g_bigFileManager = archive;
}

void CSoundManager::MakeBigFileName(const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    std::lock_guard<std::mutex> hold(BigFileLock());
    if (!name) {
        out[0] = 0;
        return;
    }
    // Without an archive the plain name is kept, and mmio opens an ordinary disk file.
    if (!g_bigFileManager) {
        std::snprintf(out, outSize, "%s", name);
        return;
    }
    // "snd\a.wav" becomes "snd\a.TBFM+wav", the form TsmBigFileProc takes apart again.
    char drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], ext[MAX_PATH];
    _splitpath(name, drive, folder, base, ext);
    // Cut to the caller's buffer on purpose: a name cut short fails to open, and says so.
    if (std::snprintf(out, outSize, "%s%s%s.TBFM+%s", drive, folder, base, ext[0] == '.' ? ext + 1 : ext) < 0)
        out[0] = 0;
}

BOOL CSoundManager::LoadWaveFile(const char* name, TSMSOUND* sound, DWORD flags)
{
    ClearError();
    if (!name)
        return Fail(TSMERR_BADARG, 1);
    // Zeroed memory, so the file handle starts null. It comes from calloc and must be released
    // with free, not delete.
    auto* state = static_cast<TsmWaveState*>(std::calloc(1, sizeof(TsmWaveState)));
    if (!state)
        return Fail(TSMERR_ALLOC);
    state->manager = this;
    state->firstOpen = true;
    char path[MAX_PATH * 2];
    MakeBigFileName(name, path, sizeof path);
    if (!LoadSoundUser(path, sound, TsmWaveOpen, TsmWaveRead, TsmWaveClose, state, flags)) {
        // After a failure the state is still this method's to free; after success it must live on
        // with the sound, which the flag below records.
        std::free(state);
        return FALSE;
    }
    sound->flags |= TSM_SOUND_OWNS_USER;
    return TRUE;
}

// Shared body of the four stream methods. Null callbacks or null params stand for a stream without
// them, so the 3D methods must refuse null params before calling.
BOOL CSoundManager::StreamWaveAny(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params,
                                  DWORD flags, TSMSTREAM** stream)
{
    ClearError();
    if (!name)
        return Fail(TSMERR_BADARG, 1);
    auto* state = static_cast<TsmWaveState*>(std::calloc(1, sizeof(TsmWaveState)));
    if (!state)
        return Fail(TSMERR_ALLOC);
    state->manager = this;
    state->firstOpen = true;
    char path[MAX_PATH * 2];
    MakeBigFileName(name, path, sizeof path);
    if (!StreamFileAny(callbacks, path, params, flags, stream, TsmWaveOpen, TsmWaveRead, TsmWaveSeek, TsmWaveClose,
                       state)) {
        std::free(state);
        return FALSE;
    }
    (*stream)->flags |= TSM_STREAM_OWNS_USER;
    return TRUE;
}

BOOL CSoundManager::StreamWaveFile(const char* name, DWORD flags, TSMSTREAM** stream)
{
    return StreamWaveAny(nullptr, name, nullptr, flags, stream);
}

BOOL CSoundManager::StreamWaveFile3D(const char* name, TSM3DPARAMS* params, DWORD flags, TSMSTREAM** stream)
{
    if (!params) {
        // This return comes before StreamWaveAny could clear the previous error.
        ClearError();
        return Fail(TSMERR_BADARG, 2);
    }
    return StreamWaveAny(nullptr, name, params, flags, stream);
}

BOOL CSoundManager::StreamWaveFileEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, DWORD flags,
                                     TSMSTREAM** stream)
{
    return StreamWaveAny(callbacks, name, nullptr, flags, stream);
}

BOOL CSoundManager::StreamWaveFile3DEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params,
                                       DWORD flags, TSMSTREAM** stream)
{
    if (!params) {
        ClearError();
        return Fail(TSMERR_BADARG, 2);
    }
    return StreamWaveAny(callbacks, name, params, flags, stream);
}
