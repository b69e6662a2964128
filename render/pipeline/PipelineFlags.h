// The words the 3D pipeline passes around: the pipeline flag word built per
// object, the clip code of a transformed vertex, the face code of a face, and
// the value of a setting that is not in force.
#pragma once

#include "math3d/Camera.h"

#include <cstdint>

// Bits of the pipeline flag word. The owner builds it per object; a pass may
// return bits that the owner ORs in before the draw mode is read from it.
enum : uint32_t {
    PIPE_TEXTURE0 = 0x1, // texture stage 0 has coordinates (draw mode)
    PIPE_TEXTURE1 = 0x2, // texture stage 1 has coordinates (draw mode)
    PIPE_GENERIC = 0xFC, // any of these selects the generic draw variant (draw mode)
    PIPE_PARALLEL = 0x200, // camera mode 2: parallel projection (draw mode)
    PIPE_OFFSET_EYE = 0x400, // camera mode 4: projection from the eye offset point (draw mode)
    PIPE_NO_ROUTINE = 0x800, // selects no transform routine (draw mode: generic)
    PIPE_CULLED = 0x1000, // a stage-one kernel culled the faces already
    PIPE_PROJECTED = 0x2000, // a stage-one kernel projected the used vertices already
    PIPE_INSIDE = 0x4000, // every vertex is inside: culling without corner tests
    PIPE_DIFFUSE = 0x20000, // per-vertex diffuse colours (draw mode)
    PIPE_SPECULAR = 0x40000, // per-vertex specular colours or fog (draw mode)
    PIPE_TWO_FRAMES = 0x80000, // flagged vertices follow the parent of the object's frame
    PIPE_TRANSFORM = 0x100000, // transform the object
    PIPE_BOX_TEST = 0x200000, // test the bounding box first
    PIPE_LIGHTING = 0x400000, // light the shading vertices
    PIPE_SPECULAR_LIGHTING = 0x800000, // specular lighting as well
    PIPE_CAMERA_SPACE = 0x1000000, // work in camera space: no box or occlusion test, face normals
    PIPE_OCCLUSION = 0x2000000, // test the box against the occluder when one is set
    PIPE_DEBUG = 0x4000000, // set by the debug drawing; no pass tests it
    PIPE_PRESET_DIFFUSE = 0x10000000, // unlit objects use the diffuse array as prepared
};

// The bits of the flag word that select the draw variant.
constexpr uint32_t kPipeDrawModeMask = 0x60EFF;
// The bits each transform stage selects its routine by.
constexpr uint32_t kPipeStageOneMask = 0x80E00;
constexpr uint32_t kPipeStageTwoMask = 0x1004E00;
constexpr uint32_t kPipeStageThreeMask = 0xE00;

// A setting that is not in force (texture generation mode, diffuse source, fog).
constexpr uint32_t kPipeUnset = 0x10000000;

// The clip code of a vertex: the camera's plane bits (CLIP_LEFT ... CLIP_FAR),
// then the used mark that face culling sets on the corners of visible faces.
constexpr uint8_t CLIP_PLANES = 0x3F;
constexpr uint8_t CLIP_USED = 0x80;
// The face code of a face: not drawn, else the OR of its corners' clip codes.
constexpr uint8_t FACE_HIDDEN = 0x40;

inline uint32_t PipeDrawMode(uint32_t flags)
{
    return flags & kPipeDrawModeMask;
}
// The draw mode reaches the generic draw variant.
inline bool PipeGenericDrawMode(uint32_t flags)
{
    return (flags & (PIPE_GENERIC | PIPE_NO_ROUTINE)) != 0;
}
