// A pipeline with the path it draws on: the software path's rasteriser and
// render state, or the Direct3D path's quad batch and render state. One base
// serves both paths; the owner sets the path's target and state block.
#pragma once

#include "render/pipeline/Pipeline.h"

#include <variant>

class CQuadBatch;
class CSoftRasterizer;
struct CD3DRenderState;
struct CSoftRenderState;

// The software path: the rasteriser draws, the state block holds its switches.
struct C3DSoftOutput {
    CSoftRasterizer* target = nullptr;
    CSoftRenderState* state = nullptr;
};
// The Direct3D path: the 3D world's quad batch draws.
struct C3DHardOutput {
    CQuadBatch* target = nullptr;
    CD3DRenderState* state = nullptr;
};

class C3DRenderBase : public C3DPipeline {
public:
    // No light capacity; the software path with neither target nor state.
    C3DRenderBase(uint32_t vertexCapacity, uint32_t faceCapacity);

    // The path's fields, null where the base draws on the other path.
    CSoftRasterizer* SoftTarget() const;
    CSoftRenderState* SoftState() const;
    CQuadBatch* HardTarget() const;
    CD3DRenderState* HardState() const;

    std::variant<C3DSoftOutput, C3DHardOutput> m_output;

protected:
    C3DRenderBase(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t lightCapacity);
};
