// The state of the sprite library layer, shared by the layer (gfx2d/SprLib.h),
// the loaders (gfx2d/SprFile.h), the frame cache, the file callbacks and the
// encoder: the status codes, the screen mode and allocator of the last
// initialisation, the file callbacks, the error name, and the engine core's host
// record. Global, main thread only.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"
#include "pixel/PixelFormat.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    SPR_OK = 0,
    SPR_ERR_DLL = 1,
    SPR_ERR_LABEL = 2,
    SPR_ERR_FILE = 3,
    SPR_ERR_NOT_SPR = 4,
    SPR_ERR_TYPE = 5,
    SPR_ERR_PARAMS = 6,
    SPR_ERR_MEMORY = 7,
    SPR_ERR_VERSION = 8,
    SPR_ERR_MMX = 9,
};

constexpr size_t SPR_ERROR_NAME_SIZE = 260;

// File callbacks: open (name, context) -> handle, 0 on failure; read (handle,
// buffer, count, context) -> bytes read, count 0 meaning up to the end of the
// file; close (handle, context).
using SprOpenCallback = uintptr_t (*)(const char* name, void* context);
using SprReadCallback = uint32_t (*)(uintptr_t handle, void* buffer, uint32_t count, void* context);
using SprCloseCallback = void (*)(uintptr_t handle, void* context);

class CFileManager;
class C3DCamera;
class CDirectDrawSurface;
class CQuadBatch;
class CTexture;
class ISpritePolygonRenderer;

// What the engine core provides to the sprite library, the sprite objects and
// the screen effects, filled at start-up: its screen pixel format, its file
// manager (the context of the file callbacks, CSpr) and the current decor's
// sound update, pumped between the chunks of long reads (null: no decor); for
// drawing, the hardware flag, the screen and display, the two cameras, the
// sprite scratch textures, the 3D world's quad batch and Direct3D renderer, and
// the script manager's action notifications. Null entries read as "software
// mode, nothing there".
struct SSprLibHost {
    CPixelFormat (*screenFormat)() = nullptr;
    CFileManager* fileManager = nullptr;
    void (*updateSound)() = nullptr;

    bool (*hardware)() = nullptr;                   // 1: drawing through Direct3D
    void (*screenSize)(uint32_t* width, uint32_t* height) = nullptr;
    CPixelFormat (*displayFormat)() = nullptr;      // its depth picks the texture palettes
    C3DCamera* (*displayCamera)() = nullptr;        // reference size: the display's
    C3DCamera* (*interfaceCamera)() = nullptr;      // reference size: the current interface's
    CTexture* (*spriteTexture)(uint32_t size) = nullptr; // 16, 32, 64, 128, else 256
    CQuadBatch* (*quadBatch)() = nullptr;           // the 3D world's batch
    ISpritePolygonRenderer* (*spriteRenderer)() = nullptr; // the world's Direct3D renderer
    CDirectDrawSurface* (*backBuffer)() = nullptr;  // the surface every frame is drawn into
    void (*postActionNotify)(int32_t script, const char* sender, const char* action, uint32_t value1,
        uint32_t value2) = nullptr;
};
// The host's answers, with the defaults for missing entries.
bool SprHostHardware();
void SprHostScreenSize(uint32_t* width, uint32_t* height);
CPixelFormat SprHostScreenFormat();
const SSprLibHost& GetSprLibHost();
void SetSprLibHost(const SSprLibHost& host);
// What the library layer keeps between its calls; only the layer writes it.
struct SSprLibState {
    SprScreenMode mode {};
    SprAllocator allocator = nullptr;
    SprOpenCallback open = nullptr;
    SprReadCallback read = nullptr;
    SprCloseCallback close = nullptr;
    void* context = nullptr;
    int32_t cpuClass = 0;
    uint32_t initStatus = 0;
    char errorName[SPR_ERROR_NAME_SIZE] = {};
    SSprLibHost host;
};
SSprLibState& SprLibState();

// ---- the library state, for the loaders and the encoder ----
const SprScreenMode& SprGetScreenMode();
SprAllocator SprGetAllocator();
int32_t SprGetCpuClass();
uint32_t SprGetInitStatus();
// Copies a name into the error-name buffer (cut to fit).
void SprSetErrorName(const char* name);
const char* SprGetErrorName();
// Opens, reads and closes through the installed callbacks (false/0 when none).
bool SprHasFileCallbacks();
uintptr_t SprCallOpen(const char* name);
uint32_t SprCallRead(uintptr_t handle, void* buffer, uint32_t count);
void SprCallClose(uintptr_t handle);
