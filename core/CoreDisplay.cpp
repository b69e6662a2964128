// The core's display: the window made from the display keys, the subclass
// procedure, the game clock and the full rebuild of what lives in video memory.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Menu.h"
#include "core/MsgBox.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Transition.h"
#include "log/Log.h"
#include "os/copydata.h"
#include "os/gdi_bitmap.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/DirectX.h"
#include "platform/Input.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char kWindowClass[] = "Morvane";

struct SResolution {
    uint16_t width;
    uint16_t height;
};
// Indexed by the number in bScreenResolution: "2" gives 1024 x 768. Entry 0 doubles as the
// fallback, since text that isn't a number reads as 0 and a value such as "7" fails the range test
// in CreateWindow.
const SResolution kResolutions[4] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 1024 } };

} // namespace

double CCore::ClockNow()
{
    return CWin32Clock::Global().Now();
}

// Game time is the seconds since m_clockBase plus the time already banked in m_savedGameTime. With
// a base of 100.0, 12.5 banked and a clock at 103.25, the sum is 15.75 s and m_gameTime becomes
// 15750.
int32_t CCore::UpdateGameTime()
{
    double seconds = ClockNow() - m_clockBase + m_savedGameTime;
    m_gameTime = int32_t(int64_t(seconds * 1000.0));
    return m_gameTime;
}

uint32_t CCore::ClockMilliseconds() const
{
    double seconds = ClockNow() - m_clockBase + m_savedGameTime;
    return uint32_t(int64_t(seconds * 1000.0));
}

