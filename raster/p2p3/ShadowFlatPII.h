// The shadow receivers of the Pentium II and Pentium III records (state 0x10117, a 16-bit
// target of another format than 565, 555 and z16): the flat colour where a light's depth
// map, seen from the pixel's point, holds a nearer occluder.
//
// For the columns g_nRasterSpanStart to g_nRasterSpanEnd - 1 of the current row the terms
// c = (C, A, B) start as column x g_fShadowDx + g_fShadowRow and step by g_fShadowDx per
// pixel, drawn or not. The pixel's Z element Zi (signed 32-bit) gives w = K / Zi (K =
// 2147483520, the largest float below 2^31); the projection (P, Q, R) = c x w +
// g_fShadowOff, q = 1 / P, the map column u = trunc(Q q + g_fShadowMapU) and row v =
// trunc(R q + g_fShadowMapV). A column with a bit of g_nRasterTexNegWidth set, or a row with
// one of g_nRasterTexNegHeight, lies outside the map (for any size: the negated size as a
// mask keeps 0 <= u < width) and is skipped before anything is read; so are the infinities
// and not-a-numbers of an empty Z element or an empty projection, which convert to
// 0x80000000. The pixel takes the flat colour when the map element t at (u, v) (row v at v
// << g_nRasterTexPitchShift bytes) less trunc(32767 q) exceeds g_nShadowBias (a signed
// 32-bit difference). Nothing but the target's pixels is written.
#pragma once

// "ShadowFlatPII": x87 arithmetic, double under the set-up's rounding (toward zero), exact
// divisions, lanes C, A and B.
void ShadowFlatPII();
// "ShadowFlatP!!!": SSE single precision over four lanes (C, an unused lane, A, B), w and q
// from the processor's reciprocal estimates (relative error up to 1.5 x 2^-12, unrefined);
// every operation and conversion rounds toward zero under the SSE control value 0x7F80,
// which the span sets and gives back as the caller had it.
void ShadowFlatPIII();
