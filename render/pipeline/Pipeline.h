// The transform-and-lighting pipeline every 3D object goes through before it
// is drawn, by the software draw variants and the Direct3D ones alike. For one
// object at a time it brings the mesh's vertices into camera space with clip
// codes, culls the faces, projects the used vertices, gives the two texture
// stages their corner coordinates, lights the shading vertices and computes
// fog, and leaves the results in arrays that the draw variants read. The arrays live as long as the pipeline
// and grow in steps of 2048 elements when a mesh needs more room; they never
// shrink, so steady drawing allocates nothing.
//
// Each array comes from CAlignedAllocator: 64-byte aligned, with readable
// slack after its end for the kernels that load whole lanes.
#pragma once

#include "math3d/Vector.h"
#include "render/AlignedAllocator.h"
#include "render/pipeline/PipelineFlags.h"
#include "render/pipeline/PipelineRoutines.h"

#include <cstdint>
#include <span>
#include <vector>

class C3DCamera;
class C3DFrame;
class C3DMesh;
class COcclusionBuffer;
struct C3DBox;
struct C3DLight;
struct C3DMaterial;
struct C3DTransform;

// A registered light as one object sees it, rebuilt for every object by the
// lighting set-up: in the object's space, or in camera space.
struct C3DPreparedLight {
    C3DVector4 position;
    C3DVector direction; // towards the light
    uint32_t flags = 0;
    C3DVector4 diffuseProduct; // material diffuse x light diffuse x 255, per face group
    C3DVector4 specularProduct; // material specular x light specular x 255, per face group
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f; // attenuation, or the range light's radii
    float spot = 0.0f;
    C3DVector4 ambient, diffuse, specular; // x 255
    float range = 0.0f; // a range spot's 1 / outer radius
    float coneCosine = 0.0f;
    float power = 0.0f; // the material's specular power, per face group
};

// The accumulated times of the passes, in seconds.
enum EPipeTiming : uint32_t {
    TIMING_BOX, // bounding-box test
    TIMING_LIGHTING, // kept by the object renderer
    TIMING_NORMALS, // camera-space normal rebuild
    TIMING_STAGE_ONE, // transform and clip codes
    TIMING_STAGE_TWO, // face culling
    TIMING_TEXCOORDS, // texture coordinates
    TIMING_STAGE_THREE, // projection
    TIMING_DRAW, // kept by the software renderer
    TIMING_OCCLUSION, // occlusion test
    TIMING_COUNT
};

struct C3DTiming {
    double start = 0.0;
    double total = 0.0;
};

class C3DPipeline {
public:
    // Every array built for the capacities (the shading capacity equal to the
    // vertex capacity), the per-object settings reset.
    C3DPipeline(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t lightCapacity);
    virtual ~C3DPipeline() = default;
    C3DPipeline(const C3DPipeline&) = delete;
    C3DPipeline& operator=(const C3DPipeline&) = delete;

    // Rebuilds the groups whose capacity changes (their contents become zero,
    // face normals (0, 0, 1, 0)); a light capacity of 0 keeps the prepared
    // lights. The capacities are stored once every group is built.
    void Resize(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t shadingCapacity, uint32_t lightCapacity);
    // Grows each capacity the mesh's counts pass to the next multiple of 2048
    // above its count (the vertex count taken up to a multiple of 8, the face
    // count of 4: the vector kernels' whole steps). The shading capacity covers
    // the shading vertices and the normal slots, whichever are more.
    void ReserveForMesh(const C3DMesh& mesh);
    // The per-object reset: no current colours, both texture stages
    // pass-through without a source, no diffuse source, no fog.
    void EndObject();

    // The registered lights (not owned), kept across objects and frames; a
    // light may be listed twice. A full list first grows the prepared lights
    // by 8 records.
    void AddLight(C3DLight* light);
    // Empties the list (its storage kept).
    void ClearLights() { m_lights.clear(); }
    // Takes every entry of the light out (a light that dies with its scene).
    void RemoveLight(const C3DLight* light);

