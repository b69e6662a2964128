#include "os/d3dgl.h"

#include "os/dxstandin.h"
#include "os/gdi_dc.h"
#include "os/present.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// What the back end reads of the DirectDraw objects without going through
// their calls (which count and would bring the surface down again).
namespace d3dgl {
struct SurfaceAccess {
    static BYTE* Memory(IDirectDrawSurface4* s) { return s->Memory(); }
    static IDirectDrawSurface4* Next(IDirectDrawSurface4* s) { return s->m_next; }
    static bool HasSourceKey(IDirectDrawSurface4* s) { return s->m_keyFlags & DDCKEY_SRCBLT; }
    static DDCOLORKEY SourceKey(IDirectDrawSurface4* s) { return s->m_srcKey; }
    static const std::vector<PALETTEENTRY>* Palette(IDirectDrawSurface4* s)
    {
        return s->m_palette ? &s->m_palette->m_entries : nullptr;
    }
    static bool Compressed(IDirectDrawSurface4* s) { return s->IsCompressed(); }
};
} // namespace d3dgl

namespace d3dgl {
namespace {

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("morvane: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// One error line per kind of fault for the process.
void SayOnce(const std::string& key, const char* format, ...)
{
    static std::mutex lock;
    static auto* said = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!said->insert(key).second)
            return;
    }
    va_list args;
    va_start(args, format);
    std::fputs("morvane: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// ---- GL entry points ---------------------------------------------------------------------

#define MORVANE_GL_ENTRIES(X)                                                                                         \
    X(PFNGLGETERRORPROC, glGetError)                                                                                  \
    X(PFNGLGETSTRINGPROC, glGetString)                                                                                \
    X(PFNGLENABLEPROC, glEnable)                                                                                      \
    X(PFNGLDISABLEPROC, glDisable)                                                                                    \
    X(PFNGLVIEWPORTPROC, glViewport)                                                                                  \
    X(PFNGLSCISSORPROC, glScissor)                                                                                    \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                                              \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                                              \
    X(PFNGLCLEARPROC, glClear)                                                                                        \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                                                \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                                                \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                                                \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                                                \
    X(PFNGLCULLFACEPROC, glCullFace)                                                                                  \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                                                                \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                                                        \
    X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                                                    \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                                            \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                                            \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                                      \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                                            \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                        \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                                              \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                                        \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                                        \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                                                            \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                                            \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                                                \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                                    \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                              \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                                    \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                                          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                                      \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                                                              \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                                                              \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                                              \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                          \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                          \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                        \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                            \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                                  \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                          \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                        \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                          \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                            \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                                \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                              \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                              \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                                \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                                \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                                                \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                                                \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                                    \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                                    \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                              \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                              \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                                    \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                              \
    X(PFNGLFINISHPROC, glFinish)

struct GLEntries {
#define MORVANE_GL_MEMBER(type, name) type name = nullptr;
    MORVANE_GL_ENTRIES(MORVANE_GL_MEMBER)
#undef MORVANE_GL_MEMBER
};

// ---- EGL: one display for the process --------------------------------------------------

struct Egl {
    void* library = nullptr;
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLINITIALIZEPROC initialize = nullptr;
    PFNEGLBINDAPIPROC bindApi = nullptr;
    PFNEGLCREATECONTEXTPROC createContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
    PFNEGLGETERRORPROC getError = nullptr;
    PFNEGLQUERYSTRINGPROC queryString = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
};

std::mutex g_displayLock;
Egl g_egl;
bool g_displayTried = false;
std::string g_displayFailure;
std::string g_eglLibrary = "libEGL.so.1";

// Made once for the process (again only when a test names another library).
bool OpenDisplay(std::string& failure)
{
    std::lock_guard<std::mutex> hold(g_displayLock);
    if (g_displayTried) {
        failure = g_displayFailure;
        return g_egl.display != EGL_NO_DISPLAY;
    }
    g_displayTried = true;
    auto fail = [&](std::string why) {
        g_displayFailure = failure = std::move(why);
        return false;
    };
    g_egl.library = dlopen(g_eglLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!g_egl.library)
        return fail(g_eglLibrary + " not found");
    g_egl.getProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(g_egl.library, "eglGetProcAddress"));
    if (!g_egl.getProcAddress)
        return fail("eglGetProcAddress missing");
    auto entry = [](const char* name) { return g_egl.getProcAddress(name); };
    g_egl.initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(entry("eglInitialize"));
    g_egl.bindApi = reinterpret_cast<PFNEGLBINDAPIPROC>(entry("eglBindAPI"));
    g_egl.createContext = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(entry("eglCreateContext"));
    g_egl.destroyContext = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(entry("eglDestroyContext"));
    g_egl.makeCurrent = reinterpret_cast<PFNEGLMAKECURRENTPROC>(entry("eglMakeCurrent"));
    g_egl.getError = reinterpret_cast<PFNEGLGETERRORPROC>(entry("eglGetError"));
    g_egl.queryString = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(entry("eglQueryString"));
    if (!g_egl.initialize || !g_egl.bindApi || !g_egl.createContext || !g_egl.destroyContext || !g_egl.makeCurrent
        || !g_egl.getError)
        return fail("EGL entry points missing");
    auto platformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(entry("eglGetPlatformDisplay"));
    if (!platformDisplay)
        platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(entry("eglGetPlatformDisplayEXT"));
    if (!platformDisplay)
        return fail("no eglGetPlatformDisplay");
    EGLDisplay display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !g_egl.initialize(display, &major, &minor)) {
        // Else the first device of EGL_EXT_platform_device.
        display = EGL_NO_DISPLAY;
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(entry("eglQueryDevicesEXT"));
        EGLDeviceEXT device = nullptr;
        EGLint devices = 0;
        if (queryDevices && queryDevices(1, &device, &devices) && devices > 0) {
            display = platformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (display != EGL_NO_DISPLAY && !g_egl.initialize(display, &major, &minor))
                display = EGL_NO_DISPLAY;
        }
    }
    if (display == EGL_NO_DISPLAY)
        return fail("no surfaceless or device display");
    g_egl.display = display;
    return true;
}

// ---- the GL thread ---------------------------------------------------------------------

constexpr auto kWaitBound = std::chrono::seconds(30);

class GLThread {
public:
    // Starts the thread and makes its context; false (with the reason) when it cannot.
    bool Start(std::string& failure)
    {
        auto ready = std::make_shared<Result>();
        m_thread = std::thread([this, ready] { Run(ready); });
        std::unique_lock<std::mutex> hold(ready->lock);
        if (!ready->done.wait_for(hold, kWaitBound, [&] { return ready->finished; })) {
            failure = "the GL thread did not start in time";
            hold.unlock();
            Stop();
            return false;
        }
        if (!ready->ok) {
            failure = ready->failure;
            hold.unlock();
            Stop();
            return false;
        }
        return true;
    }

