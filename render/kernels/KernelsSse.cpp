// The vertex kernels of the SSE family, with the processor's own instructions:
//
// - the grouped kernels (objects in the object's space): positions and face
//   planes read from the mesh's grouped copies (four vertices or faces, one
//   coordinate side by side), eight vertices a step in stage one, clip codes
//   assembled from comparison masks through g_BitExpandTable, the positions
//   left grouped until stage three turns the used groups into records;
// - the single-vertex kernels (camera-space objects and segmented meshes): one
//   vertex a vector operation from the ordinary positions, the transform in its
//   diagonal form, face visibility from the camera-space face normals, the
//   shading normals rebuilt from them.
//
// Reciprocals and reciprocal roots are the processor's estimates, unrefined
// (os/estimate.h).
// The arithmetic runs with the control word 0x7F80 (every exception masked,
// rounding toward zero), loaded by CSseMode around it and the caller's value
// put back before the routine returns; the eye and the transform's frames come
// from the 3D foundation in the caller's mode.
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Transform.h"
#include "os/estimate.h"
#include "os/ssemode.h"
#include "render/Mesh.h"
#include "render/kernels/KernelStages.h"
#include "render/kernels/VertexKernels.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

alignas(16) uint64_t g_BitExpandTable[256];

void InitSseTables()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint64_t entry = 0;
        for (uint32_t j = 0; j < 8; ++j)
            entry |= uint64_t((i >> j) & 1) << (8 * j);
        g_BitExpandTable[i] = entry;
    }
}

namespace {

// The control word of the arithmetic: exceptions masked, rounding toward zero.
constexpr unsigned kSseControl = 0x7F80;

// Loads kSseControl for its lifetime and puts the caller's value back.
class CSseMode : public COsSseMode {
public:
    CSseMode()
        : COsSseMode(kSseControl)
    {
    }
};

// The positions of the current call are in grouped form (the grouped stage one
// wrote them); cleared with the other cache bits by every call.
constexpr uint32_t KERNEL_CACHE_GROUPED = 0x4;

// What the SSE kernels keep for the object of the current call.
struct alignas(16) CSseKernelCache {
    C3DTransform transform; // object to camera, as built (the occlusion test reads it)
    // The grouped form: each coefficient in every lane (the fused path folds the
    // focal lengths in).
    __m128 m[3][3];
    __m128 t[3];
    __m128 diagonal[4]; // (m00 m11 m22 0), (m01 m12 m20 0), (m02 m10 m21 0), (tx ty tz 0)
    __m128 box[3]; // rows X, Y, Z: the camera-space box centre in lane 0, its scaled axes in lanes 1-3
};

CSseKernelCache g_KernelCache;

__m128 Splat(float v)
{
    return _mm_set1_ps(v);
}

float Lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}

// The object-to-camera transform of the call, built once by the 3D foundation
// (the frames brought up to date, in the caller's mode; the camera scale
// divided truly), kept in the grouped and the diagonal forms.
CSseKernelCache& BuildTransform(const C3DCamera& camera, const C3DFrame& frame)
{
    CSseKernelCache& s = g_KernelCache;
    if (g_KernelCacheFlags & KERNEL_CACHE_MATRIX)
        return s;
    s.transform = C3DTransform(camera.GetFrame(), frame, TRANSFORM_ALL);
    const C3DMatrix& m = s.transform.rotation;
    const C3DVector& t = s.transform.translation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s.m[r][c] = Splat(m.m[r][c]);
    s.t[0] = Splat(t.x);
    s.t[1] = Splat(t.y);
    s.t[2] = Splat(t.z);
    s.diagonal[0] = _mm_setr_ps(m.m[0][0], m.m[1][1], m.m[2][2], 0.0f);
    s.diagonal[1] = _mm_setr_ps(m.m[0][1], m.m[1][2], m.m[2][0], 0.0f);
    s.diagonal[2] = _mm_setr_ps(m.m[0][2], m.m[1][0], m.m[2][1], 0.0f);
    s.diagonal[3] = _mm_setr_ps(t.x, t.y, t.z, 0.0f);
    g_KernelCacheFlags |= KERNEL_CACHE_MATRIX;
    return s;
}

