// The GL-side objects of the Direct3D device's pixels and the renderer that
// draws with them: touched on the GL thread only.
#pragma once

#include "os/d3dgl_thread.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3dgl {

enum class Kind { Colour, Depth };

struct GLSurface {
    Kind kind = Kind::Colour;
    GLuint texture = 0;
    GLuint key = 0; // R8 mask of keyed texels
    GLuint fbo = 0;
    uint32_t fboDepth = 0; // the depth surface attached to fbo
    int width = 0, height = 0, levels = 1;
    bool stencil = false;
};

// One vertex as the vertex buffer holds it: position with w, two packed colours, then two pairs of
// texture coordinates.
struct Vertex {
    float x, y, z, w;
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0, u1, v1;
};
// Four floats (16 bytes), two colour words (8) and four coordinates (16) make 40 without padding;
// a new member changes the stride.
static_assert(sizeof(Vertex) == 40);

// The texture stages' operations: what a generated program is made for.
struct ProgramKey {
    uint8_t stage[2][6]; // colour op, arg1, arg2, alpha op, arg1, arg2
    uint8_t flat;
    // Compares the raw bytes. This works because the members are 12 + 1 single bytes with no
    // padding between them; a wider member could bring padding whose stray values make equal keys
    // differ.
    bool operator<(const ProgramKey& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

struct Program {
    GLuint name = 0;
    GLint scale, tex0, tex1, key0, key1, keyOn0, keyOn1, tfactor, specular, fog, fogColour, alphaTest, alphaFunc,
        alphaRef;
};

// Holds values and surface ids, no pointers to surfaces, and owns its vertices, so a command stays
// usable after the device state it was made from has changed.
struct DrawCommand {
    uint32_t target = 0, depth = 0;
    uint32_t texture[2] = {};
    bool keyed[2] = {};
    int width = 0, height = 0;
    bool targetAlpha = false;
    ProgramKey program {};
    bool zEnable = false, zWrite = false;
    DWORD zFunc = D3DCMP_LESSEQUAL, zBias = 0;
    bool blend = false;
    // One and zero give source * 1 + destination * 0, which is the same picture as no blending.
    DWORD source = D3DBLEND_ONE, destination = D3DBLEND_ZERO;
    DWORD cull = D3DCULL_NONE;
    bool alphaTest = false;
    DWORD alphaRef = 0, alphaFunc = D3DCMP_ALWAYS;
    bool colourKey = false, specular = false, fog = false;
    DWORD fogColour = 0, tfactor = 0;
    DWORD address[2][2] = {}, mag[2] = {}, min[2] = {}, mip[2] = {};
    RECT scissor {};
    GLenum mode = GL_TRIANGLES;
    std::vector<Vertex> vertices;
};

// GLThread::Run makes it, calls Init after the GL entries are loaded and DeleteAll while the
// context is still current.
class Renderer {
public:
    explicit Renderer(GLEntries& gl)
        : gl(gl)
    {
    }
    void Init();
    void Upload(uint32_t id, Kind kind, int width, int height, int levels, bool stencil, int level, RECT rect,
        const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* key);
    void Draw(const DrawCommand& c);
    void ClearColour(uint32_t id, int width, int height, RECT rect, const float colour[4]);
    void ClearDepth(uint32_t id, int width, int height, bool stencil, RECT rect, float depth);
    void Read(uint32_t id, std::vector<uint8_t>& out);
    void Delete(uint32_t id);
    void DeleteAll();

private:
    GLSurface& Make(uint32_t id, Kind kind, int width, int height, int levels, bool stencil);
    GLuint Framebuffer(GLSurface& s, uint32_t depthId);
    Program& ProgramFor(const ProgramKey& key);
    GLuint Compile(GLenum type, const std::string& source);

    // A reference: the entries belong to the GLThread and must outlive the renderer.
    GLEntries& gl;
    std::unordered_map<uint32_t, GLSurface> m_surfaces;
    std::map<ProgramKey, Program> m_programs;
    GLuint m_vao = 0, m_vbo = 0, m_white = 0, m_noKey = 0;
    GLuint m_samplers[2] = {}, m_keySamplers[2] = {};
};

} // namespace d3dgl
