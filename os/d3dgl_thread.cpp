/*
 * Prints the error lines, opens the one EGL display of the process and runs the GL thread from
 * start to end. Run gets the display from OpenDisplay, makes an OpenGL 3.3 core context current
 * without a surface, loads the GL entries, builds the renderer and reports through the Result it
 * shares with its starter. It then runs queued work until it is told to stop and the queue is
 * empty, and takes things down in reverse order. The display state is opened and replaced under
 * g_displayLock; s_renderer belongs to the GL thread.
 */
#include "os/d3dgl_thread.h"

#include "os/d3dgl.h"
#include "os/d3dgl_renderer.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <set>

namespace d3dgl {

namespace {
// The common half of Say and SayOnce: a variadic function cannot pass its arguments on, but a
// va_list can be passed.
void SayV(const char* format, va_list args)
{
    std::fputs("morvane: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}
} // namespace

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SayV(format, args);
    va_end(args);
}

// The key decides, not the text: a second call with a known key prints nothing, even when its
// arguments differ.
void SayOnce(const std::string& key, const char* format, ...)
{
    static std::mutex lock;
    // Allocated and never deleted, so that a call made while the process ends still finds the set.
    static auto* said = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!said->insert(key).second)
            return;
    }
    va_list args;
    va_start(args, format);
    SayV(format, args);
    va_end(args);
}

namespace {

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
// Set by the first attempt whatever its outcome: a failure is kept with its reason and not tried
// again until SetEglLibrary names another library.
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
    // Keeps the reason for later callers, gives it to this one and returns false, so a failing
    // step can end in one statement.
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
    // queryString is not tested here, so it may still be null after a successful open.
    if (!g_egl.initialize || !g_egl.bindApi || !g_egl.createContext || !g_egl.destroyContext || !g_egl.makeCurrent
        || !g_egl.getError)
        return fail("EGL entry points missing");
    // The core function and the extension's differ in the type of the attribute list, which is
    // null in the calls below, so one pointer type serves both.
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
        // Room for one device is passed, and the count is checked as well because the query can
        // succeed with no device.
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

} // namespace

// The GL thread's renderer (touched on that thread only).
Renderer* s_renderer = nullptr;

void GLThread::Run(std::shared_ptr<Result> ready)
{
    std::string failure;
    bool ok = false;
    if (OpenDisplay(failure)) {
        // EGL keeps the bound API per thread and starts with OpenGL ES, so this must run on the GL
        // thread before the context is created.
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
// A missing entry does not end the loading, so with several missing the reason names the last of
// them.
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
        // Reported on failure too, since Start is waiting for it. Init has run by now, so a
        // successful Start means the renderer is ready.
        std::lock_guard<std::mutex> hold(ready->lock);
        ready->ok = ok;
        ready->failure = failure;
        ready->finished = true;
        ready->done.notify_all();
    }
    // Set before the first work is taken, on the thread that runs the work, so it needs no lock.
    s_renderer = renderer.get();
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // Stopping needs both m_stop and an empty queue: work queued before the stop is still
            // run.
            m_wake.wait(hold, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            // Taken out under the lock but run without it, so that other threads, and the work
            // itself, can post meanwhile.
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (ok)
            work();
    }
    // The GL objects go first, while the context they live in is still current.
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
    // The last thing the thread does: once m_finished is seen, Stop can join without a long wait.
    std::lock_guard<std::mutex> hold(m_lock);
    m_finished = true;
    m_ended.notify_all();
}

void SetEglLibrary(const std::string& name)
{
    std::lock_guard<std::mutex> hold(g_displayLock);
    // The same name keeps the display that is already open.
    if (name == g_eglLibrary)
        return;
    g_eglLibrary = name;
    // Another library: the display is made again from it at the next start.
    g_displayTried = false;
    g_displayFailure.clear();
    g_egl = Egl {};
}

} // namespace d3dgl