// Reads the display keys, opens a Direct3D or a software window, hooks WindowProc into it and
// settles the pixel formats. The keys are read again on every call, so a rebuild picks up changed
// settings.
bool CCore::CreateWindow()
{
    m_windowReady = false;
    std::string value;
    GetMemoVar("bScreenResolution", value);
    int resolution = atoi(value.c_str());
    if (resolution >= 1 && resolution <= 3) {
        m_displayWidth = kResolutions[resolution].width;
        m_displayHeight = kResolutions[resolution].height;
        m_highResolution = true;
    } else {
        m_displayWidth = kResolutions[0].width;
        m_displayHeight = kResolutions[0].height;
    }
    std::string hardware;
    GetMemoVar("bUseHardware", hardware);
    // This is only the request. The text stays in its own variable because m_hardware may be
    // cleared below, and the log line compares the two to say that Direct3D was asked for but not
    // available.
    m_hardware = hardware == "1";
    GetMemoVar("bSoftBilinear", value);
    m_softBilinear = value == "1";
    GetMemoVar("bUse32BitsSprites", value);
    m_sprites32 = value == "1";
    GetMemoVar("bUse32BitsScreen", value);
    m_screenFormat = PixelFormatFromId(value == "1" ? PFID_X8R8G8B8 : PFID_R5G6B5);

    DXSetConfiguredResolution(m_displayWidth, m_displayHeight);
    if (DXCheckHardwareDisplay("display", "Direct3D HAL")) {
        m_window.Open(m_displayWidth, m_displayHeight, m_screenFormat,
            m_fullScreen ? DXMODE_FULLSCREEN | DXMODE_DIRECT3D : DXMODE_DIRECT3D, PixelFormatFromId(PFID_D16),
            kWindowClass);
        if (g_D3DDevice) {
            D3DSaid(g_D3DDevice->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE), "IDirect3DDevice3::SetRenderState");
            D3DSaid(g_D3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), "IDirect3DDevice3::SetRenderState");
            // SELECTARG1 with the texture as first argument passes the texel colour through
            // unchanged; the diffuse colour set as second argument takes no part until the
            // operation is changed.
            D3DSaid(g_D3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), "IDirect3DDevice3::SetTextureStageState");
            D3DSaid(g_D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), "IDirect3DDevice3::SetTextureStageState");
            D3DSaid(g_D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), "IDirect3DDevice3::SetTextureStageState");
            D3DSaid(g_D3DDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), "IDirect3DDevice3::SetTextureStageState");
            D3DSaid(g_D3DDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), "IDirect3DDevice3::SetTextureStageState");
            // Coordinates outside 0 to 1 fold back into the picture: 1.25 samples the same place
            // as 0.75.
            D3DSaid(g_D3DDevice->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR), "IDirect3DDevice3::SetTextureStageState");
        }
    } else {
        // Everything after this follows the software path: the formats chosen at the end of this
        // method, and the work textures in RebuildDisplay, which are made only when m_hardware is
        // set.
        m_hardware = false;
        if (!DXCheckSoftwareDisplay("display")) {
            Log("Erreur( CCore \\ CreateWindow ) : Erreur initialisation Direct Draw.\n");
            CApplication application;
            application.AppQuit(0);
        }
        m_window.Open(m_displayWidth, m_displayHeight, m_screenFormat, m_fullScreen ? DXMODE_FULLSCREEN : 0u,
            CPixelFormat(), kWindowClass);
    }

    // m_renderer remembers the last choice reported, so a rebuild that keeps the same renderer
    // adds no line to the log.
    if (m_renderer != int(m_hardware)) {
        m_renderer = int(m_hardware);
        Log("Init : rendu %s (bUseHardware = \"%s\"%s)\n", m_hardware ? "Direct3D" : "logiciel", hardware.c_str(),
            !m_hardware && hardware == "1" ? ", mais pas d'affichage Direct3D" : "");
    }
    m_windowHandle = m_window.m_window;
    m_instance = AppGetInstance();
    // Hooked once only. Reading the procedure of a window already hooked would return WindowProc
    // itself, and the CallWindowProcA at its end would then call itself without end.
    if (!m_previousWindowProc && m_windowHandle) {
        m_previousWindowProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_windowHandle, GWLP_WNDPROC));
        SetWindowLongPtrA(m_windowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CCore::WindowProc));
        SetWindowLongA(m_windowHandle, GWL_STYLE, GetWindowLongA(m_windowHandle, GWL_STYLE) | LONG(WS_SYSMENU));
        if (!m_fullScreen)
            SetClassLongPtrA(m_windowHandle, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));
        if (!m_icon)
            m_icon = LoadIconA(m_instance, MAKEINTRESOURCEA(101));
        SetClassLongPtrA(m_windowHandle, GCLP_HICON, reinterpret_cast<LONG_PTR>(m_icon));
        SetClassLongPtrA(m_windowHandle, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(m_icon));
    }
    if (m_fullScreen)
        ::SetCursor(nullptr);
    m_window.Clear(CColor(0, 0, 0, 0), false);
    m_windowReady = true;

    if (!m_fullScreen) {
        // A windowed display takes the desktop's depth.
        CDirectDrawSurface* back = m_window.GetBackBuffer();
        // Must come before the formats are chosen below, because a software display draws in the
        // screen's own format.
        if (back && back->m_format.bpp)
            m_screenFormat = back->m_format;
    }
    // The depth the screen took is the one kept; a value replaced on the way is said.
    const char* taken = m_screenFormat.bpp == 15 || m_screenFormat.bpp == 16 ? "0"
        : m_screenFormat.bpp == 32                                           ? "1"
                                                                             : nullptr;
    // 15 and 16 bits both count as "0" and 32 bits as "1". Any other depth, 24 for instance,
    // leaves the key as it was. A window asked for "1" on a 16-bit desktop therefore ends with "0"
    // stored.
    GetMemoVar("bUse32BitsScreen", value);
    if (taken && value != taken) {
        Log("Init : bUse32BitsScreen = \"%s\" remplace par \"%s\" (ecran %s bits%s)\n", value.c_str(), taken,
            *taken == '1' ? "32" : "16", m_fullScreen ? "" : ", la profondeur du bureau");
        SetMemoVar("bUse32BitsScreen", taken);
    }
    // Direct3D works in 32 bits with alpha whatever the screen's depth; software keeps the
    // screen's format for both.
    if (m_hardware)
        m_workFormat = m_textureFormat = PixelFormatFromId(PFID_A8R8G8B8);
    else
        m_workFormat = m_textureFormat = m_screenFormat;
    return true;
}

LRESULT CCore::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CCore* core = s_instance;
    if (!core)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_ACTIVATEAPP:
        // Time spent in the background is not counted. With base 100 and 5 s banked, losing focus
        // at 130 stores 35; on return at 200 the bank is 35 and the base 200, so the clock reads
        // 45 at 210.
        if (wParam) {
            core->m_savedGameTime = s_savedGameTimeAtDeactivation;
            core->m_clockBase = ClockNow();
            core->m_windowReady = true;
        } else {
            s_savedGameTimeAtDeactivation = ClockNow() - core->m_clockBase + core->m_savedGameTime;
            core->m_windowReady = false;
        }
        break;
    case WM_SETCURSOR:
        // Returned before the previous procedure sees it, so default handling can't bring back the
        // pointer that CreateWindow hid.
        if (core->m_fullScreen)
            return 0;
        break;
    case WM_SYSCOMMAND:
        // Swallowing the command keeps the screen saver from starting; other system commands go on
        // to the previous procedure.
        if (wParam == SC_SCREENSAVE)
            return 0;
        break;
    case WM_COPYDATA:
        // The structure behind lParam is valid only while this message is handled. The message
        // still goes down the chain afterwards.
        if (CScriptDebugServer* server = CScriptManager::GetDebugServer())
            server->OnCopyData(window, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        break;
    default:
        break;
    }
    if (!core->m_previousWindowProc)
        return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(core->m_previousWindowProc, window, message, wParam, lParam);
}

