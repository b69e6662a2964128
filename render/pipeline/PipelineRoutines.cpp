/*
 * Maps a pipeline stage, entry point, flag word and processor family to the function that runs it.
 * KernelFamily reduces a feature word to one family, PrepareKernels resets the state that family
 * keeps between calls, and SelectStageRoutine then walks kRows for a matching row. Kernel rows
 * point straight at free functions, while portable rows go through small adapters that unpack a
 * C3DStageCall and call the C3DPipeline member. g_KernelCacheFlags is shared with the kernels, so
 * preparation has to come before stage one.
 */
#include "render/pipeline/PipelineRoutines.h"

#include "platform/Clock.h"
#include "render/kernels/VertexKernels.h"
#include "render/pipeline/Pipeline.h"

uint32_t g_KernelCacheFlags = 0;

// The tests run from the most capable family down and the first hit wins, so a word with both the
// SSE and CMOV bits set gives Sse. Reordering them would hand such a processor the slower kernels.
EKernelFamily KernelFamily(uint32_t features)
{
    if (features & CPU_FEATURE_SSE)
        return EKernelFamily::Sse;
    if (features & CPU_FEATURE_3DNOW)
        return EKernelFamily::Amd3DNow;
    if (features & CPU_FEATURE_CMOV)
        return EKernelFamily::Cmov;
    return EKernelFamily::Portable;
}

const char* KernelFamilyName(EKernelFamily family)
{
    switch (family) {
    case EKernelFamily::Sse:
        return "SSE";
    case EKernelFamily::Amd3DNow:
        return "3DNow!";
    case EKernelFamily::Cmov:
        return "x87";
    // Portable has no case of its own and is named here, together with a value outside the enum,
    // so the result is never null.
    default:
        return "portable";
    }
}

void PrepareKernelsSse()
{
    // Clearing the word makes the kernels load this call's transform and box again; a bit left
    // over from the previous object would pass off that object's matrix as the current one.
    g_KernelCacheFlags = 0;
    // Entry 255 doubles as the mark that the table is built: while it is zero InitSseTables runs,
    // and once it is non-zero later calls skip the work.
    if (g_BitExpandTable[255] == 0)
        InitSseTables();
}

void PrepareKernels3DNow()
{
    g_KernelCacheFlags = 0;
}

void PrepareKernelsCmov()
{
    g_KernelCacheFlags = 0;
}

void PrepareKernels(EKernelFamily family)
{
    switch (family) {
    case EKernelFamily::Sse:
        PrepareKernelsSse();
        break;
    case EKernelFamily::Amd3DNow:
        PrepareKernels3DNow();
        break;
    case EKernelFamily::Cmov:
        PrepareKernelsCmov();
        break;
    // The portable family lands here and leaves g_KernelCacheFlags as it was.
    default:
        break;
    }
}