    void Post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_queue.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

    // Runs `work` on the thread after everything posted before it; false past the bound.
    bool Call(std::function<void()> work, const char* what)
    {
        auto done = std::make_shared<Result>();
        Post([work = std::move(work), done] {
            work();
            std::lock_guard<std::mutex> hold(done->lock);
            done->finished = true;
            done->done.notify_all();
        });
        std::unique_lock<std::mutex> hold(done->lock);
        if (!done->done.wait_for(hold, kWaitBound, [&] { return done->finished; })) {
            Say("OpenGL did not answer in time (%s)", what);
            return false;
        }
        return true;
    }

    // Ends the thread after its work, bounded: past the bound it is left behind.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        std::unique_lock<std::mutex> hold(m_lock);
        bool ended = m_ended.wait_for(hold, kWaitBound, [&] { return m_finished; });
        hold.unlock();
        if (ended) {
            m_thread.join();
        } else {
            Say("the OpenGL thread did not end in time");
            m_thread.detach();
        }
    }

    GLEntries gl;
    EGLContext context = EGL_NO_CONTEXT;

private:
    struct Result {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        std::string failure;
    };

    void Run(std::shared_ptr<Result> ready);

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    bool m_finished = false;
};

// ---- GL-side objects (touched on the GL thread only) ------------------------------------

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

struct Vertex {
    float x, y, z, w;
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0, u1, v1;
};
static_assert(sizeof(Vertex) == 40);

// The texture stages' operations: what a generated program is made for.
struct ProgramKey {
    uint8_t stage[2][6]; // colour op, arg1, arg2, alpha op, arg1, arg2
    uint8_t flat;
    bool operator<(const ProgramKey& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

struct Program {
    GLuint name = 0;
    GLint scale, tex0, tex1, key0, key1, keyOn0, keyOn1, tfactor, specular, fog, fogColour, alphaTest, alphaFunc,
        alphaRef;
};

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

    GLEntries& gl;
    std::unordered_map<uint32_t, GLSurface> m_surfaces;
    std::map<ProgramKey, Program> m_programs;
    GLuint m_vao = 0, m_vbo = 0, m_white = 0, m_noKey = 0;
    GLuint m_samplers[2] = {}, m_keySamplers[2] = {};
};

void Renderer::Init()
{
    gl.glGenVertexArrays(1, &m_vao);
    gl.glBindVertexArray(m_vao);
    gl.glGenBuffers(1, &m_vbo);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    const GLsizei stride = sizeof(Vertex);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
        reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
    gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
        reinterpret_cast<void*>(offsetof(Vertex, specular)));
    gl.glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u0)));
    for (GLuint i = 0; i < 4; ++i)
        gl.glEnableVertexAttribArray(i);
    // A stage without a texture samples opaque white; a texture without a key keys nothing.
    const uint8_t white[4] = { 255, 255, 255, 255 }, none = 0;
    gl.glGenTextures(1, &m_white);
    gl.glBindTexture(GL_TEXTURE_2D, m_white);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glGenTextures(1, &m_noKey);
    gl.glBindTexture(GL_TEXTURE_2D, m_noKey);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &none);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glGenSamplers(2, m_samplers);
    gl.glGenSamplers(2, m_keySamplers);
    gl.glEnable(GL_DEPTH_CLAMP);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl.glFrontFace(GL_CCW);
}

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
        int w = std::max(1, width >> level), h = std::max(1, height >> level);
        if (kind == Kind::Depth)
            gl.glTexImage2D(GL_TEXTURE_2D, level, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT32F, w, h, 0,
                stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT, stencil ? GL_UNSIGNED_INT_24_8 : GL_FLOAT, nullptr);
        else
            gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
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
        if (!s.key) {
            gl.glGenTextures(1, &s.key);
            gl.glBindTexture(GL_TEXTURE_2D, s.key);
            for (int l = 0; l < s.levels; ++l)
                gl.glTexImage2D(GL_TEXTURE_2D, l, GL_R8, std::max(1, width >> l), std::max(1, height >> l), 0,
                    GL_RED, GL_UNSIGNED_BYTE, nullptr);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, s.levels - 1);
        }
        gl.glBindTexture(GL_TEXTURE_2D, s.key);
        gl.glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, w, h, GL_RED, GL_UNSIGNED_BYTE, key->data());
    }
}

GLuint Renderer::Framebuffer(GLSurface& s, uint32_t depthId)
{
    if (!s.fbo) {
        gl.glGenFramebuffers(1, &s.fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        if (s.kind == Kind::Depth) {
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, s.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                GL_TEXTURE_2D, s.texture, 0);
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
            if (it != m_surfaces.end() && it->second.width == s.width && it->second.height == s.height)
                depth = &it->second;
        }
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (depth)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, depth->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                GL_TEXTURE_2D, depth->texture, 0);
        s.fboDepth = depth ? depthId : 0;
    }
    return s.fbo;
}

