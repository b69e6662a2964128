/*
 * Serves the sound data of WAV, Ogg Vorbis and APC files through open, read, seek and close
 * functions that keep their place in a state object passed as void*. The file bytes come from the
 * manager that SoundFileManager() returns. WAV files pass through Windows multimedia I/O first,
 * which calls back into SoundFastProc, while Ogg and APC hold a manager handle directly. An open
 * reports the data size, rate, bits and channels, and reads then work on that state. Opening a
 * state again first closes what it held.
 */
#include "sound/SoundSources.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "log/Log.h"
#include "os/budget.h"
#include "os/fs.h"
#include "os/vorbis.h"
#include "sound/WaveFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Null means the core's own manager. It is atomic, so a set and a lookup on different threads do
// not race.
std::atomic<CFileManager*> g_files { nullptr };

std::mutex& FastLock()
{
    // Allocated once and never deleted, so a WaveSourceState destroyed during program exit can
    // still take the lock.
    static auto* lock = new std::mutex;
    return *lock;
}
// How many WaveSourceState objects are alive; read and written only under FastLock().
DWORD g_fastCount = 0;

// Closes a file manager handle and forgets it.
void CloseHandleOf(int& handle)
{
    // 0 stands for no handle, so closing twice is harmless: the first call resets the caller's
    // variable.
    if (handle)
        SoundFileManager()->Close(handle);
    handle = 0;
}

// Opens a data file by name; a failed open leaves no handle behind.
bool OpenData(const char* name, int& handle)
{
    CFileManager* files = SoundFileManager();
    int h = 0;
    if (!files->Open(&h, name, "rb")) {
        // The handle is given back even after a refused open, and the caller's copy becomes 0, so
        // a later CloseHandleOf does nothing.
        files->Close(h);
        handle = 0;
        return false;
    }
    handle = h;
    return true;
}

} // namespace

// Change the manager only while no source is open. Ogg and APC states store just the handle and
// ask SoundFileManager() again at each call, so a handle opened by one manager would be passed to
// another. Open WAV files keep their own manager pointer.
void SoundSetFileManager(CFileManager* files) { g_files = files; }

CFileManager* SoundFileManager()
{
    CFileManager* files = g_files;
    return files ? files : &GetCore()->GetFileManager();
}

// ---- WAV ---------------------------------------------------------------------------

WaveSourceState::WaveSourceState()
{
    std::lock_guard<std::mutex> hold(FastLock());
    // The first live state installs the I/O procedure and later ones only count, so it is
    // registered once however many WAV sources exist.
    if (g_fastCount == 0)
        mmioInstallIOProcA(kSoundFastCode, SoundFastProc, MMIO_INSTALLPROC);
    ++g_fastCount;
}

// The file is closed before the count drops, because mmioClose still needs SoundFastProc to handle
// the close message. The procedure is removed with the last state.
WaveSourceState::~WaveSourceState()
{
    if (file)
        mmioClose(file, 0);
    std::lock_guard<std::mutex> hold(FastLock());
    if (g_fastCount > 0 && --g_fastCount == 0)
        mmioInstallIOProcA(kSoundFastCode, SoundFastProc, MMIO_REMOVEPROC);
}

// Counts live WAV states, not installations: three states give 3 with the procedure installed
// once.
DWORD SoundFastInstallCount()
{
    std::lock_guard<std::mutex> hold(FastLock());
    return g_fastCount;
}

// Puts FAST in front of the real extension, so that mmioOpenA picks the installed procedure while
// the name still tells which file to open: "snd\boom.wav" becomes "snd\boom.FAST+wav". A null name
// is treated as empty.
void SoundMakeFastName(const char* name, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    char drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], ext[MAX_PATH];
    _splitpath(name ? name : "", drive, folder, base, ext);
    // Cut to the caller's buffer on purpose: a name cut short fails to open, and says so.
    if (std::snprintf(out, size, "%s%s%s.FAST+%s", drive, folder, base, ext[0] == '.' ? ext + 1 : ext) < 0)
        out[0] = 0;
}

