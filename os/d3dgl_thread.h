// The OpenGL side of the Direct3D device's pixels: the GL entry points, the
// process's one EGL display, and the thread that owns the context and runs the
// work posted to it in order.
#pragma once

#include "os/d3d.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace d3dgl {

// Takes a printf format and writes one line to stderr. The prefix and the line end are added, so
// the format needs neither.
void Say(const char* format, ...);
// One error line per kind of fault for the process.
void SayOnce(const std::string& key, const char* format, ...);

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

// One pointer for each function in MORVANE_GL_ENTRIES, null until GLThread::Run has loaded it. The
// list is expanded here into members and in Run into loads with a null check, so a function added
// to the list is declared, loaded and checked without further code.
struct GLEntries {
// The member takes the function's own name, and Run turns the same name into the string it looks
// up, so the two cannot drift apart.
#define MORVANE_GL_MEMBER(type, name) type name = nullptr;
    MORVANE_GL_ENTRIES(MORVANE_GL_MEMBER)
#undef MORVANE_GL_MEMBER
};

// ---- the GL thread ---------------------------------------------------------------------

constexpr auto kWaitBound = std::chrono::seconds(30);

// Owns the thread on which the OpenGL context is current. Other threads hand it work with Post, or
// with Call when they must wait for the outcome; the work runs one piece at a time in the order
// posted. An object serves for one run: Start, then work, then Stop, since nothing sets m_stop and
// m_finished back to false.
class GLThread {
public:
    // Starts the thread and makes its context; false (with the reason) when it cannot.
    bool Start(std::string& failure)
    {
        // Shared with the thread rather than kept on this stack: Start may give up at the bound
        // while Run still has its outcome to write.
        auto ready = std::make_shared<Result>();
        m_thread = std::thread([this, ready] { Run(ready); });
        std::unique_lock<std::mutex> hold(ready->lock);
        // The predicate covers both an outcome reported before the wait began and a wakeup without
        // cause. False means that the bound passed with nothing reported.
        if (!ready->done.wait_for(hold, kWaitBound, [&] { return ready->finished; })) {
            failure = "the GL thread did not start in time";
            // Let go before Stop, because Run needs this lock to report and could otherwise not
            // reach its end while Stop waits for it.
            hold.unlock();
            Stop();
            return false;
        }
        // The thread is still in its loop after a failed start, skipping work, so it has to be
        // stopped like a running one.
        if (!ready->ok) {
            failure = ready->failure;
            hold.unlock();
            Stop();
            return false;
        }
        return true;
    }

    // Queues work and returns without waiting. The work runs later on another thread, so what it
    // refers to must live until then.
    void Post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_queue.push_back(std::move(work));
        }
        // One wakeup is enough, as the GL thread is the one waiter on m_wake. It is sent after the
        // lock is released, so the woken thread need not wait for it.
        m_wake.notify_one();
    }

    // Runs `work` on the thread after everything posted before it; false past the bound.
    bool Call(std::function<void()> work, const char* what)
    {
        // Shared with the posted work, which may finish after the caller has given up and
        // returned.
        auto done = std::make_shared<Result>();
        // Wrapped so that the finish is marked after the work has run. Must not be reached from
        // the GL thread itself: it would wait for work that it alone can run, until the bound
        // passes.
        Post([work = std::move(work), done] {
            work();
            std::lock_guard<std::mutex> hold(done->lock);
            done->finished = true;
            done->done.notify_all();
        });
        std::unique_lock<std::mutex> hold(done->lock);
        // False does not take the work back. It stays queued and may still run, so its captures
        // must remain valid after such a return.
        if (!done->done.wait_for(hold, kWaitBound, [&] { return done->finished; })) {
            Say("OpenGL did not answer in time (%s)", what);
            return false;
        }
        return true;
    }

    // Ends the thread after its work, bounded: past the bound it is left behind.
    void Stop()
    {
        // Nothing to stop when the thread was never started or an earlier Stop has joined or
        // detached it; a repeated call does nothing.
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Set under the lock that Run holds while it tests the flag, so the wakeup cannot fall
            // between its test and its wait.
            m_stop = true;
        }
        m_wake.notify_one();
        // A std::thread has no join with a time limit, so the end is waited for through m_finished
        // first.
        std::unique_lock<std::mutex> hold(m_lock);
        bool ended = m_ended.wait_for(hold, kWaitBound, [&] { return m_finished; });
        hold.unlock();
        if (ended) {
            // Run has set m_finished as its last step, so the join waits just for the thread to
            // return.
            m_thread.join();
        } else {
            Say("the OpenGL thread did not end in time");
            // Destroying a std::thread that is still joinable ends the process, so a thread that
            // does not answer is detached.
            m_thread.detach();
        }
    }

    // Filled by Run and handed to the Renderer by reference. The functions act on the context
    // current on the calling thread, so they are for the GL thread.
    GLEntries gl;
    // Created, made current and destroyed by Run; EGL_NO_CONTEXT before and after.
    EGLContext context = EGL_NO_CONTEXT;

private:
    // One outcome passed between two threads. Start reads finished, ok and failure; Call uses
    // finished alone. The fields are read and written under lock.
    struct Result {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        std::string failure;
    };

    // The thread's body. It takes the pointer by value and so holds its own share of the result.
    void Run(std::shared_ptr<Result> ready);

    std::thread m_thread;
    // Guards m_queue, m_stop and m_finished.
    std::mutex m_lock;
    // Signalled by Post and Stop, waited on by Run.
    std::condition_variable m_wake;
    // Signalled once by Run at its end, waited on by Stop.
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    bool m_finished = false;
};

// Declared and not included, because d3dgl_renderer.h itself includes this header.
class Renderer;
// The GL thread's renderer (touched on that thread only).
extern Renderer* s_renderer;

} // namespace d3dgl
