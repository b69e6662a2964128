/*
 * Keeps the sprite layer's one shared record and answers questions about it. Calls that go through
 * a host or file function pointer test it first, so a missing entry yields a default instead of a
 * null call.
 */
#include "gfx2d/SprLibState.h"

#include <cstdio>

namespace {
// Constant-initialised, so static constructors elsewhere can already use it.
constinit SSprLibState g_state;
} // namespace

SSprLibState& SprLibState()
{
    return g_state;
}

void SetSprLibHost(const SSprLibHost& host)
{
    // Replaces the whole record: entries left null in the new one drop the earlier ones.
    g_state.host = host;
}

const SSprLibHost& GetSprLibHost()
{
    return g_state.host;
}

bool SprHostHardware()
{
    return g_state.host.hardware && g_state.host.hardware();
}

void SprHostScreenSize(uint32_t* width, uint32_t* height)
{
    *width = *height = 0;
    if (g_state.host.screenSize)
        g_state.host.screenSize(width, height);
}

CPixelFormat SprHostScreenFormat()
{
    return g_state.host.screenFormat ? g_state.host.screenFormat() : PixelFormatFromId(PFID_R5G6B5);
}

const SprScreenMode& SprGetScreenMode()
{
    return g_state.mode;
}

SprAllocator SprGetAllocator()
{
    return g_state.allocator;
}

int32_t SprGetCpuClass()
{
    return g_state.cpuClass;
}

uint32_t SprGetInitStatus()
{
    return g_state.initStatus;
}

void SprSetErrorName(const char* name)
{
    // The "%s" keeps percent signs in a name literal; at most 259 characters fit before the
    // terminator.
    snprintf(g_state.errorName, sizeof g_state.errorName, "%s", name ? name : "");
}

const char* SprGetErrorName()
{
    return g_state.errorName;
}

bool SprHasFileCallbacks()
{
    return g_state.open != nullptr;
}

uintptr_t SprCallOpen(const char* name)
{
    return g_state.open ? g_state.open(name, g_state.context) : 0;
}

uint32_t SprCallRead(uintptr_t handle, void* buffer, uint32_t count)
{
    return g_state.read ? g_state.read(handle, buffer, count, g_state.context) : 0;
}

void SprCallClose(uintptr_t handle)
{
    if (g_state.close)
        g_state.close(handle, g_state.context);
}
