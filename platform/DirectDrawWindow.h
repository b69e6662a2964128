// The DirectDraw window: the program's one window with its display: the
// cooperative level and display mode, the primary surface and the back buffer
// that every drawer renders into, the clipper of a windowed display, the depth
// buffer, the Direct3D device and viewport, the keyboard and mouse devices,
// presentation, clearing, and the window procedure that handles activation,
// lost surfaces and the messages a full-screen game keeps from Windows.
#pragma once

#include "platform/Callback.h"
#include "platform/DirectDrawSurface.h"
#include "platform/Window.h"

class CDirectDrawWindow : public CMSWindowBase {
public:
    // Makes the object the DirectDraw window.
    CDirectDrawWindow();
    ~CDirectDrawWindow() override;

    // Opens the display. Needs a driver selected by a display check. Throws
    // Morvane::CDirectDrawException or Morvane::CException.
    void Open(int width, int height, const CPixelFormat& screenFormat, uint32_t mode,
        const CPixelFormat& depthFormat, const char* name);
    void CreateZBuffer(int width, int height, const CPixelFormat& depthFormat);
    void CreateD3DDevice();
    void CreateViewport(int width, int height);
    void CreateClipper();
    void CreateKeyboard(uint32_t mode);
    void CreateMouse(uint32_t mode);

    // Presents the back buffer. A lost surface is restored and presented
    // again, a busy one retried, each for DX_FLIP_RETRY_MS at most.
    void Flip();
    void Clear(CColor colour, bool depthOnly);
    void ReleaseSurfaces();
    void RestoreAllSurfaces();
    // The active flag is set and no other application has the display (a failure
    // of the cooperative level's test other than those is said once and counts as active).
    bool IsActive();
    CDirectDrawSurface* GetBackBuffer();

    bool m_opening = false;
    // IsActive said a failing TestCooperativeLevel once.
    bool m_cooperativeFailureSaid = false;
};

using CRestoreCallback = CCallback<CDirectDrawWindow*>;

// The display state shared with the rest of the program.
extern IDirectDrawSurface4* g_PrimarySurface;
extern IDirectDrawSurface4* g_BackSurface;
extern IDirectDrawSurface4* g_DepthSurface;
extern CDirectDrawSurface g_BackBuffer;
extern CDirectDrawSurface g_DepthBuffer;
// Invoked with the window when the application gains or loses the foreground;
// the slot keeps a clone (null: none).
void DXSetRestoreHook(const CRestoreCallback* hook);
// The DirectDraw window (null when none exists).
CDirectDrawWindow* DXGetDirectDrawWindow();

LRESULT DXWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// How long the activation waits for DirectDraw to give the cooperative level
// back, and how long Flip restores or retries.
constexpr DWORD DX_ACTIVATION_WAIT_MS = 2000;
constexpr DWORD DX_FLIP_RETRY_MS = 1000;
