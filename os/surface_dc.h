// Device contexts over a surface's pixels that are made only when the context
// first reaches them (os/gdi_dc.h's surface contexts otherwise): a context that
// only measures text never makes them.
#pragma once

#include "os/gdi_dc.h"

// A surface device context over pixels that `make` gives at their first use
// (`layout.bits` is not read); `make` returns null when there are none. Deleted by
// DeleteSurfaceDC; null when the layout is refused, as CreateSurfaceDC refuses it.
HDC CreateSurfaceDCOnUse(const GDISURFACEBITS& layout, void* (*make)(void* owner), void* owner);
// Makes the pixels of a context made on use; nothing for any other context.
// GetSurfaceDCBits makes them too.
void MakeSurfaceDCBits(HDC dc);