void Renderer::ClearColour(uint32_t id, int width, int height, RECT r, const float colour[4])
{
    GLSurface& s = Make(id, Kind::Colour, width, height, 1, false);
    Framebuffer(s, s.fboDepth);
    gl.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(colour[0], colour[1], colour[2], colour[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::ClearDepth(uint32_t id, int width, int height, bool stencil, RECT r, float depth)
{
    GLSurface& s = Make(id, Kind::Depth, width, height, 1, stencil);
    Framebuffer(s, 0);
    gl.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    gl.glDepthMask(GL_TRUE);
    gl.glClearDepth(depth);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
}

void Renderer::Read(uint32_t id, std::vector<uint8_t>& out)
{
    auto it = m_surfaces.find(id);
    if (it == m_surfaces.end())
        return;
    GLSurface& s = it->second;
    Framebuffer(s, s.fboDepth);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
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
    for (auto& [other, surface] : m_surfaces)
        if (surface.fboDepth == id && surface.fbo) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, surface.fbo);
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            surface.fboDepth = 0;
        }
}

void Renderer::DeleteAll()
{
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
    if (!ok) {
        char log[1024] = {};
        gl.glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        Say("a generated shader does not compile: %s", log);
    }
    return shader;
}

// The expression of one texture-stage argument.
std::string Argument(uint8_t arg, int stage, bool alpha)
{
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vDiffuse"; break;
    case D3DTA_CURRENT: base = stage == 0 ? "vDiffuse" : "current"; break;
    case D3DTA_TEXTURE: base = stage == 0 ? "tex0" : "tex1"; break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "vSpecular"; break;
    default: base = "vDiffuse"; break;
    }
    if (arg & D3DTA_ALPHAREPLICATE)
        base = "vec4(" + base + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        base = "(vec4(1.0) - " + base + ")";
    return base + (alpha ? ".a" : ".rgb");
}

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

Program& Renderer::ProgramFor(const ProgramKey& key)
{
    auto it = m_programs.find(key);
    if (it != m_programs.end())
        return it->second;
    const std::string shade = key.flat ? "flat" : "smooth";
    std::string vertex = kVertexShader;
    for (size_t at; (at = vertex.find("SHADE")) != std::string::npos;)
        vertex.replace(at, 5, shade);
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
    for (int stage = 0; stage < 2; ++stage) {
        const uint8_t* s = key.stage[stage];
        if (s[0] == D3DTOP_DISABLE)
            break;
        fragment += "    {\n        vec3 c = " + Operation(s[0], Argument(s[1], stage, false), Argument(s[2], stage, false), false)
            + ";\n";
        if (s[3] == D3DTOP_DISABLE)
            fragment += "        float a = current.a;\n";
        else
            fragment += "        float a = " + Operation(s[3], Argument(s[4], stage, true), Argument(s[5], stage, true), true)
                + ";\n";
        fragment += "        current = vec4(c, a);\n    }\n";
    }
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
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint ok = 0;
    gl.glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.glGetProgramInfoLog(p.name, sizeof log - 1, nullptr, log);
        Say("a generated program does not link: %s", log);
    }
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

GLenum CompareFunction(DWORD f) { return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GL_NEVER + (f - 1) : GL_ALWAYS; }

GLint Address(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

void Renderer::Draw(const DrawCommand& c)
{
    auto target = m_surfaces.find(c.target);
    if (target == m_surfaces.end())
        return;
    Framebuffer(target->second, c.depth);
    const bool depth = target->second.fboDepth != 0;
    gl.glViewport(0, 0, c.width, c.height);
    gl.glScissor(c.scissor.left, c.scissor.top, c.scissor.right - c.scissor.left, c.scissor.bottom - c.scissor.top);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, c.targetAlpha ? GL_TRUE : GL_FALSE);

    if (depth && c.zEnable) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(CompareFunction(c.zFunc));
        gl.glDepthMask(c.zWrite ? GL_TRUE : GL_FALSE);
    } else {
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_FALSE);
    }
    if (c.zBias) {
        gl.glEnable(GL_POLYGON_OFFSET_FILL);
        gl.glPolygonOffset(0.0f, -static_cast<float>(c.zBias));
    } else {
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (c.blend) {
        gl.glEnable(GL_BLEND);
        GLenum source = BlendFactor(c.source), destination = BlendFactor(c.destination);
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
        gl.glCullFace(c.cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    } else {
        gl.glDisable(GL_CULL_FACE);
    }

    Program& p = ProgramFor(c.program);
    gl.glUseProgram(p.name);
    gl.glUniform2f(p.scale, 2.0f / static_cast<float>(c.width), 2.0f / static_cast<float>(c.height));
    for (int stage = 0; stage < 2; ++stage) {
        GLuint texture = m_white, key = m_noKey;
        if (c.texture[stage]) {
            auto it = m_surfaces.find(c.texture[stage]);
            if (it != m_surfaces.end() && it->second.texture) {
                texture = it->second.texture;
                if (it->second.key)
                    key = it->second.key;
            }
        }
        const bool mipmaps = c.mip[stage] == D3DTFP_POINT || c.mip[stage] == D3DTFP_LINEAR;
        const bool linearMin = c.min[stage] != D3DTFN_POINT;
        GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (mipmaps)
            minFilter = c.mip[stage] == D3DTFP_LINEAR ? (linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                                      : (linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        const GLint magFilter = c.mag[stage] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR;
        for (GLuint sampler : { m_samplers[stage], m_keySamplers[stage] }) {
            gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, Address(c.address[stage][0]));
            gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, Address(c.address[stage][1]));
            gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magFilter);
        }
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
    gl.glUniform1i(p.keyOn0, c.colourKey && c.keyed[0]);
    gl.glUniform1i(p.keyOn1, c.colourKey && c.keyed[1]);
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
    gl.glUniform4f(p.fogColour, fog[0], fog[1], fog[2], 1.0f);
    gl.glUniform1i(p.alphaTest, c.alphaTest);
    gl.glUniform1i(p.alphaFunc, static_cast<GLint>(c.alphaFunc));
    gl.glUniform1f(p.alphaRef, static_cast<float>(c.alphaRef & 0xFF));

    gl.glBindVertexArray(m_vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.vertices.size() * sizeof(Vertex)), c.vertices.data(),
        GL_STREAM_DRAW);
    gl.glDrawArrays(c.mode, 0, static_cast<GLsizei>(c.vertices.size()));
}

