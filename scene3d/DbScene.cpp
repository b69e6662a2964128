#include "scene3d/DbScene.h"

#include "os/budget.h"
#include "os/bytes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The bytes of one file and what reading them may still allocate: every list,
// text and record is charged to the file's budget before it is made. The first
// refusal is kept, with the record it stopped in, and leaves the reader failed.
class DbIn {
public:
    DbIn(CByteReader& in, std::string& refusal)
        : m_in(in)
        , m_budget(in.Size(), kDbBytesPerByte)
        , m_refusal(refusal)
    {
    }

    uint8_t U8() { return m_in.U8(); }
    uint16_t U16() { return m_in.U16(); }
    uint32_t U32() { return m_in.U32(); }
    int32_t I32() { return m_in.I32(); }
    float F32() { return m_in.F32(); }
    const uint8_t* Take(size_t count) { return m_in.Take(count); }
    bool Skip(size_t count) { return m_in.Skip(count); }
    size_t Left() const { return m_in.Left(); }
    size_t Size() const { return m_in.Size(); }
    bool Failed() const { return m_in.Failed(); }

    // The record being read, named in a refusal.
    void Enter(const char* section, const std::string& key)
    {
        m_section = section;
        m_key = key;
    }

    // A count of elements of at least `each` bytes on file that must fit in what is
    // left, `size` bytes each in memory, charged to the budget.
    bool Fits(uint32_t count, size_t each, size_t size)
    {
        if (uint64_t(count) * each > Left())
            return Fail();
        return Charge(count, size);
    }
    bool Charge(uint64_t count, size_t size)
    {
        if (m_budget.Charge(count, size))
            return true;
        if (m_refusal.empty()) {
            char text[256];
            std::snprintf(text, sizeof text, "%llu x %zu octets au-dela du budget du fichier (%zu octets)",
                static_cast<unsigned long long>(count), size, m_budget.Limit());
            m_refusal = std::string(m_section) + " \"" + m_key + "\" : " + text;
        }
        return Fail();
    }

private:
    bool Fail()
    {
        m_in.Skip(m_in.Left() + 1);
        return false;
    }

    CByteReader& m_in;
    CReadBudget m_budget;
    std::string& m_refusal;
    const char* m_section = "en-tete";
    std::string m_key;
};

// A length, then that many bytes; the text ends at the first zero among them.
void Read(DbIn& in, std::string& text)
{
    const uint32_t length = in.U32();
    const uint8_t* bytes = in.Take(length);
    text.clear();
    if (!bytes || !in.Charge(length, 1))
        return;
    size_t n = 0;
    while (n < length && bytes[n] != 0)
        ++n;
    text.assign(reinterpret_cast<const char*>(bytes), n);
}

void Read(DbIn& in, uint32_t& v) { v = in.U32(); }
void Read(DbIn& in, uint16_t& v) { v = in.U16(); }
void Read(DbIn& in, uint8_t& v) { v = in.U8(); }
void Read(DbIn& in, float& v) { v = in.F32(); }

void Read(DbIn& in, C3DVector& v)
{
    v.x = in.F32();
    v.y = in.F32();
    v.z = in.F32();
}

void Read(DbIn& in, CQuaternion& q)
{
    q.x = in.F32();
    q.y = in.F32();
    q.z = in.F32();
    q.w = in.F32();
}

void Read(DbIn& in, CDbPair& p)
{
    p.first = in.F32();
    p.second = in.F32();
}

void Read(DbIn& in, CDbPlane& p)
{
    Read(in, p.normal);
    p.d = in.F32();
}

void Read(DbIn& in, CDbOrientedBox& box)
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
void ReadList(DbIn& in, std::vector<T>& list, size_t each, ReadOne read)
{
    const uint32_t count = in.U32();
    list.clear();
    if (in.Failed() || !in.Fits(count, each, sizeof(T)))
        return;
    list.resize(count);
    for (T& element : list) {
        read(in, element);
        if (in.Failed())
            return;
    }
}

template <class T> void Read(DbIn& in, std::vector<T>& list)
{
    ReadList(in, list, kFileSize<T>, [](DbIn& r, T& v) { Read(r, v); });
}

// A list read and thrown away.
template <class T> void Drop(DbIn& in)
{
    std::vector<T> scratch;
    Read(in, scratch);
}

// Spline parameters, as the key records of the animation tracks keep them.
void ReadFloats(DbIn& in, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = in.F32();
}

// The keys of an animation; `version` is the animation record's.
struct KeyReader {
    uint32_t version;

