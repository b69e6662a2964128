/*
 * Draws and clears surfaces through OpenGL while their memory stays readable, by recording for the
 * surfaces it has met which copy is the newer. A draw first brings pending memory changes up, then
 * posts a command to the GL thread and marks the GL copy newer; the hooks around memory access
 * bring the result down before the memory is read. Locked must be paired with Unlocked, and other
 * writes reported through MemoryWritten, or later draws would use old pixels. The records are
 * keyed by surface address under one mutex, so Forget has to run before a surface goes away.
 */
#include "os/d3dgl.h"

#include "os/d3dgl_pixels.h"
#include "os/d3dgl_renderer.h"
#include "os/d3dgl_thread.h"
#include "os/dxstandin.h"
#include "os/present.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3dgl {
namespace {

// ---- the device's side: which copy is newer ---------------------------------------------

struct Sync {
    uint32_t id = 0;     // the GL object (a mip level's is its top level's)
    bool owner = true;   // the GL object goes with this surface
    Kind kind = Kind::Colour;
    bool glNewer = false;  // a draw or clear changed the GL copy since the memory was last brought down
    bool pending = true;   // the memory changed in `dirty` since it was last brought up
    RECT dirty {};
    // While set, the memory may be changing under the caller's pointer: Upload holds back and
    // Clear refuses.
    bool locked = false;
    bool lockReadOnly = false;
    RECT lockRect {};
};

struct Backend {
    // Guards every member below. It stays held while Download waits for the GL thread, so work
    // posted to that thread must not take it, or both sides would wait on each other.
    std::mutex lock;
    std::unordered_map<IDirectDrawSurface4*, Sync> surfaces;
    std::unique_ptr<GLThread> thread;
    bool failed = false; // no back end until the next reset
    uint32_t nextId = 1;
};

Backend& Back()
{
    // Its destructor never runs, so a surface released late in the shutdown of the process still
    // finds a working lock and map.
    static auto* backend = new Backend; // kept to the end of the process
    return *backend;
}

std::atomic<bool> g_pixelsOn { true };

RECT Whole(IDirectDrawSurface4* s) { return { 0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height()) }; }

// The smallest rectangle around both, which can take in untouched pixels: (0,0)-(10,10) with
// (90,90)-(100,100) gives (0,0)-(100,100).
RECT Union(const RECT& a, const RECT& b)
{
    return { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom) };
}

// A rectangle outside the surface comes back inverted: 700 to 800 on a width of 640 gives left
// 700, right 640. Empty counts that as nothing.
RECT Clip(const RECT& r, IDirectDrawSurface4* s)
{
    return { std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, s->Width()),
        std::min<LONG>(r.bottom, s->Height()) };
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

bool IsDepth(IDirectDrawSurface4* s) { return (s->Caps() & DDSCAPS_ZBUFFER) || (s->Format().dwFlags & DDPF_ZBUFFER); }

// Finds the surface's record or makes it on first use, with the whole surface dirty so that its
// first upload is complete. References into an unordered_map survive later insertions, which lets
// Draw hold several at once.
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

// Needs a running thread. The work runs on the GL thread, perhaps after the caller has returned,
// so closures carry ids, numbers and shared buffers rather than surfaces or references to records.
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
    // A locked surface keeps its pending mark, so the changes go up with the first draw after the
    // unlock.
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
    // Call waits, since the bytes are used right after it. The closure shares ownership of the
    // buffer, so the buffer lasts even if the work outlives this function.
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
    // A failed start is remembered so that each draw does not repeat it; Shutdown clears the mark.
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


// Copies everything the draw needs, so the caller may change states and vertices as soon as it
// returns. False means no draw was queued; true includes a draw whose viewport covers no pixel of
// the target.
bool Draw(const DrawState& state, D3DPRIMITIVETYPE type, DWORD format, const BYTE* vertices, DWORD count)
{
    if (!g_pixelsOn || !state.target)
        return false;
    // 0xE covers the position bits of the format: 0x1C4 & 0xE is 4, XYZRHW, and passes, while
    // 0x142 gives 2, XYZ, and is refused.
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
        // Reads the operation that the first pass wrote into the program, so stage 0 must be
        // handled before stage 1.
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
            // A lower level has its own record for dirty tracking, but its pixels go into the
            // object under top.id. Clearing owner keeps Forget from posting a delete for it.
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
    // Walks the vertex in the fixed order of the format. For 0x1C4 the diffuse colour is at 16,
    // the specular at 20, and coordinate sets start at 24, eight bytes apart.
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
        // Copies x, y and z in one go, so Vertex must keep them as adjacent floats; u0, v0 and u1,
        // v1 rely on the same.
        std::memcpy(&out.x, v, 12);
        std::memcpy(&rhw, v + 12, 4);
        // Written as a negated test so that NaN is caught too; infinity would otherwise give a w
        // of 0.
        if (!(rhw > 0.0f) || !std::isfinite(rhw)) {
            badRhw = true;
            rhw = 1.0f;
        }
        out.w = 1.0f / rhw;
        // Missing colours get neutral values: a white diffuse leaves a modulated texture as it is,
        // and a black specular adds nothing. Its alpha of 255 matters because Direct3D takes the
        // fog factor from there, and 255 means no fog.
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
// False means nothing was done here: no GL copy, no thread, or the memory has to stay the newer
// copy. A clear does not start the back end by itself.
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
    // A partial clear cannot skip pending changes, as uploading them later would overwrite it. A
    // full clear makes them irrelevant, so they are dropped below.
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
    // The value is a raw depth pixel: the mask strips other bits and the shift brings depth to the
    // bottom. With mask 0xFFFFFF00, 0x80000000 becomes 0x800000 / 0xFFFFFF, about 0.5. A format
    // without a mask counts as 16 bits.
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
    // When nothing is pending the old rectangle is replaced, not joined: joining an empty
    // (0,0)-(0,0) with (50,50)-(60,60) would stretch it to (0,0)-(60,60).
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

// Marks the memory newer without bringing the GL copy down, so call BeforeAccess ahead of a
// partial write; otherwise drawn pixels outside the rectangle would be lost.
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
    // The record must go with the surface, or a new surface at the same address would inherit its
    // id and flags.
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
    // Dropping the records makes the next draw start over with full uploads. Pixels not yet
    // brought down are gone with the GL copies, so fetch them first with BeforeAccess.
    b.surfaces.clear();
    b.failed = false;
}

} // namespace d3dgl
