#include "os/largepages.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The end of the mapping of this process that holds `address`, from /proc/self/maps; 0 when none does.
uintptr_t MappingEnd(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return 0;
    uintptr_t found = 0;
    unsigned long start = 0, end = 0;
    char line[512];
    while (!found && fgets(line, sizeof line, maps))
        if (sscanf(line, "%lx-%lx", &start, &end) == 2 && start <= at && at < end)
            found = end;
    fclose(maps);
    return found;
}

struct SBlockCase {
    size_t size;
    size_t mapped; // the block's length: its size rounded up to a small page
};

// Blocks start on a large page, are zeroed, writable to their last byte and mapped
// at least to the end of their last small page.
TEST(LargePages, BlocksStartOnALargePageAndHoldTheirSize)
{
    const SBlockCase cases[] = {
        { kOsLargePageBytes, kOsLargePageBytes },
        { 800 * 768 * 4, 800 * 768 * 4 },
        { 3 * kOsLargePageBytes / 2 + 1, 3 * kOsLargePageBytes / 2 + 4096 },
        { 2 * kOsLargePageBytes + 4095, 2 * kOsLargePageBytes + 4096 },
    };
    ASSERT_TRUE(OsLargePagesOn());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        uint8_t* block = OsAllocLargePages(c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kOsLargePageBytes, 0u);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[c.size - 1], 0);
        memset(block, 0x5a, c.size);
        EXPECT_EQ(block[c.size - 1], 0x5a);
        EXPECT_GE(MappingEnd(block), reinterpret_cast<uintptr_t>(block) + c.mapped);
        OsFreeLargePages(block, c.size);
    }
}

// A freed block is kept for the next block of its length, which comes back zeroed
// whole; a block of another length is not given it.
TEST(LargePages, FreedBlocksComeBackZeroed)
{
    ASSERT_TRUE(OsLargePagesOn());
    const size_t size = 3 * kOsLargePageBytes / 2 + 1;
    uint8_t* block = OsAllocLargePages(size);
    ASSERT_NE(block, nullptr);
    memset(block, 0x5a, size);
    OsFreeLargePages(block, size);
    uint8_t* other = OsAllocLargePages(2 * kOsLargePageBytes);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, block);
    uint8_t* again = OsAllocLargePages(size);
    ASSERT_EQ(again, block);
    for (size_t i = 0; i < size; ++i)
        if (again[i] != 0) {
            ADD_FAILURE() << "byte " << i << " is " << int(again[i]);
            break;
        }
    OsFreeLargePages(again, size);
    OsFreeLargePages(other, 2 * kOsLargePageBytes);
}

// The cases in which the caller takes the heap.
TEST(LargePages, SmallBlocksAndSwitchedOffPagesFallToTheHeap)
{
    EXPECT_EQ(OsAllocLargePages(0), nullptr);
    EXPECT_EQ(OsAllocLargePages(kOsLargePageBytes - 1), nullptr);
    EXPECT_EQ(OsAllocLargePages(800 * 768 * 2), nullptr);
    EXPECT_EQ(OsAllocLargePages(std::numeric_limits<size_t>::max() - 10), nullptr);
    // More than the address space can map.
    EXPECT_EQ(OsAllocLargePages(std::numeric_limits<size_t>::max() / 4), nullptr);
    OsSetLargePages(false);
    EXPECT_FALSE(OsLargePagesOn());
    EXPECT_EQ(OsAllocLargePages(kOsLargePageBytes), nullptr);
    OsSetLargePages(true);
    uint8_t* block = OsAllocLargePages(kOsLargePageBytes);
    EXPECT_NE(block, nullptr);
    OsFreeLargePages(block, kOsLargePageBytes);
    OsFreeLargePages(nullptr, kOsLargePageBytes);
}

} // namespace