    void operator()(DbIn& in, CDbSplineRotationKey& k) const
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
    void operator()(DbIn& in, CDbSplineScaleKey& k) const
    {
        k.time = in.I32();
        // The vector's x is the scale; y, z and the parameters follow it.
        k.value = in.F32();
        ReadFloats(in, k.further, 2);
        if (version < 9)
            in.Skip(12);
        ReadFloats(in, k.further + 2, 5);
    }
    void operator()(DbIn& in, CDbSplinePositionKey& k) const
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
    void operator()(DbIn& in, CDbMorphKey& k) const
    {
        Read(in, k.name);
        k.word = in.U32();
        Read(in, k.vectors);
        ReadFloats(in, k.parameters, 5);
    }
    void operator()(DbIn& in, CDbEventKey& k) const
    {
        k.time = in.I32();
        Read(in, k.text);
    }
    void operator()(DbIn& in, CDbRotationKey& k) const
    {
        k.time = in.I32();
        Read(in, k.value);
    }
    void operator()(DbIn& in, CDbPositionKey& k) const
    {
        k.time = in.I32();
        Read(in, k.value);
    }
    void operator()(DbIn& in, CDbScaleKey& k) const
    {
        k.time = in.I32();
        k.value = in.F32(); // x: a uniform scale
        ReadFloats(in, k.further, 2);
    }
};

void Read(DbIn& in, CDbAnimation& a)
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

void Read(DbIn& in, CDbMaterial& m)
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

void Read(DbIn& in, CDbNode& n)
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

void Read(DbIn& in, CDbCamera& c)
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

void Read(DbIn& in, CDbLight& l)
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

void Read(DbIn& in, CDbMesh& m)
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
    // Older meshes: the face planes from the face normals and each face's first
    // corner. The face count is the file's word alone: the planes are charged to
    // the file's budget like any list, so that no file makes more of them than
    // a fixed multiple of its size, however many meshes claim them.
    if (in.Failed() || !in.Charge(m.faceCount, sizeof(CDbPlane)))
        return;
    m.facePlanes.assign(m.faceCount, CDbPlane { C3DVector(0.0f, 0.0f, 1.0f), 0.0f });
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
template <class Record>
void ReadSection(DbIn& in, const char* section, std::map<std::string, Record>& table)
{
    // A map entry: the key, the record and the tree's links.
    constexpr size_t kEntry = sizeof(std::pair<const std::string, Record>) + 4 * sizeof(void*);
    const uint32_t count = in.U32();
    in.Enter(section, "");
    if (in.Failed() || !in.Fits(count, 8, 0))
        return;
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
        std::string key;
        Read(in, key);
        in.Enter(section, key);
        if (in.Failed() || (!table.count(key) && !in.Charge(1, kEntry)))
            return;
        Read(in, table[key]);
    }
}

bool ReadFile(DbIn& in, CDbScene& scene, std::string& error)
{
    in.U32(); // the magic word
    const uint32_t fileVersion = in.U32();
    if (in.Failed()) {
        error = "fichier tronque";
        return false;
    }
    scene.version = fileVersion;
    if (fileVersion > CDbScene::kNewestVersion) {
        error = "version " + std::to_string(fileVersion);
        return false;
    }
    if (fileVersion == 0)
        return true;
    ReadSection(in, "environment", scene.environment);
    ReadSection(in, "meshes", scene.meshes);
    ReadSection(in, "hierarchy", scene.hierarchy);
    ReadSection(in, "materials", scene.materials);
    ReadSection(in, "animations", scene.animations);
    if (fileVersion >= 2) {
        ReadSection(in, "cameras", scene.cameras);
        ReadSection(in, "lights", scene.lights);
    }
    if (fileVersion >= 3 && fileVersion <= 8) {
        std::map<std::string, std::vector<uint32_t>> indexLists;
        ReadSection(in, "index lists", indexLists);
    }
    if (in.Failed() && error.empty())
        error = "fichier tronque";
    return !in.Failed();
}

} // namespace

bool CDbScene::Load(const uint8_t* data, size_t size)
{
    Clear();
    CByteReader in(data, size);
    return Read(in);
}

bool CDbScene::Read(CByteReader& bytes)
{
    error.clear();
    // The budget bounds what the counts may ask for; what the system cannot give
    // within it refuses the file all the same.
    try {
        DbIn in(bytes, error);
        return ReadFile(in, *this, error);
    } catch (const std::bad_alloc&) {
        error = "memoire insuffisante";
        return false;
    }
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
