/*
 * Checks the pixel buffer classes, from the bare descriptor up to surfaces that own a block with
 * mip levels or a palette. The tests read the public fields directly: data pointer, size, flags,
 * and a pitch that counts pixels, not bytes. Locking a mip level rewrites these fields and
 * unlocking restores them, so they are compared between the two calls. Failed, repeated and
 * released creations are checked for pointers left behind.
 */
#include "kit/pixel_buffers.h"
#include "os/largepages.h"
#include "pixel/Fill.h"
#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {
// Holds no memory and just records the level given to Lock, so base class code can be tested
// alone.
class CTestBuffer : public CPixelBuffer {
public:
    void Lock(uint32_t level) override { lockedLevel = int(level); }
    void Unlock() override { }
    int lockedLevel = -1;
};

// The difference is unsigned: a pointer below base wraps to a huge value and fails an upper bound
// check too.
uintptr_t Offset(const uint8_t* p, const uint8_t* base)
{
    return uintptr_t(p - base);
}
}

TEST(PixelBuffer, InitChoosesPitch)
{
    CTestBuffer b;
    const CPixelFormat f = PixelFormatFromId(PFID_R5G6B5);
    b.Init(100, 10, f, 0, 0, 1);
    EXPECT_EQ(b.m_pitch, 100);
    b.Init(100, 10, f, 128, 0, 1);
    EXPECT_EQ(b.m_pitch, 128);
    // A negative pitch is not kept here: like 0, it falls back to the width, 100.
    b.Init(100, 10, f, -128, 0, 3);
    EXPECT_EQ(b.m_pitch, 100);
    EXPECT_EQ(b.m_levels, 3u);
    EXPECT_EQ(b.m_data, nullptr);
}

TEST(PixelBuffer, LockWithFlagsKeepsOnlyLockBits)
{
    CTestBuffer b;
    b.m_flags = 0x5;
    b.LockWithFlags(0xffffffff, 2);
    // 0x5 stays and the argument adds just the lock bits, 0xb0000000. Bit 30 is set in the
    // argument too but must not get through.
    EXPECT_EQ(b.m_flags, 0xb0000005u);
    EXPECT_EQ(b.lockedLevel, 2);
    b.Reset();
    EXPECT_EQ(b.m_flags, 0u);
}

TEST(PixelBufferLock, LocksOnlyAnUnlockedBuffer)
{
    CCountingBuffer b(4, 4, PFID_R5G6B5);
    {
        CPixelBufferLock lock(&b, PB_LOCK_WRITE);
        EXPECT_EQ(b.flagsAtLock & PB_LOCK_BITS, PB_LOCK_WRITE);
    }
    EXPECT_EQ(b.locks, 1);
    EXPECT_EQ(b.unlocks, 1);
    EXPECT_EQ(b.m_flags, PB_OWNS_MEMORY); // ownership kept, lock bits gone

    b.m_flags |= PB_LOCK_READ; // an outer reader holds it
    {
        // The guard finds a lock it did not take, so it must neither lock nor unlock; otherwise
        // its end would release the outer reader's lock.
        CPixelBufferLock lock(&b, PB_LOCK_WRITE);
        EXPECT_FALSE(lock.LockedHere());
    }
    EXPECT_EQ(b.locks, 1);
    EXPECT_EQ(b.unlocks, 1);
    EXPECT_EQ(b.m_flags, PB_OWNS_MEMORY | PB_LOCK_READ);
}

TEST(MemPixelBuffer, OwnsOrBorrows)
{
    uint16_t memory[8] = {};
    {
        CMemPixelBuffer b(4, 2, PixelFormatFromId(PFID_R5G6B5), memory);
        EXPECT_EQ(b.m_flags, 0u);
        EXPECT_EQ(b.m_data, reinterpret_cast<uint8_t*>(memory));
    } // the caller's memory is left alone (ASan would report a bad free)
    CMemPixelBuffer b(4, 2, PixelFormatFromId(PFID_R5G6B5));
    EXPECT_EQ(b.m_flags, PB_OWNS_MEMORY);
    ASSERT_NE(b.m_data, nullptr);
    b.Attach(
        4, 2, PixelFormatFromId(PFID_R5G6B5), memory); // frees the owned memory (ASan would report a leak)
    EXPECT_EQ(b.m_data, reinterpret_cast<uint8_t*>(memory));
    EXPECT_TRUE(b.Create(3, 3, PixelFormatFromId(PFID_X8R8G8B8)));
    EXPECT_EQ(b.m_pitch, 3);
    b.Release();
    EXPECT_EQ(b.m_data, nullptr);
    EXPECT_EQ(b.m_flags, 0u);
}

