#include "os/largepages.h"

#include <atomic>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace {
std::atomic<bool> g_largePages { true };

// What a block of `size` bytes maps: the size rounded up to a whole small page.
size_t MappedBytes(size_t size)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}
}

uint8_t* OsAllocLargePages(size_t size)
{
    if (!g_largePages.load(std::memory_order_relaxed) || size < kOsLargePageBytes
        || size > std::numeric_limits<size_t>::max() / 4)
        return nullptr;
    const size_t length = MappedBytes(size);
    // One large page more than the block, so that a boundary falls inside; the rest is given back.
    void* mapped = mmap(
        nullptr, length + kOsLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (base + kOsLargePageBytes - 1) & ~uintptr_t(kOsLargePageBytes - 1);
    if (start > base)
        munmap(mapped, start - base);
    const uintptr_t end = start + length;
    if (base + length + kOsLargePageBytes > end)
        munmap(reinterpret_cast<void*>(end), base + length + kOsLargePageBytes - end);
    // Refused where the system has no large pages: the block stays on ordinary ones.
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t*>(start);
}

void OsFreeLargePages(uint8_t* block, size_t size)
{
    if (block)
        munmap(block, MappedBytes(size));
}

void OsSetLargePages(bool on)
{
    g_largePages.store(on, std::memory_order_relaxed);
}

bool OsLargePagesOn()
{
    return g_largePages.load(std::memory_order_relaxed);
}
