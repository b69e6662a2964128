// A renderer's pipeline arrays filled by hand for the draw variants of either
// path: vertices placed in camera space (clip codes from the camera's near and
// far planes, screen records from its projection), faces by position index,
// each corner with a colour index, colour words and texture pairs of its own,
// and face groups with their materials. The test gives the renderer its output.
#pragma once

#include "math3d/Camera.h"
#include "math3d/Material.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/pipeline/PipelineFlags.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace kit {

struct HandMesh {
    // Focal 320, centre (320, 240), near 1, far 100; vertices 0-5 between the
    // planes, 6 nearer than near, 7 beyond far.
    HandMesh()
    {
        camera.SetCenter(320, 240);
        camera.SetFocal(C3DVector2(320, 320));
        camera.SetNear(1);
        camera.SetFar(100);
        Vertices({ C3DVector(-1, -1, 5), C3DVector(1, -1, 5), C3DVector(0, 1, 6), C3DVector(2, 1, 7),
            C3DVector(-2, 2, 8), C3DVector(1, 2, 4), C3DVector(0, 0, 0.5f), C3DVector(0, 3, 200) });
    }

    void Vertices(const std::vector<C3DVector>& points)
    {
        for (size_t i = 0; i < points.size(); ++i) {
            const uint8_t code = uint8_t(camera.ClipDepthBits(points[i]));
            renderer.m_positions[i] = C3DVector4(points[i].x, points[i].y, points[i].z, 1.0f);
            renderer.m_clipCodes[i] = uint8_t(code | CLIP_USED);
            renderer.m_screen[i] = camera.ProjectVertex(points[i]);
        }
    }

    // A face of vertices a, b, c; its code the OR of their plane bits unless given.
    void Face(uint16_t a, uint16_t b, uint16_t c, int code = -1)
    {
        const uint32_t f = uint32_t(codes.size());
        uint8_t bits = 0;
        for (uint16_t v : { a, b, c }) {
            const uint32_t k = uint32_t(mesh.corners.size()) % 3;
            mesh.corners.push_back(v);
            // Colour indices apart from the position indices, one a corner.
            mesh.cornerRenderVertices.push_back(uint16_t((40 - 3 * f - k) % kColours));
            uv0.push_back(C3DVector2(0.125f * float(f) + 0.25f * float(k), 0.5f - 0.0625f * float(f + k)));
            uv1.push_back(C3DVector2(10.0f + float(f), 20.0f + float(k)));
            bits = uint8_t(bits | (renderer.m_clipCodes[v] & CLIP_PLANES));
        }
        codes.push_back(code < 0 ? bits : uint8_t(code));
    }

    void Group(uint16_t faces, C3DMaterial* material)
    {
        mesh.groupFaceCounts.push_back(faces);
        materials.push_back(material);
    }

    // The pipeline's pointers on the lists, the group-material list ended by
    // a null entry; the corner list ends with its marker until Finish.
    void Prepare()
    {
        mesh.faceCount = uint32_t(codes.size());
        mesh.renderVertexCount = kColours;
        mesh.corners.push_back(kMeshListEnd);
        renderer.m_currentFaceCodes = codes.data();
        renderer.m_groupMaterials = materials;
        renderer.m_groupMaterials.push_back(nullptr);
        diffuse.resize(kColours);
        specular.resize(kColours);
        for (uint32_t i = 0; i < kColours; ++i) {
            diffuse[i] = 0x01000000u * (255 - i) + 0x00030507u * i;
            specular[i] = 0x11000000u + 0x00070503u * i;
        }
        renderer.m_currentDiffuse = diffuse.data();
        renderer.m_currentSpecular = specular.data();
        renderer.m_stageCoords[0] = uv0.data();
        renderer.m_stageCoords[1] = uv1.data();
        renderer.m_drawCounters[0] = renderer.m_drawCounters[1] = 0;
    }
    void Finish() { mesh.corners.pop_back(); }

    // The variant draws the prepared mesh.
    void Draw(C3DDrawVariant member)
    {
        Prepare();
        (renderer.*member)(camera, mesh);
        Finish();
    }

    // After a draw of a variant carrying `format` (POLY_ bits): every cursor
    // it moves stands just past the last face, the others where they stood,
    // and every face was counted.
    void ExpectCursorsAfterLastFace(uint32_t format) const
    {
        const size_t n = codes.size();
        EXPECT_EQ(renderer.m_face.code, codes.data() + n);
        EXPECT_EQ(renderer.m_face.positions, mesh.corners.data() + 3 * n);
        if (format & (POLY_DIFFUSE | POLY_SPECULAR)) {
            EXPECT_EQ(renderer.m_face.colours, mesh.cornerRenderVertices.data() + 3 * n);
        }
        EXPECT_EQ(renderer.m_stageCoords[0], uv0.data() + ((format & POLY_UV0) ? 3 * n : 0));
        EXPECT_EQ(renderer.m_stageCoords[1], uv1.data() + ((format & POLY_UV1) ? 3 * n : 0));
        EXPECT_EQ(renderer.m_drawCounters[0], n);
    }

    // The colour word of corner k of face f.
    uint32_t Diffuse(uint32_t f, int k) const { return diffuse[mesh.cornerRenderVertices[f * 3 + k]]; }
    uint32_t Specular(uint32_t f, int k) const { return specular[mesh.cornerRenderVertices[f * 3 + k]]; }

    static constexpr uint32_t kColours = 64;

    C3DRenderer renderer { nullptr };
    C3DCamera camera;
    C3DMesh mesh;
    std::vector<uint8_t> codes;
    std::vector<C3DMaterial*> materials;
    std::vector<uint32_t> diffuse, specular;
    std::vector<C3DVector2> uv0, uv1;
};

} // namespace kit
