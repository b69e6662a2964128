// The player's own-window mode: a window of its own, the frames drawn through
// the library's display manager or into the window's bitmap, and a display
// thread that shows each decoded frame.
#include "video/ZarPlayer.h"

#include "os/gdi_bitmap.h"
#include "os/kernel.h"
#include "os/sync.h"
#include "os/threads.h"
#include "os/user.h"
#include "video/ddm/DirectDrawManager.h"

namespace {
// How long Close waits for the display thread (on the program's clock).
constexpr DWORD kDisplayJoinMs = 10000;
// The blocks read ahead in the own-window mode.
constexpr int kWindowBlocks = 8;
} // namespace

int CZarPlayer::PlayInWindow(const char* path, HWND parent, int lastFrame)
{
    if (Open(path, 0) != ZAR_OK)
        return Fail(ZAR_ERR_OPEN, "PlayInWindow", "ouverture impossible", 0);
    NewFrameEvent();
    if (m_useManagers == 255)
        m_useManagers = m_displayManager ? 1 : 0;
    if (lastFrame)
        SetLastFrame(lastFrame);
    char className[256] = "";
    if (!parent || !GetClassNameA(parent, className, sizeof className)) {
        Close();
        return Fail(ZAR_ERR_WINDOW, "PlayInWindow", "pas de classe de fenetre", 0);
    }
    const bool fullScreen = m_useManagers && !m_keepDisplayMode;
    m_ownWindow = CreateWindowExA(0, className, "", fullScreen ? WS_POPUP : WS_CHILD, m_windowX, m_windowY,
        m_outputWidth, m_outputHeight, parent, nullptr, nullptr, nullptr);
    if (!m_ownWindow) {
        Close();
        return Fail(ZAR_ERR_WINDOW, "PlayInWindow", "fenetre impossible", 0);
    }
    void* target = nullptr;
    int mode = OUTPUT_WINDOW;
    if (m_useManagers && m_displayManager) {
        DirectDrawManager* manager = m_displayManager;
        // A manager of the player's own is opened here; the caller's one is open already.
        if (OwnsDisplayManager()) {
            HWND window = fullScreen ? parent : m_ownWindow;
            if (!manager->Open(window, manager->GetDevice(0), fullScreen ? DDM_FULLSCREEN : DDM_WINDOWED, 0)) {
                Close();
                return Fail(ZAR_ERR_DISPLAY, "PlayInWindow", manager->GetErrorText(), manager->GetErrorCode());
            }
            manager->SetVSync(0);
        }
        if (!manager->SetDisplayMode(DWORD(m_outputWidth), DWORD(m_outputHeight), 16, 0)) {
            Close();
            return Fail(ZAR_ERR_DISPLAY, "PlayInWindow", manager->GetErrorText(), manager->GetErrorCode());
        }
        mode = OUTPUT_SURFACE;
        if (m_screenMode) {
            target = manager->GetBackBuffer();
        } else {
            m_displayRecord = manager->CreateSurfaceRecord(DWORD(m_outputWidth), DWORD(m_outputHeight), DDSCAPS_SYSTEMMEMORY);
            if (!m_displayRecord) {
                Close();
                return Fail(ZAR_ERR_DISPLAY, "PlayInWindow", manager->GetErrorText(), manager->GetErrorCode());
            }
            target = m_displayRecord->surface;
        }
    }
    if (int error = Play(target, mode, reinterpret_cast<uintptr_t>(m_ownWindow), kWindowBlocks); error != ZAR_OK)
        return error;
    ShowWindow(m_ownWindow, SW_SHOW);
    SetWindowPos(m_ownWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(m_ownWindow);
    m_displayStop.store(false);
    m_displayThread = CreateThread(nullptr, 0, DisplayThread, this, 0, nullptr);
    if (!m_displayThread) {
        Close();
        m_error.store(ZAR_ERR_THREAD);
        return ZAR_ERR_THREAD;
    }
    return ZAR_OK;
}

DWORD CZarPlayer::DisplayThread(void* self)
{
    auto* p = static_cast<CZarPlayer*>(self);
    p->ShowFrames();
    return DWORD(p->GetLastError());
}

void CZarPlayer::ShowFrames()
{
    DirectDrawManager* manager = m_displayManager;
    // The frame event comes after every decoded frame, at the end of playback,
    // and from Close, which raises the stop flag first. A frame is shown once.
    // The end of playback does not end this thread: the run can end while the
    // clock still decodes the last frame, or while this thread presents the
    // one before it, and that frame's event must still show it. The thread
    // waits on until Close.
    int shown = -1;
    while (WaitForSingleObject(m_frameEvent, INFINITE) == WAIT_OBJECT_0 && !m_displayStop.load()) {
        const int frame = GetCurrentFrame();
        if (frame != shown) {
            shown = frame;
            ShowFrame(manager);
        }
    }
}

void CZarPlayer::ShowFrame(DirectDrawManager* manager)
{
    if (m_outputMode == OUTPUT_SURFACE) {
        if (!manager || (!m_screenMode && !manager->BltScaledRecord(0, 0, m_displayRecord, 100, 100, 0)))
            return;
        manager->Present();
    } else if (m_bitmap) {
        HDC window = GetDC(m_ownWindow);
        HDC memory = CreateCompatibleDC(window);
        HGDIOBJ previous = SelectObject(memory, m_bitmap);
        BitBlt(window, 0, 0, m_outputWidth, m_outputHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(m_ownWindow, window);
    }
}

// Close's part: the display thread stopped and joined, the record deleted, the
// window destroyed, an owned display manager closed.
void CZarPlayer::CloseOwnWindow()
{
    if (m_displayThread) {
        m_displayStop.store(true);
        if (m_frameEvent)
            SetEvent(m_frameEvent);
        DWORD code = 0;
        if (WaitForSingleObject(m_displayThread, kDisplayJoinMs) != WAIT_OBJECT_0)
            Fail(ZAR_ERR_THREAD, "Close", "affichage sans fin", kDisplayJoinMs);
        else if (GetExitCodeThread(m_displayThread, &code) && code != 0 && m_error.load() == ZAR_OK)
            m_error.store(int(code)); // the error the display ended with, when none came since
        CloseHandle(m_displayThread);
        m_displayThread = nullptr;
    }
    if (m_displayRecord && m_displayManager)
        m_displayManager->DeleteSurfaceRecord(m_displayRecord);
    m_displayRecord = nullptr;
    if (m_ownWindow)
        DestroyWindow(m_ownWindow);
    m_ownWindow = nullptr;
    if ((m_ownership & 2) && m_displayManager && m_displayManager->IsOpen())
        m_displayManager->Close();
}
