// The reader on files of every version written byte by byte from the format's
// tables (kit/db_bytes.h), not by the engine's writer: each record's gated
// fields present or absent as its version says, the dropped ones skipped, and
// everything after them in its place.
#include "kit/db_bytes.h"
#include "scene3d/DbScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads a kit-made file for each version from 0 to 11 and checks, field by field, one record of
// each kind the version has. The version is the only input: a gated field is expected filled from
// its first version on and empty or at its default before that, while the ungated fields must hold
// the same values throughout, which shows that the reader kept its place. A failed ASSERT ends the
// whole test, so the versions after it go unchecked.
TEST(DbVersions, EachVersionReadsTheFieldsItsTablesGive)
{
    for (uint32_t v = 0; v <= 11; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        const std::vector<uint8_t> file = KitDbBytes(v);
        CDbScene s;
        ASSERT_TRUE(s.Load(file.data(), file.size())) << s.error;
        EXPECT_EQ(s.version, v);
        // Version 0 must load without error yet give no record of any kind, so the checks below
        // cannot apply to it.
        if (v == 0) {
            EXPECT_TRUE(s.environment.empty() && s.meshes.empty() && s.hierarchy.empty() && s.materials.empty()
                && s.animations.empty() && s.cameras.empty() && s.lights.empty());
            continue;
        }
        EXPECT_EQ(s.environment["author"], "kit");

        // The count is asserted first because looking up a missing key with [] would insert a
        // default record, and the failure would then show as a run of wrong fields instead of a
        // missing mesh.
        ASSERT_EQ(s.meshes.count("m"), 1u);
        const CDbMesh& m = s.meshes["m"];
        EXPECT_EQ(m.name, "mesh");
        EXPECT_EQ(m.secondName, "second");
        // Values that come straight from the file are compared exactly. The radius is computed, so
        // it gets a tolerance.
        EXPECT_EQ(m.bounds.centre.z, 3.0f);
        EXPECT_EQ(m.bounds.halfExtents[2], 12.0f);
        EXPECT_FLOAT_EQ(m.bounds.radius, 13.0f); // the length of (3, 4, 12)
        EXPECT_EQ(m.faceCount, 1u);
        EXPECT_EQ(m.groupMaterials, std::vector<std::string> { "w" });
        ASSERT_EQ(m.positions.size(), 3u);
        EXPECT_EQ(m.positions[2].y, 1.0f);
        EXPECT_EQ(m.words1, std::vector<uint32_t> { 11 });
        EXPECT_EQ(m.faceGroups, std::vector<uint8_t> { 0 });
        EXPECT_EQ(m.faceWords, std::vector<uint32_t> { 21 });
        // A list of several elements needs its own parentheses inside the macro, because the
        // preprocessor would split the arguments at the commas between the braces.
        EXPECT_EQ(m.corners, (std::vector<uint16_t> { 0, 1, 2 }));
        EXPECT_EQ(m.cornerColours, (std::vector<uint32_t> { 0xFF000001, 0x00FF0000, 0xFF000003 }));
        EXPECT_EQ(m.cornerNormals.size(), 3u);
        ASSERT_EQ(m.textureCoordinates.size(), 1u);
        EXPECT_EQ(m.textureCoordinates[0].second, 0.25f);
        ASSERT_EQ(m.pairs2.size(), 1u);
        EXPECT_EQ(m.pairs2[0].first, 2.0f);
        EXPECT_TRUE(m.pairs3.empty());
        EXPECT_EQ(m.words2, std::vector<uint32_t> { 7 });
        // Face planes: read from version 6 on, from the face normals before.
        ASSERT_EQ(m.facePlanes.size(), 1u);
        // Normal (0, 0, 1) with d = 0 is the plane z = 0. Both ways of getting the plane must
        // agree, so there is no version condition here.
        EXPECT_EQ(m.facePlanes[0].normal.z, 1.0f);
        EXPECT_EQ(m.facePlanes[0].d, 0.0f);
        // A mesh carries the render tables from version 4 on; below that these lists stay empty.
        // Their sizes fit one triangle: one face in the group and three render vertices that share
        // the single normal, hence the indexes 0, 0, 0.
        const bool render = v >= 4;
        EXPECT_EQ(m.shorts1, render ? std::vector<uint16_t> { 5 } : std::vector<uint16_t> {});
        EXPECT_EQ(m.groupFaceCounts, render ? std::vector<uint16_t> { 1 } : std::vector<uint16_t> {});
        EXPECT_EQ(m.boneNames, render ? std::vector<std::string> { "bone" } : std::vector<std::string> {});
        EXPECT_EQ(m.vertexBones.size(), render ? 3u : 0u);
        EXPECT_EQ(m.cornerRenderVertices.size(), render ? 3u : 0u);
        EXPECT_EQ(m.groupRenderVertexCounts, render ? std::vector<uint16_t> { 3 } : std::vector<uint16_t> {});
        EXPECT_EQ(m.renderVertexNormals, render ? (std::vector<uint16_t> { 0, 0, 0 }) : std::vector<uint16_t> {});
        EXPECT_EQ(m.normals.size(), render ? 1u : 0u);
        if (v >= 6) {
            ASSERT_EQ(m.edgePlanes.size(), 3u);
            EXPECT_EQ(m.edgePlanes[2].normal.x, -1.0f);
        }

        ASSERT_EQ(s.hierarchy.count("n"), 1u);
        const CDbNode& n = s.hierarchy["n"];
        EXPECT_EQ(n.name, "node");
        EXPECT_EQ(n.fourthName, "fourth");
        // The node names its mesh by the key in s.meshes, "m", and not by the mesh's own name,
        // "mesh".
        EXPECT_EQ(n.meshName, "m");
        EXPECT_EQ(n.parentName, "");
        EXPECT_EQ(n.position.z, 6.0f);
        EXPECT_EQ(n.scale, 2.0f);
        // The node grows in three steps: flags at version 7, listA at 9 and the other three lists
        // at 10. A version 8 node thus has flags 1 and four empty lists.
        EXPECT_EQ(n.flags, v >= 7 ? 1u : 0u);
        EXPECT_EQ(n.listA, v >= 9 ? std::vector<uint32_t> { 9 } : std::vector<uint32_t> {});
        EXPECT_EQ(n.listB.size(), v >= 10 ? 1u : 0u);
        EXPECT_EQ(n.listC, v >= 10 ? std::vector<std::string> { "c" } : std::vector<std::string> {});
        EXPECT_EQ(n.listD, v >= 10 ? std::vector<uint16_t> { 4 } : std::vector<uint16_t> {});

        ASSERT_EQ(s.materials.count("w"), 1u);
        const CDbMaterial& w = s.materials["w"];
        EXPECT_EQ(w.texts[0], "wood");
        EXPECT_EQ(w.texts[2], "tex.tga");
        EXPECT_EQ(w.texts[6], "t6");
        EXPECT_EQ(w.colours[3], 0x80A0B0C0u);
        EXPECT_EQ(w.firstValue, 0.75f);
        EXPECT_EQ(w.transparency, 0.25f);
        EXPECT_EQ(w.flags, 0x8u);
        // Before version 4 the value is absent, and the record must then answer 1.0 and not 0.
        EXPECT_EQ(w.lastValue, v >= 4 ? 0.5f : 1.0f);

        ASSERT_EQ(s.animations.count("a"), 1u);
        const CDbAnimation& a = s.animations["a"];
        EXPECT_EQ(a.name, "anim");
        EXPECT_EQ(a.frameCount, 30u);
        ASSERT_EQ(a.rotationSplineKeys.size(), 1u);
        const CDbRotationSplineKey& rk = a.rotationSplineKeys[0];
        EXPECT_EQ(rk.time, 10);
        EXPECT_EQ(rk.value.w, 1.0f);
        EXPECT_EQ(rk.inTangent.x, 0.5f);
        EXPECT_EQ(rk.outTangent.y, 0.5f);
        EXPECT_EQ(rk.word, 42u);
        // The whole part of each expected parameter is its index: 4.125 at 4, 0.25 at 0, 1.375 at
        // 1 and 2.5 at 2. The fraction differs between the kinds of key.
        EXPECT_EQ(rk.parameters[4], 4.125f);
        ASSERT_EQ(a.scaleSplineKeys.size(), 1u);
        EXPECT_EQ(a.scaleSplineKeys[0].time, 12);
        EXPECT_EQ(a.scaleSplineKeys[0].value.x, 2.0f);
        EXPECT_EQ(a.scaleSplineKeys[0].parameters[0], 0.25f);
        ASSERT_EQ(a.positionSplineKeys.size(), 1u);
        const CDbPositionSplineKey& pk = a.positionSplineKeys[0];
        EXPECT_EQ(pk.time, 14);
        EXPECT_EQ(pk.value.z, 3.0f);
        EXPECT_EQ(pk.inTangent.x, 4.0f);
        EXPECT_EQ(pk.outTangent.z, 9.0f);
        EXPECT_EQ(pk.parameters[1], 1.375f);
        ASSERT_EQ(a.morphKeys.size(), 1u);
        EXPECT_EQ(a.morphKeys[0].name, "morph");
        EXPECT_EQ(a.morphKeys[0].word, 43u);
        EXPECT_EQ(a.morphKeys[0].vectors.size(), 1u);
        EXPECT_EQ(a.morphKeys[0].parameters[2], 2.5f);
        ASSERT_EQ(a.eventKeys.size(), v >= 4 ? 1u : 0u);
        if (v >= 4) {
            EXPECT_EQ(a.eventKeys[0].text, "ev");
        }
        // The plain keys stand beside the spline keys from version 11 on. The sizes are asserted
        // in both cases, so an older file that yields such a key fails too.
        ASSERT_EQ(a.rotationKeys.size(), v >= 11 ? 1u : 0u);
        ASSERT_EQ(a.scaleKeys.size(), v >= 11 ? 1u : 0u);
        ASSERT_EQ(a.positionKeys.size(), v >= 11 ? 1u : 0u);
        if (v >= 11) {
            EXPECT_EQ(a.rotationKeys[0].value.z, 1.0f);
            EXPECT_EQ(a.scaleKeys[0].time, 20);
            EXPECT_EQ(a.positionKeys[0].value.y, 7.0f);
        }

        // Cameras and lights share one threshold: a version 1 file must give neither.
        EXPECT_EQ(s.cameras.size(), v >= 2 ? 1u : 0u);
        EXPECT_EQ(s.lights.size(), v >= 2 ? 1u : 0u);
        if (v >= 2) {
            const CDbCamera& c = s.cameras["c"];
            EXPECT_EQ(c.name, "camera");
            EXPECT_EQ(c.farDistance, 100.0f);
            EXPECT_EQ(c.flags, 6u);
            const CDbLight& l = s.lights["l"];
            EXPECT_EQ(l.name, "light");
            EXPECT_EQ(l.colourS, 0x01020304u);
            EXPECT_EQ(l.intensity, 0.9f);
            EXPECT_EQ(l.flags, 5u);
        }
        // Versions 3 to 8 end with the index lists: cut into, the file is refused.
        if (v >= 3 && v <= 8) {
            // Four bytes less takes one 32-bit value off the end, so the last list is incomplete.
            // The load goes into a fresh scene, apart from the one checked above.
            CDbScene cut;
            EXPECT_FALSE(cut.Load(file.data(), file.size() - 4));
        }
    }
}

} // namespace
