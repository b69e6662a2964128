// The two render-state blocks the 3D world keeps, one a path: the Direct3D
// block (the capabilities found, the shading and depth switches, and the
// material set-up that brings a material onto the device and into the quad
// batch's colour overrides) and the software block (shading, depth and the
// texture level the software material set-up locks textures at).
#pragma once

#include "render/soft/SoftRenderState.h"

#include <cstdint>

class CQuadBatch;
struct C3DMaterial;

// Capability bits of the Direct3D block.
enum : uint32_t {
    D3D_CAPS_ALPHA_TEST = 0x1, // the device compares alpha
    D3D_CAPS_DEVICE = 0x2, // the defer bit: a device exists, translucent groups wait for the frame's end
};

// What CD3DRenderState::ApplyMaterial answers.
enum : int {
    D3D_DRAW_NOW = 1, // emit the group's faces into the batch now, with the device as set
    D3D_DEFER = 2, // queue them for the end of the frame; nothing touched
};

struct CD3DRenderState {
    // The flat colour of a group without material: advanced by 0x102030 at each
    // such group, so that they show apart; 0 at every reset.
    uint32_t missingColor = 0;
    uint32_t caps = 0; // D3D_CAPS_ bits, from the caps check
    uint8_t gouraud = 0; // textured opaque faces modulated by their vertex colour
    uint8_t depth = 1; // opaque faces test and write depth
    uint32_t depthEnable = 0; // the ZENABLE value while depth is on: D3DZB_TRUE once a device exists
    uint8_t adapter = 0; // 1 on an adapter of PCI vendor 0x10DE

    // Sets the device's blending, texture stage 0 and filtering to their
    // defaults (the device untouched without one) and the missing colour to 0.
    void Reset();

    // A material group's state, at the start of the group: D3D_DEFER for a
    // translucent material while the defer bit is set (nothing touched),
    // otherwise the device and the batch's overrides set for drawing it now and
    // D3D_DRAW_NOW. The last two arguments are carried for the queue and not read.
    int ApplyMaterial(CQuadBatch* batch, const C3DMaterial* material, uintptr_t second, uint32_t objectParam);
    // The full state for drawing a material now, whatever it is (the deferred
    // polygons, the hardware sprites). The last two arguments are not read.
    void SetD3DMaterial(CQuadBatch* batch, const C3DMaterial* material, uintptr_t second, uint32_t objectParam);

private:
    void SetMissingMaterial(CQuadBatch* batch);
    // ZENABLE (and ZWRITEENABLE when `write`) as the depth byte says.
    void SetDepth(bool write) const;
};

class IDirect3DDevice3;
// Texture stage 0 takes the diffuse colour and alpha (texture as first argument,
// diffuse as second, both operations selecting the second).
void D3DStageZeroSelectsDiffuse(IDirect3DDevice3* device);
