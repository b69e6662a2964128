// Pixel buffers: the descriptor of every image reached in software, its lock
// protocol, and the two memory implementations (a plain descriptor over owned
// or borrowed memory, and the system-memory surface with mip levels or a palette).
#pragma once

#include "pixel/PixelFormat.h"

#include <cstddef>
#include <cstdint>

// Flag word bits. Bits 0-27 belong to the buffer's owner.
enum : uint32_t {
    PB_LOCK_READ = 0x10000000,
    PB_LOCK_WRITE = 0x20000000,
    PB_OWNS_MEMORY = 0x40000000,
    PB_LOCKED = 0x80000000,
    PB_LOCK_BITS = 0xb0000000,
    PB_KEEP_ON_UNLOCK = 0x4fffffff,
};

class CPixelBuffer {
public:
    uint32_t m_flags = 0;
    uint32_t m_levels = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_pitch = 0; // in pixels; negative for a bottom-up image
    uint8_t* m_data = nullptr; // first pixel of row 0
    CPixelFormat m_format;

    CPixelBuffer() = default;
    CPixelBuffer(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch, uint32_t flags,
        uint32_t levels)
    {
        Init(width, height, format, pitch, flags, levels);
    }
    CPixelBuffer(const CPixelBuffer&) = delete;
    CPixelBuffer& operator=(const CPixelBuffer&) = delete;
    virtual ~CPixelBuffer() = default;

    // Points data, pitch, width and height at mip level `level`.
    virtual void Lock(uint32_t level) = 0;
    virtual void Unlock() = 0;

    void Init(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch, uint32_t flags,
        uint32_t levels);
    // Data null, pitch 0, flags 0; size, levels and format stay.
    void Reset();
    // ORs the lock bits of `flags` into the flag word and locks `level`.
    void LockWithFlags(uint32_t flags, uint32_t level);

    bool IsLocked() const { return (m_flags & PB_LOCK_BITS) != 0; }
    uint32_t BytesPerPixel() const { return m_format.bpp / 8; }
    // Signed distance in bytes between two rows.
    ptrdiff_t RowBytes() const { return ptrdiff_t(m_pitch) * ptrdiff_t(BytesPerPixel()); }
    uint8_t* Row(uint32_t y) const { return m_data + ptrdiff_t(y) * RowBytes(); }
    uint8_t* PixelAt(uint32_t x, uint32_t y) const { return Row(y) + ptrdiff_t(x) * BytesPerPixel(); }
};

// Takes a buffer by the lock protocol: locks it with `bits` (PB_LOCK_READ,
// PB_LOCK_WRITE or both) unless a lock bit is already set, in which case the
// outer holder's lock is used as it stands. Release() unlocks what was locked;
// the destructor does it when Release was not called.
class CPixelBufferLock {
public:
    CPixelBufferLock(CPixelBuffer* buffer, uint32_t bits);
    ~CPixelBufferLock() { Release(); }
    CPixelBufferLock(const CPixelBufferLock&) = delete;
    CPixelBufferLock& operator=(const CPixelBufferLock&) = delete;
    void Release();
    bool LockedHere() const { return m_locked; }

private:
    CPixelBuffer* m_buffer;
    bool m_locked = false;
};

// A descriptor over plain memory, owned (PB_OWNS_MEMORY) or borrowed. Lock and Unlock do nothing.
class CMemPixelBuffer : public CPixelBuffer {
public:
    CMemPixelBuffer() = default;
    // Allocates (bpp/8) x width x height bytes; on failure the buffer stays empty and the failure is logged.
    CMemPixelBuffer(uint32_t width, uint32_t height, const CPixelFormat& format);
    CMemPixelBuffer(uint32_t width, uint32_t height, const CPixelFormat& format, void* memory);
    ~CMemPixelBuffer() override;

    void Lock(uint32_t) override { }
    void Unlock() override { }

    // Frees owned memory, then allocates; false (and an empty buffer) when the allocation fails.
    bool Create(uint32_t width, uint32_t height, const CPixelFormat& format);
    // Frees owned memory, then borrows `memory`.
    void Attach(uint32_t width, uint32_t height, const CPixelFormat& format, void* memory);
    void Release();

private:
    bool Allocate();
    void FreeOwned();
};

// Where a memory surface's block lives: the heap, or the processor's large pages
// (os/largepages.h) for a large image read at scattered places, such as a panorama
// face. A block the large pages cannot hold (too small, or refused) is on the heap.
enum class EBlockPages : uint8_t { Heap, Large };

// A system-memory surface: one block holding the pixels (64-byte aligned, with its
// mip levels after level 0) or a palette followed by the pixels (always on the heap).
class CMemorySurface : public CPixelBuffer {
public:
    CMemorySurface() = default;
    CMemorySurface(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch, uint32_t levels,
        EBlockPages pages = EBlockPages::Heap);
    CMemorySurface(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t paletteWidth,
        uint32_t paletteHeight, const CPixelFormat& paletteFormat);
    ~CMemorySurface() override;

    void Lock(uint32_t level) override;
    void Unlock() override;

    // Each returns false (and leaves the surface empty) when the block cannot be allocated.
    bool Create(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch, uint32_t levels,
        EBlockPages pages = EBlockPages::Heap);
    bool CreateWithPalette(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t paletteWidth,
        uint32_t paletteHeight, const CPixelFormat& paletteFormat);
    bool Allocate();
    void Release();

    CMemPixelBuffer& Palette() { return m_palette; }
    const uint8_t* Block() const { return m_block; }
    size_t BlockSize() const { return m_blockSize; }
    // Whether the block is on large pages (asked for at Create, and granted).
    bool OnLargePages() const { return m_blockOnLargePages; }
    // The 64-byte aligned start of the pixels of a plain or mip-mapped surface.
    uint8_t* AlignedStart() const;

private:
    void FreeBlock();
    bool AllocationFailed(const char* method);

    uint8_t* m_block = nullptr;
    size_t m_blockSize = 0;
    EBlockPages m_pages = EBlockPages::Heap;
    bool m_blockOnLargePages = false;
    CMemPixelBuffer m_palette;
    uint8_t* m_savedData = nullptr;
    uint32_t m_savedWidth = 0;
    uint32_t m_savedHeight = 0;
};
