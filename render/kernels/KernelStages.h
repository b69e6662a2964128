// What the kernel families' stage-one routines share around their own
// arithmetic: the box and occlusion tests' bookkeeping, and the segment walk.
#pragma once

#include "math3d/Camera.h"
#include "render/Mesh.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <cstdint>

// Stage one for a camera that is not a perspective one: the portable routine
// of the entry (the frame's, or the segments'); true when it ran.
//
// A kernel row is reached by the flag word alone, and a camera of another
// mode whose bits the word does not carry (mode 8, for one) reaches it too.
// The kernels project through the eye at the origin only; were they to take
// such a camera as a perspective one, an object crossing a side would be drawn
// on one processor and rejected on another, as the portable stage one rejects
// it (a mode other than 1, 2 or 4 keeps only an object wholly inside). A kernel
// computes what the portable routine of its pass computes, so such a camera
// runs the portable stage one on every family and the picture does not depend
// on the processor.
inline bool RanPortableStageOne(C3DPipeline& p, const C3DStageCall& call)
{
    if (call.camera.GetProjectionMode() == CAMERA_PERSPECTIVE)
        return false;
    if (call.frame)
        p.TransformClip(call.camera, *call.frame, call.mesh, call.flags);
    else
        p.TransformClipSegments(call.camera, call.frames, call.mesh, call.flags);
    return true;
}

// Stage one's tests before any vertex (object space only): the box code into
// the clip union (CLIP_PLANES when the box test does not run), timed, then,
// when the occluder is set and the flag word asks, the occlusion test; true
// when either rejects the object (the clip intersection then CLIP_PLANES).
template <class Box, class Occluded>
bool RejectedBeforeVertices(C3DPipeline& p, uint32_t flags, Box box, Occluded occluded)
{
    p.m_clipUnion = CLIP_PLANES;
    if (!(flags & (PIPE_TRANSFORM | PIPE_BOX_TEST)) || (flags & PIPE_CAMERA_SPACE))
        return false;
    p.StartTiming(TIMING_BOX);
    p.m_clipUnion = box();
    p.StopTiming(TIMING_BOX);
    bool rejected = (p.m_clipUnion & CLIP_OUTSIDE) != 0;
    if (!rejected && p.m_occluder && (flags & PIPE_OCCLUSION)) {
        p.StartTiming(TIMING_OCCLUSION);
        rejected = occluded();
        p.StopTiming(TIMING_OCCLUSION);
    }
    if (rejected)
        p.m_clipIntersection = CLIP_PLANES;
    return rejected;
}

// Folds the clip codes of the mesh's segments into the pipeline's clip
// intersection (from all ones) and union (from 0): segment k, of the mesh's
// k-th segment count, is transformed with frames[k] by
// clip(frame, first, end, all, any), which ANDs and ORs its codes into `all`
// (from 0xFF) and `any` (from 0), the cache flags cleared before it. A segment
// of count 0 consumes its frame; the walk stops at the first of `count`
// vertices, the frames and the counts to run out, so an empty list leaves the
// intersection all ones (the object is not drawn).
template <class Clip> void ClipSegments(C3DPipeline& p, const C3DStageCall& call, uint32_t count, Clip clip)
{
    p.m_clipIntersection = 0xFFFFFFFFu;
    p.m_clipUnion = 0;
    const size_t segments = std::min(call.frames.size(), call.mesh.boneVertexCounts.size());
    uint32_t first = 0;
    for (size_t k = 0; k < segments && first < count; ++k) {
        const uint32_t end = std::min(count, first + call.mesh.boneVertexCounts[k]);
        if (end > first && call.frames[k]) {
            g_KernelCacheFlags = 0;
            uint32_t all = 0xFF, any = 0;
            clip(*call.frames[k], first, end, all, any);
            p.m_clipIntersection &= all;
            p.m_clipUnion |= any;
        }
        first = end;
    }
}
