// CZarPlayer: the movie library's player of ZAR files.
//
// A ZAR file is a 64-byte header and then one block per frame: a u32 word whose
// low 24 bits are the block's length (the word included), then a body of tagged
// chunks {u32 size with this 8-byte header, two tag characters, sub-id, pad,
// payload}, each starting at the previous one's start plus its size rounded up
// to 4. The player reads the file from disk, from an archive entry or from
// memory, keeps the frame blocks read ahead in a store of slots, and walks the
// chunks of a block.
//
// Playing: Open reads the header and prepares the decoders, Play starts the
// worker thread that reads blocks ahead and the clock that decodes one frame
// per tick: the soundtrack's output, or for a movie without sound a periodic
// multimedia timer at the frame rate (its first tick decodes nothing). Each
// decoded frame goes into the destination (a caller's buffer, a window's
// bitmap or a DirectDraw surface) in its pixel layout, then the frame event is
// signalled and the frame callback called. Playback ends with the last frame,
// with a read or decoding error (the run event reset and the frame event
// signalled, so that every waiting caller returns), or with Close.
//
// Threads: the worker that reads ahead (ReadNextBlock) and the decoder that
// takes blocks (GetBlock, HasBlock, FreeBlock) meet only in the block store: a
// slot is filled, searched and emptied under the store's lock, a block is put
// into its slot only once its body is whole and its loading flag cleared (the
// reader does not touch it again: the decoder may free it as soon as it finds
// it), and the read position and current frame are published with release
// order. The worker waits for a free slot on the slot semaphore (one unit per
// free slot, released by the decoder per frame consumed and once by Close);
// the decoder waits for its block on the worker's news, and stops waiting when
// the player closes or stops. The run and close events are named ("hRun",
// "hclose"): every player of the process shares them, and one player plays at
// a time (the decoders are shared too). One decode runs at a time (the busy
// flag), and Close waits for it before it frees anything. Everything else is
// set up before playback starts, on the caller's thread.
#pragma once

#include "os/ijl.h"
#include "os/threads.h"
#include "os/wintypes.h"
#include "os/xvid.h"
#include "sound/Adpcm.h"
#include "video/ZarConvert.h"
#include "video/ZarSoundtrack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

class CBigFileManager;
class CSoundManager;
class DirectDrawManager;
class IDirectDrawSurface4;
struct TDDSURFACE;
struct OsVorbisFile;
using HBITMAP = struct HBITMAP__*;

// The player's error codes (its last error; most operations return it too).
enum : int {
    ZAR_OK = 0,
    ZAR_ERR_MEMORY = 1,
    ZAR_ERR_OPEN = 2,
    ZAR_ERR_READ = 3,
    ZAR_ERR_NO_PICTURE = 4,
    ZAR_ERR_VERSION = 5,
    ZAR_ERR_SOUND = 6,
    ZAR_ERR_DISPLAY = 7,
    ZAR_ERR_WINDOW = 8,
    ZAR_ERR_EMPTY_BLOCK = 9,
    ZAR_ERR_ARGUMENT = 10,
    ZAR_ERR_THREAD = 11,
    ZAR_ERR_AUDIO = 12,
    ZAR_ERR_WAVE_OUT = 13,
};

// One frame's block read into memory.
struct ZarBlock {
    std::unique_ptr<uint8_t[]> body;
    uint32_t length = 0; // the body's bytes: the block's length less its word
    int32_t frame = 0;
    std::atomic<bool> loading { true }; // set while the body is being read
};

class CZarPlayer {
public:
    static constexpr uint32_t kHeaderSize = 64;
    static constexpr float kDefaultRate = 15.0f;

    static constexpr int kVersion = 10000;

    enum FileMode { FILE_DISK = 0, FILE_ARCHIVE = 1, FILE_MEMORY = 2 };
    // Where Play puts the frames: a DirectDraw surface (its layout), a window's
    // bitmap made by the player, or the caller's buffer (the format of Open).
    enum OutputMode { OUTPUT_SURFACE = 0, OUTPUT_WINDOW = 1, OUTPUT_BUFFER = 2 };
    enum SoundKind { SOUND_NONE = 0, SOUND_APC = 1, SOUND_OGG = 2 };

    // After every decoded frame (on the clock's thread).
    using FrameCallback = void (*)(void* user);
    // Compositing of a frame that has an alpha mask ("AL"): phase 0 before the
    // frame is laid, where the callback hands over the image to lay it over
    // (*image, null for none: the frame is then shown as it is) and that
    // image's row stride in pixels (*stride); phase 1 once the result is in
    // place, with the result's memory and its pitch in pixels.
    using CompositeCallback = void (*)(void** image, int phase, int32_t* stride, void* user);