// The GL thread's renderer (touched on that thread only).
Renderer* s_renderer = nullptr;

void GLThread::Run(std::shared_ptr<Result> ready)
{
    std::string failure;
    bool ok = false;
    if (OpenDisplay(failure)) {
        g_egl.bindApi(EGL_OPENGL_API);
        const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
        context = g_egl.createContext(g_egl.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT) {
            failure = "no OpenGL 3.3 core context";
        } else if (!g_egl.makeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            failure = "the context cannot be made current";
        } else {
            ok = true;
#define MORVANE_GL_LOAD(type, name)                                                                                   \
    gl.name = reinterpret_cast<type>(g_egl.getProcAddress(#name));                                                    \
    if (!gl.name) {                                                                                                   \
        ok = false;                                                                                                   \
        failure = #name " missing";                                                                                   \
    }
            MORVANE_GL_ENTRIES(MORVANE_GL_LOAD)
#undef MORVANE_GL_LOAD
        }
    }
    std::unique_ptr<Renderer> renderer;
    if (ok) {
        renderer = std::make_unique<Renderer>(gl);
        renderer->Init();
    }
    {
        std::lock_guard<std::mutex> hold(ready->lock);
        ready->ok = ok;
        ready->failure = failure;
        ready->finished = true;
        ready->done.notify_all();
    }
    s_renderer = renderer.get();
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (ok)
            work();
    }
    if (renderer) {
        renderer->DeleteAll();
        renderer.reset();
    }
    s_renderer = nullptr;
    if (context != EGL_NO_CONTEXT) {
        g_egl.makeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        g_egl.destroyContext(g_egl.display, context);
        context = EGL_NO_CONTEXT;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_finished = true;
    m_ended.notify_all();
}


// ---- the device's side: which copy is newer ---------------------------------------------

struct Sync {
    uint32_t id = 0;     // the GL object (a mip level's is its top level's)
    bool owner = true;   // the GL object goes with this surface
    Kind kind = Kind::Colour;
    bool glNewer = false;  // a draw or clear changed the GL copy since the memory was last brought down
    bool pending = true;   // the memory changed in `dirty` since it was last brought up
    RECT dirty {};
    bool locked = false;
    bool lockReadOnly = false;
    RECT lockRect {};
};

struct Backend {
    std::mutex lock;
    std::unordered_map<IDirectDrawSurface4*, Sync> surfaces;
    std::unique_ptr<GLThread> thread;
    bool failed = false; // no back end until the next reset
    uint32_t nextId = 1;
};

Backend& Back()
{
    static auto* backend = new Backend; // kept to the end of the process
    return *backend;
}

std::atomic<bool> g_pixelsOn { true };

RECT Whole(IDirectDrawSurface4* s) { return { 0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height()) }; }

RECT Union(const RECT& a, const RECT& b)
{
    return { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom) };
}

RECT Clip(const RECT& r, IDirectDrawSurface4* s)
{
    return { std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, s->Width()),
        std::min<LONG>(r.bottom, s->Height()) };
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

bool IsDepth(IDirectDrawSurface4* s) { return (s->Caps() & DDSCAPS_ZBUFFER) || (s->Format().dwFlags & DDPF_ZBUFFER); }

