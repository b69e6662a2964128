/*
 * Sizes, allocates, locks and frees the pixel memory behind image descriptors. Init writes a
 * descriptor with a null data pointer, an allocation or attach step points it at memory, and Reset
 * empties it again. The lock guard sets the lock bits, calls the virtual Lock, and later clears
 * the bits before Unlock; a memory surface saves its level 0 view in Lock and puts it back in
 * Unlock. Old memory is freed before Init runs, because Init overwrites the ownership flag and the
 * data pointer.
 */
#include "pixel/PixelBuffer.h"

#include "log/Log.h"
#include "os/largepages.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace {
// |pitch| x bytes per pixel x height, or false when it does not fit in memory sizes or
// when the rows would be narrower than the image (a width the pitch field cannot hold).
bool ImageBytes(uint32_t width, int32_t pitch, uint32_t bytesPerPixel, uint32_t height, size_t* out)
{
    // The negation is done in 64 bits because the most negative pitch, -2147483648, has no
    // positive 32-bit counterpart.
    size_t absPitch = pitch < 0 ? size_t(-int64_t(pitch)) : size_t(pitch);
    size_t row;
    // The width test catches a width that wrapped when cast to the pitch: 3000000000 becomes
    // -1294967296, whose magnitude is below the width, so the size is refused.
    return absPitch >= width && !__builtin_mul_overflow(absPitch, size_t(bytesPerPixel), &row)
        && !__builtin_mul_overflow(row, size_t(height), out);
}

uint8_t* NewBlock(size_t size)
{
    // A failed allocation gives null instead of an exception, which lets the callers log it and
    // return false. The bytes are not initialised.
    return new (std::nothrow) uint8_t[size];
}
}

// CPixelBuffer

void CPixelBuffer::Init(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
    uint32_t flags, uint32_t levels)
{
    m_flags = flags;
    m_width = width;
    m_height = height;
    m_format = format;
    m_levels = levels;
    // Mip levels are packed without a gap, so with more than one level the caller's pitch is
    // ignored. A pitch of 0 means the width.
    m_pitch = (levels > 1 || pitch == 0) ? int32_t(width) : pitch;
    m_data = nullptr;
}

void CPixelBuffer::Reset()
{
    m_data = nullptr;
    m_pitch = 0;
    m_flags = 0;
}

void CPixelBuffer::LockWithFlags(uint32_t flags, uint32_t level)
{
    m_flags |= flags & PB_LOCK_BITS;
    Lock(level);
}

// CPixelBufferLock

