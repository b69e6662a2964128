/*
 * Keeps the GL objects of each surface under its id and carries out uploads, clears, draws and
 * read-backs on them. Init has to run first, with the context current, because the later calls
 * rely on its vertex layout, fallback textures and fixed state. Textures appear at the first
 * upload or clear, framebuffers at the first use as a target, and programs at the first draw that
 * needs them. GL state persists between calls, so each operation sets the scissor and write masks
 * it depends on. Row 0 of a texture is the top row of the surface throughout, so nothing is
 * flipped on the way up or down.
 */
#include "os/d3dgl_renderer.h"

#include <algorithm>
#include <cstddef>

namespace d3dgl {

void Renderer::Init()
{
    gl.glGenVertexArrays(1, &m_vao);
    // The core profile draws only with a vertex array bound; this one records the whole vertex
    // layout, so Draw just binds it again.
    gl.glBindVertexArray(m_vao);
    gl.glGenBuffers(1, &m_vbo);
    // The buffer must be bound before the attribute pointers are set, since each pointer remembers
    // the buffer bound at that moment.
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    const GLsizei stride = sizeof(Vertex);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    // The colours are 0xAARRGGBB words, which lie in little-endian memory as B, G, R, A. GL_BGRA
    // puts them in r, g, b, a order for the shader, and it requires the normalized flag.
    gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
        reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
    gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
        reinterpret_cast<void*>(offsetof(Vertex, specular)));
    // Both texture coordinate pairs travel as one attribute: xy belongs to stage 0 and zw to stage
    // 1.
    gl.glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u0)));
    for (GLuint i = 0; i < 4; ++i)
        gl.glEnableVertexAttribArray(i);
    // A stage without a texture samples opaque white; a texture without a key keys nothing.
    const uint8_t white[4] = { 255, 255, 255, 255 }, none = 0;
    gl.glGenTextures(1, &m_white);
    gl.glBindTexture(GL_TEXTURE_2D, m_white);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // With one level declared as the last, the texture is complete even under a mipmap filter;
    // otherwise it would sample as black.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glGenTextures(1, &m_noKey);
    gl.glBindTexture(GL_TEXTURE_2D, m_noKey);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &none);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glGenSamplers(2, m_samplers);
    gl.glGenSamplers(2, m_keySamplers);
    // Depth outside the range is clamped instead of clipped, so geometry beyond the near or far
    // plane is still drawn.
    gl.glEnable(GL_DEPTH_CLAMP);
    // The scissor test stays on for good, and glClear obeys it too, so every clear and draw must
    // set its rectangle first.
    gl.glEnable(GL_SCISSOR_TEST);
    // Flat shading in Direct3D takes the colour of a primitive's first vertex, whereas GL defaults
    // to the last.
    gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl.glFrontFace(GL_CCW);
}

// Returns the surface's texture, creating it on first use. For an existing id the other arguments
// are ignored, so a surface that changes size or format must go through Delete first.
GLSurface& Renderer::Make(uint32_t id, Kind kind, int width, int height, int levels, bool stencil)
{
    GLSurface& s = m_surfaces[id];
    if (s.texture)
        return s;
    s.kind = kind;
    s.width = width;
    s.height = height;
    s.levels = levels;
    s.stencil = stencil;
    gl.glGenTextures(1, &s.texture);
    gl.glBindTexture(GL_TEXTURE_2D, s.texture);
    for (int level = 0; level < levels; ++level) {
        // Each side stops at 1: a 256 x 64 surface has 2 x 1 at level 7, where 64 >> 7 would be 0.
        int w = std::max(1, width >> level), h = std::max(1, height >> level);
        // Storage is allocated without data, so the contents are undefined until an upload or
        // clear fills them.
        if (kind == Kind::Depth)
            gl.glTexImage2D(GL_TEXTURE_2D, level, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT32F, w, h, 0,
                stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT, stencil ? GL_UNSIGNED_INT_24_8 : GL_FLOAT, nullptr);
        else
            gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // GL assumes a chain down to 1 x 1; naming the real last level keeps a shorter chain complete
    // for mipmap filters.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return s;
}

void Renderer::Upload(uint32_t id, Kind kind, int width, int height, int levels, bool stencil, int level, RECT r,
    const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* key)
{
    GLSurface& s = Make(id, kind, width, height, levels, stencil);
    const int w = r.right - r.left, h = r.bottom - r.top;
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glBindTexture(GL_TEXTURE_2D, s.texture);
    if (kind == Kind::Depth) {
        if (s.stencil) {
            // Depth in the top 24 bits, stencil below, as GL packs them.
            gl.glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                bytes.data());
        } else {
            gl.glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, bytes.data());
        }
        return;
    }
    gl.glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    if (key) {
        // The key mask gets its own texture at the first upload that brings one. All levels are
        // allocated together, because uploads arrive one level at a time and an incomplete chain
        // could not be sampled with mipmaps.
        if (!s.key) {
            gl.glGenTextures(1, &s.key);
            gl.glBindTexture(GL_TEXTURE_2D, s.key);
            for (int l = 0; l < s.levels; ++l)
                gl.glTexImage2D(GL_TEXTURE_2D, l, GL_R8, std::max(1, width >> l), std::max(1, height >> l), 0,
                    GL_RED, GL_UNSIGNED_BYTE, nullptr);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, s.levels - 1);
        }
        gl.glBindTexture(GL_TEXTURE_2D, s.key);
        // A mask byte of 255 reads as 1.0 in the shader and 0 as 0.0, which the fragment shader
        // compares with 0.5.
        gl.glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, w, h, GL_RED, GL_UNSIGNED_BYTE, key->data());
    }
}

