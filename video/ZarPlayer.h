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
// Threads: the worker that reads ahead (ReadNextBlock) and the decoder that
// takes blocks (GetBlock, HasBlock, FreeBlock) meet only in the block store: a
// slot is filled, searched and emptied under the store's lock, a block is put
// into its slot only once its body is whole and its loading flag cleared (the
// reader does not touch it again: the decoder may free it as soon as it finds
// it), and the read position and current frame are published with release
// order. Everything else is set up before playback starts, on the caller's
// thread.
#pragma once

#include "video/ZarConvert.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

class CBigFileManager;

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

    enum FileMode { FILE_DISK = 0, FILE_ARCHIVE = 1, FILE_MEMORY = 2 };

    // Called for each chunk EnumChunks offers: the chunk's tag, sub-id and pad
    // bytes, its payload and the payload's length.
    using ChunkCallback = void (*)(const uint8_t tag[4], const uint8_t* payload, uint32_t length, void* user);

    CZarPlayer();
    ~CZarPlayer();
    CZarPlayer(const CZarPlayer&) = delete;
    CZarPlayer& operator=(const CZarPlayer&) = delete;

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

    // Playback state: the worker sets running as playback starts, Close clears it.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    void SetRunning(bool running) { m_running.store(running, std::memory_order_release); }
    bool SetLoop(bool loop);
    bool IsLooping() const { return m_loop != 0; }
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

private:
    int Fail(int code, const char* method, const char* text, long long value);
    template <typename Visit> void WalkChunks(ZarBlock* block, const char* method, Visit visit);
    ZarBlock* FindBlock(int frame); // under the store's lock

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
    uint8_t m_loop = 0;
    std::atomic<bool> m_running { false };

    ChunkCallback m_chunkCallback = nullptr;
    void* m_user = nullptr;
    std::atomic<int> m_error { ZAR_OK };
};