__m128 Abs(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// Lanes 1 + 2 + 3 of v in lane 0.
float SumOfAxes(__m128 v)
{
    const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 b = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 c = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    return Lane0(_mm_add_ss(_mm_add_ss(a, b), c));
}

// The box clip code: 0 inside, CLIP_OUTSIDE wholly outside one plane, else the
// planes it crosses; every comparison strict. Caches the camera-space box.
uint32_t SseClipBox(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    CSseKernelCache& s = g_KernelCache;
    if (!(g_KernelCacheFlags & KERNEL_CACHE_BOX)) {
        BuildTransform(camera, frame);
        CSseMode mode;
        const __m128 rows[3] = { _mm_loadu_ps(mesh.boxMatrix[0]), _mm_loadu_ps(mesh.boxMatrix[1]),
            _mm_loadu_ps(mesh.boxMatrix[2]) };
        for (int r = 0; r < 3; ++r) {
            const __m128 sum
                = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.m[r][0], rows[0]), _mm_mul_ps(s.m[r][1], rows[1])),
                    _mm_mul_ps(s.m[r][2], rows[2]));
            s.box[r] = _mm_add_ss(sum, s.t[r]); // the translation moves the centre alone
        }
        g_KernelCacheFlags |= KERNEL_CACHE_BOX;
    }
    CSseMode mode;
    const float centreZ = Lane0(s.box[2]);
    const float depth = SumOfAxes(Abs(s.box[2]));
    uint32_t code = 0;
    const float towardNear = camera.m_Near - centreZ, pastFar = centreZ - camera.m_Far;
    if (towardNear > depth || pastFar > depth)
        return CLIP_OUTSIDE;
    if (towardNear > -depth)
        code |= CLIP_NEAR;
    if (pastFar > -depth)
        code |= CLIP_FAR;
    // Left and right from the rows X and Z, top and bottom from Y and Z.
    const struct {
        const C3DVector* normal;
        bool vertical;
        uint32_t bit;
    } sides[4] = { { &camera.m_LeftPlane, false, CLIP_LEFT }, { &camera.m_RightPlane, false, CLIP_RIGHT },
        { &camera.m_TopPlane, true, CLIP_TOP }, { &camera.m_BottomPlane, true, CLIP_BOTTOM } };
    for (const auto& side : sides) {
        const __m128 d = side.vertical ? _mm_add_ps(_mm_mul_ps(Splat(side.normal->y), s.box[1]),
                             _mm_mul_ps(Splat(side.normal->z), s.box[2]))
                                       : _mm_add_ps(_mm_mul_ps(Splat(side.normal->x), s.box[0]),
                                           _mm_mul_ps(Splat(side.normal->z), s.box[2]));
        const float centre = Lane0(d), extent = SumOfAxes(Abs(d));
        if (centre > extent)
            return CLIP_OUTSIDE;
        if (extent > std::fabs(centre))
            code |= side.bit;
    }
    return code;
}

// One 0/1 byte per lane of an 8-lane mask, moved to bit `bit` of each byte.
uint64_t ExpandMask(__m128 first, __m128 second, uint32_t bit)
{
    const uint32_t mask = uint32_t(_mm_movemask_ps(first)) | uint32_t(_mm_movemask_ps(second)) << 4;
    return g_BitExpandTable[mask] << bit;
}

// Row r of the grouped transform applied to the lanes (x, y, z).
__m128 GroupRow(const CSseKernelCache& s, int r, __m128 x, __m128 y, __m128 z)
{
    return _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.m[r][0], x), _mm_mul_ps(s.m[r][1], y)), _mm_mul_ps(s.m[r][2], z)),
        s.t[r]);
}

struct CCodeFolds {
    uint32_t all, any;
};

