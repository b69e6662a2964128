// The Direct3D device's pixels: OpenGL 3.3 core through EGL (no window, no
// surface: framebuffer objects), on a thread of its own. The DirectDraw
// surfaces stay the memory the engine reads and writes; a surface a draw uses
// gets a GL copy, and the two are kept in step lazily: 2D writes go up before
// the next draw that uses the surface, a draw's result comes down before the
// memory is next read.
//
// Used only by the DirectDraw and Direct3D stand-ins. Every entry is cheap for
// a surface without a GL copy (and nothing is loaded before the first draw).
#pragma once

#include "os/d3d.h"

#include <cstdint>
#include <string>

namespace d3dgl {

// The switch of dxstandin::SetPixels, and whether a draw found OpenGL.
void SetPixels(bool on);
bool PixelsOn();
bool PixelsDrawn();
// The EGL library opened at the first draw; another name makes the display again.
void SetEglLibrary(const std::string& name);

// The device state a draw needs, read from the recording device's mirror.
struct DrawState {
    DWORD render[64];                 // render states 0..63
    DWORD stage[2][32];               // texture-stage states of stages 0 and 1
    IDirectDrawSurface4* texture[2];  // the top level of each stage's texture, or null
    IDirectDrawSurface4* target;
    IDirectDrawSurface4* depth;       // attached depth surface, or null
    RECT viewport;                    // within the target
};

// Draws `count` vertices of `format` (bytes: count x the format's size). False
// when there is no back end (said once on stderr) or the pixels are off.
bool Draw(const DrawState& state, D3DPRIMITIVETYPE type, DWORD format, const BYTE* vertices, DWORD count);

// Clear2 on a surface that may have a GL copy: true when done here (the GL copy
// was cleared), false when the caller fills the memory (and tells MemoryWritten).
bool ClearColour(IDirectDrawSurface4* target, const RECT& rect, DWORD pixel);
bool ClearDepth(IDirectDrawSurface4* depth, const RECT& rect, DWORD value);

// The memory is about to be read or written: a draw's result comes down first.
void BeforeAccess(IDirectDrawSurface4* surface);
// Lock: the memory is handed out (read-only locks write nothing back).
void Locked(IDirectDrawSurface4* surface, const RECT* rect, bool readOnly);
void Unlocked(IDirectDrawSurface4* surface);
// The memory changed (null rect: all of it); the GL copy is brought up to it
// before the next draw that uses the surface.
void MemoryWritten(IDirectDrawSurface4* surface, const RECT* rect);
// The surface is released or lost: its GL objects go.
void Forget(IDirectDrawSurface4* surface);

// Joins the GL thread (bounded) and forgets every GL copy; the display stays.
void Shutdown();

} // namespace d3dgl
