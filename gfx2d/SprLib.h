// The sprite library layer: picks and loads the sprite blitter library for the
// processor, resolves its entry points by name, initialises it with the screen's
// pixel mode, wraps each entry point with the library's status codes, installs
// the file callbacks of the sprite loaders and turns status codes into texts.
// Its state (gfx2d/SprLibState.h) is shared with the loaders, the frame cache,
// the file callbacks and the encoder. Global, main thread only.
#pragma once

#include "gfx2d/SprLibState.h"
#include "gfx2d/sprlib/SprFormat.h"
#include "os/ddraw.h"
#include "pixel/PixelFormat.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t SPR_LIB_MAGIC = 12600;
// Spr_GetErrorText writes at most this many bytes, the zero included.
constexpr size_t SPR_ERROR_TEXT_SIZE = 300;
// Spr_AffScaled: take the position from the frame's stored coordinates.
constexpr int32_t SPR_STORED_POSITION = INT32_MIN;

// ---- set-up ----
uint32_t Spr_Init(uint32_t magic, const SprScreenMode* mode, SprAllocator allocator);
// masks: blue, green, red.
uint32_t Spr_InitMasks(uint32_t magic, const uint32_t* masks, SprAllocator allocator);
uint32_t Spr_InitPixelFormat(uint32_t magic, const DDPIXELFORMAT* format, SprAllocator allocator);
uint32_t LoadSprDll(const char* fileName);
void UnloadSprDll();
uint32_t Spr_SetFileCallbacks(
    SprOpenCallback open, SprReadCallback read, SprCloseCallback close, void* context);
// Writes the code's text (codes 0 to 9) into text, at most SPR_ERROR_TEXT_SIZE bytes.
void Spr_GetErrorText(uint32_t code, char* text);
// The mode record built from a screen pixel format, as InitializeSprLib builds it.
SprScreenMode SprModeFromFormat(const CPixelFormat& format);

// Once until UnInitializeSprLib: Spr_Init with the screen's mode, then the file
// callbacks. Failures are logged. True when both succeeded.
bool InitializeSprLib();
void UnInitializeSprLib();
bool IsSprLibInitialized();

// ---- the operations ----
uint32_t Spr_Aff(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame);
uint32_t Spr_AffZoom(
    uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t frame);
uint32_t Spr_AffScaled(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, float scale, int32_t frame);
uint32_t Spr_AffTrs50(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame);
uint32_t Spr_AffTrs(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t level);
uint32_t Spr_Alpha(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame);
uint32_t Spr_Ecl(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t red,
    uint8_t green, uint8_t blue);
uint32_t Spr_Omb(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t red,
    uint8_t green, uint8_t blue);
uint32_t Spw_Ecl(
    uint8_t* data, const SprDest* dest, int32_t step, int32_t face, uint8_t red, uint8_t green, uint8_t blue);
int32_t Spr_ConvPal32(uint8_t* data);
int32_t Spr_ConvPal16(uint8_t* data);
int32_t Spr_TexturePal32(uint8_t* data);
int32_t Spr_TexturePal16(uint8_t* data);
int32_t Spr_Getz(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone);
int32_t Spw_Getz(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone);
int32_t Spr_Gett(uint8_t* data, int32_t frame, int32_t* size);
int32_t Spr_Modoff(uint8_t* data, int32_t x, int32_t y, int32_t frame);
int32_t Spr_Getoff(uint8_t* data, int32_t frame, int32_t* offset);
int32_t Spr_GetNb(uint8_t* data);
int32_t Spr_Conv32_64(uint8_t* data);
int32_t Spw_Conv32_64(uint8_t* data);
int32_t Spr_RestoPal(uint8_t* data);
int32_t Spr_SavPal(uint8_t* data);
int32_t Spr_OmbrePal(uint8_t* data, int32_t level);
int32_t Spr_Repal(uint8_t* data, int32_t first, int32_t last, uint8_t red, uint8_t green, uint8_t blue);
int32_t Spr_Collision(uint8_t* data, const SprPoint* point, int32_t x, int32_t y, int32_t frame);
int32_t Spr_zonetexture(
    uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone);
int32_t Spw_zonetexture(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone);
uint32_t Spr_Texture(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t frame);
int32_t Spr_Conv32_16(uint8_t* data);
int32_t Spw_Conv32_16(uint8_t* data);
int32_t Spr_Getcoord(uint8_t* data, int32_t frame, int32_t* coord);
// SPW frames: plain files through the library's SPW entries; LZSS- and JPEG-coded
// ones decoded into the frame cache first.
uint32_t Spw_Aff(uint8_t* data, const SprDest* dest, int32_t step, int32_t face);
int32_t Spw_Collision(uint8_t* data, const SprPoint* point, int32_t step, int32_t face);
uint32_t Spw_Texture(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t step, int32_t face);