// Multimedia I/O calls this for each operation on a FAST file. The open stores the handle in
// adwInfo[0] and the manager in adwInfo[1], where the later messages find them. lDiskOffset has to
// follow the real file position after each operation, since the library relies on it for its own
// position.
LRESULT SoundFastProc(LPSTR infoText, UINT message, LPARAM param1, LPARAM param2)
{
    auto* info = reinterpret_cast<MMIOINFO*>(infoText);
    auto* files = reinterpret_cast<CFileManager*>(info->adwInfo[1]);
    int handle = int(info->adwInfo[0]);
    switch (message) {
    case MMIOM_OPEN: {
        const char* name = reinterpret_cast<const char*>(param1);
        char drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], ext[MAX_PATH];
        _splitpath(name ? name : "", drive, folder, base, ext);
        // Undoes SoundMakeFastName: ".FAST+" is 6 characters, so ".FAST+wav" yields "wav" and the
        // real path is rebuilt with it.
        std::string path = std::string(drive) + folder + base + "." + (std::strlen(ext) > 6 ? ext + 6 : "");
        files = SoundFileManager();
        if (!OpenData(path.c_str(), handle))
            return MMIOERR_CANNOTOPEN;
        info->adwInfo[0] = DWORD_PTR(handle);
        info->adwInfo[1] = reinterpret_cast<DWORD_PTR>(files);
        info->lDiskOffset = LONG(files->Tell(handle));
        return 0;
    }
    case MMIOM_READ: {
        if (param2 <= 0 || !param1)
            return 0;
        DWORD got = files->Read(handle, reinterpret_cast<void*>(param1), DWORD(param2));
        info->lDiskOffset = LONG(files->Tell(handle));
        return files->Eof(handle) ? 0 : LRESULT(got);
    }
    case MMIOM_SEEK: {
        // Origins 0 to 2 are the usual start, current and end; -1 reports a refused seek.
        if (param2 < 0 || param2 > 2 || !files->Seek(handle, long(param1), int(param2)))
            return -1;
        info->lDiskOffset = LONG(files->Tell(handle));
        return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
        info->lDiskOffset = LONG(files->Tell(handle));
        files->Close(handle);
        return 0;
    default:
        return -1;
    }
}

// Opens by the FAST name, so the reads behind the multimedia calls reach the file manager. On
// failure the state holds no open file and the output values are untouched.
BOOL SoundWaveOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state)
{
    auto* s = static_cast<WaveSourceState*>(state);
    if (!s || !name)
        return FALSE;
    if (s->file)
        mmioClose(s->file, 0);
    char path[MAX_PATH * 2];
    SoundMakeFastName(name, path, sizeof path);
    s->file = mmioOpenA(path, nullptr, MMIO_READ);
    if (!s->file)
        return FALSE;
    // A WAV with an empty data chunk is refused in the same way as one whose chunks cannot be
    // found.
    if (!TsmWaveDescend(s->file, &s->riff, &s->chunk, s->format, &s->fmtSize) || s->chunk.cksize == 0) {
        mmioClose(s->file, 0);
        s->file = nullptr;
        return FALSE;
    }
    s->dataSize = s->chunk.cksize;
    TsmWaveFormat(s->format, rate, bits, channels);
    *bytes = s->dataSize;
    return TRUE;
}

BOOL SoundWaveRead(void* buffer, DWORD bytes, void* state)
{
    auto* s = static_cast<WaveSourceState*>(state);
    return s && buffer && TsmWaveReadFrom(s->file, buffer, bytes);
}

LONG SoundWaveSeek(LONG offset, int origin, void* state)
{
    auto* s = static_cast<WaveSourceState*>(state);
    return s ? TsmWaveSeekIn(s->file, offset, origin) : 0;
}

BOOL SoundWaveClose(void* state)
{
    auto* s = static_cast<WaveSourceState*>(state);
    if (!s)
        return FALSE;
    if (s->file)
        mmioClose(s->file, 0);
    s->file = nullptr;
    return TRUE;
}

// ---- Ogg Vorbis ----------------------------------------------------------------------

namespace {

// Works like fread: the result counts whole items, not bytes. When it is 0, errno tells the two
// cases apart: 0 for the end of the file, 1 for a failed read.
size_t OggIoRead(void* buffer, size_t size, size_t count, void* source)
{
    auto* s = static_cast<OggSourceState*>(source);
    CFileManager* files = SoundFileManager();
    // Keeps size * count within the 32 bits that Read takes, and rules out the division by zero.
    if (size == 0 || count > 0xFFFFFFFFu / size) {
        errno = 1;
        return 0;
    }
    DWORD got = files->Read(s->handle, buffer, DWORD(size * count));
    if (got > 0) {
        errno = 0;
        return got / size;
    }
    errno = files->Eof(s->handle) ? 0 : 1;
    return 0;
}

// The result follows fseek, 0 for success and -1 for failure, so the manager's true has to be
// turned round.
int OggIoSeek(void* source, int64_t offset, int whence)
{
    auto* s = static_cast<OggSourceState*>(source);
    return SoundFileManager()->Seek(s->handle, long(int32_t(offset)), whence) ? 0 : -1;
}

int OggIoClose(void* source)
{
    // Clears the handle in the state too, so the CloseHandleOf that ends SoundOggClose does not
    // close it a second time.
    CloseHandleOf(static_cast<OggSourceState*>(source)->handle);
    return 0;
}

long OggIoTell(void* source) { return SoundFileManager()->Tell(static_cast<OggSourceState*>(source)->handle); }

// What an Ogg sound's PCM may take, per byte of its file (see SoundOggOpen).
constexpr size_t kOggPcmBytesPerByte = 4096;

constexpr OsVorbisCallbacks kOggIo { OggIoRead, OggIoSeek, OggIoClose, OggIoTell };

} // namespace

