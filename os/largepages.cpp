#include "os/largepages.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <vector>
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

// Freed blocks kept for the next block of the same length, up to this many bytes in
// all: memory this process has touched costs no page faults when it is used again
// (a display rebuild frees its surfaces and makes the same ones again at once, and
// the first touch of fresh memory is the dearest part of making a surface). A kept
// block is zeroed whole when it is taken again, so that only blocks up to a screen
// of the largest resolution are kept: a larger one (a desktop-sized primary) may
// have been touched in part only.
constexpr size_t kKeptBytes = size_t(32) << 20;
constexpr size_t kKeptBlockBytes = size_t(8) << 20;

struct SKeptBlock {
    uint8_t* block;
    size_t length;
};

std::mutex g_keptLock;
std::vector<SKeptBlock>& Kept()
{
    static auto* kept = new std::vector<SKeptBlock>;
    return *kept;
}
size_t g_keptTotal = 0;

uint8_t* TakeKept(size_t length)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    std::vector<SKeptBlock>& kept = Kept();
    for (size_t i = kept.size(); i-- > 0;) {
        if (kept[i].length != length)
            continue;
        uint8_t* block = kept[i].block;
        kept.erase(kept.begin() + std::ptrdiff_t(i));
        g_keptTotal -= length;
        return block;
    }
    return nullptr;
}

// Keeps a freed block, giving back the oldest ones kept beyond the bound; false when
// the block is too large to keep.
bool Keep(uint8_t* block, size_t length)
{
    if (length > kKeptBlockBytes)
        return false;
    std::vector<SKeptBlock> released;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        std::vector<SKeptBlock>& kept = Kept();
        while (g_keptTotal + length > kKeptBytes) {
            released.push_back(kept.front());
            g_keptTotal -= kept.front().length;
            kept.erase(kept.begin());
        }
        kept.push_back({ block, length });
        g_keptTotal += length;
    }
    for (const SKeptBlock& old : released)
        munmap(old.block, old.length);
    return true;
}
}

uint8_t* OsAllocLargePages(size_t size)
{
    if (!g_largePages.load(std::memory_order_relaxed) || size < kOsLargePageBytes
        || size > std::numeric_limits<size_t>::max() / 4)
        return nullptr;
    const size_t length = MappedBytes(size);
    if (uint8_t* kept = TakeKept(length)) {
        std::memset(kept, 0, length);
        return kept;
    }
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
    if (block && !Keep(block, MappedBytes(size)))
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

void OsKeepFreedMemory()
{
    // glibc's defaults map every block from 128 KB up apart and unmap it when it is freed.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}
