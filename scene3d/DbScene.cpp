#include "scene3d/DbScene.h"

#include "log/Log.h"
#include "os/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A count of elements of at least `each` bytes that must fit in what is left;
// one that cannot leaves the reader failed.
bool Fits(CByteReader& in, uint32_t count, size_t each)
{
    if (uint64_t(count) * each <= in.Left())
        return true;
    in.Skip(in.Left() + 1);
    return false;
}

// A length, then that many bytes; the text ends at the first zero among them.
void Read(CByteReader& in, std::string& text)
{
    const uint32_t length = in.U32();
    const uint8_t* bytes = in.Take(length);
    text.clear();
    if (!bytes)
        return;
    size_t n = 0;
    while (n < length && bytes[n] != 0)
        ++n;
    text.assign(reinterpret_cast<const char*>(bytes), n);
}

void Read(CByteReader& in, uint32_t& v) { v = in.U32(); }
void Read(CByteReader& in, uint16_t& v) { v = in.U16(); }
void Read(CByteReader& in, uint8_t& v) { v = in.U8(); }
void Read(CByteReader& in, float& v) { v = in.F32(); }

void Read(CByteReader& in, C3DVector& v)
{
    v.x = in.F32();
    v.y = in.F32();
    v.z = in.F32();
}

void Read(CByteReader& in, CQuaternion& q)
{
    q.x = in.F32();
    q.y = in.F32();
    q.z = in.F32();
    q.w = in.F32();
}

void Read(CByteReader& in, CDbPair& p)
{
    p.first = in.F32();
    p.second = in.F32();
}

void Read(CByteReader& in, CDbPlane& p)
{
    Read(in, p.normal);
    p.d = in.F32();
}