// Opens the decoder and works out the size of the decoded 16-bit data before anything is decoded.
// The state owns both the handle and the decoder, and each failure releases what was opened so
// far.
BOOL SoundOggOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state)
{
    auto* s = static_cast<OggSourceState*>(state);
    if (!s || !name)
        return FALSE;
    SoundOggClose(s);
    if (!OpenData(name, s->handle))
        return FALSE;
    if (OsVorbisOpen(s, kOggIo, &s->vorbis) < 0) {
        // The decoder leaves its source open when it refuses it.
        CloseHandleOf(s->handle);
        return FALSE;
    }
    int64_t frames = OsVorbisPcmTotal(s->vorbis);
    long frequency = 0;
    int count = 0;
    uint64_t total = frames > 0 ? uint64_t(frames) : 0;
    if (!OsVorbisInfo(s->vorbis, &frequency, &count) || frames < 0 || count < 1 || frequency < 1) {
        Log("Erreur ( CSound \\ OggOpen ) : fichier Ogg invalide (%s)\n", name);
        SoundOggClose(s);
        return FALSE;
    }
    // Frames become bytes at two bytes per sample and channel: 44100 stereo frames give 44100 * 2
    // * 2 = 176400.
    total *= uint64_t(count) * 2;
    // The PCM a sound's data takes is what the stream's last page claims: no
    // more than a fixed multiple of the file's bytes (digital silence packs some
    // thousand bytes of samples in a byte), so that a small file cannot ask for gigabytes.
    CReadBudget budget(SoundFileManager()->GetFileSize(s->handle), kOggPcmBytesPerByte);
    // The size is handed back in a DWORD, so a larger total is refused rather than cut.
    if (total > 0xFFFFFFFFull || !budget.Charge(total)) {
        Log("Erreur ( CSound \\ OggOpen ) : fichier Ogg trop long (%s)\n", name);
        SoundOggClose(s);
        return FALSE;
    }
    *bytes = DWORD(total);
    *rate = DWORD(frequency);
    *bits = 16;
    *channels = DWORD(count);
    return TRUE;
}

// Succeeds only when the whole request is filled. On failure the start of the buffer may already
// hold decoded data.
BOOL SoundOggRead(void* buffer, DWORD bytes, void* state)
{
    auto* s = static_cast<OggSourceState*>(state);
    if (!s || !buffer)
        return FALSE;
    if (bytes < 1)
        return TRUE;
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    // One decoder call may return less than was asked, so the loop goes on from where it stopped.
    // A result of 0 (end of stream) or below (error) ends it as a failure.
    while (done < bytes) {
        DWORD want = bytes - done;
        long got = OsVorbisRead(s->vorbis, out + done, int(want < INT_MAX ? want : INT_MAX));
        if (got < 1)
            return FALSE;
        done += DWORD(got);
    }
    return TRUE;
}

LONG SoundOggSeek(LONG offset, int origin, void* state)
{
    auto* s = static_cast<OggSourceState*>(state);
    if (!s)
        return 0;
    // Only origin 1, the start of the file, is supported. The offset counts compressed bytes of
    // the Ogg file, not decoded samples.
    if (origin != 1)
        return -1;
    return OsVorbisRawSeek(s->vorbis, offset) == 0 ? offset : 0;
}

BOOL SoundOggClose(void* state)
{
    auto* s = static_cast<OggSourceState*>(state);
    if (!s)
        return FALSE;
    // The decoder goes first because clearing it closes the handle through OggIoClose. The
    // CloseHandleOf below serves a state whose file was opened without a decoder.
    if (s->vorbis) {
        OsVorbisClear(s->vorbis); // closes the handle
        s->vorbis = nullptr;
    }
    CloseHandleOf(s->handle);
    return TRUE;
}

// ---- APC ---------------------------------------------------------------------------

