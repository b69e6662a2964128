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
// Stage one runs the portable routine for a camera that is not a perspective
// one. Nothing here changes a floating-point mode.
#pragma once

class C3DPipeline;
struct C3DStageCall;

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