// Grouped positions and clip codes of `steps` steps of eight vertices; the AND
// and OR of every code written. Each plane is tested on its own.
CCodeFolds SseTransformClip(const C3DCamera& camera, const C3DFrame& frame, const C3DVertexBlock* in,
    C3DVertexBlock* positions, uint8_t* codes, uint32_t steps)
{
    const CSseKernelCache& s = BuildTransform(camera, frame);
    CSseMode mode;
    const __m128 nearZ = Splat(camera.m_Near), farZ = Splat(camera.m_Far);
    const __m128 left = Splat(camera.m_WindowLeft), right = Splat(camera.m_WindowRight);
    const __m128 top = Splat(camera.m_WindowTop), bottom = Splat(camera.m_WindowBottom);
    uint64_t all = ~uint64_t(0), any = 0;
    for (uint32_t step = 0; step < steps; ++step) {
        __m128 x[2], y[2], z[2];
        for (int g = 0; g < 2; ++g) {
            const C3DVertexBlock& b = in[2 * step + g];
            const __m128 px = _mm_load_ps(b.x), py = _mm_load_ps(b.y), pz = _mm_load_ps(b.z);
            x[g] = GroupRow(s, 0, px, py, pz);
            y[g] = GroupRow(s, 1, px, py, pz);
            z[g] = GroupRow(s, 2, px, py, pz);
            C3DVertexBlock& out = positions[2 * step + g];
            _mm_store_ps(out.x, x[g]);
            _mm_store_ps(out.y, y[g]);
            _mm_store_ps(out.z, z[g]);
        }
        _mm_prefetch(reinterpret_cast<const char*>(in + 2 * step + 4), _MM_HINT_NTA);
        const uint64_t code = ExpandMask(_mm_cmpnle_ps(nearZ, z[0]), _mm_cmpnle_ps(nearZ, z[1]), 4)
            | ExpandMask(_mm_cmplt_ps(farZ, z[0]), _mm_cmplt_ps(farZ, z[1]), 5)
            | ExpandMask(
                _mm_cmplt_ps(_mm_mul_ps(right, z[0]), x[0]), _mm_cmplt_ps(_mm_mul_ps(right, z[1]), x[1]), 2)
            | ExpandMask(
                _mm_cmpnle_ps(_mm_mul_ps(left, z[0]), x[0]), _mm_cmpnle_ps(_mm_mul_ps(left, z[1]), x[1]), 0)
            | ExpandMask(
                _mm_cmplt_ps(_mm_mul_ps(bottom, z[0]), y[0]), _mm_cmplt_ps(_mm_mul_ps(bottom, z[1]), y[1]), 3)
            | ExpandMask(
                _mm_cmpnle_ps(_mm_mul_ps(top, z[0]), y[0]), _mm_cmpnle_ps(_mm_mul_ps(top, z[1]), y[1]), 1);
        std::memcpy(codes + 8 * step, &code, 8);
        all &= code;
        any |= code;
    }
    CCodeFolds folds { 0xFF, 0 };
    for (int j = 0; j < 8; ++j) {
        folds.all &= uint32_t(all >> (8 * j)) & 0xFF;
        folds.any |= uint32_t(any >> (8 * j)) & 0xFF;
    }
    return folds;
}

// The projection's camera values in every lane.
struct CSseProjection {
    __m128 fx, fy, cx, cy, a, b;

    explicit CSseProjection(const C3DCamera& camera)
        : fx(Splat(camera.m_FocalX))
        , fy(Splat(camera.m_FocalY))
        , cx(Splat(camera.m_CenterX))
        , cy(Splat(camera.m_CenterY))
        , a(Splat(camera.m_DepthA))
        , b(Splat(camera.m_DepthB))
    {
    }
    // A group of screen values (X0..X3, Y0..Y3, depth0..3, r0..3) from x and y
    // already times the focal lengths and r = 1/z.
    void Store(__m128 x, __m128 y, __m128 r, float* out) const
    {
        _mm_store_ps(out, _mm_add_ps(_mm_mul_ps(x, r), cx));
        _mm_store_ps(out + 4, _mm_add_ps(_mm_mul_ps(y, r), cy));
        _mm_store_ps(out + 8, _mm_sub_ps(a, _mm_mul_ps(b, r)));
        _mm_store_ps(out + 12, r);
    }
};

// The fused transform and projection of an object wholly inside: grouped screen
// values of `steps` steps of eight vertices, the focal lengths folded into the
// cached rows first (no position, no clip code).
void SseTransformProject(
    const C3DCamera& camera, const C3DFrame& frame, const C3DVertexBlock* in, float* screen, uint32_t steps)
{
    CSseKernelCache& s = BuildTransform(camera, frame);
    CSseMode mode;
    const CSseProjection project(camera);
    for (int c = 0; c < 3; ++c) {
        s.m[0][c] = _mm_mul_ps(s.m[0][c], project.fx);
        s.m[1][c] = _mm_mul_ps(s.m[1][c], project.fy);
    }
    s.t[0] = _mm_mul_ps(s.t[0], project.fx);
    s.t[1] = _mm_mul_ps(s.t[1], project.fy);
    for (uint32_t group = 0; group < 2 * steps; ++group) {
        const C3DVertexBlock& b = in[group];
        const __m128 px = _mm_load_ps(b.x), py = _mm_load_ps(b.y), pz = _mm_load_ps(b.z);
        _mm_prefetch(reinterpret_cast<const char*>(in + group + 2), _MM_HINT_NTA);
        const __m128 r = OsRcpPs(GroupRow(s, 2, px, py, pz));
        project.Store(GroupRow(s, 0, px, py, pz), GroupRow(s, 1, px, py, pz), r, screen + 16 * group);
    }
}

