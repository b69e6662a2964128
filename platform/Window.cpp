#include "platform/Window.h"

#include "platform/App.h"
#include "platform/Exception.h"
#include "platform/Input.h"

#include <algorithm>

CMSWindowBase::~CMSWindowBase()
{
    Close();
}

void CMSWindowBase::Close()
{
    if (!m_window)
        return;
    SetWindowLongPtrA(m_window, DXWINDOW_BASE_OFFSET, 0);
    DestroyWindow(m_window);
    m_window = nullptr;
}

void CMSWindowBase::UpdateScreenRect()
{
    RECT client {};
    GetClientRect(m_window, &client);
    POINT topLeft { client.left, client.top };
    POINT bottomRight { client.right, client.bottom };
    ClientToScreen(m_window, &topLeft);
    ClientToScreen(m_window, &bottomRight);
    m_screenRect = RECT { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y };
}

void CMSWindowBase::Open(int width, int height, const CPixelFormat&, uint32_t mode, WNDPROC windowProcedure,
    void (*dispatch)(CTask*), const char* name)
{
    m_name = name;
    m_mode = mode;
    HINSTANCE instance = AppGetInstance();
    if (!m_opened) {
        if (!GetClassInfoA(instance, name, &m_class)) {
            m_class = WNDCLASSA {};
            m_class.style = CS_VREDRAW | CS_HREDRAW;
            m_class.lpfnWndProc = windowProcedure;
            m_class.cbClsExtra = 0;
            m_class.cbWndExtra = DXWINDOW_EXTRA_BYTES;
            m_class.hInstance = instance;
            m_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
            m_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            m_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
            m_class.lpszMenuName = name;
            m_class.lpszClassName = name;
            if (!RegisterClassA(&m_class))
                throw Morvane::CException("CMSWindowBase::Open, window class registration impossible");
        }
        m_window = CreateWindowExA(WS_EX_APPWINDOW, name, name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
            CW_USEDEFAULT, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
            instance, nullptr);
        if (!m_window)
            throw Morvane::CException("CMSWindowBase::Open, cannot create window");
        CFunctionCallback<CTask*> tick(dispatch);
        g_WindowTask.SetOnTick(&tick);
        g_WindowTask.Start();
    }
    // The messages of the next steps find no object.
    SetWindowLongPtrA(m_window, DXWINDOW_BASE_OFFSET, 0);
    SetWindowLongPtrA(m_window, DXWINDOW_DISPLAY_OFFSET, 0);
    DWORD style = static_cast<DWORD>(GetWindowLongA(m_window, GWL_STYLE));
    if (mode & DXMODE_FULLSCREEN) {
        style = (style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP;
        SetWindowLongA(m_window, GWL_STYLE, static_cast<LONG>(style));
        SetWindowPos(m_window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN),
            GetSystemMetrics(SM_CYSCREEN), SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        style = (style & ~(WS_POPUP | WS_OVERLAPPEDWINDOW)) | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME
            | WS_MINIMIZEBOX;
        SetWindowLongA(m_window, GWL_STYLE, static_cast<LONG>(style));
        RECT rect { 0, 0, width, height };
        AdjustWindowRectEx(&rect, style, GetMenu(m_window) != nullptr,
            static_cast<DWORD>(GetWindowLongA(m_window, GWL_EXSTYLE)));
        SetWindowPos(m_window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        RECT work {};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        RECT placed {};
        GetWindowRect(m_window, &placed);
        SetWindowPos(m_window, nullptr, std::max(placed.left, work.left), std::max(placed.top, work.top), 0,
            0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowLongPtrA(m_window, DXWINDOW_BASE_OFFSET, reinterpret_cast<LONG_PTR>(this));
    if (!m_opened) {
        SetFocus(m_window);
        ShowWindow(m_window, AppGetShowCommand());
        UpdateWindow(m_window);
    }
    m_opened = true;
    UpdateScreenRect();
}