void CCore::OnDisplayRestore(CDirectDrawWindow* window)
{
    if (!window || window->IsActive())
        return;
    // Tells the coming rebuild to keep the existing window and remake only its contents.
    // RebuildDisplay sets the flag again, so this holds for one rebuild. The work is queued, not
    // done here.
    s_recreateDisplay = false;
    if (s_instance)
        s_instance->PostRebuildDisplay();
}

bool CCore::PostRebuildDisplay()
{
    m_events.emplace_back(CORE_EVENT_REBUILD_DISPLAY);
    return true;
}

// Works in three steps: release every holder of surfaces, remake the window unless
// s_recreateDisplay is off, then build the holders again.
bool CCore::RebuildDisplay()
{
    // Decided once, so the release and refresh halves take the same branch.
    bool modules = !m_moduleStack.empty() || m_runningModule;
    // A rebuild changes what the display holds, nothing of the game: the current
    // scene is neither left nor entered, so its talks, movies, sounds, clocks, the
    // items' state and what its script set go on as they were. Its items let go of
    // their pictures and make them again in place. No script runs, and the scripts'
    // globals are left as they are.
    // The pointer stays where the player left it; a display of another size takes
    // the nearest point inside it.
    const int32_t cursorX = g_CursorX, cursorY = g_CursorY;
    const uint32_t cursorSlot = m_cursor;

    // Release what lives in video memory.
    ReleaseItems();
    if (m_transition)
        m_transition->ReleaseSurfaces();
    if (m_world)
        m_world->ReleaseSurfaces();
    // Tested against the old renderer here and the new one further down, as CreateWindow may
    // change m_hardware in between. Going from Direct3D to software releases the textures and
    // makes none.
    if (m_hardware)
        ReleaseWorkTextures();
    CScene* scene = GetCurrentScene();
    if (scene)
        scene->ReleaseDisplay();
    if (modules) {
        if (m_runningModule)
            m_runningModule->Release();
        for (const SModuleEntry& entry : m_moduleStack) {
            entry.module->Release();
            if (entry.interface)
                entry.interface->Release();
        }
    }
    if (m_saveManager)
        m_saveManager->ReleaseSurfaces();
    if (m_menu)
        m_menu->Release();
    if (m_currentInterface)
        m_currentInterface->Release();
    CMsgBox::Release();
    // Closed after the users of the display have let go, and opened again before any of them
    // refreshes.
    UnInitializeSprLib();

    if (s_recreateDisplay && !CreateWindow()) {
        Log("Erreur( CCore \\ Create ) : Erreur creation fenetre !\n");
        return false;
    }
    s_recreateDisplay = true;

    InitializeSprLib();
    CMsgBox::Refresh();
    if (m_currentInterface)
        m_currentInterface->Refresh();
    if (modules) {
        if (m_runningModule)
            m_runningModule->Refresh();
        for (const SModuleEntry& entry : m_moduleStack) {
            entry.module->Refresh();
            if (entry.interface)
                entry.interface->Refresh();
        }
    }
    if (m_menu)
        m_menu->Refresh();
    if (m_saveManager)
        m_saveManager->Init(20, 0.25f);
    if (scene)
        scene->RestoreDisplay();
    if (m_hardware)
        InitializeWorkTextures();
    SetupCameras();
    if (m_world)
        m_world->RestoreSurfaces();
    if (m_transition)
        m_transition->CreateSurfaces();
    RefreshItems();
    // Both ends are included: with limits 0 to 639, a pointer left at 1000 lands on 639. The
    // limits are read here, once the display has been remade, not when the position was saved.
    auto inside = [](int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); };
    g_CursorX = inside(cursorX, g_CursorLimits.left, g_CursorLimits.right);
    g_CursorY = inside(cursorY, g_CursorLimits.top, g_CursorLimits.bottom);
    m_cursor = cursorSlot;
    return true;
}
