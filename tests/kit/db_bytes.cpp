/*
 * Produces the bytes of a small scene database in the layout of a requested version, as input for
 * tests of its reader. The top function writes the header and then one entry per table, handing
 * the mesh, node, material and animation to record writers that add or leave out fields by
 * version. Everything is appended in sequence to one buffer without offsets, so a field out of
 * place shifts all that follows. Versions above 11 differ from 11 only in their version words.
 */
#include "kit/db_bytes.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Appends values to `out`, low byte first whatever the host's byte order: 0x01020304 becomes 04 03
// 02 01.
class Bytes {
public:
    std::vector<uint8_t> out;

    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float f)
    {
        uint32_t v;
        // Copies the float's bit pattern; a cast to an integer would convert the value instead.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // Writes no count, unlike the Texts and Words methods, so a caller that needs one writes it
    // first.
    void Floats(std::initializer_list<float> values)
    {
        for (float f : values)
            F32(f);
    }
    // Its length with the zero, the bytes, the zero.
    void Text(const std::string& text)
    {
        // An empty text therefore takes five bytes: the length 1 and the zero.
        U32(uint32_t(text.size() + 1));
        out.insert(out.end(), text.begin(), text.end());
        U8(0);
    }
    void Texts(std::initializer_list<const char*> texts)
    {
        U32(uint32_t(texts.size()));
        for (const char* t : texts)
            Text(t);
    }
    void Vector(float x, float y, float z) { Floats({ x, y, z }); }
    void Quaternion(float x, float y, float z, float w) { Floats({ x, y, z, w }); }
    // Five f32: continuity, bias, tension and two more.
    void Spline(float first) { Floats({ first, first + 1, first + 2, first + 3, first + 4 }); }
    void Words16(std::initializer_list<uint16_t> values)
    {
        U32(uint32_t(values.size()));
        for (uint16_t v : values)
            U16(v);
    }
    void Words32(std::initializer_list<uint32_t> values)
    {
        U32(uint32_t(values.size()));
        for (uint32_t v : values)
            U32(v);
    }
};

// Written for a reader to skip: a value no field of the scene holds.
constexpr float kDropped = -77.0f;

// The record version; whether the record has fields (a record of version 0 is that word alone).
bool Begin(Bytes& b, uint32_t r)
{
    b.U32(r);
    return r >= 1;
}

void Mesh(Bytes& b, uint32_t r)
{
    if (!Begin(b, r))
        return;
    b.Text("mesh");
    b.Text("second");
    // Oriented box: centre, then {axis, half-extent} three times.
    b.Vector(1, 2, 3);
    b.Vector(1, 0, 0);
    // The half extents 3, 4 and 12 have the whole-number diagonal 13, since 9 + 16 + 144 = 169.
    b.F32(3);
    b.Vector(0, 1, 0);
    b.F32(4);
    b.Vector(0, 0, 1);
    b.F32(12);
    // The lists below must agree with these counts: three positions, one face, and three entries
    // in each list kept per corner.
    b.U32(3); // vertices
    b.U32(1); // faces
    b.U32(3); // corners
    // This is the key under which KitDbBytes files the material, not the "wood" inside its record.
    b.Texts({ "w" });
    b.U32(3);
    b.Vector(0, 0, 0);
    b.Vector(1, 0, 0);
    b.Vector(0, 1, 0);
    b.Words32({ 11 });
    if (r < 8)
        b.Words16({ 0xDDDD, 0xDDDD }); // old list 1
    b.U32(1);
    b.U8(0); // face groups
    // From version 6 the normal is no longer listed here; the face plane at the record's end has
    // the same (0, 0, 1).
    if (r < 6) {
        b.U32(1);
        b.Vector(0, 0, 1); // face normals
    }
    b.Words32({ 21 }); // face words
    b.Words16({ 0, 1, 2 });
    b.Words32({ 0xFF000001, 0x00FF0000, 0xFF000003 }); // corner colours
    b.U32(3);
    for (int i = 0; i < 3; ++i)
        b.Vector(0, 0, 1); // corner normals
    // The count is of pairs, so 1 stands before two floats; old list 3 below counts single floats
    // instead.
    b.U32(1);
    b.Floats({ 0.5f, 0.25f }); // texture coordinates
    b.U32(1);
    b.Floats({ 2, 3 }); // pair list 2
    b.U32(0); // pair list 3
    b.Words32({ 7 }); // word list 2
    if (r < 6) {
        b.U32(1);
        b.Vector(kDropped, kDropped, kDropped); // old list 2
    }
    if (r >= 4) {
        b.Words16({ 5 }); // short list 1
        b.Words16({ 1 }); // group face counts
    }
    if (r >= 4 && r < 6) {
        b.U32(2);
        b.Floats({ kDropped, kDropped }); // old list 3
    }
    if (r >= 4) {
        b.Texts({ "bone" });
        b.U32(3);
        b.U8(0);
        b.U8(0);
        b.U8(0); // vertex bones
        b.Words16({ 0, 1, 2 }); // corner render vertices
        b.Words16({ 3 });
        b.Words16({ 0, 1, 2 });
        b.Words16({ 0, 0, 0 });
        b.U32(1);
        b.Vector(0, 0, 1); // normals
    }
    // Only version 5 has this list, so the test is for equality and not a range.
    if (r == 5)
        b.Words16({ 0xDDDD }); // old list 4
    if (r >= 6) {
        b.U32(1);
        b.Floats({ 0, 0, 1, 0 }); // face planes
        b.U32(3);
        // One plane per edge of the triangle, as an outward normal and its distance. The slanted
        // edge from (1, 0, 0) to (0, 1, 0) has the normal (0.7071, 0.7071, 0), and either end
        // gives the distance 0.7071.
        b.Floats({ 0, -1, 0, 0, 0.7071f, 0.7071f, 0, 0.7071f, -1, 0, 0, 0 }); // edge planes
    }
}

