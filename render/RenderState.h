// The two render-state blocks the 3D world keeps, one a path: the Direct3D
// block (what the device was set to, what the material set-up last applied)
// and the software block (shading, depth and the texture level the software
// material set-up locks textures at).
#pragma once

#include "render/soft/SoftRenderState.h"

#include <cstdint>

// Capability bits of the Direct3D block.
enum : uint32_t {
    D3D_CAPS_ALPHA_TEST = 0x1, // alpha testing set up on the device
    D3D_CAPS_DEVICE = 0x2, // a Direct3D device was found
};

struct CD3DRenderState {
    uint32_t currentMaterial = 0; // cleared by every reset
    uint32_t caps = 0;
    uint8_t gouraud = 0;
    uint8_t depth = 1;
    uint32_t cullMode = 0; // 1 (no culling) once the device is set up
    uint8_t reset = 0; // set by every reset
    uint8_t adapter = 0; // 1 on an adapter of PCI vendor 0x10DE

    // Sets the device's blending, texture stage 0 and filtering to their
    // defaults (nothing without a device), clears the current material and sets
    // the reset byte.
    void SetDefaultStates();
};

class IDirect3DDevice3;
// Texture stage 0 takes the diffuse colour and alpha (texture as first argument,
// diffuse as second, both operations selecting the second).
void D3DStageZeroSelectsDiffuse(IDirect3DDevice3* device);