// Leaves the surface's framebuffer bound, which the callers rely on. The depth id matters only for
// colour surfaces; a depth surface has a framebuffer of its own for clears and reads.
GLuint Renderer::Framebuffer(GLSurface& s, uint32_t depthId)
{
    if (!s.fbo) {
        gl.glGenFramebuffers(1, &s.fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        if (s.kind == Kind::Depth) {
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, s.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                GL_TEXTURE_2D, s.texture, 0);
            // With no colour attachment, the draw and read buffers must be off, or the framebuffer
            // would count as incomplete.
            gl.glDrawBuffer(GL_NONE);
            gl.glReadBuffer(GL_NONE);
        } else {
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
        }
    } else {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    }
    if (s.kind == Kind::Colour && s.fboDepth != depthId) {
        GLSurface* depth = nullptr;
        if (depthId) {
            auto it = m_surfaces.find(depthId);
            // A depth surface of another size is not attached, and the target is then drawn
            // without depth.
            if (it != m_surfaces.end() && it->second.width == s.width && it->second.height == s.height)
                depth = &it->second;
        }
        // Both depth and stencil are detached first. Going from a depth-stencil surface to a
        // depth-only one would otherwise leave the old stencil attached beside the new depth.
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (depth)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, depth->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                GL_TEXTURE_2D, depth->texture, 0);
        // Records what was really attached. Zero after a failed lookup tells Draw there is no
        // depth and makes the next call with this id try again.
        s.fboDepth = depth ? depthId : 0;
    }
    return s.fbo;
}

void Renderer::ClearColour(uint32_t id, int width, int height, RECT r, const float colour[4])
{
    GLSurface& s = Make(id, Kind::Colour, width, height, 1, false);
    // Passing the current depth id back leaves the attachment alone and avoids a needless change
    // before the next draw.
    Framebuffer(s, s.fboDepth);
    gl.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // glClear obeys the colour mask, and an earlier draw may have switched alpha writes off.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(colour[0], colour[1], colour[2], colour[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::ClearDepth(uint32_t id, int width, int height, bool stencil, RECT r, float depth)
{
    GLSurface& s = Make(id, Kind::Depth, width, height, 1, stencil);
    Framebuffer(s, 0);
    gl.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Draw often leaves depth writes off, and a clear under that mask would change nothing.
    gl.glDepthMask(GL_TRUE);
    gl.glClearDepth(depth);
    // Only depth is cleared; stencil values stay as they are.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
}

// Reads the whole of level 0. An unknown id leaves the output untouched, so a caller passing an
// empty vector gets it back empty.
void Renderer::Read(uint32_t id, std::vector<uint8_t>& out)
{
    auto it = m_surfaces.find(id);
    if (it == m_surfaces.end())
        return;
    GLSurface& s = it->second;
    Framebuffer(s, s.fboDepth);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Colour, float depth and packed depth-stencil all take 4 bytes per pixel, so one size serves
    // the three.
    out.resize(static_cast<size_t>(s.width) * s.height * 4);
    if (s.kind == Kind::Depth)
        gl.glReadPixels(0, 0, s.width, s.height, s.stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
            s.stencil ? GL_UNSIGNED_INT_24_8 : GL_FLOAT, out.data());
    else
        gl.glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
}

void Renderer::Delete(uint32_t id)
{
    auto it = m_surfaces.find(id);
    if (it == m_surfaces.end())
        return;
    GLSurface& s = it->second;
    if (s.fbo)
        gl.glDeleteFramebuffers(1, &s.fbo);
    if (s.texture)
        gl.glDeleteTextures(1, &s.texture);
    if (s.key)
        gl.glDeleteTextures(1, &s.key);
    // A target that had this depth attached lets it go at its next use.
    m_surfaces.erase(it);
    // Deleting a texture detaches it only from the framebuffer bound at the time, so the other
    // targets are searched and released by hand. Resetting fboDepth also matters if the id is used
    // again: Framebuffer would otherwise see an equal id and skip attaching the new texture.
    for (auto& [other, surface] : m_surfaces)
        if (surface.fboDepth == id && surface.fbo) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, surface.fbo);
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            surface.fboDepth = 0;
        }
}