TEST(MemPixelBuffer, AllocationFailureLeavesAnEmptyBuffer)
{
    CMemPixelBuffer b;
    // About 2^66 bytes do not fit in 64 bits; a product that wrapped could pass for a small, valid
    // allocation.
    EXPECT_FALSE(b.Create(0xffffffffu, 0xffffffffu, PixelFormatFromId(PFID_X8R8G8B8)));
    EXPECT_EQ(b.m_data, nullptr);
    EXPECT_EQ(b.m_width, 0u);
    EXPECT_EQ(b.m_height, 0u);
    // Blitting into it writes nothing.
    CMemPixelBuffer src(4, 4, PixelFormatFromId(PFID_X8R8G8B8));
    SoftBlit(b, src);
}

TEST(MemorySurface, MipLevels)
{
    CMemorySurface s(64, 64, PixelFormatFromId(PFID_A8R8G8B8), 0, 3);
    // Levels of 64, 32 and 16 pixels square at 4 bytes a pixel, plus 63 spare bytes so that a
    // 64-byte boundary is within reach whatever address the heap returns.
    EXPECT_EQ(s.BlockSize(), size_t(16384 + 4096 + 1024 + 63));
    uint8_t* start = s.AlignedStart();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 64, 0u);
    EXPECT_LT(Offset(start, s.Block()), 64u);
    EXPECT_EQ(s.m_data, start);
    s.Lock(2);
    EXPECT_EQ(s.m_width, 16u);
    EXPECT_EQ(s.m_height, 16u);
    EXPECT_EQ(s.m_pitch, 16);
    // Level 2 starts after levels 0 and 1: 16384 + 4096 = 20480.
    EXPECT_EQ(s.m_data, start + 20480);
    s.Unlock();
    EXPECT_EQ(s.m_width, 64u);
    EXPECT_EQ(s.m_height, 64u);
    EXPECT_EQ(s.m_pitch, 64);
    EXPECT_EQ(s.m_data, start);
    s.Lock(1);
    EXPECT_EQ(s.m_data, start + 16384);
    s.Unlock();
}

TEST(MemorySurface, NegativePitchPointsAtTheLastRowInMemory)
{
    CMemorySurface s(100, 10, PixelFormatFromId(PFID_R5G6B5), -100, 1);
    EXPECT_EQ(s.m_pitch, -100);
    // Row 0 is last in memory: 9 rows * 100 pixels * 2 bytes = 1800.
    EXPECT_EQ(s.m_data, s.AlignedStart() + 1800);
    // Row 9 is the lowest in memory: the whole image lies inside the block.
    EXPECT_EQ(s.Row(9), s.AlignedStart());
    s.Lock(0);
    EXPECT_EQ(s.m_data, s.AlignedStart() + 1800);
    s.Unlock();
}

TEST(MemorySurface, PaletteSurfaceIsOneBlock)
{
    CMemorySurface s(320, 200, PixelFormatFromId(PFID_PALETTE8), 256, 1, PixelFormatFromId(PFID_X8R8G8B8));
    // 256 palette entries of 4 bytes come first, then 320 * 200 pixels of one byte. This layout
    // has no 63 spare bytes.
    EXPECT_EQ(s.BlockSize(), size_t(1024 + 64000));
    EXPECT_EQ(s.Palette().m_data, s.Block());
    EXPECT_EQ(s.m_data, s.Block() + 1024);
    EXPECT_EQ(s.Palette().m_width, 256u);
    EXPECT_EQ(s.Palette().m_flags, 0u); // borrowed
    // Making it a plain surface again leaves no palette descriptor on the freed block.
    EXPECT_TRUE(s.Create(8, 8, PixelFormatFromId(PFID_R5G6B5), 0, 1));
    EXPECT_EQ(s.Palette().m_data, nullptr);
    s.Release();
    EXPECT_EQ(s.Block(), nullptr);
    EXPECT_EQ(s.m_data, nullptr);
}

TEST(MemorySurface, AllocationFailureIsReported)
{
    CMemorySurface s;
    // The width is the largest that a signed 32-bit pitch can hold; the byte count, about 2^65, is
    // what cannot be met.
    EXPECT_FALSE(s.Create(0x7fffffff, 0xffffffffu, PixelFormatFromId(PFID_X8R8G8B8), 0, 1));
    EXPECT_EQ(s.m_data, nullptr);
    EXPECT_EQ(s.m_width, 0u);
    EXPECT_FALSE(s.CreateWithPalette(
        0xffffffffu, 4, PixelFormatFromId(PFID_PALETTE8), 256, 1, PixelFormatFromId(PFID_X8R8G8B8)));
    EXPECT_EQ(s.Palette().m_data, nullptr);
}