namespace {

// The stage routines in the table's common form, by their arguments.
template <void (C3DPipeline::*Stage)(const C3DCamera&, const C3DFrame&, const C3DMesh&, uint32_t)>
void WithFrameAndFlags(C3DPipeline& p, C3DStageCall& c)
{
    (p.*Stage)(c.camera, *c.frame, c.mesh, c.flags);
}
// Hands over the span of frames instead of dereferencing c.frame, which is null for the segmented
// entry.
void WithFrames(C3DPipeline& p, C3DStageCall& c)
{
    p.TransformClipSegments(c.camera, c.frames, c.mesh, c.flags);
}
// Dereferences c.frame, so a row that uses this adapter may list the Vertices entry but not
// Segments.
template <void (C3DPipeline::*Stage)(const C3DCamera&, const C3DFrame&, const C3DMesh&)>
void WithFrame(C3DPipeline& p, C3DStageCall& c)
{
    (p.*Stage)(c.camera, *c.frame, c.mesh);
}
// Touches no frame at all, which is why the rows built on it can serve both entry points.
template <void (C3DPipeline::*Stage)(const C3DCamera&, const C3DMesh&)> void WithCamera(C3DPipeline& p, C3DStageCall& c)
{
    (p.*Stage)(c.camera, c.mesh);
}

using P = C3DPipeline;
// The member pointer is a template argument, so each instantiation is an ordinary function that
// fits PStageRoutine. The stage receives the flag word by value, so unlike a kernel a portable
// stage can't change the caller's flags.
constexpr PStageRoutine RunTransformClip = WithFrameAndFlags<&P::TransformClip>;
constexpr PStageRoutine RunTransformClipTwoFrames = WithFrameAndFlags<&P::TransformClipTwoFrames>;
constexpr PStageRoutine RunTransformClipSegments = WithFrames;
constexpr PStageRoutine RunCullFaces = WithFrame<&P::CullFaces>;
constexpr PStageRoutine RunCullFacesInside = WithFrame<&P::CullFacesInside>;
constexpr PStageRoutine RunCullFacesParallel = WithFrame<&P::CullFacesParallel>;
constexpr PStageRoutine RunCullFacesParallelInside = WithFrame<&P::CullFacesParallelInside>;
constexpr PStageRoutine RunCullFacesOffsetEye = WithFrame<&P::CullFacesOffsetEye>;
constexpr PStageRoutine RunCullFacesOffsetEyeInside = WithFrame<&P::CullFacesOffsetEyeInside>;
constexpr PStageRoutine RunCullFacesByNormal = WithCamera<&P::CullFacesByNormal>;
constexpr PStageRoutine RunCullFacesByNormalInside = WithCamera<&P::CullFacesByNormalInside>;
constexpr PStageRoutine RunCullFacesByNormalParallel = WithCamera<&P::CullFacesByNormalParallel>;
constexpr PStageRoutine RunCullFacesByNormalParallelInside = WithCamera<&P::CullFacesByNormalParallelInside>;
constexpr PStageRoutine RunCullFacesByNormalOffsetEye = WithCamera<&P::CullFacesByNormalOffsetEye>;
constexpr PStageRoutine RunCullFacesByNormalOffsetEyeInside = WithCamera<&P::CullFacesByNormalOffsetEyeInside>;
constexpr PStageRoutine RunProject = WithCamera<&P::Project>;
constexpr PStageRoutine RunProjectParallel = WithCamera<&P::ProjectParallel>;
constexpr PStageRoutine RunProjectOffsetEye = WithCamera<&P::ProjectOffsetEye>;
// Written out by hand because the member takes the mesh alone, a signature none of the adapter
// templates accepts.
void RunBuildVertexNormals(C3DPipeline& p, C3DStageCall& c)
{
    p.BuildVertexNormals(c.mesh);
}

// Entry bits for the table: Vertices is 0 and Segments is 1, so V is 1, S is 2 and VS is 3.
// SelectStageRoutine builds its bit with the same shift.
constexpr uint8_t V = 1 << uint8_t(EPipeEntry::Vertices);
constexpr uint8_t S = 1 << uint8_t(EPipeEntry::Segments);
constexpr uint8_t VS = V | S;
constexpr EPipeStage One = EPipeStage::One;
constexpr EPipeStage Two = EPipeStage::Two;
constexpr EPipeStage Three = EPipeStage::Three;
constexpr EPipeStage Normals = EPipeStage::Normals;
constexpr ECameraSpace Any = ECameraSpace::Any;
constexpr ECameraSpace Set = ECameraSpace::Set;

// The SSE, 3DNow! and x87 rows run their families' kernels (render/kernels/).
constexpr C3DStageRow kRows[] = {
    // Stage one: camera-space positions and clip codes.
    { One, V, 0, FAMILY_SSE, Set, "TransformClipSseCamera", TransformClipSseCamera },
    { One, V, 0, FAMILY_SSE, Any, "TransformClipSse", TransformClipSse },
    { One, V, 0, FAMILY_3DNOW, Any, "TransformClip3DNow", TransformClip3DNow },
    { One, V, 0, FAMILY_CMOV, Any, "TransformClipCmov", TransformClipCmov },
    { One, V, 0, FAMILY_PORTABLE, Any, "TransformClip", RunTransformClip },
    { One, V, PIPE_PARALLEL, FAMILY_ALL, Any, "TransformClip", RunTransformClip },
    { One, V, PIPE_OFFSET_EYE, FAMILY_ALL, Any, "TransformClip", RunTransformClip },
    { One, V, PIPE_TWO_FRAMES, FAMILY_ALL, Any, "TransformClipTwoFrames", RunTransformClipTwoFrames },
    { One, V, PIPE_TWO_FRAMES | PIPE_PARALLEL, FAMILY_ALL, Any, "TransformClipTwoFrames",
        RunTransformClipTwoFrames },
    { One, V, PIPE_TWO_FRAMES | PIPE_OFFSET_EYE, FAMILY_ALL, Any, "TransformClipTwoFrames",
        RunTransformClipTwoFrames },
    { One, S, 0, FAMILY_SSE, Any, "TransformClipSegmentsSse", TransformClipSegmentsSse },
    { One, S, 0, FAMILY_3DNOW, Any, "TransformClipSegments3DNow", TransformClipSegments3DNow },
    { One, S, 0, FAMILY_CMOV, Any, "TransformClipSegmentsCmov", TransformClipSegmentsCmov },
    { One, S, 0, FAMILY_PORTABLE, Any, "TransformClipSegments", RunTransformClipSegments },
    { One, S, PIPE_PARALLEL, FAMILY_ALL, Any, "TransformClipSegments", RunTransformClipSegments },
    { One, S, PIPE_OFFSET_EYE, FAMILY_ALL, Any, "TransformClipSegments", RunTransformClipSegments },

    // Stage two: face codes and used marks.
    { Two, V, 0, FAMILY_SSE, Any, "CullFacesSse", CullFacesSse },
    { Two, V, 0, FAMILY_3DNOW, Any, "CullFaces3DNow", CullFaces3DNow },
    { Two, V, 0, FAMILY_CMOV, Any, "CullFacesCmov", CullFacesCmov },
    { Two, V, 0, FAMILY_PORTABLE, Any, "CullFaces", RunCullFaces },
    { Two, V, PIPE_INSIDE, FAMILY_SSE, Any, "CullFacesInsideSse", CullFacesInsideSse },
    { Two, V, PIPE_INSIDE, FAMILY_3DNOW, Any, "CullFacesInside3DNow", CullFacesInside3DNow },
    { Two, V, PIPE_INSIDE, FAMILY_CMOV, Any, "CullFacesInsideCmov", CullFacesInsideCmov },
    { Two, V, PIPE_INSIDE, FAMILY_PORTABLE, Any, "CullFacesInside", RunCullFacesInside },
    { Two, VS, PIPE_CAMERA_SPACE, FAMILY_SSE, Any, "CullFacesByNormalSse", CullFacesByNormalSse },
    { Two, VS, PIPE_CAMERA_SPACE, FAMILY_3DNOW, Any, "CullFacesByNormal3DNow", CullFacesByNormal3DNow },
    { Two, VS, PIPE_CAMERA_SPACE, FAMILY_CMOV, Any, "CullFacesByNormalCmov", CullFacesByNormalCmov },
    { Two, VS, PIPE_CAMERA_SPACE, FAMILY_PORTABLE, Any, "CullFacesByNormal", RunCullFacesByNormal },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_INSIDE, FAMILY_SSE, Any, "CullFacesByNormalInsideSse",
        CullFacesByNormalInsideSse },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_INSIDE, FAMILY_3DNOW, Any, "CullFacesByNormalInside3DNow",
        CullFacesByNormalInside3DNow },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_INSIDE, FAMILY_CMOV, Any, "CullFacesByNormalInsideCmov",
        CullFacesByNormalInsideCmov },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_INSIDE, FAMILY_PORTABLE, Any, "CullFacesByNormalInside",
        RunCullFacesByNormalInside },
    { Two, V, PIPE_PARALLEL, FAMILY_ALL, Any, "CullFacesParallel", RunCullFacesParallel },
    { Two, V, PIPE_PARALLEL | PIPE_INSIDE, FAMILY_ALL, Any, "CullFacesParallelInside",
        RunCullFacesParallelInside },
    { Two, V, PIPE_OFFSET_EYE, FAMILY_ALL, Any, "CullFacesOffsetEye", RunCullFacesOffsetEye },
    { Two, V, PIPE_OFFSET_EYE | PIPE_INSIDE, FAMILY_ALL, Any, "CullFacesOffsetEyeInside",
        RunCullFacesOffsetEyeInside },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_PARALLEL, FAMILY_ALL, Any, "CullFacesByNormalParallel",
        RunCullFacesByNormalParallel },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_PARALLEL | PIPE_INSIDE, FAMILY_ALL, Any,
        "CullFacesByNormalParallelInside", RunCullFacesByNormalParallelInside },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_OFFSET_EYE, FAMILY_ALL, Any, "CullFacesByNormalOffsetEye",
        RunCullFacesByNormalOffsetEye },
    { Two, VS, PIPE_CAMERA_SPACE | PIPE_OFFSET_EYE | PIPE_INSIDE, FAMILY_ALL, Any,
        "CullFacesByNormalOffsetEyeInside", RunCullFacesByNormalOffsetEyeInside },

    // Stage three: screen records of the used vertices.
    { Three, S, 0, FAMILY_SSE, Any, "ProjectSseCamera", ProjectSseCamera },
    { Three, V, 0, FAMILY_SSE, Set, "ProjectSseCamera", ProjectSseCamera },
    { Three, V, 0, FAMILY_SSE, Any, "ProjectSse", ProjectSse },
    { Three, VS, 0, FAMILY_3DNOW, Any, "Project3DNow", Project3DNow },
    { Three, VS, 0, FAMILY_CMOV, Any, "ProjectCmov", ProjectCmov },
    { Three, VS, 0, FAMILY_PORTABLE, Any, "Project", RunProject },
    { Three, VS, PIPE_PARALLEL, FAMILY_ALL, Any, "ProjectParallel", RunProjectParallel },
    { Three, VS, PIPE_OFFSET_EYE, FAMILY_ALL, Any, "ProjectOffsetEye", RunProjectOffsetEye },

    // The camera-space shading normals.
    { Normals, VS, 0, FAMILY_SSE, Any, "BuildVertexNormalsSse", BuildShadingNormalsSse },
    { Normals, VS, 0, FAMILY_3DNOW, Any, "BuildVertexNormals3DNow", BuildShadingNormals3DNow },
    { Normals, VS, 0, FAMILY_CMOV, Any, "BuildVertexNormalsCmov", BuildShadingNormalsCmov },
    { Normals, VS, 0, FAMILY_PORTABLE, Any, "BuildVertexNormals", RunBuildVertexNormals },
};

