// A pipeline with the path it draws on: the software path's rasteriser and
// render state, the Direct3D path's quad batch and render state, or the debug
// drawing's wire target (render/debug/). One base serves every path; the owner
// sets the path's target and state block.
#pragma once

#include "render/pipeline/Pipeline.h"

#include <variant>

class C3DCamera;
class C3DMesh;
class CQuadBatch;
class CSoftRasterizer;
struct C3DWireTarget;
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
// The debug drawing: the outlines of the faces go to a wire target.
struct C3DWireOutput {
    C3DWireTarget* target = nullptr;
    CSoftRenderState* state = nullptr;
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
    C3DWireTarget* WireTarget() const;

    // The outline of every face the transform kept, to the wire target, for
    // each projection kind: the faces crossing the near or far plane cut there
    // and the cuts projected by the kind. Nothing without a wire target.
    void DrawWirePerspective(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawWireParallel(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawWireOffsetEye(const C3DCamera& camera, const C3DMesh& mesh);

    std::variant<C3DSoftOutput, C3DHardOutput, C3DWireOutput> m_output;

protected:
    C3DRenderBase(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t lightCapacity);
};