namespace {

TEST(MemorySurface, ReallocatingAPaletteSurfaceDropsItsPalette)
{
    CMemorySurface s(8, 8, PixelFormatFromId(PFID_PALETTE8), 256, 1, PixelFormatFromId(PFID_X8R8G8B8));
    ASSERT_NE(s.Palette().m_data, nullptr);
    // Allocate lays the block out for the image alone: the image moves from behind the palette to
    // the aligned start, and the old palette pointer must go.
    ASSERT_TRUE(s.Allocate());
    EXPECT_EQ(s.Palette().m_data, nullptr);
    EXPECT_EQ(s.m_data, s.AlignedStart());
}

TEST(MemorySurface, OfNoLevelsStillHoldsItsImage)
{
    CMemorySurface s(16, 8, PixelFormatFromId(PFID_X8R8G8B8), 0, 0);
    ASSERT_NE(s.m_data, nullptr);
    EXPECT_GE(s.BlockSize(), size_t(16) * 8 * 4 + 63);
    // Zero levels still means a base image. Writing as far as pixel (15, 7) would run past the
    // block if its size were summed over no levels.
    ClearSurface(s, CColor::FromValue(0xff102030));
    EXPECT_EQ(GetPixel(s, 15, 7), 0xff102030u);
}

} // namespace

namespace {

struct SPagesCase {
    uint32_t width, height;
    uint32_t formatId;
    int32_t pitch;
    EBlockPages pages;
    bool largePagesOn;
    bool onLargePages; // where the block is expected
};

// A surface asked on large pages has the layout of one on the heap (pitch, rows, a bottom-up
// image's first row last in memory); it is there when it holds a large page and they are
// granted, else on the heap, and either block is freed as it was allocated when the surface is made again.
TEST(MemorySurface, OnLargePagesKeepsTheHeapLayout)
{
    // The first three images take 2457600, 2457600 and 2162688 bytes and hold a large page. The
    // fourth takes 800 * 768 * 2 = 1228800, too little, so it stays on the heap though large pages
    // are asked for and switched on.
    const SPagesCase cases[] = {
        { 768, 768, PFID_X8R8G8B8, 800, EBlockPages::Large, true, true },
        { 768, 768, PFID_X8R8G8B8, -800, EBlockPages::Large, true, true },
        { 1024, 1024, PFID_R5G6B5, 1056, EBlockPages::Large, true, true },
        { 768, 768, PFID_R5G6B5, 800, EBlockPages::Large, true, false },
        { 768, 768, PFID_X8R8G8B8, 800, EBlockPages::Large, false, false },
        { 768, 768, PFID_X8R8G8B8, 800, EBlockPages::Heap, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.width << "x" << c.height << " pitch " << c.pitch << " large " << c.largePagesOn);
        OsSetLargePages(c.largePagesOn);
        CMemorySurface s(c.width, c.height, PixelFormatFromId(c.formatId), c.pitch, 1, c.pages);
        // Switched back on at once: the Create below must be able to get large pages, and later
        // tests share this switch.
        OsSetLargePages(true);
        ASSERT_NE(s.m_data, nullptr);
        EXPECT_EQ(s.OnLargePages(), c.onLargePages);
        EXPECT_EQ(s.m_pitch, c.pitch);
        EXPECT_EQ(
            reinterpret_cast<uintptr_t>(s.AlignedStart()) % (c.onLargePages ? kOsLargePageBytes : 64), 0u);
        EXPECT_EQ(s.Row(c.pitch < 0 ? c.height - 1 : 0), s.AlignedStart());
        // A signed step: with pitch -800 and 4 bytes a pixel it is -3200.
        EXPECT_EQ(s.Row(1) - s.Row(0), s.RowBytes());
        FillPixels(s, 0x4321);
        SetPixel(s, c.width - 1, c.height - 1, 0x1234);
        EXPECT_EQ(GetPixel(s, c.width - 1, c.height - 1), 0x1234u);
        EXPECT_EQ(GetPixel(s, 0, 0), 0x4321u);
        // Made again the other way: the first block is freed as it was allocated.
        const EBlockPages other = c.pages == EBlockPages::Large ? EBlockPages::Heap : EBlockPages::Large;
        ASSERT_TRUE(s.Create(c.width, c.height, PixelFormatFromId(c.formatId), c.pitch, 1, other));
        // Just the last case asks for large pages here, and its 2457600 bytes suffice, so the
        // request alone decides the result.
        EXPECT_EQ(s.OnLargePages(), other == EBlockPages::Large);
        s.Release();
        EXPECT_FALSE(s.OnLargePages());
    }
}

} // namespace