    // Called for each chunk EnumChunks offers: the chunk's tag, sub-id and pad
    // bytes, its payload and the payload's length.
    using ChunkCallback = void (*)(const uint8_t tag[4], const uint8_t* payload, uint32_t length, void* user);

    CZarPlayer();
    ~CZarPlayer();
    CZarPlayer(const CZarPlayer&) = delete;
    CZarPlayer& operator=(const CZarPlayer&) = delete;

    // ---- lifecycle

    // Version kVersion (else 5, nothing changed); the player back to its
    // defaults; the sound manager given (not owned), else with flag bit 0 one
    // of its own. The display manager is kept for the own-window mode.
    int Init(int version, uint32_t flags, CSoundManager* sound, DirectDrawManager* display);
    // Opens the file and reads its header with the pixel format (SetFormat);
    // prepares the decoders. 2 when running or open or when the file cannot be
    // opened, else the header's error (the player then closed).
    int Open(const char* path, int format);
    // Starts playback: `blockCount` slots (at most the frame count), the
    // worker, the destination by output mode (`target`: a surface, unused, or
    // the caller's pixels; `value`: the caller's value or the window), the
    // first block read, then the clock. 3 when running or nothing is open.
    int Play(void* target, int mode, uintptr_t value, int blockCount);
    // Stops everything, waits for a decode in progress, frees the blocks,
    // buffers and decoders, closes the file. A second Close while one runs
    // returns at once.
    void Close();
    void Stop() { Close(); }
    void Pause();
    void Resume();
    // While running: the soundtrack's volume; otherwise the volume of the next
    // soundtrack. 0 to 99.
    bool SetVolume(int volume);
    // The clock's frame rate (the stored rate is not changed).
    void SetRate(float fps);
    // A new auto-reset frame event (the frame callback forgotten); null from
    // Play to Close (the clock may still signal it after the end). The player
    // keeps it: the next NewFrameEvent, SetFrameCallback or the destructor
    // closes it.
    HANDLE NewFrameEvent();

    // ---- settings (refused while running unless said)

    bool SetFrameCallback(FrameCallback callback, void* user);
    bool SetScreenSize(int size); // 0, 800 or 1024
    int GetScreenSize() const { return m_screenMode; }
    bool SetLastFrame(int frame); // 1 <= frame < frame count
    bool SetWindowMode(bool keepDisplayMode, int x, int y);
    bool SetUseManagers(uint8_t use);
    // Any time: the soundtrack's track (counted from the last), the DirectDraw
    // copy's position, the compositing callback.
    bool SelectAudioTrack(int track);
    void SetCopyPosition(int x, int y);
    void SetCompositeCallback(CompositeCallback callback, void* user);
    // True only while running with sound.
    bool GetAudioFormat(bool* stereo, int* rate) const;
    // The decoded picture's hand-over: the decoder holds it while it writes the
    // picture, the movie while it reads it (CZarMovie::PresentFrame).
    std::mutex& PictureLock() { return m_pictureLock; }

    // The file layer. Modes: a disk file by path, an entry of `archive`, or
    // memory given with SetMemoryFile. Refused while running or while a file is
    // open; another mode is error 10.
    bool SetFileMode(int mode, CBigFileManager* archive = nullptr);
    // Memory mode over `size` bytes at `data` (the caller keeps them alive
    // until the file is closed); reads never pass `size`.
    bool SetMemoryFile(const void* data, size_t size);
    bool OpenFile(const char* path);
    bool SeekFile(uint64_t offset);
    bool ReadFile(void* buffer, uint32_t count);
    void CloseFile();
    bool IsFileOpen() const { return m_fileOpen; }

    // Reads the header at the start of the open file and sets the pixel
    // format; returns the error code (0: ready).
    int ReadHeader(int format);
    // The pixel layout of decoded frames: 0 the decoder's planes, 1 32-bit,
    // 2 5-5-5, 3 5-6-5. Error 2 without an open file, 10 for another format.
    int SetFormat(int format);

    // The chunks of a block. FindChunk returns the payload of the first chunk
    // with `tag` and `subId` (and its length), or null. EnumChunks offers every
    // chunk but "IX", "AA" and "BB" to the chunk callback. A chunk under 8
    // bytes, or one that passes the end of the body, ends the walk with a log
    // line. Both write the effective pad into the chunk's pad byte.
    const uint8_t* FindChunk(ZarBlock* block, const char* tag, uint32_t* length, uint8_t subId);
    void EnumChunks(ZarBlock* block);
    bool SetChunkCallback(ChunkCallback callback, void* user);

