// The pipeline's lights: the registered lights prepared for each object, and
// the diffuse and specular colours of its shading vertices, face group by face
// group, from the group's material.
#include "render/pipeline/PipelineLighting.h"

#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Material.h"
#include "math3d/SqrtTable.h"
#include "render/Mesh.h"
#include "render/Object.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <cmath>

namespace {

// The light kinds and attenuations that the diffuse and specular parts tell apart.
constexpr uint32_t kDiffuseKindMask = LIGHT_RANGE | LIGHT_ATTENUATION | 0x7F;
// Range and the other kind bits are masked out here, so LightVertexSpecular treats a spot, a point
// and a directional light alike.
constexpr uint32_t kSpecularKindMask = LIGHT_ATTENUATION | LIGHT_SPECULAR;
// The kinds that have a position in camera space.
constexpr uint32_t kPlacedKinds = LIGHT_ATTENUATION | LIGHT_SPOT | LIGHT_POINT | LIGHT_PARALLEL_POINT;

C3DVector4 Modulate(const C3DVector4& a, const C3DVector4& b)
{
    return C3DVector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

C3DVector Xyz(const C3DVector4& v)
{
    return C3DVector(v.x, v.y, v.z);
}

// A packed colour's channels on the 0..255 scale.
C3DVector4 Channels(uint32_t argb)
{
    return C3DVector4(
        float((argb >> 16) & 0xFF), float((argb >> 8) & 0xFF), float(argb & 0xFF), float(argb >> 24));
}

// Clamped as floats first (not a number gives 0), then truncated.
uint32_t PackChannel(float value)
{
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so a NaN becomes 0 before the cast. With the arguments swapped, the NaN would reach the
    // integer conversion, which is undefined.
    return uint32_t(std::min(255.0f, std::max(0.0f, value)));
}

// The spot's cone factor c^e for the cosine c between its axis and the light
// direction, or 0 outside the cone.
float ConeFactor(const C3DPreparedLight& light, const C3DVector& l, float dist)
{
    // l is not normalised, so dividing by its length dist turns the dot product into a cosine.
    // Both vectors point towards the light, which makes the value 1 on the spot's axis.
    const float c = DotProduct(light.direction, l) / dist;
    return c > light.coneCosine ? std::pow(c, light.spot) : 0.0f;
}

} // namespace

// Packs in the channel order that Channels unpacks: w in the top byte, then x, y and z. Channels
// saturate separately, so an overbright sum cannot carry into its neighbour: (300, 128.9, -5, 255)
// gives 0xFFFF8000.
uint32_t PackLitColour(const C3DVector4& colour)
{
    return PackChannel(colour.w) << 24 | PackChannel(colour.x) << 16 | PackChannel(colour.y) << 8
        | PackChannel(colour.z);
}

// Adds one light's share to colour by reducing the light's geometry to a single factor k on
// diffuseProduct. The caller must have set diffuseProduct for the current face group, and p and n
// must be in the space the record was prepared in. The sum is not clamped here; PackLitColour does
// that once the lights are added up.
void LightVertexDiffuse(
    C3DVector4& colour, const C3DPreparedLight& light, const C3DVector& p, const C3DVector& n)
{
    const C3DVector l = Xyz(light.position) - p;
    const float a0 = light.a0, a1 = light.a1, a2 = light.a2;
    float k = 0.0f;
    // The masked word has to match a case exactly. A combination that is not listed, such as a
    // range light that also has attenuation bits, leaves k at 0 and adds nothing.
    switch (light.flags & kDiffuseKindMask) {
    case LIGHT_DIRECTIONAL:
    case LIGHT_PARALLEL_POINT:
        k = std::max(DotProduct(light.direction, n), 0.0f);
        break;
    case LIGHT_POINT: {
        // d is the cosine times the length of l. Testing its sign first spares the square root for
        // surfaces turned away, and also keeps a vertex lying exactly at the light from dividing
        // by zero.
        const float d = DotProduct(l, n);
        if (d > 0.0f)
            k = d / FastSqrt(l.SquaredLength());
        break;
    }
    case LIGHT_SPOT: {
        const float d = DotProduct(l, n);
        if (d > 0.0f) {
            const float dist = FastSqrt(l.SquaredLength());
            k = ConeFactor(light, l, dist) * d / dist;
        }
        break;
    }
    case LIGHT_PARALLEL_POINT | 0x1000:
    case LIGHT_PARALLEL_POINT | 0x3000:
    case LIGHT_PARALLEL_POINT | 0x5000:
    case LIGHT_PARALLEL_POINT | 0x7000: {
        // The direction is fixed for the whole object, so d needs no division by the distance. The
        // distance to this vertex still enters, but just for the attenuation.
        const float d = DotProduct(light.direction, n);
        if (d > 0.0f) {
            const float dist = std::sqrt(l.SquaredLength());
            k = d / (a2 * dist * dist + a1 * dist + a0);
        }
        break;
    }
    case LIGHT_POINT | 0x1000:
    case LIGHT_POINT | 0x3000:
    case LIGHT_POINT | 0x7000: {
        const float d = DotProduct(l, n);
        if (d > 0.0f) {
            const float dist = FastSqrt(l.SquaredLength());
            // The outermost dist normalises d, and the rest is the attenuation polynomial. With l
            // = (0, 0, 2), n = (0, 0, 1), a0 = 1, a1 = 0.5 and a2 = 0, d is 2 and the divisor 4,
            // so k = 0.5: cosine 1 over attenuation 2. The three coefficients enter for each of
            // these cases, whichever bits are set.
            k = d / (((a2 * dist + a1) * dist + a0) * dist);
        }
        break;
    }
    case LIGHT_POINT | 0x5000: {
        const float d = DotProduct(l, n);
        if (d > 0.0f) {
            const float dist = FastSqrt(l.SquaredLength());
            // This combination leaves a1 out, so a linear coefficient in the record has no effect
            // here.
            k = d / ((a2 * dist * dist + a0) * dist);
        }
        break;
    }
    case LIGHT_SPOT | 0x1000:
    case LIGHT_SPOT | 0x3000:
    case LIGHT_SPOT | 0x7000: {
        const float d = DotProduct(l, n);
        if (d > 0.0f) {
            const float dist = FastSqrt(l.SquaredLength());
            k = ConeFactor(light, l, dist) * d / (((a2 * dist + a1) * dist + a0) * dist);
        }
        break;
    }
    case LIGHT_SPOT | 0x5000: {
        const float d = DotProduct(l, n);
        if (d > 0.0f) {
            const float dist = FastSqrt(l.SquaredLength());
            k = ConeFactor(light, l, dist) * d / ((a2 * dist * dist + a0) * dist);
        }
        break;
    }
    case LIGHT_RANGE | LIGHT_POINT: {
        // Full inside the inner radius, a smooth step down to nothing at the range.
        const float dist = FastSqrt(l.SquaredLength());
        const float d = DotProduct(l, n);
        // A positive d also rules out a zero dist for the division below. If both radii are equal,
        // no distance passes this test and still exceeds a0, so the infinite a2 that SetupLights
        // then computes is not used.
        if (dist < a1 && d > 0.0f) {
            const float s = d / dist;
            if (dist <= a0) {
                k = s;
            } else {
                // a2 holds 1 / (outer - inner) from SetupLights, so t runs from 0 to 1 between the
                // radii. For radii 10 and 20 and a distance of 15, a2 = 0.1, t = 0.5 and the
                // factor is 1 - 0.25 * 2 = 0.5.
                const float t = (dist - a0) * a2;
                k = s * (1.0f - t * t * (3.0f - 2.0f * t));
            }
        }
        break;
    }
    case LIGHT_RANGE | LIGHT_SPOT: {
        // Full inside the inner cone, falling linearly to the cone's edge, and
        // linearly with the distance to nothing at the range.
        const float dist = FastSqrt(l.SquaredLength());
        const float d = DotProduct(l, n);
        if (dist < a1 && d > 0.0f) {
            const float s = d / dist;
            const float c = DotProduct(light.direction, l * (1.0f / dist));
            if (c > light.coneCosine) {
                const float w = 1.0f - dist * light.range;
                // For this kind a2 is the inner cone's cosine and spot is 1 / (inner - outer
                // cosine), not an exponent. With cosines 0.9 and 0.5, spot is 2.5; at c = 0.7 the
                // cone gives 0.2 * 2.5 = 0.5. At a quarter of the range w is 0.75, so k = s * 0.5
                // * 0.7 * 0.75. The two branches meet at c = a2.
                k = c > a2 ? s * c * w : s * (c - light.coneCosine) * light.spot * c * w;
            }
        }
        break;
    }
    default:
        break;
    }
    if (k != 0.0f)
        colour += light.diffuseProduct * k;
}

// Adds one light's highlight from the half vector between the directions to the light and to the
// eye, raised to the material's power. The eye, p, n and the record must share one space, and
// specularProduct and power must be set for the current group.
void LightVertexSpecular(C3DVector4& colour, const C3DPreparedLight& light, const C3DVector& eye,
    const C3DVector& p, const C3DVector& n)
{
    const uint32_t kind = light.flags & kSpecularKindMask;
    // Attenuation counts here just in the combinations that contain 0x1000, or when there is none;
    // any other mix returns without adding light.
    if (kind != LIGHT_SPECULAR && kind != (LIGHT_SPECULAR | 0x1000) && kind != (LIGHT_SPECULAR | 0x3000)
        && kind != (LIGHT_SPECULAR | 0x5000) && kind != (LIGHT_SPECULAR | 0x7000))
        return;
    // Every kind shines from the record's position here.
    const C3DVector toLight = Xyz(light.position) - p;
    const C3DVector lv = FastNormalize(toLight);
    if (DotProduct(lv, n) <= 0.0f)
        return;
    const C3DVector v = FastNormalize(eye - p);
    const C3DVector h = FastNormalize(lv + v);
    const float s = DotProduct(h, n);
    // Returning here keeps the base of the power positive.
    if (s <= 0.0f)
        return;
    float k = std::pow(s, light.power);
    // Unlike the diffuse formulas, this sums just the terms whose bits are set. With constant and
    // quadratic bits, a0 = 1, a2 = 0.01 and a distance of 10, att is 2 and the highlight is
    // halved. A sum of 0 leaves k undimmed.
    if (kind != LIGHT_SPECULAR) {
        const float dist = std::sqrt(toLight.SquaredLength());
        float att = 0.0f;
        if (kind & LIGHT_ATTENUATION_CONSTANT)
            att += light.a0;
        if (kind & LIGHT_ATTENUATION_LINEAR)
            att += light.a1 * dist;
        if (kind & LIGHT_ATTENUATION_QUADRATIC)
            att += light.a2 * dist * dist;
        if (att != 0.0f)
            k /= att;
    }
    colour += light.specularProduct * k;
}

// --- The pipeline's passes --------------------------------------------------------

void C3DPipeline::SetupLights(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
{
    // Both lighting passes read this count: 0 sends them down their unlit paths, and records past
    // it are stale data from earlier objects.
    m_preparedLightCount = 0;
    const bool cameraSpace = (flags & PIPE_CAMERA_SPACE) != 0;
    const C3DFrame& space = cameraSpace ? camera.GetFrame() : frame;
    // PointFromWorld and m_WorldOrientation below rely on this frame's world transform, so it is
    // brought up to date before the loop.
    space.UpdateWorld();
    // Where a parallel point light's one direction points from: the mesh's
    // bounding-sphere centre, in camera space the object's origin.
    const C3DVector object = cameraSpace ? frame.GetPosition(&camera.GetFrame()) : mesh.bounds.centre;
    for (const C3DLight* light : m_lights) {
        // A light switched off lights nothing, in either space.
        if (!light || (light->flags & LIGHT_OFF))
            continue;
        // When the records run out, the remaining registered lights are left out for this object.
        if (m_preparedLightCount >= m_preparedLights.size())
            break;
        C3DPreparedLight& r = m_preparedLights[m_preparedLightCount++];
        // Records are reused from object to object, and position and direction are filled for some
        // kinds only. Clearing first keeps the previous object's values from showing through.
        r = C3DPreparedLight();
        const uint32_t kind = light->flags;
        r.flags = kind;
        r.ambient = light->colour1 * 255.0f;
        r.diffuse = light->colour2 * 255.0f;
        r.specular = light->colour3 * 255.0f;
        r.spot = light->exponent;
        r.coneCosine = light->coneCosine;
        // In camera space the coefficients are copied and a constant attenuation is applied per
        // vertex. In the object's space a constant on its own is folded into the diffuse colour
        // instead.
        if (cameraSpace
            || ((kind & LIGHT_ATTENUATION) && (kind & LIGHT_ATTENUATION) != LIGHT_ATTENUATION_CONSTANT)) {
            r.a0 = light->value1;
            r.a1 = light->value2;
            r.a2 = light->value3;
        } else if ((kind & LIGHT_ATTENUATION) == LIGHT_ATTENUATION_CONSTANT) {
            // A constant attenuation alone is the diffuse colour divided once.
            r.diffuse = r.diffuse * (1.0f / light->value1);
            // With the bits gone, LightVertexDiffuse takes the unattenuated case and does not
            // divide a second time. The local kind keeps the light's original bits for the tests
            // below.
            r.flags &= ~LIGHT_ATTENUATION;
        }
        if (kind & LIGHT_RANGE) {
            r.a0 = light->value1;
            r.a1 = light->value2;
            r.a2 = light->value3;
            if (kind & LIGHT_POINT) {
                r.a2 = 1.0f / (r.a1 - r.a0);
            } else if (kind & LIGHT_SPOT) {
                // Replaces the exponent stored above, since LightVertexDiffuse reads spot as a
                // slope for range spots. a2 stays the inner cone's cosine.
                r.spot = 1.0f / (light->value3 - light->coneCosine);
                r.range = 1.0f / r.a1;
            }
        }
        light->frame.UpdateWorld();
        if (!cameraSpace || (kind & kPlacedKinds)) {
            const C3DVector p = space.PointFromWorld(light->frame.m_WorldPosition);
            r.position = C3DVector4(p.x, p.y, p.z, 0.0f);
        }
        // The light shines along its frame's +z axis, so -z is the direction towards it. The
        // vector goes from the light's frame to the world and then into the target space.
        if (kind & (LIGHT_DIRECTIONAL | LIGHT_SPOT))
            r.direction = InverseRotateVector(space.m_WorldOrientation,
                RotateVector(light->frame.m_WorldOrientation, C3DVector(0.0f, 0.0f, -1.0f)));
        // This must follow the position set-up, because the direction is taken from the object's
        // reference point to that position.
        if (kind & LIGHT_PARALLEL_POINT)
            r.direction = FastNormalize(Xyz(r.position) - object);
    }
}

// Groups own consecutive runs of shading vertices, so the start of a run is the sum of the counts
// before it. With counts 100, 50 and 30 and no material for the second group, fn gets [0, 100) and
// [150, 180).
template <class Fn> void C3DPipeline::ForEachLitGroup(const C3DMesh& mesh, Fn fn)
{
    const uint32_t shading = std::min(MeshShadingCount(mesh), m_shadingCapacity);
    uint32_t first = 0;
    for (size_t g = 0; g < mesh.groupRenderVertexCounts.size() && first < shading; ++g) {
        const uint32_t end = std::min(shading, first + mesh.groupRenderVertexCounts[g]);
        if (const C3DMaterial* material = g < m_groupMaterials.size() ? m_groupMaterials[g] : nullptr)
            fn(first, end, *material);
        // Advances for a group without a material too; otherwise the later groups would light the
        // wrong vertices.
        first = end;
    }
}

// In the object's space the normal is indexed by shading vertex, in camera space through the
// vertex's normal slot. Positions go through the position index in both.
void C3DPipeline::ShadingPoint(
    const C3DMesh& mesh, uint32_t i, bool cameraSpace, C3DVector& position, C3DVector& normal) const
{
    const uint32_t p = mesh.renderVertexPositions[i];
    if (!cameraSpace) {
        position = mesh.positions[p];
        normal = Xyz(mesh.normals[i]);
        return;
    }
    position = Xyz(m_positions[p]);
    const uint32_t slot = mesh.renderVertexNormals[i];
    // A slot out of range yields a zero normal; its dot products are 0, so no light adds anything
    // to that vertex.
    normal = slot < std::min(mesh.normalCount, m_shadingCapacity) ? Xyz(m_shadingNormals[slot]) : C3DVector();
}

uint32_t* C3DPipeline::LightDiffuse(
    const C3DCamera& camera, const C3DFrame&, const C3DMesh& mesh, uint32_t flags)
{
    uint32_t* out = m_diffuse.data();
    // Without lights, a preset array is returned untouched. Otherwise the runs are filled with the
    // material's base colour, with no visibility test.
    if (m_preparedLightCount == 0) {
        if (m_currentDiffuse)
            return m_currentDiffuse;
        ForEachLitGroup(mesh, [&](uint32_t first, uint32_t end, const C3DMaterial& material) {
            std::fill(out + first, out + end, PackLitColour(material.BaseColor() * 255.0f));
        });
        return out;
    }
    const bool cameraSpace = (flags & PIPE_CAMERA_SPACE) != 0;
    // ShadingPoint reads m_shadingNormals in camera space, so the rebuild has to come before the
    // vertex loop.
    if (cameraSpace)
        RebuildNormals(camera, mesh, flags);
    const std::span<C3DPreparedLight> lights(m_preparedLights.data(), m_preparedLightCount);
    C3DVector4 ambient;
    for (const C3DPreparedLight& r : lights)
        if (r.flags & LIGHT_AMBIENT)
            ambient += r.ambient;
    const uint32_t* preset = m_currentDiffuse;
    const uint32_t vertices = std::min(MeshVertexCount(mesh), m_vertexCapacity);
    ForEachLitGroup(mesh, [&](uint32_t first, uint32_t end, const C3DMaterial& material) {
        // Preset colours take the place of the material's base colour, while the ambient light is
        // added either way.
        const C3DVector4 start
            = (preset ? C3DVector4() : material.BaseColor() * 255.0f) + Modulate(material.Ambient(), ambient);
        // The products depend on the group's material, so they are written into the shared records
        // before this group's vertices are lit.
        for (C3DPreparedLight& r : lights)
            r.diffuseProduct = Modulate(material.Diffuse(), r.diffuse);
        for (uint32_t i = first; i < end; ++i) {
            // Only vertices that can be seen: used, or near or far of the view.
            const uint32_t p = mesh.renderVertexPositions[i];
            // Clip codes belong to position vertices, hence the index p and not i. The used mark
            // comes from face culling, which must have run. Skipped entries keep their old
            // contents and must not be drawn from.
            if (p >= vertices || !(m_clipCodes[p] & (CLIP_USED | CLIP_NEAR | CLIP_FAR)))
                continue;
            C3DVector4 colour = start;
            if (preset)
                colour += Channels(preset[i]);
            C3DVector position, normal;
            ShadingPoint(mesh, i, cameraSpace, position, normal);
            for (const C3DPreparedLight& r : lights)
                LightVertexDiffuse(colour, r, position, normal);
            // The preset entry was read before this write, so lighting works in place when preset
            // and out are the same array.
            out[i] = PackLitColour(colour);
        }
    });
    return out;
}

uint32_t* C3DPipeline::LightSpecular(
    const C3DCamera& camera, const C3DFrame&, const C3DMesh& mesh, uint32_t flags)
{
    uint32_t* out = m_specular.data();
    if (m_preparedLightCount == 0)
        return out;
    const bool cameraSpace = (flags & PIPE_CAMERA_SPACE) != 0;
    if (cameraSpace)
        RebuildNormals(camera, mesh, flags);
    // The eye of camera space is its origin.
    const C3DVector eye = cameraSpace ? C3DVector() : m_eye;
    const std::span<C3DPreparedLight> lights(m_preparedLights.data(), m_preparedLightCount);
    const uint32_t vertices = std::min(MeshVertexCount(mesh), m_vertexCapacity);
    ForEachLitGroup(mesh, [&](uint32_t first, uint32_t end, const C3DMaterial& material) {
        for (C3DPreparedLight& r : lights) {
            if (!(r.flags & LIGHT_SPECULAR))
                continue;
            r.specularProduct = Modulate(material.Specular(), r.specular);
            r.power = material.Power();
        }
        for (uint32_t i = first; i < end; ++i) {
            const uint32_t p = mesh.renderVertexPositions[i];
            // Narrower than the diffuse pass: a vertex that is near or far but not marked used
            // gets no specular colour.
            if (p >= vertices || !(m_clipCodes[p] & CLIP_USED))
                continue;
            C3DVector4 colour;
            C3DVector position, normal;
            ShadingPoint(mesh, i, cameraSpace, position, normal);
            for (const C3DPreparedLight& r : lights)
                if (r.flags & LIGHT_SPECULAR)
                    LightVertexSpecular(colour, r, eye, position, normal);
            // Writes the whole word, alpha included, so fog stored in the alpha byte has to be
            // computed after this pass.
            out[i] = PackLitColour(colour);
        }
    });
    return out;
}