// The four clip codes of group g hold a used mark.
bool GroupUsed(const uint8_t* codes, uint32_t g)
{
    uint32_t four;
    std::memcpy(&four, codes + 4 * g, 4);
    return (four & 0x80808080u) != 0;
}

// The vertices of the first `count` whose code has the used mark and not the
// near bit (those whose screen records mean something).
uint32_t CountProjected(const uint8_t* codes, uint32_t count)
{
    uint32_t projected = 0;
    for (uint32_t i = 0; i < count; ++i)
        projected += (codes[i] & (CLIP_USED | CLIP_NEAR)) == CLIP_USED ? 1 : 0;
    return projected;
}

// Grouped screen values of the groups with a used vertex, from the grouped positions.
void SseProject(const C3DCamera& camera, const C3DVertexBlock* positions, const uint8_t* codes, float* screen,
    uint32_t groups)
{
    CSseMode mode;
    const CSseProjection project(camera);
    for (uint32_t g = 0; g < groups; ++g) {
        if (!GroupUsed(codes, g))
            continue;
        const C3DVertexBlock& b = positions[g];
        const __m128 r = OsRcpPs(_mm_load_ps(b.z));
        project.Store(_mm_mul_ps(_mm_load_ps(b.x), project.fx), _mm_mul_ps(_mm_load_ps(b.y), project.fy), r,
            screen + 16 * g);
    }
}

// Groups of twelve (positions) or sixteen (screen) floats rewritten in place as
// four records, for the groups with a used vertex, from the last down: a
// group's records start at or after its own grouped data, and every group
// above has been read before they are written.
template <uint32_t Rows> void SoAToAoS(float* array, const uint8_t* codes, uint32_t groups)
{
    for (uint32_t g = groups; g-- > 0;) {
        if (!GroupUsed(codes, g))
            continue;
        const float* in = array + Rows * 4 * g;
        __m128 a = _mm_load_ps(in), b = _mm_load_ps(in + 4), c = _mm_load_ps(in + 8);
        __m128 d = Rows == 4 ? _mm_load_ps(in + 12) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(a, b, c, d);
        float* out = array + 16 * g;
        _mm_store_ps(out, a);
        _mm_store_ps(out + 4, b);
        _mm_store_ps(out + 8, c);
        _mm_store_ps(out + 12, d);
    }
}

void SseSoA3ToAoS(C3DVector4* positions, const uint8_t* codes, uint32_t groups)
{
    SoAToAoS<3>(&positions->x, codes, groups);
}

void SseSoA4ToAoS(C3DVector4* screen, const uint8_t* codes, uint32_t groups)
{
    SoAToAoS<4>(&screen->x, codes, groups);
}

// The face code of a face turned to the eye, its corners marked: inside, 0 and
// the corners exactly CLIP_USED; else, unless all three lie outside one plane,
// the OR of the three codes once marked.
template <bool Inside> uint8_t KeepFace(uint8_t* clip, uint16_t a, uint16_t b, uint16_t c)
{
    if constexpr (Inside) {
        clip[a] = clip[b] = clip[c] = CLIP_USED;
        return 0;
    } else {
        const uint8_t ca = clip[a], cb = clip[b], cc = clip[c];
        if (ca & cb & cc & CLIP_PLANES)
            return FACE_HIDDEN;
        clip[a] = uint8_t(ca | CLIP_USED);
        clip[b] |= CLIP_USED;
        clip[c] |= CLIP_USED;
        return uint8_t(ca | cb | cc | CLIP_USED);
    }
}

