#include "scene3d/DbScene.h"

#include "os/budget.h"
#include "os/bytes.h"
#include "os/fileops.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

// One layout of the format for reading and writing: every record is described
// once, as a template over the direction (DbIn reads into the record, DbOut
// writes it out), with the gates of the record versions in the description.
namespace {

// The record a direction works on: read into, or written from.
template <class Io, class T> using Rec = std::conditional_t<Io::kReads, T, const T>;

// The size of one element of a list on file, where the element has one size.
template <class T> constexpr size_t kFileSize = sizeof(T);
template <> constexpr size_t kFileSize<std::string> = 4;
template <> constexpr size_t kFileSize<C3DVector> = 12;
template <> constexpr size_t kFileSize<CDbPair> = 8;
template <> constexpr size_t kFileSize<CDbPlane> = 16;

// ---- reading ----

// The bytes of one file and what reading them may still allocate: every list,
// text and record is charged to the file's budget before it is made. The first
// refusal is kept, with the record it stopped in, and leaves the reader failed.
class DbIn {
public:
    static constexpr bool kReads = true;

    DbIn(CByteReader& in, std::string& refusal)
        : m_in(in)
        , m_budget(in.Size(), kDbBytesPerByte)
        , m_refusal(refusal)
    {
    }

    bool Failed() const { return m_in.Failed(); }
    uint32_t U32() { return m_in.U32(); }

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
        if (uint64_t(count) * each > m_in.Left())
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

    // The record's version, read first; the keys of an animation take its record's.
    uint32_t RecordVersion() { return m_in.U32(); }
    uint32_t keyVersion = 0;