uint32_t StageMask(EPipeStage stage)
{
    switch (stage) {
    case EPipeStage::One:
        return kPipeStageOneMask;
    case EPipeStage::Two:
        return kPipeStageTwoMask;
    case EPipeStage::Three:
        return kPipeStageThreeMask;
    // Normals has no mask, so its masked value is 0 whatever the flags are, which equals the value
    // in its rows.
    default:
        return 0;
    }
}

// The shift ties the enum order to the FAMILY_ constants: Portable 0 gives 0x1, Cmov 1 gives 0x2,
// Amd3DNow 2 gives 0x4 and Sse 3 gives 0x8. Reordering EKernelFamily without them would select the
// wrong rows.
uint8_t FamilyBit(EKernelFamily family)
{
    return uint8_t(1u << uint8_t(family));
}

} // namespace

std::span<const C3DStageRow> PipeStageRows()
{
    return kRows;
}

// The masked value must equal the row's value exactly; a row is not taken because it covers some
// of the bits. The segmented entry has stage-two rows only with PIPE_CAMERA_SPACE in the value,
// since the other culling routines need a single frame. The returned pointer refers into kRows and
// stays valid for the whole run.
const C3DStageRow* SelectStageRoutine(EPipeEntry entry, EPipeStage stage, uint32_t flags, EKernelFamily family)
{
    const uint32_t value = flags & StageMask(stage);
    const uint8_t entryBit = uint8_t(1u << uint8_t(entry));
    const uint8_t familyBit = FamilyBit(family);
    // Read from the full flag word, apart from the masked value. For SSE, the Vertices entry and a
    // stage-one value of 0, a set bit picks TransformClipSseCamera; a clear bit fails that row and
    // falls to TransformClipSse below it.
    const bool cameraSpace = (flags & PIPE_CAMERA_SPACE) != 0;
    // Table order is part of the result: the ECameraSpace::Set rows stand before the Any rows with
    // the same key and would never be reached after them.
    for (const C3DStageRow& row : kRows)
        if (row.stage == stage && (row.entries & entryBit) && row.value == value && (row.families & familyBit)
            && (row.cameraSpace == ECameraSpace::Any || cameraSpace))
            return &row;
    // Reached for combinations without a row, such as stage one of the Segments entry with
    // PIPE_TWO_FRAMES in the masked value, so the result needs a null check.
    return nullptr;
}
