/*
 * Gives access to the active drawing path, which is held as one alternative of the output variant.
 * Each accessor asks for its own alternative and returns null when another is active, so callers
 * test the pointer and need no separate path flag.
 */
#include "render/pipeline/RenderBase.h"

C3DRenderBase::C3DRenderBase(uint32_t vertexCapacity, uint32_t faceCapacity)
    : C3DRenderBase(vertexCapacity, faceCapacity, 0)
{
}

C3DRenderBase::C3DRenderBase(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t lightCapacity)
    : C3DPipeline(vertexCapacity, faceCapacity, lightCapacity)
{
}

CSoftRasterizer* C3DRenderBase::SoftTarget() const
{
    const C3DSoftOutput* soft = std::get_if<C3DSoftOutput>(&m_output);
    return soft ? soft->target : nullptr;
}

// The wire alternative has a state block of the same type, but it is not returned here.
CSoftRenderState* C3DRenderBase::SoftState() const
{
    const C3DSoftOutput* soft = std::get_if<C3DSoftOutput>(&m_output);
    return soft ? soft->state : nullptr;
}

CQuadBatch* C3DRenderBase::HardTarget() const
{
    const C3DHardOutput* hard = std::get_if<C3DHardOutput>(&m_output);
    return hard ? hard->target : nullptr;
}

CD3DRenderState* C3DRenderBase::HardState() const
{
    const C3DHardOutput* hard = std::get_if<C3DHardOutput>(&m_output);
    return hard ? hard->state : nullptr;
}

C3DWireTarget* C3DRenderBase::WireTarget() const
{
    const C3DWireOutput* wire = std::get_if<C3DWireOutput>(&m_output);
    return wire ? wire->target : nullptr;
}
