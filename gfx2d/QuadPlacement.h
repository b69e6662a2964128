// The one placement of every textured quad drawn through Direct3D: the interface's
// sprites, the panorama's faces and the panorama's sprites. Each pixel of such a
// quad shows the texel the software path draws there, with no seam, rim or offset.
//
// - Corners: the software paths place a vertex on pixel edges (pixel c covers
//   [c, c + 1) and is drawn from the values at its centre, c + 0.5); Direct3D puts
//   pixel c's centre on the whole number c. A corner is projected as the software
//   path projects it, then moved half a pixel up and left (DeviceCamera).
// - Texture coordinates: texel k covers [k, k + 1) in the texture's texels, as in
//   the software spans, which read texel k for a coordinate from k up to k + 1. The
//   device's point filter reads alike, so a quad takes the software path's
//   coordinates, over the texture's size.
// - Sampling: the software path's filter (the panorama's spans read one texel a
//   pixel), and the texture's edges clamped, so that no quad reads around into the
//   opposite edge (SetQuadSampling).
// - Extent: a quad covers the texels the software path shows, no more: a sprite's
//   texture holds its picture with a transparent border of one texel, which the
//   quad leaves out; of two tiles that overlap, each covers up to where the other
//   begins.
#pragma once

#include "math3d/Camera.h"
#include "os/d3d.h"

// Direct3D's pixel centres lie this far before the software paths' (in pixels).
constexpr float kDevicePixelShift = 0.5f;

// The camera that projects as `camera` does, in the device's pixels: its centre
// half a pixel up and left.
C3DCamera DeviceCamera(const C3DCamera& camera);

// Stage 0 samples with the linear filter or the point filter, its texture clamped at its edges.
void SetQuadSampling(IDirect3DDevice3* device, bool filtered);
