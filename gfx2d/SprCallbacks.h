// The engine's file callbacks of the sprite library: sprite files are opened,
// read and closed through the file manager (the callbacks' context).
#pragma once

#include <cstdint>

constexpr uint32_t SPR_READ_CHUNK = 256000;

class CSpr {
public:
    // A handle of the file manager, 0 when the file cannot be opened (logged).
    static uintptr_t OpenSpriteCB(const char* name, void* fileManager);
    // Count 0: up to the end of the file. Long reads go in chunks of at most
    // SPR_READ_CHUNK bytes, the current decor's sounds updated before each.
    static uint32_t ReadSpriteCB(uintptr_t handle, void* buffer, uint32_t count, void* fileManager);
    static void CloseSpriteCB(uintptr_t handle, void* fileManager);
};
