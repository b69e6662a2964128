#include "os/crand.h"

namespace {

uint32_t g_seed = 1;

int RuntimeRand()
{
    g_seed = g_seed * 214013u + 2531011u;
    return int((g_seed >> 16) & 0x7FFFu);
}

OsRandFunction g_source = RuntimeRand;

} // namespace

int OsRand()
{
    return g_source();
}

void OsSrand(uint32_t seed)
{
    g_seed = seed;
}

OsRandFunction OsSetRand(OsRandFunction source)
{
    OsRandFunction old = g_source == RuntimeRand ? nullptr : g_source;
    g_source = source ? source : RuntimeRand;
    return old;
}