// Object space, four faces a step from the grouped planes: a face is turned to
// the eye when d < n . E (one whose plane holds the eye is culled). The loop
// handles `groups` groups (with a clip test, also stopping at the planes' end
// marker); filler lanes get FACE_HIDDEN.
template <bool Inside>
void SseCullFacesGrouped(const C3DVector& eye, const C3DPlaneBlock* planes, uint32_t faces,
    const uint16_t* corners, uint8_t* clip, uint8_t* faceCodes)
{
    CSseMode mode;
    const __m128 ex = Splat(eye.x), ey = Splat(eye.y), ez = Splat(eye.z);
    const uint32_t groups = (faces + 3) / 4;
    for (uint32_t g = 0; g < groups; ++g) {
        const C3DPlaneBlock& p = planes[g];
        if (!Inside && g > 0 && std::bit_cast<uint32_t>(p.nx[0]) == kMeshEndMarker)
            break;
        const __m128 dot
            = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(p.nx), ex), _mm_mul_ps(_mm_load_ps(p.ny), ey)),
                _mm_mul_ps(_mm_load_ps(p.nz), ez));
        // Lanes past the faces never count as turned to the eye (an eye far enough
        // away would pass the filler's largest float).
        const uint32_t real = std::min(faces - 4 * g, 4u);
        const uint32_t visible
            = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(p.d), dot))) & ((1u << real) - 1);
        uint8_t* out = faceCodes + 4 * g;
        if constexpr (Inside) {
            const uint32_t four = (uint32_t(g_BitExpandTable[visible]) << 6) ^ 0x40404040u;
            std::memcpy(out, &four, 4);
        } else {
            std::memset(out, FACE_HIDDEN, 4);
        }
        for (uint32_t bits = visible; bits; bits &= bits - 1) {
            const uint32_t f = 4 * g + uint32_t(std::countr_zero(bits));
            const uint8_t code
                = KeepFace<Inside>(clip, corners[3 * f], corners[3 * f + 1], corners[3 * f + 2]);
            if constexpr (!Inside)
                out[f - 4 * g] = code;
        }
    }
}

// The vertices and faces the kernels handle: the mesh's counts, within the
// arrays' whole steps (ReserveForMesh makes room for them: eight vertices and
// the record after an odd last one, four faces).
uint32_t Vertices(const C3DPipeline& p, const C3DMesh& mesh)
{
    return std::min(MeshVertexCount(mesh), p.m_vertexCapacity & ~7u);
}

uint32_t Faces(const C3DPipeline& p, const C3DMesh& mesh, bool planes)
{
    return std::min(MeshFaceCount(mesh, planes), p.m_faceCapacity & ~3u);
}

// The mesh carries the grouped copies the grouped kernels read: 2 * ceil(n / 8)
// vertex groups, and ceil(faces / 4) plane groups and the end marker.
bool HasGroupedVertices(const C3DMesh& mesh, uint32_t vertices)
{
    return mesh.vertexBlocks.size() >= size_t((vertices + 7) / 8) * 2;
}

bool HasGroupedPlanes(const C3DMesh& mesh, uint32_t faces)
{
    return mesh.facePlaneBlocks.size() > size_t((faces + 3) / 4);
}

// ---- The single-vertex kernels ----

// Positions and clip codes of `count` vertices, one a step, in the diagonal
// form; at the right, bottom and far bounds equality counts as outside.
CCodeFolds SseTransformClipAoS(const C3DCamera& camera, const C3DFrame& frame, const C3DVector* in,
    C3DVector4* positions, uint8_t* codes, uint32_t count)
{
    const CSseKernelCache& s = BuildTransform(camera, frame);
    CSseMode mode;
    const __m128 window
        = _mm_setr_ps(camera.m_WindowLeft, camera.m_WindowTop, camera.m_WindowRight, camera.m_WindowBottom);
    const __m128 depths = _mm_setr_ps(camera.m_Near, camera.m_Far, 0.0f, 0.0f);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 c0 = s.diagonal[0], c1 = s.diagonal[1], c2 = s.diagonal[2], t = s.diagonal[3];
    CCodeFolds folds { 0xFF, 0 };
    for (uint32_t i = 0; i < count; ++i) {
        // Sixteen bytes: the float after z is read and dropped.
        const __m128 v = _mm_loadu_ps(&in[i].x);
        _mm_prefetch(reinterpret_cast<const char*>(in + i + 4), _MM_HINT_NTA);
        const __m128 yzx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 zxy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 p = _mm_and_ps(
            _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, v), _mm_mul_ps(c1, yzx)), _mm_mul_ps(c2, zxy)), t),
            xyz);
        _mm_store_ps(&positions[i].x, p);
        const __m128 z = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
        // x < left z, y < top z, x < right z, y < bottom z; z < near, z < far.
        const uint32_t sides = uint32_t(_mm_movemask_ps(
            _mm_cmplt_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 1, 0)), _mm_mul_ps(z, window))));
        const uint32_t depth = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(z, depths))) & 3;
        const uint32_t code = (sides ^ 0xC) | (depth ^ 2) << 4;
        codes[i] = uint8_t(code);
        folds.all &= code;
        folds.any |= code;
    }
    return folds;
}

