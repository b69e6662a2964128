// The plain window of the program: registers its class, creates the window,
// styles it for full screen or a window, keeps its client rectangle in screen
// coordinates and starts the window task with the dispatch function it is given.
#pragma once

#include "os/user.h"
#include "pixel/PixelFormat.h"
#include "platform/Task.h"

#include <cstdint>

// Display mode bits.
enum : uint32_t {
    DXMODE_FULLSCREEN = 0x1,
    DXMODE_DIRECT3D = 0x2,
    DXMODE_SHARED_MOUSE = 0x4,
    // Full screen with an off-screen back buffer presented by a blit.
    DXMODE_OFFSCREEN = 0x20,
};

// The window memory: the window base at offset 0, the DirectDraw window (the
// same object) at the next pointer.
constexpr int DXWINDOW_BASE_OFFSET = 0;
constexpr int DXWINDOW_DISPLAY_OFFSET = static_cast<int>(sizeof(void*));
constexpr int DXWINDOW_EXTRA_BYTES = 2 * static_cast<int>(sizeof(void*));

class CMSWindowBase {
public:
    CMSWindowBase() = default;
    virtual ~CMSWindowBase();
    CMSWindowBase(const CMSWindowBase&) = delete;
    CMSWindowBase& operator=(const CMSWindowBase&) = delete;

    // Creates the window on the first call, styles it for `mode` at every call.
    // `format` is not used here. Throws Morvane::CException.
    void Open(int width, int height, const CPixelFormat& format, uint32_t mode, WNDPROC windowProcedure,
        void (*dispatch)(CTask*), const char* name);
    void Close();
    // The client rectangle in screen coordinates again.
    void UpdateScreenRect();

    const char* m_name = nullptr;
    bool m_opened = false;
    bool m_minimised = false;
    bool m_active = false;
    uint32_t m_mode = 0;
    HWND m_window = nullptr;
    WNDCLASSA m_class {};
    RECT m_screenRect {};
};