void Renderer::DeleteAll()
{
    // Delete erases the entry, so the loop takes the first one afresh each time instead of
    // advancing an iterator.
    while (!m_surfaces.empty())
        Delete(m_surfaces.begin()->first);
}

GLuint Renderer::Compile(GLenum type, const std::string& source)
{
    GLuint shader = gl.glCreateShader(type);
    const char* text = source.c_str();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // A failed shader is reported but still returned; linking then fails as well and is reported
    // in ProgramFor.
    if (!ok) {
        char log[1024] = {};
        gl.glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        Say("a generated shader does not compile: %s", log);
    }
    return shader;
}

namespace {

// The expression of one texture-stage argument.
std::string Argument(uint8_t arg, int stage, bool alpha)
{
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vDiffuse"; break;
    // Nothing has been computed before stage 0, so the current colour there is the diffuse one.
    case D3DTA_CURRENT: base = stage == 0 ? "vDiffuse" : "current"; break;
    case D3DTA_TEXTURE: base = stage == 0 ? "tex0" : "tex1"; break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "vSpecular"; break;
    default: base = "vDiffuse"; break;
    }
    // Replication comes before the complement, so both flags together mean one minus alpha:
    // texture at stage 0 yields (vec4(1.0) - vec4(tex0.a)). The component selection goes on last,
    // since both steps work on a vec4.
    if (arg & D3DTA_ALPHAREPLICATE)
        base = "vec4(" + base + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        base = "(vec4(1.0) - " + base + ")";
    return base + (alpha ? ".a" : ".rgb");
}

// Builds the GLSL text for one operation on two argument expressions. Operations that can leave
// 0..1 are clamped; selecting or plainly multiplying values already in range cannot. Codes not
// listed here act as a plain modulate.
std::string Operation(uint8_t op, const std::string& a, const std::string& b, bool alpha)
{
    const std::string zero = alpha ? "0.0" : "vec3(0.0)", one = alpha ? "1.0" : "vec3(1.0)";
    auto sat = [&](const std::string& e) { return "clamp(" + e + ", " + zero + ", " + one + ")"; };
    switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE2X: return sat("(" + a + ") * (" + b + ") * 2.0");
    case D3DTOP_MODULATE4X: return sat("(" + a + ") * (" + b + ") * 4.0");
    case D3DTOP_ADD: return sat("(" + a + ") + (" + b + ")");
    // The offset lets an argument darken or brighten: 0.75 with 0.25 gives 0.5, and 0.75 with 0.5
    // stays 0.75.
    case D3DTOP_ADDSIGNED: return sat("(" + a + ") + (" + b + ") - 0.5");
    case D3DTOP_ADDSIGNED2X: return sat("((" + a + ") + (" + b + ") - 0.5) * 2.0");
    case D3DTOP_SUBTRACT: return sat("(" + a + ") - (" + b + ")");
    default: return "(" + a + ") * (" + b + ")";
    }
}

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec4 aTexCoords;
uniform vec2 uScale;
SHADE out vec4 vDiffuse;
SHADE out vec4 vSpecular;
out vec4 vTexCoords;
void main()
{
    // Screen pixels (centres on whole numbers, y down) to clip space, w = 1 / rhw.
    vec2 ndc = (aPosition.xy + 0.5) * uScale - 1.0;
    float w = aPosition.w;
    gl_Position = vec4(ndc * w, (aPosition.z * 2.0 - 1.0) * w, w);
    vDiffuse = aDiffuse;
    vSpecular = aSpecular;
    vTexCoords = aTexCoords;
}
)";

} // namespace

