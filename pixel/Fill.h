// Rectangle fills and surface clears on pixel buffers.
#pragma once

#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"

// Fills the inclusive rectangle (clipped to the buffer) with the colour's pixel
// value; 8-, 16-, 24- and 32-bit direct-colour and 8- and 16-bit paletted buffers.
// Locks for writing by the lock protocol.
void FillRect(CPixelBuffer& buffer, const CScreenRect& rect, CColor colour);
// The 32-bit fill with a ready pixel value, on a locked buffer.
void FillRect32(CPixelBuffer& buffer, const CScreenRect& rect, uint32_t pixel);
// Clears the whole buffer to the colour (one pass of zeroes for colour 0 over a buffer without a gap).
void ClearSurface(CPixelBuffer& buffer, CColor colour);
