// The vertex kernels of the processor families: the bodies of the transform
// stages, the camera-space culling and the shading-normal rebuild that the
// routine table (render/pipeline/PipelineRoutines.h) reaches by the processor
// family. Each fills the pipeline's arrays with the meaning of the portable
// routine of its row, with the differences of its family:
//
// - the object-to-camera transform (and the camera-space box) is built once per
//   call into the family's scratch under g_KernelCacheFlags;
// - an object whose box lies wholly inside the view takes the fused path: the
//   inside culling, then the transform and projection of the used vertices
//   alone, the flag word gaining PIPE_CULLED and PIPE_PROJECTED; the positions
//   are not written and the clip codes are exactly CLIP_USED or 0;
// - each side plane is tested on its own (a vertex behind the camera can carry
//   both left and right, or top and bottom);
// - a face whose plane holds the eye is kept; a kept face's code carries
//   CLIP_USED; the face loops also stop at the lists' end markers;
// - a hidden face with a used corner adds its unit normal at all three corners.
//
// The x87 family (CMOV) computes in double precision rounded to nearest, rounds
// to float where it stores, divides truly and takes reciprocal roots from the
// square-root tables; it keeps a face with n . P0 = +0 or -0. The 3DNow! family
// computes in single precision with the unit's rules (k63d::), true reciprocals
// and reciprocal roots, z = far outside, and keeps a face only when the sign of
// n . P0 is set (-0 kept, +0 culled).
//
// The SSE family (KernelsSse.cpp) uses the processor's instructions: objects in
// the object's space go through the grouped kernels (the mesh's grouped copies,
// four vertices or faces a vector, eight vertices a step; the positions stay
// grouped until stage three turns the used groups into records, and a group
// holding a used vertex is projected whole, a used vertex nearer than near
// included); camera-space objects and segments through the single-vertex
// kernels (x = right z, y = bottom z and z = far count as outside; a face is
// kept when the sign of n . P0 is set; the face normal's fourth float is n.y).
// Reciprocals (1/z) and reciprocal roots are the processor's estimates (the
// camera scale is divided truly, as by the other families); a face whose plane
// holds the eye is culled by the grouped culling. Its arithmetic runs under the
// control word 0x7F80 (exceptions masked, rounding toward zero), the caller's
// word put back before each routine returns.
//
// Stage one runs the portable routine for a camera that is not a perspective
// one. Nothing here leaves a floating-point mode changed.
#pragma once

#include <cstdint>

class C3DPipeline;
struct C3DStageCall;

// Byte j of entry i is bit j of i (0 or 1): a comparison mask of eight lanes
// as one byte per lane. Filled by InitSseTables (the SSE pipeline's
// construction, or its first transform).
extern uint64_t g_BitExpandTable[256];
void InitSseTables();

void TransformClipCmov(C3DPipeline& pipeline, C3DStageCall& call);
void TransformClipSegmentsCmov(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesCmov(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesInsideCmov(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesByNormalCmov(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesByNormalInsideCmov(C3DPipeline& pipeline, C3DStageCall& call);
void ProjectCmov(C3DPipeline& pipeline, C3DStageCall& call);
void BuildShadingNormalsCmov(C3DPipeline& pipeline, C3DStageCall& call);

void TransformClip3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void TransformClipSegments3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void CullFaces3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesInside3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesByNormal3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesByNormalInside3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void Project3DNow(C3DPipeline& pipeline, C3DStageCall& call);
void BuildShadingNormals3DNow(C3DPipeline& pipeline, C3DStageCall& call);

void TransformClipSse(C3DPipeline& pipeline, C3DStageCall& call);
void TransformClipSseCamera(C3DPipeline& pipeline, C3DStageCall& call);
void TransformClipSegmentsSse(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesSse(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesInsideSse(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesByNormalSse(C3DPipeline& pipeline, C3DStageCall& call);
void CullFacesByNormalInsideSse(C3DPipeline& pipeline, C3DStageCall& call);
void ProjectSse(C3DPipeline& pipeline, C3DStageCall& call);
void ProjectSseCamera(C3DPipeline& pipeline, C3DStageCall& call);
void BuildShadingNormalsSse(C3DPipeline& pipeline, C3DStageCall& call);