void Node(Bytes& b, uint32_t r)
{
    if (!Begin(b, r))
        return;
    b.Text("node");
    b.Text("fourth");
    // Names the mesh by its key in the mesh table, where KitDbBytes puts it under "m".
    b.Text("m");
    b.Text("");
    b.Quaternion(0, 0, 0, 1);
    b.Vector(4, 5, 6);
    b.F32(2);
    // Later versions only append to a node, so each test adds to the fields of the ones before it.
    if (r >= 7)
        b.U32(1);
    if (r >= 9)
        b.Words32({ 9 });
    if (r >= 10) {
        b.U32(1);
        b.Floats({ 8, 9 }); // list B
        b.Texts({ "c" });
        b.Words16({ 4 });
    }
}

void Material(Bytes& b, uint32_t r)
{
    if (!Begin(b, r))
        return;
    // The position decides the meaning: the material's own name comes first and its texture file
    // third, matching texts[0] and texts[2] of CDbMaterial.
    for (const char* text : { "wood", "t1", "tex.tga", "t3", "t4", "t5", "t6" })
        b.Text(text);
    for (uint32_t colour : { 0xFF102030u, 0xFF405060u, 0xFF708090u, 0x80A0B0C0u })
        b.U32(colour);
    b.F32(0.75f);
    b.F32(0.25f); // transparency
    b.U32(0x8); // tile
    if (r >= 4)
        b.F32(0.5f);
}

void Animation(Bytes& b, uint32_t r)
{
    if (!Begin(b, r))
        return;
    b.Text("anim");
    b.Text("second");
    b.U32(30);
    // One rotation spline key.
    b.U32(1);
    b.U32(10);
    b.Quaternion(0, 0, 0, 1);
    // Before version 9 each rotation, scale and position key carried one more value right after
    // its own. It is filled with kDropped, so a reader that keeps it or fails to skip it gives a
    // visibly wrong result.
    if (r < 9)
        b.Quaternion(kDropped, kDropped, kDropped, kDropped);
    b.Quaternion(0.5f, 0, 0, 0.5f);
    b.Quaternion(0, 0.5f, 0, 0.5f);
    b.U32(42);
    // The splines start at 0.125, 0.25, 0.375 and 0.5, which tell the keys apart and are exact in
    // binary, so they can be compared for equality.
    b.Spline(0.125f);
    // One scale spline key.
    b.U32(1);
    b.U32(12);
    b.Vector(2, 0, 0);
    if (r < 9)
        b.Vector(kDropped, kDropped, kDropped);
    b.Spline(0.25f);
    // One position spline key.
    b.U32(1);
    b.U32(14);
    b.Vector(1, 2, 3);
    if (r < 9)
        b.Vector(kDropped, kDropped, kDropped);
    b.Vector(4, 5, 6);
    b.Vector(7, 8, 9);
    b.Spline(0.375f);
    // One morph key.
    b.U32(1);
    b.Text("morph");
    b.U32(43);
    b.U32(1);
    b.Vector(1, 1, 1);
    b.Spline(0.5f);
    if (r >= 4) {
        b.U32(1);
        b.U32(16);
        b.Text("ev");
    }
    // Three further key lists, each with its own count; their numbers 18, 20 and 22 continue the
    // series 10 to 16 without a repeat.
    if (r >= 11) {
        b.U32(1);
        b.U32(18);
        b.Quaternion(0, 0, 1, 0);
        b.U32(1);
        b.U32(20);
        b.Vector(3, 0, 0);
        b.U32(1);
        b.U32(22);
        b.Vector(7, 7, 7);
    }
}

} // namespace

std::vector<uint8_t> KitDbBytes(uint32_t version)
{
    Bytes b;
    b.U32(255);
    b.U32(version);
    // Version 0 ends after the two header words, so the record writers are not reached with it
    // from here.
    if (version == 0)
        return b.out;
    const uint32_t r = version;
    b.U32(1);
    b.Text("author");
    b.Text("kit");
    // Each table is a count, then a key and a record per entry. Keys differ from the names inside
    // the records ("m" and "mesh"), so mixing them up shows.
    b.U32(1);
    b.Text("m");
    Mesh(b, r);
    b.U32(1);
    b.Text("n");
    Node(b, r);
    b.U32(1);
    b.Text("w");
    Material(b, r);
    b.U32(1);
    b.Text("a");
    Animation(b, r);
    // Camera and light entries carry no version word of their own, unlike the four records above.
    if (version >= 2) {
        b.U32(1);
        b.Text("c");
        b.Text("camera");
        b.Text("second");
        b.Quaternion(0, 0, 0, 1);
        b.Vector(0, 1, -5);
        b.Floats({ 0.8f, 1, 100 });
        b.U32(6);
        b.U32(1);
        b.Text("l");
        b.Text("light");
        b.Text("second");
        b.Quaternion(0, 0, 0, 1);
        b.Vector(0, 10, 0);
        b.U32(0xFF101010);
        b.U32(0xFFFFFFFF);
        b.U32(0x01020304);
        b.Floats({ 1, 2, 3, 0.5f, 0.9f });
        b.U32(5);
    }
    // This table exists in versions 3 to 8 only; from 9 on the data ends with the light.
    if (version >= 3 && version <= 8) {
        b.U32(1);
        b.Text("idx");
        b.Words32({ 1, 2, 3 });
    }
    return b.out;
}