void Read(CByteReader& in, CDbOrientedBox& box)
{
    Read(in, box.centre);
    for (int i = 0; i < 3; ++i) {
        Read(in, box.axes[i]);
        box.halfExtents[i] = in.F32();
    }
    const float* e = box.halfExtents;
    box.radius = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

template <class T> constexpr size_t kFileSize = sizeof(T);
template <> constexpr size_t kFileSize<std::string> = 4;
template <> constexpr size_t kFileSize<C3DVector> = 12;
template <> constexpr size_t kFileSize<CDbPair> = 8;
template <> constexpr size_t kFileSize<CDbPlane> = 16;

// A count, then the elements (each read by `read`, at least `each` bytes on file).
template <class T, class ReadOne>
void ReadList(CByteReader& in, std::vector<T>& list, size_t each, ReadOne read)
{
    const uint32_t count = in.U32();
    list.clear();
    if (in.Failed() || !Fits(in, count, each))
        return;
    list.resize(count);
    for (T& element : list) {
        read(in, element);
        if (in.Failed())
            return;
    }
}

template <class T> void Read(CByteReader& in, std::vector<T>& list)
{
    ReadList(in, list, kFileSize<T>, [](CByteReader& r, T& v) { Read(r, v); });
}

// A list read and thrown away.
template <class T> void Drop(CByteReader& in)
{
    std::vector<T> scratch;
    Read(in, scratch);
}

// Spline parameters, as the key records of the animation tracks keep them.
void ReadFloats(CByteReader& in, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = in.F32();
}

// The keys of an animation; `version` is the animation record's.
struct KeyReader {
    uint32_t version;

    void operator()(CByteReader& in, CDbSplineRotationKey& k) const
    {
        k.time = in.I32();
        Read(in, k.value);
        if (version < 9)
            in.Skip(16);
        Read(in, k.inControl);
        Read(in, k.outControl);
        // The stored word, then continuity, bias and tension; the last two parameters ease.
        const uint32_t word = in.U32();
        std::memcpy(&k.further[0], &word, 4);
        ReadFloats(in, k.further + 1, 3);
        k.easeTo = in.F32();
        k.easeFrom = in.F32();
    }
    void operator()(CByteReader& in, CDbSplineScaleKey& k) const
    {
        k.time = in.I32();
        // The vector's x is the scale; y, z and the parameters follow it.
        k.value = in.F32();
        ReadFloats(in, k.further, 2);
        if (version < 9)
            in.Skip(12);
        ReadFloats(in, k.further + 2, 5);
    }
    void operator()(CByteReader& in, CDbSplinePositionKey& k) const
    {
        k.time = in.I32();
        Read(in, k.value);
        if (version < 9)
            in.Skip(12);
        Read(in, k.inTangent);
        Read(in, k.outTangent);
        ReadFloats(in, k.further, 3);
        k.easeTo = in.F32();
        k.easeFrom = in.F32();
    }
    void operator()(CByteReader& in, CDbMorphKey& k) const
    {
        Read(in, k.name);
        k.word = in.U32();
        Read(in, k.vectors);
        ReadFloats(in, k.parameters, 5);
    }
    void operator()(CByteReader& in, CDbEventKey& k) const
    {
        k.time = in.I32();
        Read(in, k.text);
    }
    void operator()(CByteReader& in, CDbRotationKey& k) const
    {
        k.time = in.I32();
        Read(in, k.value);
    }
    void operator()(CByteReader& in, CDbPositionKey& k) const
    {
        k.time = in.I32();
        Read(in, k.value);
    }
    void operator()(CByteReader& in, CDbScaleKey& k) const
    {
        k.time = in.I32();
        k.value = in.F32(); // x: a uniform scale
        ReadFloats(in, k.further, 2);
    }
};

void Read(CByteReader& in, CDbAnimation& a)
{
    const uint32_t version = in.U32();
    const KeyReader keys { version };
    if (version >= 1) {
        Read(in, a.name);
        Read(in, a.secondName);
        a.flags = in.U32();
        ReadList(in, a.splineRotationKeys, version < 9 ? 92 : 76, keys);
        ReadList(in, a.splineScaleKeys, version < 9 ? 48 : 36, keys);
        ReadList(in, a.splinePositionKeys, version < 9 ? 72 : 60, keys);
        ReadList(in, a.morphKeys, 4 + 4 + 4 + 20, keys);
    }
    if (version >= 4)
        ReadList(in, a.eventKeys, 4 + 4, keys);
    if (version >= 11) {
        ReadList(in, a.rotationKeys, 20, keys);
        ReadList(in, a.scaleKeys, 16, keys);
        ReadList(in, a.positionKeys, 16, keys);
    }
}

void Read(CByteReader& in, CDbMaterial& m)
{
    const uint32_t version = in.U32();
    if (version >= 1) {
        for (std::string& text : m.texts)
            Read(in, text);
        for (uint32_t& colour : m.colours)
            colour = in.U32();
        m.firstValue = in.F32();
        m.transparency = in.F32();
        m.flags = in.U32();
    }
    m.lastValue = version >= 4 ? in.F32() : 1.0f;
}

void Read(CByteReader& in, CDbNode& n)
{
    const uint32_t version = in.U32();
    if (version >= 1) {
        Read(in, n.name);
        Read(in, n.fourthName);
        Read(in, n.meshName);
        Read(in, n.parentName);
        Read(in, n.orientation);
        Read(in, n.position);
        n.scale = in.F32();
    }
    n.flags = version >= 7 ? in.U32() : 0;
    if (version >= 9)
        Read(in, n.listA);
    if (version >= 10) {
        Read(in, n.listB);
        Read(in, n.listC);
        Read(in, n.listD);
    }
}

void Read(CByteReader& in, CDbCamera& c)
{
    Read(in, c.name);
    Read(in, c.secondName);
    Read(in, c.orientation);
    Read(in, c.position);
    c.fieldOfView = in.F32();
    c.nearDistance = in.F32();
    c.farDistance = in.F32();
    c.flags = in.U32();
}

void Read(CByteReader& in, CDbLight& l)
{
    Read(in, l.name);
    Read(in, l.secondName);
    Read(in, l.orientation);
    Read(in, l.position);
    l.colourA = in.U32();
    l.colourD = in.U32();
    l.colourS = in.U32();
    for (float* v : { &l.value1, &l.value2, &l.value3, &l.coneAngle, &l.intensity })
        *v = in.F32();
    l.flags = in.U32();
}

void Read(CByteReader& in, CDbMesh& m)
{
    const uint32_t version = in.U32();
    std::vector<C3DVector> faceNormals;
    if (version >= 1) {
        Read(in, m.name);
        Read(in, m.secondName);
        Read(in, m.bounds);
        m.vertexCount = in.U32();
        m.faceCount = in.U32();
        m.cornerCount = in.U32();
        Read(in, m.groupMaterials);
        Read(in, m.positions);
        Read(in, m.words1);
        if (version < 8)
            Drop<uint16_t>(in);
        Read(in, m.faceGroups);
        if (version < 6)
            Read(in, faceNormals);
        Read(in, m.faceWords);
        Read(in, m.corners);
        Read(in, m.cornerColours);
        Read(in, m.cornerNormals);
        Read(in, m.textureCoordinates);
        Read(in, m.pairs2);
        Read(in, m.pairs3);
        Read(in, m.words2);
        if (version < 6)
            Drop<C3DVector>(in);
        if (version >= 4) {
            Read(in, m.shorts1);
            Read(in, m.groupFaceCounts);
            if (version < 6)
                Drop<float>(in);
            Read(in, m.boneNames);
            Read(in, m.vertexBones);
            Read(in, m.cornerRenderVertices);
            Read(in, m.groupRenderVertexCounts);
            Read(in, m.renderVertexPositions);
            Read(in, m.renderVertexNormals);
            Read(in, m.normals);
        }
        if (version == 5)
            Drop<uint16_t>(in);
    }
    if (version >= 6) {
        Read(in, m.facePlanes);
        Read(in, m.edgePlanes);
        return;
    }
    // Older meshes: the face planes from the face normals and each face's first corner.
    if (in.Failed())
        return;
    // No face takes less than a byte of the file: a count beyond the file's
    // size (a broken file's) makes no planes for faces that cannot be there.
    const size_t possible = std::max(faceNormals.size(), in.Size());
    if (m.faceCount > possible)
        Log("Erreur ( CDbMesh \\ Read ) : %u faces annoncees dans %zu octets (%s) : plans des %zu premieres\n",
            unsigned(m.faceCount), in.Size(), m.name.c_str(), possible);
    m.facePlanes.assign(std::min<size_t>(m.faceCount, possible), CDbPlane { C3DVector(0.0f, 0.0f, 1.0f), 0.0f });
    for (size_t i = 0; i < m.facePlanes.size() && i < faceNormals.size(); ++i) {
        const size_t corner = 3 * i;
        if (corner >= m.corners.size() || m.corners[corner] >= m.positions.size())
            continue;
        const C3DVector& n = faceNormals[i];
        const C3DVector& p = m.positions[m.corners[corner]];
        m.facePlanes[i] = CDbPlane { n, n.x * p.x + n.y * p.y + n.z * p.z };
    }
}

// A section: a count, then {key, record} pairs; a key read twice reads its record again over the first.
template <class Record> void ReadSection(CByteReader& in, std::map<std::string, Record>& table)
{
    const uint32_t count = in.U32();
    if (in.Failed() || !Fits(in, count, 8))
        return;
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
        std::string key;
        Read(in, key);
        if (in.Failed())
            return;
        Read(in, table[key]);
    }
}

} // namespace

bool CDbScene::Load(const uint8_t* data, size_t size)
{
    Clear();
    CByteReader in(data, size);
    return Read(in);
}

bool CDbScene::Read(CByteReader& in)
{
    in.U32(); // the magic word
    const uint32_t fileVersion = in.U32();
    if (in.Failed())
        return false;
    version = fileVersion;
    if (version > kNewestVersion)
        return false;
    if (version == 0)
        return true;
    ReadSection(in, environment);
    ReadSection(in, meshes);
    ReadSection(in, hierarchy);
    ReadSection(in, materials);
    ReadSection(in, animations);
    if (version >= 2) {
        ReadSection(in, cameras);
        ReadSection(in, lights);
    }
    if (version >= 3 && version <= 8) {
        std::map<std::string, std::vector<uint32_t>> indexLists;
        ReadSection(in, indexLists);
    }
    return !in.Failed();
}

void CDbScene::Clear()
{
    environment.clear();
    meshes.clear();
    hierarchy.clear();
    materials.clear();
    animations.clear();
    cameras.clear();
    lights.clear();
}
