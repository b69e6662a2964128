// The routines of the transform stages, chosen at run time from the stage, the
// pipeline flag word and the processor family, written once as one table.
//
// A row names a stage, the value of the flag word under the stage's mask, the
// processor families it serves and the routine. The first row that matches wins,
// so a family's kernel row comes before the portable row of the same value. The
// kernel rows keep their names (what the selection chose); a family whose
// kernels do not exist yet runs the portable routine of its stage, and a
// family's kernels (render/kernels/) replace the routine of their rows and
// nothing else.
#pragma once

#include <cstdint>
#include <span>

class C3DCamera;
class C3DFrame;
class C3DMesh;
class C3DPipeline;

// Processor families of the vertex kernels.
enum class EKernelFamily : uint8_t {
    Portable,
    Cmov, // x87 with the conditional moves
    Amd3DNow,
    Sse,
};

// The family a processor feature word selects: SSE (bit 25) first, then
// 3DNow! (bit 31), then CMOV (bit 15), else the portable routines.
EKernelFamily KernelFamily(uint32_t features);
const char* KernelFamilyName(EKernelFamily family);

// The cache word shared by the kernels of every family: the object-to-camera
// transform (and the camera-space box) of the current call is in the family's
// scratch. Cleared at the start of every transform call.
enum : uint32_t {
    KERNEL_CACHE_MATRIX = 0x1,
    KERNEL_CACHE_BOX = 0x2,
};
extern uint32_t g_KernelCacheFlags;

// The per-call preparation of each family, run before stage one.
void PrepareKernelsSse();
void PrepareKernels3DNow();
void PrepareKernelsCmov();
// The preparation of the family (nothing for the portable routines).
void PrepareKernels(EKernelFamily family);

// The stages, and which entry point runs them. Normals is the camera-space
// rebuild of the shading normals that the texture and lighting passes share;
// no flag bit selects among its rows, only the processor family.
enum class EPipeStage : uint8_t { One, Two, Three, Normals };
enum class EPipeEntry : uint8_t {
    Vertices, // C3DPipeline::TransformVertices
    Segments, // C3DPipeline::TransformSegments
};

// What a stage routine works on. Stage one of the segmented entry reads the
// frames, every other routine the frame (null for the segmented entry); the
// flag word is the caller's, so that a kernel may set PIPE_CULLED and
// PIPE_PROJECTED in it.
struct C3DStageCall {
    const C3DCamera& camera;
    const C3DFrame* frame;
    std::span<const C3DFrame* const> frames;
    const C3DMesh& mesh;
    uint32_t& flags;
};

using PStageRoutine = void (*)(C3DPipeline& pipeline, C3DStageCall& call);

// Family bits of a row.
enum : uint8_t {
    FAMILY_PORTABLE = 0x1,
    FAMILY_CMOV = 0x2,
    FAMILY_3DNOW = 0x4,
    FAMILY_SSE = 0x8,
    FAMILY_ALL = 0xF,
};
// What a row asks of the camera-space bit (PIPE_CAMERA_SPACE), which no stage
// mask holds.
enum class ECameraSpace : uint8_t { Any, Set };

struct C3DStageRow {
    EPipeStage stage;
    uint8_t entries; // 1 << EPipeEntry
    uint32_t value; // the flag word under the stage's mask
    uint8_t families;
    ECameraSpace cameraSpace;
    const char* name;
    PStageRoutine routine;
};

// The table, in the order it is searched.
std::span<const C3DStageRow> PipeStageRows();
// The row of a stage for a flag word and processor family; null when the stage
// has no routine for that word.
const C3DStageRow* SelectStageRoutine(EPipeEntry entry, EPipeStage stage, uint32_t flags, EKernelFamily family);