CPixelBufferLock::CPixelBufferLock(CPixelBuffer* buffer, uint32_t bits)
    : m_buffer(buffer)
{
    // A nested holder leaves m_locked false, so its Release does nothing and the outer holder
    // keeps the lock.
    if (!m_buffer || m_buffer->IsLocked())
        return;
    m_buffer->m_flags |= bits & PB_LOCK_BITS;
    try {
        m_buffer->Lock(0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the lock bits are dropped
        // here; otherwise the buffer would look locked to every later holder.
        m_buffer->m_flags &= PB_KEEP_ON_UNLOCK;
        throw;
    }
    m_locked = true;
}

void CPixelBufferLock::Release()
{
    if (!m_locked)
        return;
    // Cleared first so that an explicit Release followed by the destructor unlocks once. The flag
    // bits also go before Unlock, so the buffer reads as free even when Unlock throws.
    m_locked = false;
    m_buffer->m_flags &= PB_KEEP_ON_UNLOCK;
    // The destructor releases too, and a destructor must not throw: an unlock that
    // fails is a log line, and the holder goes on.
    try {
        m_buffer->Unlock();
    } catch (const std::exception& e) {
        Log("%s", e.what());
    }
}

// CMemPixelBuffer

CMemPixelBuffer::CMemPixelBuffer(uint32_t width, uint32_t height, const CPixelFormat& format)
{
    Init(width, height, format, 0, PB_OWNS_MEMORY, 1);
    Allocate();
}

CMemPixelBuffer::CMemPixelBuffer(uint32_t width, uint32_t height, const CPixelFormat& format, void* memory)
{
    // Flags of 0 mark the memory as borrowed, so FreeOwned leaves it to the caller.
    Init(width, height, format, 0, 0, 1);
    m_data = static_cast<uint8_t*>(memory);
}

CMemPixelBuffer::~CMemPixelBuffer()
{
    FreeOwned();
}

bool CMemPixelBuffer::Create(uint32_t width, uint32_t height, const CPixelFormat& format)
{
    FreeOwned();
    Init(width, height, format, 0, PB_OWNS_MEMORY, 1);
    return Allocate();
}

void CMemPixelBuffer::Attach(uint32_t width, uint32_t height, const CPixelFormat& format, void* memory)
{
    FreeOwned();
    Init(width, height, format, 0, 0, 1);
    m_data = static_cast<uint8_t*>(memory);
}

void CMemPixelBuffer::Release()
{
    FreeOwned();
    Reset();
}

bool CMemPixelBuffer::Allocate()
{
    size_t size = 0;
    if (ImageBytes(m_width, m_pitch, BytesPerPixel(), m_height, &size)) {
        // An image without pixels succeeds with a null data pointer, so true does not promise that
        // m_data is set.
        if (size == 0)
            return true;
        m_data = NewBlock(size);
        if (m_data)
            return true;
    }
    Log("Erreur ( CMemPixelBuffer \\ Create ) : allocation de %u x %u pixels impossible", m_width, m_height);
    // An empty descriptor: nothing will be read or written through it.
    m_width = m_height = 0;
    Reset();
    return false;
}

void CMemPixelBuffer::FreeOwned()
{
    // The data pointer itself is what gets deleted, so for owned memory it must still be the
    // address NewBlock returned.
    if (m_flags & PB_OWNS_MEMORY)
        delete[] m_data;
    m_data = nullptr;
    m_flags &= ~PB_OWNS_MEMORY;
}

// CMemorySurface

CMemorySurface::CMemorySurface(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
    uint32_t levels, EBlockPages pages)
{
    Create(width, height, format, pitch, levels, pages);
}

CMemorySurface::CMemorySurface(uint32_t width, uint32_t height, const CPixelFormat& format,
    uint32_t paletteWidth, uint32_t paletteHeight, const CPixelFormat& paletteFormat)
{
    CreateWithPalette(width, height, format, paletteWidth, paletteHeight, paletteFormat);
}

CMemorySurface::~CMemorySurface()
{
    FreeBlock();
}

void CMemorySurface::FreeBlock()
{
    // Each kind of block has its own way back, and large pages also need their size, so the flag
    // and size must describe the current block until it is freed.
    if (m_blockOnLargePages)
        OsFreeLargePages(m_block, m_blockSize);
    else
        delete[] m_block;
    m_block = nullptr;
    m_blockSize = 0;
    m_blockOnLargePages = false;
}

bool CMemorySurface::AllocationFailed(const char* method)
{
    // Logged before the size is zeroed, since the message prints it.
    Log("Erreur ( CMemorySurface \\ %s ) : allocation de %u x %u pixels impossible", method, m_width,
        m_height);
    m_palette.Release();
    m_width = m_height = 0;
    Reset();
    return false;
}

bool CMemorySurface::Create(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
    uint32_t levels, EBlockPages pages)
{
    // The palette descriptor of an earlier palette surface would address the freed block.
    m_palette.Release();
    FreeBlock();
    Init(width, height, format, pitch, PB_OWNS_MEMORY, levels);
    m_pages = pages;
    return Allocate();
}

bool CMemorySurface::Allocate()
{
    size_t level = 0;
    size_t total = 0;
    bool fits = ImageBytes(m_width, m_pitch, BytesPerPixel(), m_height, &level);
    // The block always holds level 0, even for a level count of 0.
    const uint32_t levels = m_levels > 1 ? m_levels : 1;
    // Each level takes a quarter of the bytes of the one before: 256 x 256 at 4 bytes with 3
    // levels is 262144 + 65536 + 16384 = 344064. Lock walks the same series, so the two must
    // change together.
    for (uint32_t i = 0; fits && i < levels; ++i) {
        fits = !__builtin_add_overflow(total, level, &total);
        level /= 4;
    }
    // The 63 spare bytes leave room for AlignedStart to move the pixels up to a 64-byte boundary.
    if (!fits || __builtin_add_overflow(total, size_t(63), &total))
        return AllocationFailed("Allocate");
    // The palette descriptor of a palette surface addresses the block about to be freed.
    m_palette.Release();
    FreeBlock();
    if (m_pages == EBlockPages::Large)
        m_block = OsAllocLargePages(total);
    // Taken before the heap fallback, so a heap block is never handed to OsFreeLargePages.
    m_blockOnLargePages = m_block != nullptr;
    if (!m_block)
        m_block = NewBlock(total);
    if (!m_block)
        return AllocationFailed("Allocate");
    m_blockSize = total;
    m_flags |= PB_OWNS_MEMORY;
    m_data = AlignedStart();
    // With a negative pitch row 0 is the highest in memory: for 3 rows of 4 pixels at 4 bytes, the
    // data starts 2 x 16 = 32 bytes in.
    if (m_pitch <= 0 && m_height > 0)
        m_data += size_t(-int64_t(m_pitch)) * BytesPerPixel() * (m_height - 1);
    return true;
}

bool CMemorySurface::CreateWithPalette(uint32_t width, uint32_t height, const CPixelFormat& format,
    uint32_t paletteWidth, uint32_t paletteHeight, const CPixelFormat& paletteFormat)
{
    m_palette.Release();
    FreeBlock();
    Init(width, height, format, 0, PB_OWNS_MEMORY, 1);
    m_pages = EBlockPages::Heap;
    size_t paletteBytes = 0;
    size_t imageBytes = 0;
    size_t total = 0;
    if (paletteWidth > 0x7fffffffu
        || !ImageBytes(
            paletteWidth, int32_t(paletteWidth), paletteFormat.bpp / 8, paletteHeight, &paletteBytes)
        || !ImageBytes(m_width, m_pitch, BytesPerPixel(), m_height, &imageBytes)
        || __builtin_add_overflow(paletteBytes, imageBytes, &total))
        return AllocationFailed("CreateWithPalette");
    m_block = NewBlock(total ? total : 1);
    if (!m_block)
        return AllocationFailed("CreateWithPalette");
    m_blockSize = total;
    // The palette only borrows the front of the block, so it must be released before the block is
    // freed. The pixels follow directly, without 64-byte alignment: after 1024 palette bytes they
    // start at offset 1024.
    m_palette.Attach(paletteWidth, paletteHeight, paletteFormat, m_block);
    m_data = m_block + paletteBytes;
    return true;
}

void CMemorySurface::Release()
{
    m_palette.Release();
    FreeBlock();
    Reset();
}

uint8_t* CMemorySurface::AlignedStart() const
{
    if (!m_block)
        return nullptr;
    // Rounds up to a multiple of 64: a block at 0x1010 gives 0x1040, 0x30 bytes in.
    uintptr_t start = (reinterpret_cast<uintptr_t>(m_block) + 63) & ~uintptr_t(63);
    return m_block + (start - reinterpret_cast<uintptr_t>(m_block));
}

void CMemorySurface::Lock(uint32_t level)
{
    // Saved even for one level because Unlock restores without asking. A second Lock before Unlock
    // would save the mip view over the level 0 view.
    m_savedData = m_data;
    m_savedWidth = m_width;
    m_savedHeight = m_height;
    if (m_levels <= 1)
        return;
    size_t size = size_t(BytesPerPixel()) * m_savedWidth * m_savedHeight;
    size_t offset = 0;
    // For 256 x 256 at 4 bytes, level 2 lies at 262144 + 65536 = 327680 and is 64 pixels wide.
    for (uint32_t i = 0; i < level && size; ++i) {
        offset += size;
        size /= 4;
    }
    m_data = AlignedStart() + offset;
    // Shifting a 32-bit value by 32 or more is undefined, so such levels get size 0.
    m_width = level < 32 ? m_savedWidth >> level : 0;
    m_height = level < 32 ? m_savedHeight >> level : 0;
    m_pitch = int32_t(m_width);
}

void CMemorySurface::Unlock()
{
    m_data = m_savedData;
    m_width = m_savedWidth;
    m_height = m_savedHeight;
    // Lock changes the pitch only for mip-mapped surfaces; a single-level surface keeps its own,
    // which may be negative or wider than the image.
    if (m_levels > 1)
        m_pitch = int32_t(m_width);
}