// Finds or builds the program for a combination of shading mode and stage operations. Only what
// changes the source text belongs in the key; everything else is a uniform, so changing a fog
// colour or alpha reference builds nothing new.
Program& Renderer::ProgramFor(const ProgramKey& key)
{
    auto it = m_programs.find(key);
    if (it != m_programs.end())
        return it->second;
    const std::string shade = key.flat ? "flat" : "smooth";
    std::string vertex = kVertexShader;
    // Replaces each occurrence in turn; the loop ends because neither replacement contains the
    // placeholder.
    for (size_t at; (at = vertex.find("SHADE")) != std::string::npos;)
        vertex.replace(at, 5, shade);
    // The shading qualifier must match the vertex shader's. The numbers in Passes are the D3DCMP
    // values, with 8 (always) falling through to true.
    std::string fragment = "#version 330 core\n" + shade + " in vec4 vDiffuse;\n" + shade
        + " in vec4 vSpecular;\n"
          "in vec4 vTexCoords;\n"
          "uniform sampler2D uTex0, uTex1, uKey0, uKey1;\n"
          "uniform bool uKeyOn0, uKeyOn1, uSpecular, uFog, uAlphaTest;\n"
          "uniform vec4 uTFactor;\n"
          "uniform vec4 uFogColour;\n"
          "uniform int uAlphaFunc;\n"
          "uniform float uAlphaRef;\n"
          "out vec4 outColour;\n"
          "bool Passes(int f, float a, float r) {\n"
          "    if (f == 1) return false;\n"
          "    if (f == 2) return a < r;\n"
          "    if (f == 3) return a == r;\n"
          "    if (f == 4) return a <= r;\n"
          "    if (f == 5) return a > r;\n"
          "    if (f == 6) return a != r;\n"
          "    if (f == 7) return a >= r;\n"
          "    return true;\n"
          "}\n"
          "void main() {\n"
          "    vec4 tex0 = texture(uTex0, vTexCoords.xy);\n"
          "    vec4 tex1 = texture(uTex1, vTexCoords.zw);\n"
          "    if (uKeyOn0 && texture(uKey0, vTexCoords.xy).r > 0.5) discard;\n"
          "    if (uKeyOn1 && texture(uKey1, vTexCoords.zw).r > 0.5) discard;\n"
          "    vec4 current = vDiffuse;\n";
    // The six key bytes of a stage are the colour operation and its two arguments, then the alpha
    // operation and its two arguments.
    for (int stage = 0; stage < 2; ++stage) {
        const uint8_t* s = key.stage[stage];
        // A disabled colour operation ends the chain, so stage 1 has no effect when stage 0 is
        // off.
        if (s[0] == D3DTOP_DISABLE)
            break;
        fragment += "    {\n        vec3 c = " + Operation(s[0], Argument(s[1], stage, false), Argument(s[2], stage, false), false)
            + ";\n";
        if (s[3] == D3DTOP_DISABLE)
            fragment += "        float a = current.a;\n";
        else
            fragment += "        float a = " + Operation(s[3], Argument(s[4], stage, true), Argument(s[5], stage, true), true)
                + ";\n";
        // Colour and alpha are both computed before current changes, so each reads the previous
        // stage's result. The braces let every stage declare its own c and a.
        fragment += "        current = vec4(c, a);\n    }\n";
    }
    // Specular is added before fog, so fog covers the highlight too. The fog factor arrives in
    // specular alpha: 1 leaves the colour alone and 0 gives pure fog. The alpha test rounds to
    // whole steps of 0..255, so an equality test is exact: alpha 0.5 becomes 128.
    fragment += "    if (uSpecular) current.rgb = min(current.rgb + vSpecular.rgb, vec3(1.0));\n"
                "    if (uFog) current.rgb = mix(uFogColour.rgb, current.rgb, vSpecular.a);\n"
                "    if (uAlphaTest && !Passes(uAlphaFunc, floor(current.a * 255.0 + 0.5), uAlphaRef)) discard;\n"
                "    outColour = current;\n"
                "}\n";
    Program& p = m_programs[key];
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex), fs = Compile(GL_FRAGMENT_SHADER, fragment);
    p.name = gl.glCreateProgram();
    gl.glAttachShader(p.name, vs);
    gl.glAttachShader(p.name, fs);
    gl.glLinkProgram(p.name);
    // An attached shader is only marked for deletion and goes when its program does.
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint ok = 0;
    gl.glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    // A program that fails to link stays in the cache, so the same key is not rebuilt and reported
    // again at every draw.
    if (!ok) {
        char log[1024] = {};
        gl.glGetProgramInfoLog(p.name, sizeof log - 1, nullptr, log);
        Say("a generated program does not link: %s", log);
    }
    // A uniform the generated source does not use, such as uTFactor without a factor argument,
    // gets location -1. GL ignores writes to -1, so Draw can set them all without checking.
    auto at = [&](const char* name) { return gl.glGetUniformLocation(p.name, name); };
    p.scale = at("uScale");
    p.tex0 = at("uTex0");
    p.tex1 = at("uTex1");
    p.key0 = at("uKey0");
    p.key1 = at("uKey1");
    p.keyOn0 = at("uKeyOn0");
    p.keyOn1 = at("uKeyOn1");
    p.tfactor = at("uTFactor");
    p.specular = at("uSpecular");
    p.fog = at("uFog");
    p.fogColour = at("uFogColour");
    p.alphaTest = at("uAlphaTest");
    p.alphaFunc = at("uAlphaFunc");
    p.alphaRef = at("uAlphaRef");
    return p;
}