// Camera space: the face normal (n.x, n.y, n.z, n.y) of each face from its
// camera-space corners; a face is turned to the eye when the sign of n . P0 is
// set (-0 kept, +0 culled). Faces in order up to the corners' end marker.
template <bool Inside>
void SseCullFacesByNormal(const uint16_t* corners, uint32_t faces, const C3DVector4* positions, uint8_t* clip,
    C3DVector4* normals, uint8_t* faceCodes)
{
    CSseMode mode;
    for (uint32_t f = 0; f < faces; ++f) {
        const uint16_t a = corners[3 * f], b = corners[3 * f + 1], c = corners[3 * f + 2];
        if (f > 0 && a == kMeshListEnd)
            break;
        const __m128 p0 = _mm_loadu_ps(&positions[a].x);
        const __m128 e1 = _mm_sub_ps(_mm_loadu_ps(&positions[b].x), p0);
        const __m128 e2 = _mm_sub_ps(_mm_loadu_ps(&positions[c].x), p0);
        const __m128 n = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1)),
                                        _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 1, 0, 2))),
            _mm_mul_ps(_mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 1, 0, 2)),
                _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1))));
        _mm_storeu_ps(&normals[f].x, _mm_shuffle_ps(n, n, _MM_SHUFFLE(1, 2, 1, 0)));
        const __m128 d = _mm_mul_ps(n, p0);
        const __m128 facing = _mm_add_ss(_mm_add_ss(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1))),
            _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2)));
        faceCodes[f] = (_mm_movemask_ps(facing) & 1) ? KeepFace<Inside>(clip, a, b, c) : FACE_HIDDEN;
    }
}

// Screen records of pairs of vertices: both records of a pair in which either
// vertex is used and not nearer than near (for an odd count the record after
// the last too).
void SseProjectAoS(const C3DCamera& camera, const C3DVector4* positions, const uint8_t* codes,
    C3DVector4* screen, uint32_t pairs)
{
    CSseMode mode;
    const __m128 focal = _mm_setr_ps(camera.m_FocalX, camera.m_FocalX, camera.m_FocalY, camera.m_FocalY);
    const __m128 centre = _mm_setr_ps(camera.m_CenterX, camera.m_CenterX, camera.m_CenterY, camera.m_CenterY);
    const __m128 a = Splat(camera.m_DepthA), b = Splat(camera.m_DepthB);
    constexpr uint8_t kMask = CLIP_USED | CLIP_NEAR;
    for (uint32_t k = 0; k < pairs; ++k) {
        const uint32_t i = 2 * k;
        if ((codes[i] & kMask) != CLIP_USED && (codes[i + 1] & kMask) != CLIP_USED)
            continue;
        const __m128 p0 = _mm_loadu_ps(&positions[i].x), p1 = _mm_loadu_ps(&positions[i + 1].x);
        const __m128 xy = _mm_unpacklo_ps(p0, p1); // x0 x1 y0 y1
        const __m128 zw = _mm_unpackhi_ps(p0, p1); // z0 z1 w0 w1
        const __m128 r = OsRcpPs(_mm_movelh_ps(zw, zw)); // r0 r1 r0 r1
        const __m128 sxy = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(xy, focal), r), centre); // X0 X1 Y0 Y1
        const __m128 dr = _mm_movelh_ps(_mm_sub_ps(a, _mm_mul_ps(b, r)), r); // D0 D1 r0 r1
        const __m128 t1 = _mm_shuffle_ps(sxy, sxy, _MM_SHUFFLE(3, 1, 2, 0)); // X0 Y0 X1 Y1
        const __m128 t2 = _mm_shuffle_ps(dr, dr, _MM_SHUFFLE(3, 1, 2, 0)); // D0 r0 D1 r1
        _mm_storeu_ps(&screen[i].x, _mm_movelh_ps(t1, t2));
        _mm_storeu_ps(&screen[i + 1].x, _mm_movehl_ps(t2, t1));
    }
}

// The fourth word of a shading normal that a face touched.
constexpr uint32_t kSlotTouched = 0xFFFFFFFFu;

// (x, y, z) of v times the reciprocal-root estimate of its squared length, the
// fourth lane zero; a vector of zero length stays zero.
__m128 UnitEstimate(__m128 v)
{
    const __m128 squares = _mm_mul_ps(v, v);
    const __m128 length2
        = _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1))),
            _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    if (!(Lane0(length2) > 0.0f))
        return _mm_setzero_ps();
    const __m128 scale = OsRsqrtSs(length2);
    return _mm_and_ps(_mm_mul_ps(v, _mm_shuffle_ps(scale, scale, 0)), xyz);
}

