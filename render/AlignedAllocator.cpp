#include "render/AlignedAllocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> s_alive { 0 };

// The slack a block needs beyond its elements: the way to the boundary, then
// the readable bytes (the raw address first).
constexpr size_t kExtra = kAlignedBoundary + kAlignedSlack;
static_assert(kAlignedSlack >= sizeof(void*));

} // namespace

void* AlignedAllocateBytes(size_t bytes)
{
    void* raw = std::malloc(bytes + kExtra);
    if (!raw)
        throw std::bad_alloc();
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    uint8_t* storage
        = static_cast<uint8_t*>(raw) + ((kAlignedBoundary - address % kAlignedBoundary) % kAlignedBoundary);
    std::memcpy(storage + bytes, &raw, sizeof raw);
    s_alive.fetch_add(1, std::memory_order_relaxed);
    return storage;
}

void AlignedFreeBytes(void* storage, size_t bytes) noexcept
{
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(storage) + bytes, sizeof raw);
    std::free(raw);
    s_alive.fetch_sub(1, std::memory_order_relaxed);
}

long AlignedBlocksAlive()
{
    return s_alive.load(std::memory_order_relaxed);
}