namespace {

GLenum BlendFactor(DWORD factor)
{
    switch (factor) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Both sets of functions run in the same order without gaps, so an offset is enough:
// D3DCMP_LESSEQUAL, 4, becomes GL_NEVER + 3, which is GL_LEQUAL. Values out of range always pass.
GLenum CompareFunction(DWORD f) { return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GL_NEVER + (f - 1) : GL_ALWAYS; }

GLint Address(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    // No border colour is set on the samplers, so GL's default of transparent black applies; in
    // the key texture that reads as 0, not keyed.
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

} // namespace

// Draws one prepared command. The target needs its GL texture from an earlier upload or clear;
// without one the command is dropped.
void Renderer::Draw(const DrawCommand& c)
{
    auto target = m_surfaces.find(c.target);
    if (target == m_surfaces.end())
        return;
    Framebuffer(target->second, c.depth);
    // Taken from the framebuffer, not the command, because a depth surface that is unknown or of
    // another size was not attached.
    const bool depth = target->second.fboDepth != 0;
    // The viewport spans the whole target because vertices are already in target pixels; the
    // scissor alone limits the drawn area.
    gl.glViewport(0, 0, c.width, c.height);
    gl.glScissor(c.scissor.left, c.scissor.top, c.scissor.right - c.scissor.left, c.scissor.bottom - c.scissor.top);
    // With alpha writes off, the target keeps the alpha it had, so blending against destination
    // alpha still sees the uploaded value.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, c.targetAlpha ? GL_TRUE : GL_FALSE);

    if (depth && c.zEnable) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(CompareFunction(c.zFunc));
        gl.glDepthMask(c.zWrite ? GL_TRUE : GL_FALSE);
    } else {
        // GL writes no depth while the test is off, so zWrite has no effect without zEnable.
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_FALSE);
    }
    if (c.zBias) {
        gl.glEnable(GL_POLYGON_OFFSET_FILL);
        // A negative offset pulls polygons towards the viewer: bias 4 moves them 4 of the smallest
        // resolvable depth steps nearer. The zero factor leaves out any slope-dependent part.
        gl.glPolygonOffset(0.0f, -static_cast<float>(c.zBias));
    } else {
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (c.blend) {
        gl.glEnable(GL_BLEND);
        GLenum source = BlendFactor(c.source), destination = BlendFactor(c.destination);
        // The two BOTH modes set both factors from the source state alone, overriding the
        // destination looked up above.
        if (c.source == D3DBLEND_BOTHSRCALPHA) {
            source = GL_SRC_ALPHA;
            destination = GL_ONE_MINUS_SRC_ALPHA;
        } else if (c.source == D3DBLEND_BOTHINVSRCALPHA) {
            source = GL_ONE_MINUS_SRC_ALPHA;
            destination = GL_SRC_ALPHA;
        }
        gl.glBlendFunc(source, destination);
    } else {
        gl.glDisable(GL_BLEND);
    }
    // Screen y runs down while the framebuffer's rows run up from row 0: the
    // winding seen on screen is the opposite of GL's.
    if (c.cull == D3DCULL_CW || c.cull == D3DCULL_CCW) {
        gl.glEnable(GL_CULL_FACE);
        // Triangles that run clockwise on screen are counter-clockwise to GL and so front faces.
        // Culling the counter-clockwise ones therefore means culling GL's back faces.
        gl.glCullFace(c.cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    } else {
        gl.glDisable(GL_CULL_FACE);
    }

    Program& p = ProgramFor(c.program);
    gl.glUseProgram(p.name);
    gl.glUniform2f(p.scale, 2.0f / static_cast<float>(c.width), 2.0f / static_cast<float>(c.height));
    for (int stage = 0; stage < 2; ++stage) {
        // The fallbacks keep every sampler valid: a stage with no texture, or an id not found
        // here, multiplies by white and discards nothing.
        GLuint texture = m_white, key = m_noKey;
        if (c.texture[stage]) {
            auto it = m_surfaces.find(c.texture[stage]);
            if (it != m_surfaces.end() && it->second.texture) {
                texture = it->second.texture;
                if (it->second.key)
                    key = it->second.key;
            }
        }
        // Any other mip filter value means no mipmapping, and only level 0 is sampled.
        const bool mipmaps = c.mip[stage] == D3DTFP_POINT || c.mip[stage] == D3DTFP_LINEAR;
        const bool linearMin = c.min[stage] != D3DTFN_POINT;
        GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (mipmaps)
            minFilter = c.mip[stage] == D3DTFP_LINEAR ? (linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                                      : (linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        const GLint magFilter = c.mag[stage] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR;
        // The key sampler filters and wraps exactly like the colour sampler, so the mask stays
        // aligned with the texels. Under linear filtering a pixel is discarded when keyed texels
        // make up more than half of its weight.
        for (GLuint sampler : { m_samplers[stage], m_keySamplers[stage] }) {
            gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, Address(c.address[stage][0]));
            gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, Address(c.address[stage][1]));
            gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magFilter);
        }
        // Stage 0 uses units 0 and 1, stage 1 units 2 and 3, colour first and key second; the
        // sampler uniforms below must match. Uploads bind to whichever unit was left active, so
        // all four are bound again for each draw.
        gl.glActiveTexture(GL_TEXTURE0 + stage * 2);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glBindSampler(stage * 2, m_samplers[stage]);
        gl.glActiveTexture(GL_TEXTURE0 + stage * 2 + 1);
        gl.glBindTexture(GL_TEXTURE_2D, key);
        gl.glBindSampler(stage * 2 + 1, m_keySamplers[stage]);
    }
    gl.glUniform1i(p.tex0, 0);
    gl.glUniform1i(p.key0, 1);
    gl.glUniform1i(p.tex1, 2);
    gl.glUniform1i(p.key1, 3);
    // Keying needs both the device-wide switch and a key on that stage's texture.
    gl.glUniform1i(p.keyOn0, c.colourKey && c.keyed[0]);
    gl.glUniform1i(p.keyOn1, c.colourKey && c.keyed[1]);
    // Splits an 0xAARRGGBB word into floats: 0x80FF0000 gives 1, 0, 0 and about 0.502.
    auto unpack = [](DWORD colour, float out[4]) {
        out[0] = ((colour >> 16) & 0xFF) / 255.0f;
        out[1] = ((colour >> 8) & 0xFF) / 255.0f;
        out[2] = (colour & 0xFF) / 255.0f;
        out[3] = (colour >> 24) / 255.0f;
    };
    float tfactor[4], fog[4];
    unpack(c.tfactor, tfactor);
    unpack(c.fogColour, fog);
    gl.glUniform4f(p.tfactor, tfactor[0], tfactor[1], tfactor[2], tfactor[3]);
    gl.glUniform1i(p.specular, c.specular);
    gl.glUniform1i(p.fog, c.fog);
    // The shader mixes only rgb with the fog, so the alpha passed here is never read.
    gl.glUniform4f(p.fogColour, fog[0], fog[1], fog[2], 1.0f);
    gl.glUniform1i(p.alphaTest, c.alphaTest);
    gl.glUniform1i(p.alphaFunc, static_cast<GLint>(c.alphaFunc));
    // Left on the 0..255 scale, because the shader compares it with an alpha rounded to the same
    // whole steps.
    gl.glUniform1f(p.alphaRef, static_cast<float>(c.alphaRef & 0xFF));

    gl.glBindVertexArray(m_vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    // New storage for each draw means GL need not wait for an earlier draw still reading the old
    // vertices. The buffer name stays the same, so the pointers set in Init remain valid.
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.vertices.size() * sizeof(Vertex)), c.vertices.data(),
        GL_STREAM_DRAW);
    gl.glDrawArrays(c.mode, 0, static_cast<GLsizei>(c.vertices.size()));
}

} // namespace d3dgl