// The shading normals of camera-space mode from the face normals: each face
// turned to the eye, or with a used corner, adds its unit normal at its three
// corners' slots; then every touched slot is made unit length.
void SseBuildShadingNormals(const uint16_t* slotOf, uint32_t faces, const C3DVector4* faceNormals,
    const uint8_t* faceCodes, const uint16_t* corners, const uint8_t* clip, uint32_t vertices,
    C3DVector4* records, uint32_t slots)
{
    CSseMode mode;
    std::fill_n(records, slots, C3DVector4());
    const __m128 touched = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int32_t(kSlotTouched)));
    for (uint32_t f = 0; f < faces; ++f) {
        if (f > 0 && slotOf[3 * f] == kMeshListEnd)
            break;
        bool taken = !(faceCodes[f] & FACE_HIDDEN);
        for (uint32_t c = 3 * f; c < 3 * f + 3 && !taken; ++c)
            taken = corners[c] < vertices && (clip[corners[c]] & CLIP_USED);
        if (!taken)
            continue;
        const __m128 unit = UnitEstimate(_mm_loadu_ps(&faceNormals[f].x));
        for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
            if (slotOf[c] >= slots)
                continue;
            float* r = &records[slotOf[c]].x;
            _mm_storeu_ps(r, _mm_or_ps(_mm_add_ps(_mm_loadu_ps(r), unit), touched));
        }
    }
    for (uint32_t j = 0; j < slots; ++j) {
        float* r = &records[j].x;
        const __m128 v = _mm_loadu_ps(r);
        if (_mm_movemask_ps(v) & 0x8)
            _mm_storeu_ps(r, _mm_or_ps(UnitEstimate(v), touched));
    }
}

// ---- The stage routines ----

// The eye: the camera in the object's space, stored in the pipeline.
C3DVector Eye(C3DPipeline& p, const C3DStageCall& call)
{
    p.m_eye = p.ObjectSpacePoint(call.camera.GetFrame(), *call.frame, C3DVector());
    return p.m_eye;
}

template <bool Inside> void CullGrouped(C3DPipeline& p, C3DStageCall& call)
{
    const C3DMesh& mesh = call.mesh;
    const uint32_t faces = Faces(p, mesh, true);
    if (!HasGroupedPlanes(mesh, faces)) {
        // A mesh without the grouped plane copy: the portable culling.
        if constexpr (Inside)
            p.CullFacesInside(call.camera, *call.frame, mesh);
        else
            p.CullFaces(call.camera, *call.frame, mesh);
        return;
    }
    const C3DVector eye = Eye(p, call);
    SseCullFacesGrouped<Inside>(eye, mesh.facePlaneBlocks.data(), faces, mesh.corners.data(),
        p.m_clipCodes.data(), p.m_faceCodes.data());
}

// Stage one of a camera-space object: positions and codes of every vertex.
void ClipCameraSpace(C3DPipeline& p, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    p.m_clipUnion = CLIP_PLANES;
    p.StartTiming(TIMING_STAGE_ONE);
    const CCodeFolds folds = SseTransformClipAoS(
        camera, frame, mesh.positions.data(), p.m_positions.data(), p.m_clipCodes.data(), Vertices(p, mesh));
    p.m_clipIntersection = folds.all;
    p.m_clipUnion = folds.any;
    p.StopTiming(TIMING_STAGE_ONE);
}

} // namespace

void TransformClipSse(C3DPipeline& p, C3DStageCall& call)
{
    if (RanPortableStageOne(p, call))
        return;
    const C3DCamera& camera = call.camera;
    const C3DFrame& frame = *call.frame;
    const C3DMesh& mesh = call.mesh;
    const uint32_t count = Vertices(p, mesh);
    if (!HasGroupedVertices(mesh, count)) {
        // A mesh without the grouped position copy: one vertex at a time.
        ClipCameraSpace(p, camera, frame, mesh);
        return;
    }
    // The occlusion test reads the transform the box test cached.
    if (RejectedBeforeVertices(
            p, call.flags, [&] { return SseClipBox(camera, frame, mesh); },
            [&] { return p.IsBoxOccludedSse(camera, g_KernelCache.transform, mesh.bounds); }))
        return;
    p.StartTiming(TIMING_STAGE_ONE);
    const uint32_t steps = (count + 7) / 8;
    const C3DVertexBlock* in = mesh.vertexBlocks.data();
    if (p.m_clipUnion == 0) {
        call.flags |= PIPE_PROJECTED;
        p.m_clipIntersection = 0;
        std::fill_n(p.m_clipCodes.data(), 8 * steps, uint8_t(0));
        CullGrouped<true>(p, call);
        call.flags |= PIPE_CULLED;
        SseTransformProject(camera, frame, in, &p.m_screen.data()->x, steps);
        SseSoA4ToAoS(p.m_screen.data(), p.m_clipCodes.data(), (count + 3) / 4);
        p.m_projectedVertices += CountProjected(p.m_clipCodes.data(), count);
    } else {
        const CCodeFolds folds = SseTransformClip(camera, frame, in,
            reinterpret_cast<C3DVertexBlock*>(p.m_positions.data()), p.m_clipCodes.data(), steps);
        g_KernelCacheFlags |= KERNEL_CACHE_GROUPED;
        p.m_clipIntersection = folds.all;
        p.m_clipUnion = folds.any;
    }
    p.StopTiming(TIMING_STAGE_ONE);
}