    // The block store: `blockCount` slots, at most the frame count; read
    // position and current frame back to 0. Error 1 when it cannot be had.
    int CreateBlockStore(int blockCount);
    // Deletes every block and the slots.
    void DeleteBlocks();
    // Reads the block at the read position into an empty slot: 0 when done or
    // when there is nothing to do (not running, the frame already read, no slot
    // free), else the error code.
    int ReadNextBlock();
    ZarBlock* GetBlock(int frame);
    bool HasBlock(int frame);
    bool FreeBlock(int frame);
    int GetBufferedFrames() const;
    int GetSlotCount() const { return m_slotCount; }

    // Playback state: the run event, which the worker sets as playback starts
    // and resets at the end; Close resets it. SetRunning drives it by hand.
    bool IsRunning() const;
    void SetRunning(bool running);
    bool SetLoop(bool loop);
    // The decoder's step to the next frame (wrapping to 0 when looping).
    void SetCurrentFrame(int frame) { m_currentFrame.store(frame, std::memory_order_release); }
    int GetCurrentFrame() const { return m_currentFrame.load(std::memory_order_acquire); }
    int GetReadPosition() const { return m_readPosition.load(std::memory_order_acquire); }

    // The header's values.
    const uint8_t* GetHeader() const { return m_header; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFrameCount() const { return m_frameCount; }
    float GetRate() const { return m_rate; }
    uint8_t GetColorOrder() const { return m_colorOrder; }
    bool HasAudio() const { return m_audio; }
    uint8_t GetTrackCount() const { return m_trackCount; }
    uint8_t GetTrack() const { return m_track; }
    int GetBytesPerPixel() const { return m_bytesPerPixel; }
    int GetGreenBits() const { return m_greenBits; }
    const ZarBlitDesc& GetBlitDesc() const { return m_blit; }
    int GetLastError() const { return m_error.load(std::memory_order_acquire); }
    int GetOutputMode() const { return m_outputMode; }
    // The destination of output modes 1 and 2, and the window's bitmap (mode 1).
    void* GetDestination() const { return m_destination; }
    HBITMAP GetWindowBitmap() const { return m_bitmap; }
    int GetLoopCount() const { return m_loopCounter; }
    bool IsTimerActive() const { return m_timerActive; }
    UINT GetTimerPeriod() const { return m_timerPeriod; }

    // ---- frame decoding (the clock's thread)

    // Decodes `frame` (the current frame): its picture into the destination,
    // its share of the soundtrack into `pcm` (when given), the other chunks to
    // the chunk callback; frees the block and moves on. The error code (0 also
    // when there was nothing to do: busy, stopped, closing, past the end).
    int DecodeFrame(int frame, uint8_t* pcm, uint32_t pcmBytes);
    // What a clock does after a decode: the frame event, the frame callback.
    void FrameDecoded();
    // Ends playback as the end of the movie does: run event reset, frame
    // event signalled, the worker woken (a decoding error ends it so).
    void EndPlayback();
    // The pictures' decoders. JpegDecode: packed rows of 3 bytes per pixel
    // (red first when the header's colour order is not 0); false when the
    // chunk does not decode or is not of the frame's size.
    bool JpegDecode(const uint8_t* data, uint8_t* destination, uint32_t length);
    int XvidInit(bool detectProcessor);
    int XvidDecode(const uint8_t* bitstream, uint8_t* destination, uint32_t length, OsXvidStats* stats);
    void XvidDestroy();
    // The decoder's output image (with format 0 the frame's planes: luma,
    // then the two chroma planes of half the width and height).
    const OsXvidImage& GetDecodedImage() const { return m_image; }
    // Lays a frame over `destination` through the alpha runs (2 or 4 bytes
    // per pixel; nothing otherwise).
    void ApplyAlpha(const void* frame, void* destination, const uint8_t* mask, size_t maskSize, int width,
        int height, int pitch);

    // ---- the soundtrack's decoding and its output

    // Finds the soundtrack in the first block ("AA" of the selected track, "AA"
    // 0 or "BB" 0: APC; else "OG" of the selected track: Ogg Vorbis) and
    // prepares its decoding. No soundtrack: SOUND_NONE. Error 12 when it does
    // not decode (the movie then plays without sound).
    int OpenSoundtrack();
    SoundKind GetSoundKind() const { return m_soundKind; }
    int GetSampleRate() const { return m_sampleRate; }
    bool IsStereo() const { return m_stereo; }
    uint32_t GetFirstSoundLength() const { return m_firstSoundLength; }
    CSoundManager* GetSoundManager() const { return m_soundManager; }
    bool OwnsSoundManager() const { return (m_ownership & 1) != 0; }
    uint8_t GetUseManagers() const { return m_useManagers; }
    int GetVolume() const { return m_volume; }
    uintptr_t GetDestinationValue() const { return m_destinationValue; }
    // The Ogg input ring's callbacks (vorbisfile's, the player as source).
    static size_t OggRead(void* memory, size_t size, size_t count, void* player);
    static int OggSeek(void* player, int64_t offset, int whence);
    static int OggClose(void* player);
    static long OggTell(void* player);

    // ---- own-window mode (nothing in the game uses it)

    // Opens the movie and plays it in a window of its own, of the parent's
    // class at the window position: through the display manager when there is
    // one and use-managers allows (full screen on the parent unless the display
    // mode is kept, else windowed on the new window), otherwise into the
    // window's bitmap. A display thread shows each decoded frame. Errors: 2 the
    // movie, 7 the display manager, 8 the window, 11 the thread, or Play's.
    int PlayInWindow(const char* path, HWND parent, int lastFrame);
    HWND GetOwnWindow() const { return m_ownWindow; }
    DirectDrawManager* GetDisplayManager() const { return m_displayManager; }
    bool OwnsDisplayManager() const { return (m_ownership & 2) != 0; }

private:
    int Fail(int code, const char* method, const char* text, long long value);
    template <typename Visit> void WalkChunks(ZarBlock* block, const char* method, Visit visit);
    ZarBlock* FindBlock(int frame); // under the store's lock

    // Lifecycle.
    void Reset();
    void Release();
    bool WaitCloseDone(const char* method);
    bool StartFrameTimer(UINT period);
    void StopFrameTimer();
    static DWORD WorkerThread(void* player);
    static void FrameTimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    bool WaitForBlock(int frame, const char* method);
    bool ClockStopped() const;
    bool Closing() const;
    void FreeFrameBuffers();
    void CloseSoundtrack();
    void SwitchDisplayBack();
    int SetDestination(void* target, int mode, uintptr_t value);
    int CreateWindowBitmap();
    void DeleteWindowBitmap();
    void PrepareDecoders();
    void ReleaseDecoders();

    // Frame decoding.
    int DecodePicture(ZarBlock* block, uint8_t* target);
    const uint8_t* FindApcChunk(ZarBlock* block, uint32_t* length);
    int DecodeApcSound(ZarBlock* block, int frame, uint8_t* pcm, uint32_t pcmBytes);
    int DecodeOggSound(ZarBlock* block, int frame, uint8_t* pcm, uint32_t pcmBytes);
    void ScaleFrame(const void* source, void* destination, int pitch);
    const uint8_t* LayOverBackground(const uint8_t* frame, uint8_t* destination, int pitch);
    void Composite(void* image, int pitch);
    bool AllocateBuffer(std::vector<uint8_t>& buffer, bool changed);
    void OggAppend(const uint8_t* payload, uint32_t length);
    bool OggReopen();

    // The soundtrack's output (sound library stream or waveOut): started by
    // Play once the soundtrack is open, it leaves m_audioOn clear when it
    // does not clock the movie (the frame timer then does).
    int StartSoundOutput();
    void CloseSoundOutput();
    void PauseSoundOutput();
    void ResumeSoundOutput();
    bool SetSoundOutputVolume(int volume);
    void SetSoundOutputRate(float fps);

    // File layer.
    int m_fileMode = FILE_DISK;
    CBigFileManager* m_archive = nullptr;
    int m_archiveHandle = -1;
    FILE* m_disk = nullptr;
    const uint8_t* m_memory = nullptr;
    size_t m_memorySize = 0;
    uint64_t m_position = 0;
    uint64_t m_fileSize = 0;
    bool m_fileOpen = false;

    // Header.
    uint8_t m_header[kHeaderSize] = {};
    int m_width = 0;
    int m_height = 0;
    int m_frameCount = 0;
    float m_rate = kDefaultRate;
    uint8_t m_colorOrder = 0;
    bool m_audio = false;
    uint8_t m_trackCount = 0;
    uint8_t m_track = 0;

    // Pixel format.
    int m_bytesPerPixel = 2;
    int m_redBits = 5, m_greenBits = 5, m_blueBits = 5;
    uint32_t m_redMask = 0, m_greenMask = 0, m_blueMask = 0;
    ZarBlitDesc m_blit;

    // Block store.
    mutable std::mutex m_storeLock;
    std::vector<ZarBlock*> m_slots;
    int m_slotCount = 0;
    std::atomic<int> m_readPosition { 0 };
    std::atomic<int> m_currentFrame { 0 };
    // 0 off, 1 on, 2 on with the first frame's sound saved (the decoder moves it to 2 while
    // the worker reads it).
    std::atomic<uint8_t> m_loop { 0 };

    int m_loopCounter = 0;

    // Output.
    int m_outputMode = OUTPUT_BUFFER;
    uint8_t* m_destination = nullptr;
    uintptr_t m_destinationValue = 0;
    IDirectDrawSurface4* m_surface = nullptr;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    int m_screenMode = 0;
    HBITMAP m_bitmap = nullptr;
    bool m_keepDisplayMode = false;
    bool m_displaySwitched = false;
    int m_windowX = 0, m_windowY = 0;
    int m_savedScreenWidth = 0, m_savedScreenHeight = 0;
    int m_copyX = 0, m_copyY = 0;

    // Frame buffers (frame size x bytes per pixel) and the JPEG rows (3 bytes per pixel).
    std::vector<uint8_t> m_scaleSource;
    std::vector<uint8_t> m_workBuffer;
    std::vector<uint8_t> m_frameBuffer;
    std::vector<uint8_t> m_jpegRows;
    std::vector<uint8_t> m_planes; // format 0: the MPEG-4 frame's planes
    OsXvidImage m_image;
    bool m_decodersReady = false;

    // Threads and synchronisation.
    HANDLE m_closeEvent = nullptr; // "hclose"
    HANDLE m_runEvent = nullptr; // "hRun"
    HANDLE m_frameEvent = nullptr;
    HANDLE m_slotSemaphore = nullptr;
    HANDLE m_blockEvent = nullptr; // the worker's news: a block stored, or the worker ended
    HANDLE m_idleEvent = nullptr; // a decode ended
    HANDLE m_worker = nullptr;
    DWORD m_workerId = 0;
    std::atomic<bool> m_decodeBusy { false };
    std::atomic<bool> m_closing { false };

    // Frame timer.
    bool m_timerActive = false;
    std::atomic<bool> m_firstTick { false };
    std::atomic<bool> m_timerBusy { false };
    UINT m_timerPeriod = 0;
    UINT m_timerId = 0;

    // Soundtrack.
    CSoundManager* m_soundManager = nullptr;
    DirectDrawManager* m_displayManager = nullptr;
    uint8_t m_ownership = 0; // bit 0: the sound manager, bit 1: the display manager is the player's

    // Own-window mode: the window, the display thread (stopped by its flag) and the frames' surface record.
    static DWORD DisplayThread(void* player);
    void ShowFrames();
    void ShowFrame(DirectDrawManager* manager);
    void CloseOwnWindow();
    HWND m_ownWindow = nullptr;
    HANDLE m_displayThread = nullptr;
    std::atomic<bool> m_displayStop { false };
    TDDSURFACE* m_displayRecord = nullptr;
    uint8_t m_useManagers = 255;
    int m_volume = 100;
    bool m_audioOn = false;
    SoundKind m_soundKind = SOUND_NONE;
    int m_sampleRate = 0;
    bool m_stereo = false;
    uint32_t m_firstSoundLength = 0;
    AdpcmDecodeState m_apc {};
    std::vector<uint8_t> m_savedSound; // the first frame's APC chunk (looping)
    OsVorbisFile* m_vorbis = nullptr;
    std::vector<uint8_t> m_oggRing;
    uint64_t m_oggRead = 0; // bytes taken and written since the ring was filled
    uint64_t m_oggWritten = 0;
    bool m_oggPrimed = false; // the ring holds the first frame's sound already

    // Callbacks (one user value for the three).
    FrameCallback m_frameCallback = nullptr;
    CompositeCallback m_compositeCallback = nullptr;
    ChunkCallback m_chunkCallback = nullptr;
    void* m_user = nullptr;
    const uint8_t* m_alphaMask = nullptr;
    uint32_t m_alphaMaskSize = 0;
    std::atomic<int> m_error { ZAR_OK };

    // The soundtrack's output and the player as its clock (video/ZarPlayerSound.cpp).
    friend class CZarPlayerSoundClock;
    CZarSoundtrack m_soundtrack;
    std::unique_ptr<IZarSoundClock> m_soundClock;
    std::mutex m_pictureLock;
};