    // The first pass of every object: camera-space positions and clip codes,
    // face culling, projection of the used vertices, then the face mask. The
    // object is not drawn when the clip intersection has a plane bit set.
    void TransformVertices(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // The same for a mesh whose vertices come in segments, segment k bound to
    // frames[k] (the mesh's segment counts, in order); an empty list rejects.
    void TransformSegments(
        const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh, uint32_t flags);
    // The current face codes: the face codes, or through the one-shot face mask
    // (0 hides a face), which it then clears.
    void ApplyFaceMask(const C3DMesh& mesh, uint32_t flags);

    // Stage one: camera-space positions and clip codes.
    void TransformClip(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    void TransformClipTwoFrames(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    void TransformClipSegments(
        const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh, uint32_t flags);
    // The occluder (m_occluder, render/occlusion/) certainly hides the box seen
    // through the transform. A corner not beyond the near distance leaves it
    // undecided (not hidden). The forms of the processor families differ where
    // their kernels do: the x87 form takes a corner at exactly the near distance
    // as beyond it, the SSE form takes 1/z from the reciprocal estimate, and all
    // three count a box whose rectangle misses the viewport as not hidden, where
    // the portable test counts it as hidden. Stage one runs the family's form.
    bool IsBoxOccluded(const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const;
    bool IsBoxOccludedCmov(const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const;
    bool IsBoxOccluded3DNow(const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const;
    bool IsBoxOccludedSse(const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const;
    bool IsBoxOccludedByFamily(const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const;
    // Marks hidden (FACE_HIDDEN) each current face without a near or far corner
    // whose screen rectangle the occluder hides, or, when the object crosses a
    // side, that misses the viewport. No pass calls it; nothing without an
    // occluder. The forms of the processor families differ where their kernels
    // do: the x87 form also tests a face with a far corner and calls the CMOV
    // body of IsVisible; the SSE form calls the SSE body, tests the viewport with
    // its own comparisons (a face whose x0 reaches the right column or whose y0
    // reaches the bottom row misses it) and leaves a face that misses the
    // viewport as it is. The 3DNow! family has none of its own: the portable
    // form. ...ByFamily runs the form of the pipeline's family.
    void CullFacesByOcclusion(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByOcclusionCmov(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByOcclusionSse(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByOcclusionByFamily(const C3DCamera& camera, const C3DMesh& mesh);

    // Stage two, in the object's space: face codes and used marks.
    void CullFaces(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullFacesInside(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullFacesParallel(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullFacesParallelInside(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullFacesOffsetEye(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullFacesOffsetEyeInside(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    // Stage two in camera space: face normals from the camera-space corners.
    void CullFacesByNormal(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByNormalInside(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByNormalParallel(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByNormalParallelInside(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByNormalOffsetEye(const C3DCamera& camera, const C3DMesh& mesh);
    void CullFacesByNormalOffsetEyeInside(const C3DCamera& camera, const C3DMesh& mesh);

    // Stage three: screen records of the used vertices not nearer than near.
    void Project(const C3DCamera& camera, const C3DMesh& mesh);
    void ProjectParallel(const C3DCamera& camera, const C3DMesh& mesh);
    void ProjectOffsetEye(const C3DCamera& camera, const C3DMesh& mesh);

    // The processor feature word the routines are chosen by (the probe's
    // after construction); tests set any.
    void SetCpuFeatures(uint32_t features) { m_features = features; }
    uint32_t GetCpuFeatures() const { return m_features; }

    // Texture coordinates of both stages for the drawn faces, by each stage's
    // generation mode: 0 the source itself, 1 from the normals, 2 the source
    // scaled, 8 a light spot (which may hide faces, or reject the object through
    // the clip intersection), 16 planar; any other mode, and mode 2 without a
    // source, leave the stage off. Returns PIPE_TEXTURE0 | PIPE_TEXTURE1 for the
    // stages that have coordinates.
    uint32_t SetupTexCoords(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // PIPE_DIFFUSE when the diffuse source setting is 1 (the diffuse array holds
    // colours prepared by the owner), else 0.
    uint32_t UsePresetDiffuse(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // Fog in the alpha byte of the specular colours (setting 1: linear in 1/z;
    // 2: full), which become the current ones; PIPE_SPECULAR, or 0 for any other
    // setting.
    uint32_t ComputeFog(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // Camera-space mode: the shading normals of the mesh's normal slots, rebuilt
    // from the camera-space face normals of the transform (the portable form).
    void BuildVertexNormals(const C3DMesh& mesh);

    // The prepared lights of the object: every registered light in the object's
    // space, or in camera space under PIPE_CAMERA_SPACE.
    void SetupLights(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // The packed diffuse colour of every seen shading vertex of the groups with
    // a material; returns the colours to draw with.
    uint32_t* LightDiffuse(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // The packed specular colour of every used shading vertex of the groups with
    // a material, from the lights with a specular part; returns the array.
    uint32_t* LightSpecular(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);

    // What the owner may set for one object (EndObject resets the mode, the
    // source and the two settings; offsets, scales and fog values stay). A stage
    // other than 0 or 1 changes nothing.
    void SetTexGenMode(uint32_t stage, uint32_t mode);
    void SetTexSource(uint32_t stage, const C3DVector2* coords);
    void SetTexOffset(uint32_t stage, const C3DVector2& offset);
    void SetTexScale(uint32_t stage, const C3DVector2& scale);
    void SetDiffuseSource(uint32_t setting) { m_diffuseSource = setting; }
    void SetFog(uint32_t setting) { m_fogSetting = setting; }
    // Fog is none at 1/z >= nearValue, full below farValue, `scale` alpha steps
    // per unit of 1/z between.
    void SetFogValues(float nearValue, float farValue, float scale);

    // A point of the camera's space in the object's space (the eye, and the
    // offset eye), the frames brought up to date.
    C3DVector ObjectSpacePoint(const C3DFrame& camera, const C3DFrame& object, const C3DVector& cameraPoint) const;

    // Opens and closes a timing record on the process clock.
    void StartTiming(EPipeTiming record);
    void StopTiming(EPipeTiming record);

    // Fields, in the order the passes and draw variants read them.
    CAlignedList<C3DVector4> m_positions; // camera space, per position vertex
    CAlignedList<C3DVector4> m_screen; // screen x, screen y, depth value, 1/z
    CAlignedList<uint8_t> m_clipCodes;
    CAlignedList<uint8_t> m_faceCodes;
    CAlignedList<uint8_t> m_maskedFaceCodes;
    uint8_t* m_currentFaceCodes = nullptr;
    CAlignedList<C3DVector4> m_faceNormals; // camera space, (x, y, z, 0)
    C3DVector m_eye; // the camera in the object's space
    C3DVector m_viewDirection; // the view direction in the object's space (parallel)
    CAlignedList<C3DVector4> m_shadingNormals; // one per normal slot
    std::vector<C3DMaterial*> m_groupMaterials;
    std::vector<C3DLight*> m_lights;
    CAlignedList<C3DPreparedLight> m_preparedLights;
    uint32_t m_preparedLightCount = 0; // records in use for the current object
    CAlignedList<uint32_t> m_diffuse;
    uint32_t* m_currentDiffuse = nullptr;
    CAlignedList<uint32_t> m_specular; // alpha carries fog
    uint32_t* m_currentSpecular = nullptr;
    uint32_t m_texGenMode[2] = { 0, 0 };
    const C3DVector2* m_texSource[2] = { nullptr, nullptr };
    C3DVector2 m_texOffset[2];
    C3DVector2 m_texScale[2];
    CAlignedList<C3DVector2> m_generatedCoords[2]; // three per face
    const C3DVector2* m_stageCoords[2] = { nullptr, nullptr };
    uint32_t m_diffuseSource = kPipeUnset;
    uint32_t m_fogSetting = kPipeUnset;
    uint32_t m_clipUnion = 0;
    uint32_t m_clipIntersection = 0;
    COcclusionBuffer* m_occluder = nullptr;
    const uint8_t* m_faceMask = nullptr; // one per face; consumed by the next transform
    uint32_t m_faceCapacity = 0;
    uint32_t m_vertexCapacity = 0;
    uint32_t m_lightCapacity = 0;
    uint32_t m_shadingCapacity = 0;
    float m_fogNear = 0.0f, m_fogFar = 0.0f, m_fogScale = 0.0f;
    C3DTiming m_timings[TIMING_COUNT];
    uint32_t m_projectedVertices = 0;
    uint32_t m_transformCount = 0;
    uint32_t m_visibleObjects = 0;
    uint32_t m_drawCounters[2] = { 0, 0 };

private:
    // Runs the three stages of either entry point for the processor family.
    void RunStages(EPipeEntry entry, C3DStageCall& call);
    void StartClipCodes();
    // The shading normals by the processor family's routine, timed.
    void RebuildNormals(const C3DCamera& camera, const C3DMesh& mesh, uint32_t flags);
    // The generating modes of one stage; each returns the stage's coordinates.
    const C3DVector2* NormalCoords(
        const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags, uint32_t stage);
    const C3DVector2* ScaledCoords(const C3DMesh& mesh, const C3DVector2* source, uint32_t stage);
    const C3DVector2* LightSpotCoords(const C3DFrame& frame, const C3DMesh& mesh, uint32_t stage);
    const C3DVector2* PlanarCoords(const C3DMesh& mesh, uint32_t stage);
    // Lighting's per-group walk: fn(first, end, material) for each group with a
    // material over its shading vertices [first, end).
    template <class Fn> void ForEachLitGroup(const C3DMesh& mesh, Fn fn);
    // A shading vertex's position and normal as the lighting reads them.
    void ShadingPoint(const C3DMesh& mesh, uint32_t i, bool cameraSpace, C3DVector& position, C3DVector& normal) const;

    // Mode 1's normals turned into camera orientation, one per shading vertex.
    std::vector<C3DVector> m_normalScratch;

    uint32_t m_features = 0;
};