void TransformClipSseCamera(C3DPipeline& p, C3DStageCall& call)
{
    if (RanPortableStageOne(p, call))
        return;
    ClipCameraSpace(p, call.camera, *call.frame, call.mesh);
}

void TransformClipSegmentsSse(C3DPipeline& p, C3DStageCall& call)
{
    const C3DCamera& camera = call.camera;
    const C3DMesh& mesh = call.mesh;
    if (RanPortableStageOne(p, call))
        return;
    p.StartTiming(TIMING_STAGE_ONE);
    ClipSegments(p, call, Vertices(p, mesh),
        [&](const C3DFrame& frame, uint32_t first, uint32_t end, uint32_t& all, uint32_t& any) {
            const CCodeFolds folds = SseTransformClipAoS(camera, frame, mesh.positions.data() + first,
                p.m_positions.data() + first, p.m_clipCodes.data() + first, end - first);
            all &= folds.all;
            any |= folds.any;
        });
    p.StopTiming(TIMING_STAGE_ONE);
}

void CullFacesSse(C3DPipeline& p, C3DStageCall& call)
{
    CullGrouped<false>(p, call);
}

void CullFacesInsideSse(C3DPipeline& p, C3DStageCall& call)
{
    CullGrouped<true>(p, call);
}

void CullFacesByNormalSse(C3DPipeline& p, C3DStageCall& call)
{
    SseCullFacesByNormal<false>(call.mesh.corners.data(), Faces(p, call.mesh, false), p.m_positions.data(),
        p.m_clipCodes.data(), p.m_faceNormals.data(), p.m_faceCodes.data());
}

void CullFacesByNormalInsideSse(C3DPipeline& p, C3DStageCall& call)
{
    SseCullFacesByNormal<true>(call.mesh.corners.data(), Faces(p, call.mesh, false), p.m_positions.data(),
        p.m_clipCodes.data(), p.m_faceNormals.data(), p.m_faceCodes.data());
}

void ProjectSseCamera(C3DPipeline& p, C3DStageCall& call)
{
    const uint32_t count = Vertices(p, call.mesh);
    SseProjectAoS(
        call.camera, p.m_positions.data(), p.m_clipCodes.data(), p.m_screen.data(), (count + 1) / 2);
    p.m_projectedVertices += CountProjected(p.m_clipCodes.data(), count);
}

void ProjectSse(C3DPipeline& p, C3DStageCall& call)
{
    if (!(g_KernelCacheFlags & KERNEL_CACHE_GROUPED)) {
        // Stage one wrote records (another routine ran it): project them so.
        ProjectSseCamera(p, call);
        return;
    }
    const uint32_t count = Vertices(p, call.mesh);
    const uint32_t groups = (count + 3) / 4;
    const uint8_t* codes = p.m_clipCodes.data();
    SseProject(call.camera, reinterpret_cast<const C3DVertexBlock*>(p.m_positions.data()), codes,
        &p.m_screen.data()->x, groups);
    SseSoA3ToAoS(p.m_positions.data(), codes, groups);
    SseSoA4ToAoS(p.m_screen.data(), codes, groups);
    g_KernelCacheFlags &= ~KERNEL_CACHE_GROUPED;
    p.m_projectedVertices += CountProjected(codes, count);
}

void BuildShadingNormalsSse(C3DPipeline& p, C3DStageCall& call)
{
    const C3DMesh& mesh = call.mesh;
    const uint32_t faces = std::min(
        { MeshFaceCount(mesh, false), p.m_faceCapacity, uint32_t(mesh.cornerNormalIndices.size() / 3) });
    SseBuildShadingNormals(mesh.cornerNormalIndices.data(), faces, p.m_faceNormals.data(),
        p.m_faceCodes.data(), mesh.corners.data(), p.m_clipCodes.data(), Vertices(p, mesh),
        p.m_shadingNormals.data(), std::min(mesh.normalCount, p.m_shadingCapacity));
}
