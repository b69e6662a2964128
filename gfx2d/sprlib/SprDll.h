// The sprite blitter library, linked into the program. The engine reaches it as
// it would reach a dynamic library: by library name ("spr_p5.dll", "spr_p6.dll")
// and export name, through SprDllLoadLibrary and SprDllGetProcAddress.
//
// Signatures of the exports (data: a sprite data block; dest: SprDest; a drawing
// result is a byte, nonzero for success):
#pragma once

#include "gfx2d/sprlib/SprFormat.h"

#include <cstdint>

using SprDllInitFn = int8_t (*)(const char* cpuName, const SprScreenMode* mode, SprAllocator allocator);
using SprDllFreeFn = void (*)();
using SprAffFn = uint8_t (*)(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame);
using SprAffZoomFn = uint8_t (*)(
    uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t frame);
using SpwAffFn = uint8_t (*)(uint8_t* data, const SprDest* dest, int32_t step, int32_t face);
using SprAffTrsFn
    = uint8_t (*)(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t level);
using SprTintFn = int8_t (*)(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame,
    uint8_t red, uint8_t green, uint8_t blue);
using SprDataFn = int32_t (*)(uint8_t* data);
using SprGetzFn
    = int32_t (*)(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone);
using SpwGetzFn = int32_t (*)(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone);
using SprPairFn = int32_t (*)(uint8_t* data, int32_t frame, int32_t* out);
using SprModoffFn = int32_t (*)(uint8_t* data, int32_t x, int32_t y, int32_t frame);
using SprRepalFn
    = int32_t (*)(uint8_t* data, int32_t first, int32_t last, uint8_t red, uint8_t green, uint8_t blue);
using SprOmbrePalFn = int32_t (*)(uint8_t* data, int32_t level);
using SprCollisionFn = int8_t (*)(uint8_t* data, const SprPoint* point, int32_t x, int32_t y, int32_t frame);
using SpwCollisionFn = int8_t (*)(uint8_t* data, const SprPoint* point, int32_t step, int32_t face);
using SpwTextureFn
    = uint8_t (*)(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t step, int32_t face);
using SprTextureFn = uint8_t (*)(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t frame);
using SpwTintFn = int8_t (*)(
    uint8_t* data, const SprDest* dest, int32_t step, int32_t face, uint8_t red, uint8_t green, uint8_t blue);
using SpwcAffFn
    = uint8_t (*)(const uint8_t* frame, const SprDest* dest, uint32_t flags, const uint8_t* palette);
using SpwcTextureFn = uint8_t (*)(const uint8_t* frame, const SprDest* texture, int32_t x, int32_t y,
    uint32_t flags, const uint8_t* palette);
using SpwcCollisionFn
    = int8_t (*)(const uint8_t* frame, const SprPoint* point, uint32_t flags, const uint8_t* palette);

// The export table of one library: name and address, ending with a null name.
struct SprDllExport {
    const char* name;
    void* address;
};
struct SprDllModule {
    const char* name;
    const SprDllExport* exports;
};

using SprDllHandle = const SprDllModule*;
// Null when no library of that name (case-insensitive) is linked in.
SprDllHandle SprDllLoadLibrary(const char* name);
void SprDllFreeLibrary(SprDllHandle module);
// Null when the library has no such export.
void* SprDllGetProcAddress(SprDllHandle module, const char* name);

// Tests: replaces the table of linked-in libraries (null ends the list; a null
// argument restores the program's own).
void SprDllSetModules(const SprDllModule* const* modules);
// The exports of the blitter library (both names share them).
extern const SprDllExport g_sprBlitterExports[];
// The library's own screen mode, set by SprDll_Init (for its callers' checks).
const SprScreenMode& SprDllScreenMode();
