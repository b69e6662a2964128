// The sprite frame encoder: a bitmap in memory into a sprite data block of one
// frame, its empty border trimmed, its pixels sorted into transparent, opaque,
// translucent and shadow runs by their brightness, its rows run-length coded.
// Global state, one encode at a time; the entries take the screen mode and the
// allocator of the sprite library layer.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"

#include <cstdint>
#include <vector>

struct SSprEncoder {
    const uint8_t* colours = nullptr; // colour source
    const uint8_t* coverage = nullptr; // coverage source (the same image but for Spr_EncodeLevelSource)
    const uint8_t* indices = nullptr; // index image of 8-bit frames (same pitch)
    uint8_t palette[SPR_PAL32_BYTES] = {}; // 8-bit frames: {blue, green, red, 0} per index
    int32_t width = 0, height = 0, pitch = 0; // pitch in pixels
    int32_t bytesPerPixel = 2; // 2 or 4
    uint8_t* out = nullptr; // where Spr_EncodeFrame writes
    uint32_t flags = 0; // option bits 4, 5, 7-8, 9, 11
    int32_t left = 0, top = 0, boxWidth = 0, boxHeight = 0; // trimmed box
    int32_t headerLength = 8;
    uint8_t redShift = 11, greenShift = 5; // channel positions for the coverage
};
SSprEncoder& SprEncoderState();

uint32_t Spr_EncodeLevels(const void* source, uint8_t* out, int32_t width, int32_t height, int32_t pitch);
uint32_t Spr_EncodeOpaque(const void* source, uint8_t* out, int32_t width, int32_t height, int32_t pitch);
uint32_t Spr_EncodeLevelSource(
    const void* colours, const void* coverage, uint8_t* out, int32_t width, int32_t height, int32_t pitch);
// Source of {blue, green, red, unused} pixels; 7 when the index image cannot be allocated.
uint32_t Spr_EncodePaletted(const void* source, uint8_t* out, int32_t width, int32_t height, int32_t pitch);
// Encodes the frame at the state's output from the state; its length or 0.
uint32_t Spr_EncodeFrame();

int32_t Spr_Coverage(const uint8_t* pixel);
int32_t Spr_Level16(int32_t coverage, uint16_t colour);
int32_t Spr_Level32(int32_t coverage, uint32_t colour);
int32_t Spr_SpanVisible(int32_t x, int32_t y, int32_t width, int32_t height);

void Spr_BuildPalette(const void* source);
void Spr_MapToIndices(uint8_t* indices, const void* source);

// The largest block an entry writes for an image of that size (for callers that
// size the output).
size_t SprEncodeBound(int32_t width, int32_t height);
