#include "kit/db_writer.h"

#include "os/bytes.h"

#include <cstdio>

namespace {

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out, uint32_t record)
        : m_out(out)
        , R(record)
    {
    }

    void U32(uint32_t v) { CByteWriter(m_out).U32(v); }
    void U16(uint16_t v) { CByteWriter(m_out).U16(v); }
    void U8(uint8_t v) { m_out.push_back(v); }
    void F32(float v) { CByteWriter(m_out).F32(v); }
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }

    void Put(const std::string& s) { KitDbString(m_out, s); }
    void Put(uint32_t v) { U32(v); }
    void Put(uint16_t v) { U16(v); }
    void Put(uint8_t v) { U8(v); }
    void Put(float v) { F32(v); }
    void Put(const C3DVector& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Put(const CQuaternion& q)
    {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    void Put(const CDbPair& p)
    {
        F32(p.first);
        F32(p.second);
    }
    void Put(const CDbPlane& p)
    {
        Put(p.normal);
        F32(p.d);
    }
    void Floats(const float* v, int n)
    {
        for (int i = 0; i < n; ++i)
            F32(v[i]);
    }
    template <class T> void Put(const std::vector<T>& list)
    {
        U32(uint32_t(list.size()));
        for (const T& e : list)
            Put(e);
    }

    // Keys, with the fields the animation record's version gives them.
    void Put(const CDbSplineRotationKey& k)
    {
        U32(uint32_t(k.time));
        Put(k.value);
        if (R < 9)
            Zeros(16);
        Put(k.inControl);
        Put(k.outControl);
        Floats(k.further, 4);
        F32(k.easeTo);
        F32(k.easeFrom);
    }
    void Put(const CDbSplineScaleKey& k)
    {
        U32(uint32_t(k.time));
        F32(k.value);
        Floats(k.further, 2);
        if (R < 9)
            Zeros(12);
        Floats(k.further + 2, 5);
    }
    void Put(const CDbSplinePositionKey& k)
    {
        U32(uint32_t(k.time));
        Put(k.value);
        if (R < 9)
            Zeros(12);
        Put(k.inTangent);
        Put(k.outTangent);
        Floats(k.further, 3);
        F32(k.easeTo);
        F32(k.easeFrom);
    }
    void Put(const CDbMorphKey& k)
    {
        Put(k.name);
        U32(k.word);
        Put(k.vectors);
        Floats(k.parameters, 5);
    }
    void Put(const CDbEventKey& k)
    {
        U32(uint32_t(k.time));
        Put(k.text);
    }
    void Put(const CDbRotationKey& k)
    {
        U32(uint32_t(k.time));
        Put(k.value);
    }
    void Put(const CDbPositionKey& k)
    {
        U32(uint32_t(k.time));
        Put(k.value);
    }
    void Put(const CDbScaleKey& k)
    {
        U32(uint32_t(k.time));
        F32(k.value);
        Floats(k.further, 2);
    }

    void Put(const CDbAnimation& a)
    {
        U32(R);
        if (R >= 1) {
            Put(a.name);
            Put(a.secondName);
            U32(a.flags);
            Put(a.splineRotationKeys);
            Put(a.splineScaleKeys);
            Put(a.splinePositionKeys);
            Put(a.morphKeys);
        }
        if (R >= 4)
            Put(a.eventKeys);
        if (R >= 11) {
            Put(a.rotationKeys);
            Put(a.scaleKeys);
            Put(a.positionKeys);
        }
    }
    void Put(const CDbMaterial& m)
    {
        U32(R);
        if (R >= 1) {
            for (const std::string& t : m.texts)
                Put(t);
            for (uint32_t c : m.colours)
                U32(c);
            F32(m.firstValue);
            F32(m.transparency);
            U32(m.flags);
        }
        if (R >= 4)
            F32(m.lastValue);
    }
    void Put(const CDbNode& n)
    {
        U32(R);
        if (R >= 1) {
            Put(n.name);
            Put(n.fourthName);
            Put(n.meshName);
            Put(n.parentName);
            Put(n.orientation);
            Put(n.position);
            F32(n.scale);
        }
        if (R >= 7)
            U32(n.flags);
        if (R >= 9)
            Put(n.listA);
        if (R >= 10) {
            Put(n.listB);
            Put(n.listC);
            Put(n.listD);
        }
    }
    void Put(const CDbCamera& c)
    {
        Put(c.name);
        Put(c.secondName);
        Put(c.orientation);
        Put(c.position);
        F32(c.fieldOfView);
        F32(c.nearDistance);
        F32(c.farDistance);
        U32(c.flags);
    }
    void Put(const CDbLight& l)
    {
        Put(l.name);
        Put(l.secondName);
        Put(l.orientation);
        Put(l.position);
        U32(l.colourA);
        U32(l.colourD);
        U32(l.colourS);
        for (float v : { l.value1, l.value2, l.value3, l.coneAngle, l.intensity })
            F32(v);
        U32(l.flags);
    }
    void Put(const CDbMesh& m)
    {
        U32(R);
        if (R < 1)
            return;
        Put(m.name);
        Put(m.secondName);
        Put(m.bounds.centre);
        for (int i = 0; i < 3; ++i) {
            Put(m.bounds.axes[i]);
            F32(m.bounds.halfExtents[i]);
        }
        U32(m.vertexCount);
        U32(m.faceCount);
        U32(m.cornerCount);
        Put(m.groupMaterials);
        Put(m.positions);
        Put(m.words1);
        if (R < 8)
            U32(0);
        Put(m.faceGroups);
        if (R < 6) {
            U32(uint32_t(m.facePlanes.size()));
            for (const CDbPlane& p : m.facePlanes)
                Put(p.normal);
        }
        Put(m.faceWords);
        Put(m.corners);
        Put(m.cornerColours);
        Put(m.cornerNormals);
        Put(m.textureCoordinates);
        Put(m.pairs2);
        Put(m.pairs3);
        Put(m.words2);
        if (R < 6)
            U32(0);
        if (R >= 4) {
            Put(m.shorts1);
            Put(m.groupFaceCounts);
            if (R < 6)
                U32(0);
            Put(m.boneNames);
            Put(m.vertexBones);
            Put(m.cornerRenderVertices);
            Put(m.groupRenderVertexCounts);
            Put(m.renderVertexPositions);
            Put(m.renderVertexNormals);
            Put(m.normals);
        }
        if (R == 5)
            U32(0);
        if (R >= 6) {
            Put(m.facePlanes);
            Put(m.edgePlanes);
        }
    }

    template <class Record> void Section(const std::map<std::string, Record>& table)
    {
        U32(uint32_t(table.size()));
        for (const auto& [key, record] : table) {
            Put(key);
            Put(record);
        }
    }

private:
    std::vector<uint8_t>& m_out;
    uint32_t R;
};

} // namespace