namespace {

// The header read and checked against the codes the file holds after it.
bool ApcHeaderHolds(const char* name, const BYTE* header, DWORD fileSize, DWORD* bytes, DWORD* rate, WORD* channels)
{
    int stereo = 0;
    int result = AdpcmReadHeader(header, bytes, rate, &stereo);
    if (result != ADPCM_OK) {
        char text[128];
        AdpcmGetErrorText(result, text, sizeof text);
        Log("Erreur ( CSound \\ ApcOpen ) : %s (%s)\n", text, name);
        return false;
    }
    // A frame is 4 bytes in stereo and 2 in mono, so 8000 bytes of stereo PCM are 2000 frames.
    DWORD samples = *bytes / (stereo ? 4 : 2);
    // Callers must have made sure that the file holds at least a header; with a smaller size this
    // unsigned subtraction would wrap to a huge value and the check would pass.
    if (AdpcmCodeBytes(samples, stereo) > uint64_t(fileSize) - kApcHeaderSize) {
        Log("Erreur ( CSound \\ ApcOpen ) : fichier APC tronqu\xe9 (%s)\n", name);
        return false;
    }
    *channels = stereo ? 2 : 1;
    return true;
}

// Lets callers of the APC opens pass null for values they do not want.
void Set(DWORD* out, DWORD value)
{
    if (out)
        *out = value;
}

} // namespace

// Loads the whole compressed file into memory, which the state owns until SoundApcFileClose.
// Decoding waits for SoundApcFileRead.
BOOL SoundApcFileOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state)
{
    auto* s = static_cast<ApcFileState*>(state);
    if (!s || !name)
        return FALSE;
    SoundApcFileClose(s);
    if (!OpenData(name, s->handle))
        return FALSE;
    CFileManager* files = SoundFileManager();
    s->size = files->GetFileSize(s->handle);
    if (s->size < kApcHeaderSize) {
        Log("Erreur ( CSound \\ ApcOpen ) : fichier APC tronqu\xe9 (%s)\n", name);
        SoundApcFileClose(s);
        return FALSE;
    }
    s->data = static_cast<BYTE*>(std::malloc(s->size));
    DWORD pcm = 0, frequency = 0;
    // The order matters: the header is parsed only once the buffer exists and the file has been
    // read in full.
    if (!s->data || files->Read(s->handle, s->data, s->size) != s->size
        || !ApcHeaderHolds(name, s->data, s->size, &pcm, &frequency, &s->channels)) {
        SoundApcFileClose(s);
        return FALSE;
    }
    s->bits = 16;
    Set(bytes, pcm);
    Set(rate, frequency);
    Set(bits, s->bits);
    Set(channels, s->channels);
    return TRUE;
}

// Decodes the entire sound on each call, from its beginning; there is no read position. The buffer
// must therefore hold all of the PCM, and a smaller one is refused before anything is written.
BOOL SoundApcFileRead(void* buffer, DWORD bytes, void* state)
{
    auto* s = static_cast<ApcFileState*>(state);
    if (!s || !buffer || !s->data)
        return FALSE;
    DWORD pcm = 0, rate = 0;
    int stereo = 0;
    // Never more samples than the buffer asked for holds.
    if (AdpcmReadHeader(s->data, &pcm, &rate, &stereo) != ADPCM_OK || bytes < pcm)
        return FALSE;
    if (pcm == 0)
        return TRUE;
    return AdpcmDecode(s->data, static_cast<BYTE*>(buffer)) == ADPCM_OK;
}

BOOL SoundApcFileClose(void* state)
{
    auto* s = static_cast<ApcFileState*>(state);
    if (!s)
        return FALSE;
    CloseHandleOf(s->handle);
    std::free(s->data);
    s->data = nullptr;
    return TRUE;
}

// Reads only the header and leaves the file at the first code, ready for SoundApcStreamRead to
// fetch the rest block by block.
BOOL SoundApcStreamOpen(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* state)
{
    auto* s = static_cast<ApcStreamState*>(state);
    if (!s || !name)
        return FALSE;
    SoundApcStreamClose(s);
    if (!OpenData(name, s->handle))
        return FALSE;
    CFileManager* files = SoundFileManager();
    DWORD size = files->GetFileSize(s->handle);
    DWORD pcm = 0, frequency = 0;
    // A full header read also proves that the file is at least kApcHeaderSize long, as
    // ApcHeaderHolds requires.
    if (files->Read(s->handle, s->header, kApcHeaderSize) != kApcHeaderSize) {
        Log("Erreur ( CSound \\ ApcOpen ) : fichier APC tronqu\xe9 (%s)\n", name);
        SoundApcStreamClose(s);
        return FALSE;
    }
    if (!ApcHeaderHolds(name, s->header, size, &pcm, &frequency, &s->channels)) {
        SoundApcStreamClose(s);
        return FALSE;
    }
    s->bits = 16;
    // Has the first read start the decoder, since that needs the header and the first codes
    // together in one buffer.
    s->firstBlock = 1;
    Set(bytes, pcm);
    Set(rate, frequency);
    Set(bits, s->bits);
    Set(channels, s->channels);
    return TRUE;
}

