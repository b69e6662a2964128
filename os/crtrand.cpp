#include "os/crtrand.h"

#include <atomic>

namespace os {
namespace {
std::atomic<uint32_t> g_seed{1};
std::atomic<int (*)()> g_source{nullptr};
} // namespace

int CrtRand()
{
    if (auto source = g_source.load())
        return source() & CRT_RAND_MAX;
    uint32_t seed = g_seed.load();
    uint32_t next;
    do {
        next = seed * 214013u + 2531011u;
    } while (!g_seed.compare_exchange_weak(seed, next));
    return static_cast<int>((next >> 16) & CRT_RAND_MAX);
}

void CrtSrand(uint32_t seed)
{
    g_seed = seed;
}

void SetCrtRandSource(int (*source)())
{
    g_source = source;
}

} // namespace os