    void operator()(uint32_t& v) { v = m_in.U32(); }
    void operator()(int32_t& v) { v = m_in.I32(); }
    void operator()(uint16_t& v) { v = m_in.U16(); }
    void operator()(uint8_t& v) { v = m_in.U8(); }
    void operator()(float& v) { v = m_in.F32(); }
    // A length, then that many bytes; the text ends at the first zero among them.
    void operator()(std::string& text)
    {
        const uint32_t length = m_in.U32();
        const uint8_t* bytes = m_in.Take(length);
        text.clear();
        if (!bytes || !Charge(length, 1))
            return;
        size_t n = 0;
        while (n < length && bytes[n] != 0)
            ++n;
        text.assign(reinterpret_cast<const char*>(bytes), n);
    }
    void operator()(C3DVector& v)
    {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    void operator()(CQuaternion& q)
    {
        (*this)(q.x);
        (*this)(q.y);
        (*this)(q.z);
        (*this)(q.w);
    }
    void operator()(CDbOrientedBox& box)
    {
        (*this)(box.centre);
        for (int i = 0; i < 3; ++i) {
            (*this)(box.axes[i]);
            (*this)(box.halfExtents[i]);
        }
        const float* e = box.halfExtents;
        box.radius = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    }
    template <class T> void operator()(std::vector<T>& list) { List(list, kFileSize<T>); }
    // Records and keys: their layout.
    template <class T> void operator()(T& record) { Layout(*this, record); }

    // A count, then the elements, each at least `each` bytes on file.
    template <class T> void List(std::vector<T>& list, size_t each)
    {
        const uint32_t count = m_in.U32();
        list.clear();
        if (m_in.Failed() || !Fits(count, each, sizeof(T)))
            return;
        list.resize(count);
        for (T& element : list) {
            (*this)(element);
            if (m_in.Failed())
                return;
        }
    }

    // Fields older layouts have and the reader drops.
    void Gap(size_t bytes) { m_in.Skip(bytes); }
    template <class T> void Dropped()
    {
        std::vector<T> scratch;
        (*this)(scratch);
    }
    // A field older records lack: its value in them.
    template <class T> void Absent(T& field, T value) { field = value; }

    // Meshes before record version 6 carry a normal per face: the face planes
    // are made from them and each face's first corner once the record is read.
    void FaceNormals(CDbMesh&) { (*this)(m_faceNormals); }
    void OldFacePlanes(CDbMesh& m)
    {
        std::vector<C3DVector> normals;
        normals.swap(m_faceNormals);
        // The face count is the file's word alone: the planes are charged to the
        // file's budget like any list, so that no file makes more of them than a
        // fixed multiple of its size, however many meshes claim them.
        if (m_in.Failed() || !Charge(m.faceCount, sizeof(CDbPlane)))
            return;
        m.facePlanes.assign(m.faceCount, CDbPlane { C3DVector(0.0f, 0.0f, 1.0f), 0.0f });
        for (size_t i = 0; i < m.facePlanes.size() && i < normals.size(); ++i) {
            const size_t corner = 3 * i;
            if (corner >= m.corners.size() || m.corners[corner] >= m.positions.size())
                continue;
            const C3DVector& n = normals[i];
            const C3DVector& p = m.positions[m.corners[corner]];
            m.facePlanes[i] = CDbPlane { n, n.x * p.x + n.y * p.y + n.z * p.z };
        }
    }

    // A section: a count, then {key, record} pairs; a key read twice reads its
    // record again over the first.
    template <class Record> void Section(const char* section, std::map<std::string, Record>& table)
    {
        // A map entry: the key, the record and the tree's links.
        constexpr size_t kEntry = sizeof(std::pair<const std::string, Record>) + 4 * sizeof(void*);
        const uint32_t count = m_in.U32();
        Enter(section, "");
        if (m_in.Failed() || !Fits(count, 8, 0))
            return;
        for (uint32_t i = 0; i < count && !m_in.Failed(); ++i) {
            std::string key;
            (*this)(key);
            Enter(section, key);
            if (m_in.Failed() || (!table.count(key) && !Charge(1, kEntry)))
                return;
            (*this)(table[key]);
        }
    }
    // The index lists of versions 3 to 8, read and thrown away.
    void IndexLists()
    {
        std::map<std::string, std::vector<uint32_t>> scratch;
        Section("index lists", scratch);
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
    std::vector<C3DVector> m_faceNormals;
};

// ---- writing ----

// Writes records with the fields of record version `record` (the game's files:
// 11, every field; older versions for tests), dropped fields as zeros.
class DbOut {
public:
    static constexpr bool kReads = false;

    DbOut(CByteWriter& out, uint32_t record)
        : m_out(out)
        , m_record(record)
    {
    }

    uint32_t RecordVersion()
    {
        m_out.U32(m_record);
        return m_record;
    }
    uint32_t keyVersion = 0;

    void operator()(uint32_t v) { m_out.U32(v); }
    void operator()(int32_t v) { m_out.U32(uint32_t(v)); }
    void operator()(uint16_t v) { m_out.U16(v); }
    void operator()(uint8_t v) { m_out.U8(v); }
    void operator()(float v) { m_out.F32(v); }
    // The length with the terminating zero, the bytes, the zero.
    void operator()(const std::string& text)
    {
        m_out.U32(uint32_t(text.size() + 1));
        m_out.Bytes(text.data(), text.size());
        m_out.U8(0);
    }
    void operator()(const C3DVector& v)
    {
        m_out.F32(v.x);
        m_out.F32(v.y);
        m_out.F32(v.z);
    }
    void operator()(const CQuaternion& q)
    {
        m_out.F32(q.x);
        m_out.F32(q.y);
        m_out.F32(q.z);
        m_out.F32(q.w);
    }
    void operator()(const CDbOrientedBox& box)
    {
        (*this)(box.centre);
        for (int i = 0; i < 3; ++i) {
            (*this)(box.axes[i]);
            (*this)(box.halfExtents[i]);
        }
    }
    template <class T> void operator()(const std::vector<T>& list) { List(list, 0); }
    template <class T> void operator()(const T& record) { Layout(*this, record); }

    template <class T> void List(const std::vector<T>& list, size_t)
    {
        m_out.U32(uint32_t(list.size()));
        for (const T& element : list)
            (*this)(element);
    }

    void Gap(size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
            m_out.U8(0);
    }
    template <class T> void Dropped() { m_out.U32(0); }
    template <class T> void Absent(const T&, T) { }
    // Older meshes: the normals of the face planes.
    void FaceNormals(const CDbMesh& m)
    {
        m_out.U32(uint32_t(m.facePlanes.size()));
        for (const CDbPlane& p : m.facePlanes)
            (*this)(p.normal);
    }
    void OldFacePlanes(const CDbMesh&) { }

    template <class Record> void Section(const char*, const std::map<std::string, Record>& table)
    {
        m_out.U32(uint32_t(table.size()));
        for (const auto& [key, record] : table) {
            (*this)(key);
            (*this)(record);
        }
    }
    void IndexLists() { m_out.U32(0); }

private:
    CByteWriter& m_out;
    uint32_t m_record;
};

// ---- the layout ----

template <class Io> void Layout(Io& io, Rec<Io, CDbPair>& p)
{
    io(p.first);
    io(p.second);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbPlane>& p)
{
    io(p.normal);
    io(p.d);
}

// The keys of an animation: their layout follows the animation record's version.
template <class Io> void Layout(Io& io, Rec<Io, CDbRotationSplineKey>& k)
{
    io(k.time);
    io(k.value);
    if (io.keyVersion < 9)
        io.Gap(16);
    io(k.inTangent);
    io(k.outTangent);
    io(k.word);
    for (auto& p : k.parameters)
        io(p);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbScaleSplineKey>& k)
{
    io(k.time);
    io(k.value);
    if (io.keyVersion < 9)
        io.Gap(12);
    for (auto& p : k.parameters)
        io(p);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbPositionSplineKey>& k)
{
    io(k.time);
    io(k.value);
    if (io.keyVersion < 9)
        io.Gap(12);
    io(k.inTangent);
    io(k.outTangent);
    for (auto& p : k.parameters)
        io(p);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbMorphKey>& k)
{
    io(k.name);
    io(k.word);
    io(k.vectors);
    for (auto& p : k.parameters)
        io(p);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbEventKey>& k)
{
    io(k.time);
    io(k.text);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbRotationKey>& k)
{
    io(k.time);
    io(k.value);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbVectorKey>& k)
{
    io(k.time);
    io(k.value);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbAnimation>& a)
{
    const uint32_t R = io.RecordVersion();
    io.keyVersion = R;
    if (R >= 1) {
        io(a.name);
        io(a.secondName);
        io(a.frameCount);
        io.List(a.rotationSplineKeys, R < 9 ? 92 : 76);
        io.List(a.scaleSplineKeys, R < 9 ? 48 : 36);
        io.List(a.positionSplineKeys, R < 9 ? 72 : 60);
        io.List(a.morphKeys, 4 + 4 + 4 + 20);
    }
    if (R >= 4)
        io.List(a.eventKeys, 4 + 4);
    if (R >= 11) {
        io.List(a.rotationKeys, 20);
        io.List(a.scaleKeys, 16);
        io.List(a.positionKeys, 16);
    }
}

template <class Io> void Layout(Io& io, Rec<Io, CDbMaterial>& m)
{
    const uint32_t R = io.RecordVersion();
    if (R >= 1) {
        for (auto& text : m.texts)
            io(text);
        for (auto& colour : m.colours)
            io(colour);
        io(m.firstValue);
        io(m.transparency);
        io(m.flags);
    }
    if (R >= 4)
        io(m.lastValue);
    else
        io.Absent(m.lastValue, 1.0f);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbNode>& n)
{
    const uint32_t R = io.RecordVersion();
    if (R >= 1) {
        io(n.name);
        io(n.fourthName);
        io(n.meshName);
        io(n.parentName);
        io(n.orientation);
        io(n.position);
        io(n.scale);
    }
    if (R >= 7)
        io(n.flags);
    else
        io.Absent(n.flags, 0u);
    if (R >= 9)
        io(n.listA);
    if (R >= 10) {
        io(n.listB);
        io(n.listC);
        io(n.listD);
    }
}

template <class Io> void Layout(Io& io, Rec<Io, CDbCamera>& c)
{
    io(c.name);
    io(c.secondName);
    io(c.orientation);
    io(c.position);
    io(c.fieldOfView);
    io(c.nearDistance);
    io(c.farDistance);
    io(c.flags);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbLight>& l)
{
    io(l.name);
    io(l.secondName);
    io(l.orientation);
    io(l.position);
    io(l.colourA);
    io(l.colourD);
    io(l.colourS);
    io(l.value1);
    io(l.value2);
    io(l.value3);
    io(l.coneAngle);
    io(l.intensity);
    io(l.flags);
}

template <class Io> void Layout(Io& io, Rec<Io, CDbMesh>& m)
{
    const uint32_t R = io.RecordVersion();
    if (R >= 1) {
        io(m.name);
        io(m.secondName);
        io(m.bounds);
        io(m.vertexCount);
        io(m.faceCount);
        io(m.cornerCount);
        io(m.groupMaterials);
        io(m.positions);
        io(m.words1);
        if (R < 8)
            io.template Dropped<uint16_t>();
        io(m.faceGroups);
        if (R < 6)
            io.FaceNormals(m);
        io(m.faceWords);
        io(m.corners);
        io(m.cornerColours);
        io(m.cornerNormals);
        io(m.textureCoordinates);
        io(m.pairs2);
        io(m.pairs3);
        io(m.words2);
        if (R < 6)
            io.template Dropped<C3DVector>();
        if (R >= 4) {
            io(m.shorts1);
            io(m.groupFaceCounts);
            if (R < 6)
                io.template Dropped<float>();
            io(m.boneNames);
            io(m.vertexBones);
            io(m.cornerRenderVertices);
            io(m.groupRenderVertexCounts);
            io(m.renderVertexPositions);
            io(m.renderVertexNormals);
            io(m.normals);
        }
        if (R == 5)
            io.template Dropped<uint16_t>();
    }
    if (R >= 6) {
        io(m.facePlanes);
        io(m.edgePlanes);
    } else {
        io.OldFacePlanes(m);
    }
}

// The sections that file version V has.
template <class Io> void Sections(Io& io, Rec<Io, CDbScene>& s, uint32_t V)
{
    if (V == 0)
        return;
    io.Section("environment", s.environment);
    io.Section("meshes", s.meshes);
    io.Section("hierarchy", s.hierarchy);
    io.Section("materials", s.materials);
    io.Section("animations", s.animations);
    if (V >= 2) {
        io.Section("cameras", s.cameras);
        io.Section("lights", s.lights);
    }
    if (V >= 3 && V <= 8)
        io.IndexLists();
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
        bytes.U32(); // the magic word
        const uint32_t fileVersion = bytes.U32();
        if (bytes.Failed()) {
            error = "fichier tronque";
            return false;
        }
        version = fileVersion;
        if (fileVersion > kNewestVersion) {
            error = "version " + std::to_string(fileVersion);
            return false;
        }
        DbIn in(bytes, error);
        Sections(in, *this, fileVersion);
        if (in.Failed() && error.empty())
            error = "fichier tronque";
        return !in.Failed();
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

bool CDbScene::Write(CByteWriter& out) const
{
    WriteDbLayout(*this, out, kNewestVersion, kNewestVersion);
    return !out.Failed();
}

bool CDbScene::Save(const char* path) const
{
    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    if (!Write(out))
        return false;
    OsReplaceFile file;
    if (!path || !OsBeginReplace(path, file))
        return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size()) {
        OsAbortReplace(file);
        return false;
    }
    return OsCommitReplace(file);
}

void WriteDbLayout(const CDbScene& scene, CByteWriter& out, uint32_t fileVersion, uint32_t recordVersion)
{
    out.U32(255); // the magic word
    out.U32(fileVersion);
    DbOut io(out, recordVersion);
    Sections(io, scene, fileVersion);
}