// Reads just the codes for one block, decodes them and keeps the decoder's state for the next
// call. Blocks must be read in file order, with SoundApcStreamSeek used to go back.
BOOL SoundApcStreamRead(void* buffer, DWORD bytes, void* state)
{
    auto* s = static_cast<ApcStreamState*>(state);
    // The channel check also keeps the shift below at 1 or 2.
    if (!s || !buffer || !s->handle || s->channels < 1 || s->channels > 2)
        return FALSE;
    // With 16 bits the shift is 2 + channels - 2, so 4096 bytes are 2048 mono frames or 1024
    // stereo ones.
    DWORD frames = bytes >> (s->bits / 8 + s->channels - 2);
    // The codes this block needs: a half byte left by the previous block serves first.
    uint64_t nibbles = uint64_t(frames) * s->channels;
    // Two codes share a byte, so a block with an odd number of codes leaves half a byte in the
    // decoder. A restarted decoder has none to carry.
    uint64_t carried = (!s->firstBlock && s->decoder.toggle) ? 1 : 0;
    // Rounds up to whole bytes: 5 mono frames need 3 bytes, or 2 when one code is carried over.
    // The comparison keeps an empty block from wrapping below zero.
    uint64_t need = nibbles > carried ? (nibbles - carried + 1) / 2 : 0;
    // The first block leaves space in front of its codes for the header copied in below.
    size_t room = s->firstBlock ? kApcHeaderSize : 0;
    if (need > 0x7FFFFFFF)
        return FALSE;
    // The extra byte keeps the allocation from being empty when no new codes are needed, and
    // zeroing gives any code the read does not fill a defined value.
    s->work = static_cast<BYTE*>(std::calloc(size_t(need) + room + 1, 1));
    if (!s->work)
        return FALSE;
    SoundFileManager()->Read(s->handle, s->work + room, DWORD(need));
    if (s->firstBlock) {
        std::memcpy(s->work, s->header, kApcHeaderSize);
        if (AdpcmDecodeBegin(s->work, &s->decoder) != ADPCM_OK) {
            std::free(s->work);
            s->work = nullptr;
            return FALSE;
        }
        s->firstBlock = 0;
    } else {
        s->decoder.input = s->work;
    }
    BYTE* out = static_cast<BYTE*>(buffer);
    DWORD shortfall = 0;
    int result = AdpcmDecodeBlock(&out, &s->decoder, frames, &shortfall);
    std::free(s->work);
    s->work = nullptr;
    // The input pointed into the buffer just freed; the next read sets it again.
    s->decoder.input = nullptr;
    // A block that yields fewer frames than requested counts as a failure, so the last request
    // must not go past the end of the sound.
    if (result != ADPCM_OK || shortfall != 0)
        return FALSE;
    // After the last sample the next read starts the decoder afresh from the saved header. The
    // file itself is not moved, so a replay needs a seek to the first code.
    if (s->decoder.remaining == 0)
        s->firstBlock = 1;
    return TRUE;
}

// The offset counts file bytes, header included, so rewinding the sound means offset
// kApcHeaderSize with origin 1, not offset 0.
LONG SoundApcStreamSeek(LONG offset, int origin, void* state)
{
    auto* s = static_cast<ApcStreamState*>(state);
    if (!s)
        return 0;
    int whence = origin == 1 ? SEEK_SET : origin == 2 ? SEEK_CUR : origin == 4 ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    // 1 when the file moved, 0 when it could not (or the handle has no file).
    CFileManager* files = SoundFileManager();
    if (!s->handle || !files->Seek(s->handle, offset, whence))
        return 0;
    long at = files->Tell(s->handle);
    // Back at the first code: the decoder starts again from the header.
    if (at == long(kApcHeaderSize))
        s->firstBlock = 1;
    return 1;
}

BOOL SoundApcStreamClose(void* state)
{
    auto* s = static_cast<ApcStreamState*>(state);
    if (!s)
        return FALSE;
    CloseHandleOf(s->handle);
    std::free(s->work);
    s->work = nullptr;
    return TRUE;
}