void KitDbString(std::vector<uint8_t>& out, const std::string& text)
{
    CByteWriter w(out);
    w.U32(uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::vector<uint8_t> KitWriteDb(const CDbScene& scene, KitDbVersions versions)
{
    std::vector<uint8_t> out;
    Writer w(out, versions.record);
    w.U32(255);
    w.U32(versions.file);
    if (versions.file == 0)
        return out;
    w.Section(scene.environment);
    w.Section(scene.meshes);
    w.Section(scene.hierarchy);
    w.Section(scene.materials);
    w.Section(scene.animations);
    if (versions.file >= 2) {
        w.Section(scene.cameras);
        w.Section(scene.lights);
    }
    if (versions.file >= 3 && versions.file <= 8)
        w.U32(0); // no index lists
    return out;
}

std::vector<uint8_t> KitDbFaceCountBomb(uint32_t meshes)
{
    CDbScene scene;
    for (uint32_t i = 0; i < meshes; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "m%04u", unsigned(i));
        scene.meshes[key] = CDbMesh();
    }
    const KitDbVersions old { 1, 1 };
    // The face count is a fixed-size word: the file's size does not depend on it.
    const size_t size = KitWriteDb(scene, old).size();
    for (auto& [key, mesh] : scene.meshes)
        mesh.faceCount = uint32_t(size);
    return KitWriteDb(scene, old);
}