uint32_t LoadPixel(const BYTE* p, DWORD bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// The texels of a rectangle as bytes R, G, B, A (the presentation's channel
// rule, alpha 255 without an alpha mask; 8 bits through the palette), and the
// mask of texels inside the source colour key. False for a format that cannot
// be read: white.
bool ToRgba(IDirectDrawSurface4* s, const RECT& r, std::vector<uint8_t>& out, std::vector<uint8_t>* key)
{
    const size_t w = static_cast<size_t>(r.right - r.left), h = static_cast<size_t>(r.bottom - r.top);
    out.assign(w * h * 4, 255);
    if (key)
        key->assign(w * h, 0);
    const DDPIXELFORMAT& f = s->Format();
    const DWORD bits = f.dwRGBBitCount;
    const std::vector<PALETTEENTRY>* palette = SurfaceAccess::Palette(s);
    const bool paletted = bits == 8 && (f.dwFlags & DDPF_PALETTEINDEXED8);
    const bool readable = !SurfaceAccess::Compressed(s) && !(f.dwFlags & DDPF_FOURCC)
        && ((paletted && palette && palette->size() >= 256)
            || ((f.dwFlags & DDPF_RGB) && !paletted && (bits == 16 || bits == 24 || bits == 32)));
    if (!readable)
        return false;
    const DWORD bytes = bits / 8;
    const BYTE* memory = SurfaceAccess::Memory(s);
    const DDCOLORKEY k = SurfaceAccess::SourceKey(s);
    const DWORD keyHigh = std::max(k.dwColorSpaceLowValue, k.dwColorSpaceHighValue);
    uint8_t* o = out.data();
    for (LONG y = r.top; y < r.bottom; ++y) {
        const BYTE* row = memory + static_cast<size_t>(y) * s->Pitch();
        for (LONG x = r.left; x < r.right; ++x, o += 4) {
            const uint32_t v = LoadPixel(row + static_cast<size_t>(x) * bytes, bytes);
            if (paletted) {
                const PALETTEENTRY& e = (*palette)[v & 0xFF];
                o[0] = e.peRed;
                o[1] = e.peGreen;
                o[2] = e.peBlue;
            } else {
                o[0] = static_cast<uint8_t>(OsChannel8(v, f.dwRBitMask));
                o[1] = static_cast<uint8_t>(OsChannel8(v, f.dwGBitMask));
                o[2] = static_cast<uint8_t>(OsChannel8(v, f.dwBBitMask));
                if ((f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask)
                    o[3] = static_cast<uint8_t>(OsChannel8(v, f.dwRGBAlphaBitMask));
            }
            if (key && v >= k.dwColorSpaceLowValue && v <= keyHigh)
                (*key)[static_cast<size_t>(y - r.top) * w + static_cast<size_t>(x - r.left)] = 255;
        }
    }
    return true;
}

// Bytes R, G, B, A of the whole surface back into its memory.
void FromRgba(IDirectDrawSurface4* s, const std::vector<uint8_t>& in)
{
    const DDPIXELFORMAT& f = s->Format();
    const DWORD bits = f.dwRGBBitCount;
    if (!(f.dwFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32)) {
        SayOnce("down-format", "a drawn surface of %u bits cannot take the drawing back", bits);
        return;
    }
    const DWORD bytes = bits / 8, width = s->Width(), height = s->Height();
    if (in.size() < static_cast<size_t>(width) * height * 4)
        return;
    const bool alpha = (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask;
    BYTE* memory = SurfaceAccess::Memory(s);
    const uint8_t* p = in.data();
    const bool xrgb = bits == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF;
    const bool rgb565 = bits == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x7E0 && f.dwBBitMask == 0x1F && !alpha;
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = memory + static_cast<size_t>(y) * s->Pitch();
        if (xrgb) {
            auto* out = reinterpret_cast<uint32_t*>(row);
            for (DWORD x = 0; x < width; ++x, p += 4) {
                uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                if (alpha)
                    v |= PlaceChannel8(p[3], f.dwRGBAlphaBitMask);
                std::memcpy(out + x, &v, 4);
            }
        } else if (rgb565) {
            for (DWORD x = 0; x < width; ++x, p += 4) {
                const uint16_t v = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
                std::memcpy(row + x * 2, &v, 2);
            }
        } else {
            for (DWORD x = 0; x < width; ++x, p += 4) {
                uint32_t v = PlaceChannel8(p[0], f.dwRBitMask) | PlaceChannel8(p[1], f.dwGBitMask)
                    | PlaceChannel8(p[2], f.dwBBitMask);
                if (alpha)
                    v |= PlaceChannel8(p[3], f.dwRGBAlphaBitMask);
                std::memcpy(row + static_cast<size_t>(x) * bytes, &v, bytes);
            }
        }
    }
}

bool HasStencil(IDirectDrawSurface4* s)
{
    const DDPIXELFORMAT& f = s->Format();
    return (f.dwFlags & DDPF_STENCILBUFFER) && f.dwStencilBitMask && std::popcount(f.dwZBitMask) == 24;
}

// Depth values of a rectangle as GL takes them: floats, or depth 24 / stencil 8 words.
std::vector<uint8_t> DepthUp(IDirectDrawSurface4* s, const RECT& r)
{
    const DDPIXELFORMAT& f = s->Format();
    const DWORD bytes = std::max<DWORD>(1, f.dwZBufferBitDepth / 8);
    const DWORD mask = f.dwZBitMask ? f.dwZBitMask : 0xFFFF;
    const int shift = std::countr_zero(mask);
    const double top = static_cast<double>(mask >> shift);
    const bool stencil = HasStencil(s);
    const int stencilShift = stencil ? std::countr_zero(f.dwStencilBitMask) : 0;
    std::vector<uint8_t> out(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * 4);
    uint8_t* o = out.data();
    const BYTE* memory = SurfaceAccess::Memory(s);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x, o += 4) {
            const uint32_t v = LoadPixel(memory + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * bytes,
                std::min<DWORD>(bytes, 4));
            const uint32_t z = (v & mask) >> shift;
            if (stencil) {
                const uint32_t word = (z << 8) | (((v & f.dwStencilBitMask) >> stencilShift) & 0xFF);
                std::memcpy(o, &word, 4);
            } else {
                const float depth = static_cast<float>(z / top);
                std::memcpy(o, &depth, 4);
            }
        }
    return out;
}

void DepthDown(IDirectDrawSurface4* s, const std::vector<uint8_t>& in)
{
    const DDPIXELFORMAT& f = s->Format();
    const DWORD bytes = std::max<DWORD>(1, f.dwZBufferBitDepth / 8);
    const DWORD mask = f.dwZBitMask ? f.dwZBitMask : 0xFFFF;
    const int shift = std::countr_zero(mask);
    const double top = static_cast<double>(mask >> shift);
    const bool stencil = HasStencil(s);
    const int stencilShift = stencil ? std::countr_zero(f.dwStencilBitMask) : 0;
    if (in.size() < static_cast<size_t>(s->Width()) * s->Height() * 4 || bytes > 4)
        return;
    const uint8_t* p = in.data();
    BYTE* memory = SurfaceAccess::Memory(s);
    for (DWORD y = 0; y < s->Height(); ++y)
        for (DWORD x = 0; x < s->Width(); ++x, p += 4) {
            BYTE* at = memory + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * bytes;
            uint32_t v = LoadPixel(at, bytes) & ~mask;
            if (stencil) {
                uint32_t word;
                std::memcpy(&word, p, 4);
                v = (v & ~f.dwStencilBitMask) | (((word >> 8) << shift) & mask)
                    | (((word & 0xFF) << stencilShift) & f.dwStencilBitMask);
            } else {
                float depth;
                std::memcpy(&depth, p, 4);
                const double clamped = std::clamp(static_cast<double>(depth), 0.0, 1.0);
                v |= (static_cast<uint32_t>(std::lround(clamped * top)) << shift) & mask;
            }
            std::memcpy(at, &v, bytes);
        }
}

Sync& Entry(Backend& b, IDirectDrawSurface4* s)
{
    auto [it, made] = b.surfaces.try_emplace(s);
    if (made) {
        it->second.id = b.nextId++;
        it->second.kind = IsDepth(s) ? Kind::Depth : Kind::Colour;
        it->second.dirty = Whole(s);
    }
    return it->second;
}

void Post(Backend& b, std::function<void(Renderer&)> work)
{
    b.thread->Post([work = std::move(work)] {
        if (s_renderer)
            work(*s_renderer);
    });
}

// Brings the memory's changes up to the GL copy (a mip level into its top level's texture).
void Upload(Backend& b, IDirectDrawSurface4* s, Sync& e, uint32_t id, IDirectDrawSurface4* top, int level, int levels)
{
    if (!e.pending || e.locked)
        return;
    const RECT r = Clip(e.dirty, s);
    e.pending = false;
    e.dirty = {};
    if (Empty(r))
        return;
    const int width = static_cast<int>(top->Width()), height = static_cast<int>(top->Height());
    if (e.kind == Kind::Depth) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(DepthUp(s, r));
        const bool stencil = HasStencil(s);
        Post(b, [=](Renderer& gl) { gl.Upload(id, Kind::Depth, width, height, 1, stencil, 0, r, *bytes, nullptr); });
        return;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    std::shared_ptr<std::vector<uint8_t>> key;
    if (SurfaceAccess::HasSourceKey(s))
        key = std::make_shared<std::vector<uint8_t>>();
    if (!ToRgba(s, r, *bytes, key.get()))
        SayOnce("format" + std::to_string(s->Format().dwFlags) + "/" + std::to_string(s->Format().dwRGBBitCount),
            "a surface's format cannot be read (flags 0x%X, %u bits); it is drawn white", s->Format().dwFlags,
            s->Format().dwRGBBitCount);
    Post(b, [=](Renderer& gl) { gl.Upload(id, Kind::Colour, width, height, levels, false, level, r, *bytes, key.get()); });
}

// The draw's result comes down into the memory.
void Download(Backend& b, IDirectDrawSurface4* s, Sync& e)
{
    if (!e.glNewer)
        return;
    e.glNewer = false;
    if (!b.thread)
        return;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const uint32_t id = e.id;
    if (!b.thread->Call([bytes, id] {
            if (s_renderer)
                s_renderer->Read(id, *bytes);
        }, "reading a drawn surface"))
        return;
    if (e.kind == Kind::Depth)
        DepthDown(s, *bytes);
    else
        FromRgba(s, *bytes);
}

bool Started(Backend& b)
{
    if (b.thread)
        return true;
    if (b.failed)
        return false;
    auto thread = std::make_unique<GLThread>();
    std::string failure;
    if (!thread->Start(failure)) {
        b.failed = true;
        SayOnce("no-egl", "no OpenGL through EGL (%s); hardware drawing is recorded, not shown", failure.c_str());
        return false;
    }
    b.thread = std::move(thread);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(Shutdown); });
    return true;
}

DWORD Render(const DrawState& s, DWORD state) { return state < 64 ? s.render[state] : 0; }

uint8_t StageOp(DWORD op)
{
    if (op >= D3DTOP_DISABLE && op <= D3DTOP_SUBTRACT)
        return static_cast<uint8_t>(op);
    SayOnce("op" + std::to_string(op), "texture-stage operation %u is drawn as MODULATE", op);
    return D3DTOP_MODULATE;
}

} // namespace

void SetPixels(bool on) { g_pixelsOn = on; }
bool PixelsOn() { return g_pixelsOn; }

bool PixelsDrawn()
{
    Backend& b = Back();
    std::lock_guard<std::mutex> hold(b.lock);
    return b.thread != nullptr;
}

void SetEglLibrary(const std::string& name)
{
    std::lock_guard<std::mutex> hold(g_displayLock);
    if (name == g_eglLibrary)
        return;
    g_eglLibrary = name;
    // Another library: the display is made again from it at the next start.
    g_displayTried = false;
    g_displayFailure.clear();
    g_egl = Egl {};
}

bool Draw(const DrawState& state, D3DPRIMITIVETYPE type, DWORD format, const BYTE* vertices, DWORD count)
{
    if (!g_pixelsOn || !state.target)
        return false;
    if ((format & 0xE) != D3DFVF_XYZRHW) {
        SayOnce("untransformed", "untransformed vertices (format 0x%X) are recorded, not drawn", format);
        return false;
    }
    Backend& b = Back();
    std::lock_guard<std::mutex> hold(b.lock);
    if (!Started(b))
        return false;
    IDirectDrawSurface4* target = state.target;

    DrawCommand c;
    Sync& t = Entry(b, target);
    Upload(b, target, t, t.id, target, 0, 1);
    c.target = t.id;
    c.width = static_cast<int>(target->Width());
    c.height = static_cast<int>(target->Height());
    c.targetAlpha = (target->Format().dwFlags & DDPF_ALPHAPIXELS) && target->Format().dwRGBAlphaBitMask;
    Sync* depth = nullptr;
    if (state.depth && state.depth->Width() == target->Width() && state.depth->Height() == target->Height()) {
        depth = &Entry(b, state.depth);
        Upload(b, state.depth, *depth, depth->id, state.depth, 0, 1);
        c.depth = depth->id;
    }

    // The texture stages: stage 1 counts only while stage 0 draws.
    for (int stage = 0; stage < 2; ++stage) {
        const DWORD* ss = state.stage[stage];
        const bool on = ss[D3DTSS_COLOROP] != D3DTOP_DISABLE && (stage == 0 || c.program.stage[0][0] != D3DTOP_DISABLE);
        if (!on) {
            c.program.stage[stage][0] = D3DTOP_DISABLE;
            continue;
        }
        uint8_t* p = c.program.stage[stage];
        p[0] = StageOp(ss[D3DTSS_COLOROP]);
        p[1] = static_cast<uint8_t>(ss[D3DTSS_COLORARG1]);
        p[2] = static_cast<uint8_t>(ss[D3DTSS_COLORARG2]);
        p[3] = ss[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? D3DTOP_DISABLE : StageOp(ss[D3DTSS_ALPHAOP]);
        p[4] = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG1]);
        p[5] = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG2]);
        c.address[stage][0] = ss[D3DTSS_ADDRESSU];
        c.address[stage][1] = ss[D3DTSS_ADDRESSV];
        c.mag[stage] = ss[D3DTSS_MAGFILTER];
        c.min[stage] = ss[D3DTSS_MINFILTER];
        c.mip[stage] = ss[D3DTSS_MIPFILTER];
        IDirectDrawSurface4* texture = state.texture[stage];
        if (!texture)
            continue;
        int levels = 0;
        for (IDirectDrawSurface4* l = texture; l; l = SurfaceAccess::Next(l))
            ++levels;
        Sync& top = Entry(b, texture);
        int level = 0;
        for (IDirectDrawSurface4* l = texture; l; l = SurfaceAccess::Next(l), ++level) {
            Sync& e = level == 0 ? top : Entry(b, l);
            if (level > 0)
                e.owner = false;
            Upload(b, l, e, top.id, texture, level, levels);
        }
        c.texture[stage] = top.id;
        c.keyed[stage] = SurfaceAccess::HasSourceKey(texture);
    }
    c.program.flat = Render(state, D3DRENDERSTATE_SHADEMODE) == D3DSHADE_FLAT;
    c.zEnable = Render(state, D3DRENDERSTATE_ZENABLE) != D3DZB_FALSE;
    c.zWrite = Render(state, D3DRENDERSTATE_ZWRITEENABLE) != 0;
    c.zFunc = Render(state, D3DRENDERSTATE_ZFUNC);
    c.zBias = Render(state, D3DRENDERSTATE_ZBIAS);
    c.blend = Render(state, D3DRENDERSTATE_ALPHABLENDENABLE) != 0;
    c.source = Render(state, D3DRENDERSTATE_SRCBLEND);
    c.destination = Render(state, D3DRENDERSTATE_DESTBLEND);
    c.cull = Render(state, D3DRENDERSTATE_CULLMODE);
    c.alphaTest = Render(state, D3DRENDERSTATE_ALPHATESTENABLE) != 0;
    c.alphaRef = Render(state, D3DRENDERSTATE_ALPHAREF);
    c.alphaFunc = Render(state, D3DRENDERSTATE_ALPHAFUNC);
    c.colourKey = Render(state, D3DRENDERSTATE_COLORKEYENABLE) != 0;
    c.specular = Render(state, D3DRENDERSTATE_SPECULARENABLE) != 0;
    c.fog = Render(state, D3DRENDERSTATE_FOGENABLE) != 0;
    c.fogColour = Render(state, D3DRENDERSTATE_FOGCOLOR);
    c.tfactor = Render(state, D3DRENDERSTATE_TEXTUREFACTOR);
    c.scissor = Clip(state.viewport, target);
    if (Empty(c.scissor))
        return true;
    switch (type) {
    case D3DPT_POINTLIST: c.mode = GL_POINTS; break;
    case D3DPT_LINELIST: c.mode = GL_LINES; break;
    case D3DPT_LINESTRIP: c.mode = GL_LINE_STRIP; break;
    case D3DPT_TRIANGLESTRIP: c.mode = GL_TRIANGLE_STRIP; break;
    case D3DPT_TRIANGLEFAN: c.mode = GL_TRIANGLE_FAN; break;
    default: c.mode = GL_TRIANGLES; break;
    }

    // The vertices of the call, copied now: count x the format's size, nothing more.
    const DWORD size = VertexSizeOfFVF(format);
    DWORD offset = 16;
    if (format & D3DFVF_NORMAL)
        offset += 12;
    if (format & 0x20)
        offset += 4;
    const DWORD diffuseAt = (format & D3DFVF_DIFFUSE) ? offset : 0;
    if (format & D3DFVF_DIFFUSE)
        offset += 4;
    const DWORD specularAt = (format & D3DFVF_SPECULAR) ? offset : 0;
    if (format & D3DFVF_SPECULAR)
        offset += 4;
    const DWORD sets = (format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const DWORD set0 = state.stage[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF, set1 = state.stage[1][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    c.vertices.resize(count);
    bool badRhw = false;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* v = vertices + static_cast<size_t>(i) * size;
        Vertex& out = c.vertices[i];
        float rhw;
        std::memcpy(&out.x, v, 12);
        std::memcpy(&rhw, v + 12, 4);
        if (!(rhw > 0.0f) || !std::isfinite(rhw)) {
            badRhw = true;
            rhw = 1.0f;
        }
        out.w = 1.0f / rhw;
        out.diffuse = diffuseAt ? LoadPixel(v + diffuseAt, 4) : 0xFFFFFFFF;
        out.specular = specularAt ? LoadPixel(v + specularAt, 4) : 0xFF000000;
        out.u0 = out.v0 = out.u1 = out.v1 = 0.0f;
        if (set0 < sets)
            std::memcpy(&out.u0, v + offset + set0 * 8, 8);
        if (set1 < sets)
            std::memcpy(&out.u1, v + offset + set1 * 8, 8);
    }
    if (badRhw)
        SayOnce("rhw", "a vertex's rhw is 0, negative or not a number; it is drawn as 1");

    auto command = std::make_shared<DrawCommand>(std::move(c));
    Post(b, [command](Renderer& gl) { gl.Draw(*command); });
    t.glNewer = true;
    if (depth && command->zEnable && command->zWrite)
        depth->glNewer = true;
    return true;
}

namespace {
bool Clear(IDirectDrawSurface4* s, const RECT& rect, std::function<void(Renderer&, uint32_t, int, int, RECT)> work)
{
    Backend& b = Back();
    std::lock_guard<std::mutex> hold(b.lock);
    auto it = b.surfaces.find(s);
    if (it == b.surfaces.end() || !b.thread)
        return false;
    Sync& e = it->second;
    const RECT r = Clip(rect, s);
    const RECT whole = Whole(s);
    const bool all = r.left == 0 && r.top == 0 && r.right == whole.right && r.bottom == whole.bottom;
    if (e.locked || (!all && e.pending))
        return false; // the memory is the newer copy
    e.pending = false;
    e.dirty = {};
    e.glNewer = true;
    const uint32_t id = e.id;
    const int width = static_cast<int>(s->Width()), height = static_cast<int>(s->Height());
    Post(b, [=](Renderer& gl) { work(gl, id, width, height, r); });
    return true;
}
} // namespace

bool ClearColour(IDirectDrawSurface4* target, const RECT& rect, DWORD pixel)
{
    const DDPIXELFORMAT& f = target->Format();
    const bool alpha = (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask;
    const float colour[4] = { OsChannel8(pixel, f.dwRBitMask) / 255.0f, OsChannel8(pixel, f.dwGBitMask) / 255.0f,
        OsChannel8(pixel, f.dwBBitMask) / 255.0f, alpha ? OsChannel8(pixel, f.dwRGBAlphaBitMask) / 255.0f : 1.0f };
    return Clear(target, rect, [colour0 = colour[0], colour1 = colour[1], colour2 = colour[2], colour3 = colour[3]](
                                   Renderer& gl, uint32_t id, int w, int h, RECT r) {
        const float c[4] = { colour0, colour1, colour2, colour3 };
        gl.ClearColour(id, w, h, r, c);
    });
}

bool ClearDepth(IDirectDrawSurface4* depth, const RECT& rect, DWORD value)
{
    const DDPIXELFORMAT& f = depth->Format();
    const DWORD mask = f.dwZBitMask ? f.dwZBitMask : 0xFFFF;
    const int shift = std::countr_zero(mask);
    const double top = static_cast<double>(mask >> shift);
    const double z = ((value & mask) >> shift) / top;
    const bool stencil = HasStencil(depth);
    return Clear(depth, rect, [z, stencil](Renderer& gl, uint32_t id, int w, int h, RECT r) {
        gl.ClearDepth(id, w, h, stencil, r, static_cast<float>(z));
    });
}

namespace {
// Runs `work` on the surface's record under the back end's lock; nothing for a
// surface without a GL copy.
template <class Work> void WithCopy(IDirectDrawSurface4* surface, Work work)
{
    Backend& b = Back();
    std::lock_guard<std::mutex> hold(b.lock);
    auto it = b.surfaces.find(surface);
    if (it != b.surfaces.end())
        work(b, it->second);
}

void MarkWritten(Sync& e, const RECT& r)
{
    if (Empty(r))
        return;
    e.dirty = e.pending ? Union(e.dirty, r) : r;
    e.pending = true;
    e.glNewer = false;
}
} // namespace

void BeforeAccess(IDirectDrawSurface4* surface)
{
    WithCopy(surface, [&](Backend& b, Sync& e) { Download(b, surface, e); });
}

void Locked(IDirectDrawSurface4* surface, const RECT* rect, bool readOnly)
{
    WithCopy(surface, [&](Backend& b, Sync& e) {
        Download(b, surface, e);
        e.locked = true;
        e.lockReadOnly = readOnly;
        e.lockRect = rect ? Clip(*rect, surface) : Whole(surface);
    });
}

void Unlocked(IDirectDrawSurface4* surface)
{
    WithCopy(surface, [&](Backend&, Sync& e) {
        if (e.locked && !e.lockReadOnly)
            MarkWritten(e, e.lockRect);
        e.locked = false;
    });
}

void MemoryWritten(IDirectDrawSurface4* surface, const RECT* rect)
{
    WithCopy(surface, [&](Backend&, Sync& e) { MarkWritten(e, rect ? Clip(*rect, surface) : Whole(surface)); });
}

void Forget(IDirectDrawSurface4* surface)
{
    Backend& b = Back();
    std::lock_guard<std::mutex> hold(b.lock);
    auto it = b.surfaces.find(surface);
    if (it == b.surfaces.end())
        return;
    if (it->second.owner && b.thread) {
        const uint32_t id = it->second.id;
        Post(b, [id](Renderer& gl) { gl.Delete(id); });
    }
    b.surfaces.erase(it);
}

void Shutdown()
{
    Backend& b = Back();
    std::lock_guard<std::mutex> hold(b.lock);
    if (b.thread) {
        b.thread->Stop();
        b.thread.reset();
    }
    b.surfaces.clear();
    b.failed = false;
}

} // namespace d3dgl
